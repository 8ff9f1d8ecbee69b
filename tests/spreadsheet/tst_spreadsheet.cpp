/*
 * Tests the spreadsheet import of pay rows: how the field list is parsed and matched, the reasons
 * and summaries shown to the operator, the totals and rounding applied to stored rows, and the
 * import window end to end. Rule tests call the spreadsheet functions directly, often against
 * FakeTable. Totals tests write a CSV into a Session's folder and run ImportRows. Dialog tests
 * drive TfrmExcelLoadIn through OpenSource, UpdateData and its buttons, while the Session's ui
 * records every prompt, question and message. Workbooks are built on the fly by writeWorkbook or
 * read from fixture files. main also serves as a child importer: started with the --import-child
 * flag it runs importChild instead of the tests, so the kill test can end a real import with
 * SIGKILL and then check the database.
 */
#include "tests/support/Files.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/TestMain.h"

#include "payroll/AmountFormat.h"
#include "spreadsheet/Import.h"
#include "spreadsheet/uExcelLoadIn.h"

#include "common/Clock.h"
#include "common/Text.h"
#include "paysheet/ShownSheet.h"
#include "platform/xls/XlsWriter.h"
#include "TestPaths.h"

#include "platform/xls/Cfb.h"

#include <QComboBox>
#include <QMenu>
#include <QHeaderView>
#include <QTableView>
#include <QProcess>
#include <QStringEncoder>
#include <QRegularExpression>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

using spreadsheet::MappingRow;

namespace {

// A table of fixed texts, for the rules that only read column names.
class FakeTable : public xls::Table {
public:
    explicit FakeTable(QStringList names) : m_names(std::move(names)) {}
    QStringList columnNames() const override { return m_names; }
    // Reports no records and is at its end from the start, so any rule that walks the rows sees an
    // empty table and only the column names matter.
    int recordCount() const override { return 0; }
    void first() override {}
    void next() override {}
    bool eof() const override { return true; }
    QString value(int) const override { return {}; }

private:
    QStringList m_names;
};

// A workbook of the given sheets, each a list of rows of cells ("#n" writes the number n).
QString writeWorkbook(const QString& path, const QList<QPair<QString, QList<QStringList>>>& sheets)
{
    // Each sheet gets the index that addSheet returns, and every cell write below uses that index.
    xls::WorkbookWriter w;
    for (const auto& [name, rows] : sheets) {
        const int s = w.addSheet(name);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) {
                const QString& t = rows[r][c];
                if (t.startsWith(QLatin1Char('#')))
                    w.setNumber(s, r, c, t.mid(1).toDouble());
                else if (!t.isEmpty())
                    w.setText(s, r, c, t);
            }
    }
    w.save(path);
    // Returning the path lets a caller build the file and keep its name in one expression.
    return path;
}

// Reads from TGZSet the caption that the month gives to an item field. Tests join it under a group
// heading with '|' so that sheet titles equal the field list captions.
QString itemCaption(Session& s, const QString& month, const QString& field)
{
    return s.dm.GetDataBySQL(QStringLiteral("select GZName from TGZSet where GZMonth=? and GZField1=?"), {month, field});
}

// This executable run again as the importing process that the kill test ends midway:
// "--import-child FOLDER FILE MONTH [totals]". It says "started" once 1,000 rows are
// stored and then slows down; with "totals", once every row is stored and before the
// totals, and then waits.
const char* const kImportChild = "--import-child";

// Argument positions are fixed: 1 is the flag, 2 the folder to connect to, 3 the workbook, 4 the
// month, and the optional 5 the stop point. main only checks that at least five arguments are
// present. A failed connect returns 2 without printing, so the parent never sees "started".
int importChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    TDM dm;
    if (!dm.ConnectTo(args[2]))
        return 2;
    xls::XlsConnection source;
    // Opens the first sheet of the file and matches a two-line field list by caption, as the
    // dialog does before storing.
    source.open(spreadsheet::SourceConnectionString(args[3]));
    auto table = source.openTable(source.tableNames().first());
    auto rows = spreadsheet::ParseFieldList(QStringLiteral("部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n"));
    spreadsheet::MatchAutomatically(rows, *table);
    const bool atTotals = args.size() > 5 && args[5] == QLatin1String("totals");
    // The progress callback is the only thing the parent process watches. The rows go into the
    // month given on the command line.
    spreadsheet::ImportRows(dm.ADOLocal, *table, rows, args[4], QDateTime::currentDateTime(), payroll::AmountFormat{0},
                            [atTotals](int done, int total) {
        // In row mode the line is printed for every row from the 1,000th on, each followed by a 50
        // ms pause, so the parent can kill the child while rows are still being stored. In totals
        // mode it fires once, when done equals total, and the 60 s sleep holds the process between
        // the rows and the totals.
        if (atTotals ? done == total : done >= 1000) {
            std::printf("started\n");
            // The flush is needed because stdout to a pipe is buffered. Without it, the parent's
            // waitForReadyRead could see nothing before its timeout.
            std::fflush(stdout);
            QThread::msleep(atTotals ? 60000 : 50);
        }
    });
    // Reached only if the child is not killed first.
    return 0;
}

} // namespace

class TestImportRules : public QObject {
    Q_OBJECT
private slots:
    void fieldListHoldsTheVisibleColumns_data()
    {
        QTest::addColumn<int>("printDays");
        QTest::newRow("days hidden") << 0;
        QTest::newRow("days shown") << 1;
    }
    void fieldListHoldsTheVisibleColumns()
    {
        QFETCH(int, printDays);
        SheetFixture f(kDecimalFormat);
        // The day columns are shown or hidden by printDays, and the expected list is then read
        // from what the sheet shows.
        paysheet::ApplyDayColumns(f.grid, printDays);
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        // Lines are split on CRLF, the separator ImportFieldList writes, and the empty piece after
        // the last one is dropped.
        const QStringList lines = spreadsheet::ImportFieldList(sheet).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QStringList fields;
        for (const QString& l : lines) {
            QVERIFY(l.endsWith(QStringLiteral(" CHAR N N")));
            // The second blank-separated word of each line is taken as the field name.
            fields << l.section(QLatin1Char(' '), 1, 1);
        }
        // The fixed lead columns come first, then the two day columns when shown, then every
        // visible column whose field is GZ or KK followed by digits, in sheet order.
        QStringList expected{"DepartName", "EmpName", "ZWName"};
        if (printDays)
            expected << "WorkDays" << "OneDayMOney";
        for (const auto& c : sheet.columns) // enabled items, as the sheet shows them
            if (c.visible && QRegularExpression("^(GZ|KK)[0-9]+$").match(c.field).hasMatch())
                expected << c.field;
        QCOMPARE(fields, expected);
        QVERIFY(!fields.contains("GZ6")); // disabled in the fixture
        QCOMPARE(lines.first(), QStringLiteral("部门 DepartName CHAR N N"));
        // The GZ1 line must carry the sheet's own title, which for this item is a two-level
        // caption under the pay heading.
        const int gz1 = sheet.columnOfField("GZ1");
        QVERIFY(lines.contains(sheet.columns[gz1].title + " GZ1 CHAR N N"));
        QVERIFY(sheet.columns[gz1].title.startsWith(QStringLiteral("应发工资|")));
    }

    void lineParsing_data()
    {
        // The rows show that fields are cut at every blank. A caption with a blank moves each
        // field one place right and the last one drops off, and a short line leaves the missing
        // fields empty.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("plain") << "部门 DepartName CHAR N N" << QStringList{"部门", "DepartName", "CHAR", "N", "N"};
        QTest::newRow("two-level caption") << "应发工资|岗位工资 GZ3 CHAR N N"
                                           << QStringList{"应发工资|岗位工资", "GZ3", "CHAR", "N", "N"};
        QTest::newRow("caption with a blank shifts the fields")
            << "应发工资|岗位 工资 GZ3 CHAR N N" << QStringList{"应发工资|岗位", "工资", "GZ3", "CHAR", "N"};
        QTest::newRow("short line") << "部门 DepartName" << QStringList{"部门", "", "", "", ""};
    }
    void lineParsing()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        // The line end is appended because ParseFieldList reads CRLF-ended lines. One line must
        // give exactly one row, with no source matched yet.
        const auto rows = spreadsheet::ParseFieldList(line + "\r\n");
        QCOMPARE(rows.size(), size_t(1));
        const MappingRow& r = rows[0];
        QCOMPARE((QStringList{r.caption, r.field, r.type, r.unique, r.required}), cells);
        QVERIFY(r.source.isEmpty());
    }

    void matchingIgnoresCaseAndKeepsTheRest()
    {
        std::vector<MappingRow> rows = spreadsheet::ParseFieldList("Dept DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n职务 ZWName CHAR N N\r\n");
        // The third row gets a source by hand before matching, to show that matching does not
        // clear a source it cannot replace.
        rows[2].source = "Post";
        FakeTable table({"x", "DEPT", "姓名", "Post"});
        // FindField compares names regardless of case and returns the column index, so "dept"
        // finds "DEPT" at 1. An unknown name gives -1.
        QCOMPARE(spreadsheet::FindField(table, "dept"), 1);
        QCOMPARE(spreadsheet::FindField(table, "nothing"), -1);
        spreadsheet::MatchAutomatically(rows, table);
        QCOMPARE(rows[0].source, QStringLiteral("DEPT"));
        QCOMPARE(rows[1].source, QStringLiteral("姓名"));
        QCOMPARE(rows[2].source, QStringLiteral("Post")); // no match: kept
    }

    // A plain title names an item by its lower line when no other column has that line.
    void plainCaptionMatchesWhenUnique()
    {
        std::vector<MappingRow> rows = spreadsheet::ParseFieldList(
            "应发工资|基本工资 GZ1 CHAR N N\r\n应发工资|补贴 GZ2 CHAR N N\r\n应扣/代扣工资|补贴 KK1 CHAR N N\r\n");
        FakeTable table({"姓名", "基本工资", "补贴", "扣款|补贴"});
        spreadsheet::MatchAutomatically(rows, table);
        // Only the lower line of GZ1 names a single column. Two columns end in the other lower
        // line, one plain and one two-level, so both remaining rows stay empty.
        QCOMPARE(rows[0].source, QStringLiteral("基本工资"));
        QVERIFY(rows[1].source.isEmpty()); // 补贴 names two columns: left to the operator
        QVERIFY(rows[2].source.isEmpty());
    }

    // A compound document the reader refuses is told apart by the reader's own word.
    void reasonsFromTheReader_data()
    {
        QTest::addColumn<QString>("readerMessage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("encrypted") << "The workbook is encrypted (password protected)" << "工作簿已加密（设有打开密码），请先在Excel中取消密码";
        QTest::newRow("Excel 95") << "This is an Excel 5.0/95 (BIFF5) workbook; only Excel 97-2003 (BIFF8) workbooks are read"
                                  << "这是Excel 5.0/95工作簿，请在Excel中另存为Excel 97-2003工作簿(.xls)后再导入";
        QTest::newRow("damaged") << "A sector chain is broken" << "工作簿已损坏或不是Excel 97-2003工作簿(.xls)";
    }
    void reasonsFromTheReader()
    {
        QFETCH(QString, readerMessage);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath("in.xls");
        // Every data row writes the same 512 bytes, so the reason returned depends only on the
        // reader message passed in.
        WriteBytes(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
        QCOMPARE(spreadsheet::UnreadableReason(path, readerMessage), reason);
    }

    // The driver opens the file the import's connection string names, whatever its path holds.
    void connectionStringOpensTheFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "in";
        QTest::newRow("Chinese and blanks") << "工资 表";
        QTest::newRow("semicolon and equals") << "a;b=c";
        QTest::newRow("a quote") << "a\"b;";
    }
    void connectionStringOpensTheFile()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        // The folder is made first, so the workbook path, with its blanks, semicolon, equals sign
        // or quote, exists before the file is written.
        QDir().mkpath(dir.filePath(folder));
        const QString path = writeWorkbook(dir.filePath(folder + "/工资.xls"), {{"工资", {{"姓名"}, {"张三"}}}});
        xls::XlsConnection source;
        source.open(spreadsheet::SourceConnectionString(path));
        // The sheet is listed with a trailing '$', and that listed name is the one openTable
        // takes.
        QCOMPARE(source.tableNames(), QStringList{"工资$"});
        auto table = source.openTable("工资$");
        // The header row becomes the column names, so the first record is the person under it.
        table->first();
        QCOMPARE(table->value(0), QStringLiteral("张三"));
    }

    void summary_data()
    {
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("text");
        QTest::newRow("none skipped") << 0 << "导入数据结束！\n共导入5条，跳过0条。";
        QTest::newRow("two skipped, with why") << 2 << "导入数据结束！\n共导入5条，跳过2条：\nExcel表中第2行：原因2\nExcel表中第3行：原因3";
        // Past twenty skipped rows, only the first twenty reasons are listed (rows 2 to 21 here),
        // and a count line ends the text. With none skipped, the count line ends with a full stop
        // and no list follows.
        QTest::newRow("more than twenty")
            << 25
            << "导入数据结束！\n共导入5条，跳过25条：\nExcel表中第2行：原因2\nExcel表中第3行：原因3\nExcel表中第4行：原因4\n"
               "Excel表中第5行：原因5\nExcel表中第6行：原因6\nExcel表中第7行：原因7\nExcel表中第8行：原因8\nExcel表中第9行：原因9\n"
               "Excel表中第10行：原因10\nExcel表中第11行：原因11\nExcel表中第12行：原因12\nExcel表中第13行：原因13\n"
               "Excel表中第14行：原因14\nExcel表中第15行：原因15\nExcel表中第16行：原因16\nExcel表中第17行：原因17\n"
               "Excel表中第18行：原因18\nExcel表中第19行：原因19\nExcel表中第20行：原因20\nExcel表中第21行：原因21\n…等25条";
    }
    void summary()
    {
        QFETCH(int, skipped);
        QFETCH(QString, text);
        spreadsheet::ImportResult r;
        r.imported = 5;
        r.skipped = skipped;
        // Row numbers start at 2 because row 1 of a sheet is the header. Each reason carries the
        // same number as its row, so any shift between the two lists shows in the comparison.
        for (int i = 0; i < skipped; ++i) {
            r.skippedRows << i + 2;
            r.skippedWhy << QStringLiteral("原因%1").arg(i + 2);
        }
        QCOMPARE(spreadsheet::ImportSummary(r), text);
    }
};

// Import stores its own rows only, each by the month's one totals rule, at the precision of
// the amount format; what it skips, it says why.
class TestImportTotals : public QObject {
    Q_OBJECT

    static spreadsheet::ImportResult importCsv(Session& s, const QByteArray& csv, const QString& list)
    {
        // Writes the text as in.csv in the session folder, opens its only table and matches the
        // list by caption.
        s.folder.writeFile("in.csv", csv);
        xls::XlsConnection source;
        source.open(spreadsheet::SourceConnectionString(s.folder.file("in.csv")));
        auto table = source.openTable(source.tableNames().first());
        auto rows = spreadsheet::ParseFieldList(list);
        spreadsheet::MatchAutomatically(rows, *table);
        // Imports into month 202612 at the company's amount format, with no progress callback.
        return spreadsheet::ImportRows(s.dm.ADOLocal, *table, rows, "202612", QDateTime::currentDateTime(),
                                       s.company.amountFormat());
    }

private slots:
    // 张三 saved with GZ1 3000 and GZ3 777, then GZ3 disabled: importing another person
    // leaves 张三's totals as they were, and the new row counts the enabled items only.
    void importLeavesOtherPeoplesTotalsAlone()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 3000}, {"GZ3", 777}});
        // Setting ShowStu to 1 is what disables GZ3 here, after the row was saved with it.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612' and GZField1='GZ3'");
        // Totals stored after the change give 3000 rather than 3777, since only enabled items
        // count.
        s.storeTotals("202612");
        QCOMPARE(s.column("select YFTotal from TGZ"), QStringList{"3000"});
        const QStringList before = s.dump("TGZ");
        const spreadsheet::ImportResult r = importCsv(s, "姓名,基本工资,绩效工资\n李四,100,50\n",
                                                      "姓名 EmpName CHAR N N\r\n基本工资 GZ1 CHAR N N\r\n绩效工资 GZ3 CHAR N N\r\n");
        QCOMPARE(r.imported, 1);
        // Comparing the whole dump of the first person's rows proves the import did not recompute
        // them.
        QCOMPARE(s.dump("TGZ", "where EmpName='张三'"), before);
        // The new row keeps its GZ3 value of 50, but its totals hold only GZ1's 100.
        QCOMPARE(s.column("select GZ3||':'||YFTotal||':'||GZTotal from TGZ where EmpName='李四'"), QStringList{"50.0:100.0:100.0"});
    }

    // Without decimals an imported 5000.4 is stored as 5000, and the operator is told how
    // many amounts were rounded; with decimals it stays to the fen.
    void amountsKeptAtTheFormatsPrecision_data()
    {
        QTest::addColumn<int>("showFloat");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("rounded");
        // Without decimals, 5000.4 rounds to 5000 and 0.5 to 1; the total follows the rounded
        // items at 5001, and both amounts count as rounded. With decimals they add to 5000.9 and
        // none is rounded.
        QTest::newRow("whole") << 0 << "5000.0:1.0:5001.0" << 2;
        QTest::newRow("decimals") << 1 << "5000.4:0.5:5000.9" << 0;
    }
    void amountsKeptAtTheFormatsPrecision()
    {
        QFETCH(int, showFloat);
        QFETCH(QString, stored);
        QFETCH(int, rounded);
        Session s;
        s.addMonth("202612");
        s.setShowFloat(showFloat);
        const spreadsheet::ImportResult r = importCsv(s, "姓名,基本工资,岗位工资\n张三,5000.4,0.5\n",
                                                      "姓名 EmpName CHAR N N\r\n基本工资 GZ1 CHAR N N\r\n岗位工资 GZ2 CHAR N N\r\n");
        QCOMPARE(r.rounded, rounded);
        QCOMPARE(s.column("select GZ1||':'||GZ2||':'||YFTotal from TGZ"), QStringList{stored});
        // The summary mentions rounding only when at least one amount was rounded.
        QCOMPARE(spreadsheet::ImportSummary(r).contains(QStringLiteral("有%1个金额的小数位多于金额格式").arg(rounded)), rounded > 0);
    }

    // Each skipped row says why; names lose the blanks around them.
    void skippedRowsSayWhy()
    {
        Session s;
        s.addMonth("202612");
        // Sheet row 2 has blanks around the name, row 3 a post longer than the limit in the
        // message, and row 4 an amount written in words. Rows are numbered as in the sheet, with
        // the header as row 1.
        const spreadsheet::ImportResult r =
            importCsv(s, "部门,姓名,职务,基本工资\n财务部, 张三 ,会计,3000\n技术部,李四,高级软件开发工程师兼架构师,100\n技术部,王五,,三千\n",
                      "部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n职务 ZWName CHAR N N\r\n基本工资 GZ1 CHAR N N\r\n");
        QCOMPARE(r.imported, 1);
        QCOMPARE(r.skippedRows, (QList<int>{3, 4}));
        QCOMPARE(r.skippedWhy, (QStringList{"职务超过10个汉字（20个字节）", "基本工资“三千”不是数字"}));
        // The brackets show that the stored name lost its surrounding blanks.
        QCOMPARE(s.column("select '['||EmpName||']' from TGZ"), QStringList{"[张三]"});
    }
};

class TestImportDialog : public QObject {
    Q_OBJECT
private slots:
    // Fixes the clock before each test, so the stored log time can be compared exactly.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 10), QTime(9, 0))); }

    void importsEveryKindOfRow()
    {
        Session s;
        s.addMonth("202612");
        s.setShowFloat(1);
        // Titles are built from the month's own item captions, so every sheet column equals a
        // field list caption and matches by caption.
        const QString gz1 = "应发工资|" + itemCaption(s, "202612", "GZ1");
        const QString kk1 = "应扣/代扣工资|" + itemCaption(s, "202612", "KK1");
        // A row the month holds already is not the import's: it stays as it is.
        s.addRow("202612", "行政部", "钱七", {{"GZ1", 100}, {"YFTotal", 999}});
        // Sheet rows 2 to 6 are a full row, a row with empty amounts, an amount that is not a
        // number, a negative pay, and a 30-character name over the limit.
        const QString file = writeWorkbook(s.folder.file("in.xls"), {{"工资", {
            {"部门", "姓名", "职务", gz1, kk1, "备注"},
            {"财务部", "张三", "会计", "#3000.5", "#200", "x"},
            {"技术部", "李四", "", "", "", ""},
            {"销售部", "王五", "经理", "abc", "#1", ""},
            {"销售部", "赵六", "职员", "#-150", "#10", ""},
            {"销售部", QString(30, QChar(0x738B)), "职员", "#1", "#1", ""},
        }}});
        const QString list = QStringLiteral("部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n职务 ZWName CHAR N N\r\n")
                             + gz1 + " GZ1 CHAR N N\r\n" + kk1 + " KK1 CHAR N N\r\n";
        // The window starts with the import button and the sheet choice disabled until a file is
        // opened.
        TfrmExcelLoadIn dlg(s.company, "202612", list);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Excel数据导入工具"));
        QVERIFY(!dlg.Button4->isEnabled());
        QVERIFY(!dlg.cmbTables->isEnabled());
        // Queues the answer for the next file prompt. Button6 opens that prompt, and its caption
        // and filter are checked next.
        s.ui.answerFile(file);
        dlg.Button6->click();
        QCOMPARE(s.ui.prompts, QStringList{kImportFileCaption});
        QCOMPARE(s.ui.filters, QStringList{kImportFilter});
        QVERIFY(dlg.Button4->isEnabled());
        QCOMPARE(dlg.cmbTables->currentText(), QStringLiteral("工资"));
        // Every column title of the preview shows whole.
        for (int c = 0; c < dlg.gridPreview->model()->columnCount(); ++c)
            QVERIFY2(dlg.gridPreview->columnWidth(c) >= dlg.gridPreview->horizontalHeader()->sectionSizeHint(c),
                     qPrintable(dlg.gridPreview->model()->headerData(c, Qt::Horizontal).toString()));
        // There are five mapping rows, one per field list line. The popup menu lists the six
        // source columns.
        QCOMPARE(dlg.sgMap->rowCount(), 5);
        for (const MappingRow& r : dlg.mapping()) // all matched by caption
            QCOMPARE(r.source, r.caption);
        QCOMPARE(dlg.PopupMenu1->actions().size(), 6);

        s.ui.answerYes(true); // the month holds 钱七 already
        dlg.Button4->click();
        QCOMPARE(s.ui.questions, QStringList{"本月已有1条工资数据，导入的数据将追加到本月。是否继续？"});
        QVERIFY(!dlg.Button4->isEnabled());
        // Sheet rows 4 and 6 are skipped and rows 2, 3 and 5 are stored, giving 3 imported and 2
        // skipped. Afterwards the import button is disabled again.
        QCOMPARE(s.ui.messages, QStringList{"导入数据结束！\n共导入3条，跳过2条：\nExcel表中第4行：基本工资“abc”不是数字\n"
                                            "Excel表中第6行：姓名超过25个汉字（50个字节）"});
        const QStringList stored = s.column(
            "select EmpName||':'||ifnull(ZWName,'-')||':'||ifnull(GZ1,'-')||':'||ifnull(KK1,'-')||':'||YFTotal||':'||ifnull(KKTotal,'-')||':'||ifnull(GZTotal,'-')||':'||ifnull(QM,'-') "
            "from TGZ where GZMonth='202612' order by ID");
        // 3000.5 minus 200 gives 2800.5, -150 minus 10 gives -160, and the row without amounts
        // stores zero totals. The existing row keeps its YFTotal of 999 and empty totals.
        QCOMPARE(stored, (QStringList{"钱七:-:100.0:-:999.0:-:-:-", "张三:会计:3000.5:200.0:3000.5:200.0:2800.5:-",
                                      "李四:-:-:-:0.0:0.0:0.0:-", "赵六:职员:-150.0:10.0:-150.0:10.0:-160.0:-"}));
        // The log time comes from the fixed clock.
        QCOMPARE(s.column("select LOGTime from TGZ where EmpName='张三'"), QStringList{"2026-12-10 09:00:00"});
    }

    // Another sheet is matched anew; a sheet whose columns match nothing stores nothing,
    // not a blank row, until the operator maps its columns by hand.
    void anotherSheetIsMatchedAnew()
    {
        Session s;
        s.addMonth("202612");
        const QString file = writeWorkbook(s.folder.file("in.xls"), {
            {"A", {{"部门", "姓名"}, {"财务部", "张三"}}},
            {"B", {{"姓名", "备注", "部门"}, {"李四", "", "技术部"}}},
            {"C", {{"Dept", "Name"}, {"技术部", "李四"}, {"技术部", "王五"}}}});
        TfrmExcelLoadIn dlg(s.company, "202612", "部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n");
        QVERIFY(dlg.OpenSource(file));
        // Changing the sheet needs cmbTablesClick to match again. Sheet B holds the same columns
        // in another order and still maps both by caption.
        dlg.cmbTables->setCurrentIndex(1);
        dlg.cmbTablesClick();
        QCOMPARE(dlg.mapping()[0].source, QStringLiteral("部门"));
        QCOMPARE(dlg.mapping()[1].source, QStringLiteral("姓名"));
        dlg.cmbTables->setCurrentIndex(2);
        dlg.cmbTablesClick();
        // Sheet C's headings match nothing, so both sources are cleared rather than kept from
        // sheet B.
        QVERIFY(dlg.mapping()[0].source.isEmpty());
        QVERIFY(dlg.mapping()[1].source.isEmpty());
        QCOMPARE(dlg.PopupMenu1->actions().size(), 2);
        QCOMPARE(dlg.PopupMenu1->actions()[1]->text(), QStringLiteral("Name"));
        dlg.Button4->click(); // nothing mapped: every record is empty
        // Each of the two data rows is skipped as having neither name nor amount, so no blank rows
        // are stored.
        QCOMPARE(s.ui.messages.last(), QStringLiteral("导入数据结束！\n共导入0条，跳过2条：\nExcel表中第2行：没有姓名和金额\n"
                                                      "Excel表中第3行：没有姓名和金额"));
        QCOMPARE(s.column("select count(*) from TGZ"), QStringList{"0"});

        // Mapped by hand through the column menu.
        dlg.sgMap->selectRow(0);
        // Selecting a mapping row and then triggering a column action sets that row's source,
        // which shows in column 5 of the map.
        dlg.PopupMenu1->actions()[0]->trigger();
        dlg.sgMap->selectRow(1);
        dlg.PopupMenu1->actions()[1]->trigger();
        QCOMPARE(dlg.sgMap->item(1, 5)->text(), QStringLiteral("Name"));
        QVERIFY(dlg.UpdateData());
        QCOMPARE(s.column("select EmpName from TGZ order by ID"), (QStringList{"李四", "王五"}));
    }

    // The sheet's own total rows and empty rows are counted and skipped, the total rows
    // named; a month with rows is appended to only when the operator says so.
    void totalsEmptiesAndAppending()
    {
        Session s;
        s.addMonth("202612");
        const QString gz1 = "应发工资|" + itemCaption(s, "202612", "GZ1");
        // Sheet rows: 2 a person, 3 empty, 4 a subtotal named in the name column, 5 a person, 6 an
        // unnamed amount equal to the sum above it, 7 a total whose name has a blank inside.
        const QString file = writeWorkbook(s.folder.file("in.xls"), {{"S", {
            {"部门", "姓名", gz1},
            {"财务部", "张三", "#100"},
            {"", "", ""},
            {"财务部", "小计", "#100"},
            {"技术部", "李四", "#200"},
            {"", "", "#300"},
            {"", "合 计", "#300"},
        }}});
        const QString list = "部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n" + gz1 + " GZ1 CHAR N N\r\n";
        TfrmExcelLoadIn dlg(s.company, "202612", list);
        QVERIFY(dlg.OpenSource(file));
        QVERIFY(dlg.UpdateData());
        QCOMPARE(s.ui.questions, QStringList{}); // the month was empty
        // Row 3 counts as empty and rows 4, 6 and 7 as total rows: four skipped, two imported.
        QCOMPARE(s.ui.messages.last(), QStringLiteral("导入数据结束！\n共导入2条，跳过4条：\nExcel表中第3行：没有姓名和金额"
                                                      "\n其中第4、6、7行是表中的合计行，没有导入。"));
        QCOMPARE(s.column("select EmpName||':'||GZTotal from TGZ order by ID"), (QStringList{"张三:100.0", "李四:200.0"}));

        // A second run against the now non-empty month asks first. A no returns false and leaves
        // the table as dumped; a yes appends the same two rows again, giving four.
        const QStringList before = s.dump("TGZ");
        s.ui.answerYes(false);
        QVERIFY(!dlg.UpdateData());
        QCOMPARE(s.ui.questions.last(), QStringLiteral("本月已有2条工资数据，导入的数据将追加到本月。是否继续？"));
        QCOMPARE(s.dump("TGZ"), before);
        s.ui.answerYes(true);
        QVERIFY(dlg.UpdateData());
        QCOMPARE(s.column("select count(*) from TGZ"), QStringList{"4"});
    }

    void refusals()
    {
        Session s;
        s.addMonth("202612");
        TfrmExcelLoadIn dlg(s.company, "202612", "部门 DepartName CHAR N N\r\n");
        // Asking for the mapping before a file is chosen only shows the message and enables
        // nothing.
        dlg.Button1->click();
        QCOMPARE(s.ui.messages, QStringList{"请首先选择源Excel数据文件，然后再指定列对应关系。"});
        QVERIFY(!dlg.Button4->isEnabled());
    }

    // A file that is no readable workbook gets the message and the reason.
    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text") << "in.xls" << QByteArray("不是工作簿") << "文件不是Excel工作簿(.xls/.xlsx)或CSV文件";
        QTest::newRow("renamed text as xlsx") << "in.xlsx" << QByteArray("姓名,金额\n") << "文件不是Excel工作簿(.xls/.xlsx)或CSV文件";
        QTest::newRow("empty") << "in.xls" << QByteArray() << "文件是空的";
        QTest::newRow("broken xlsx") << "in.xlsx" << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << "工作簿(.xlsx)已损坏";
        QTest::newRow("binary csv") << "in.csv" << QByteArray("a,b\n\0\1\2", 9) << "文件不是文本格式的CSV文件";
        // What a spreadsheet program saves for an .xlsx with an opening password.
        QTest::newRow("encrypted xlsx") << "in.xlsx"
                                        << xls::CompoundFile::buildStreams({{"EncryptionInfo", QByteArray(200, '\4')},
                                                                            {"EncryptedPackage", QByteArray(4096, 'x')}})
                                        << "工作簿已加密";
        QTest::newRow("member that inflates a thousandfold") << "in.xlsx" << zipBomb() << "工作簿中的内容大得不合常理";
    }
    // An .xlsx whose sheet inflates from about 20 KB to 20 MB, zipped by Python.
    static QByteArray zipBomb()
    {
        QProcess py;
        // Python's zipfile deflates 20 << 20 = 20,971,520 blanks into a small member, with just
        // enough workbook and relationship parts for the reader to reach the sheet.
        py.start("/usr/bin/python3", {"-c", "import io, sys, zipfile\n"
                                            "b = io.BytesIO()\n"
                                            "z = zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED)\n"
                                            "z.writestr('xl/workbook.xml', '<workbook><sheets><sheet name=\"S\" r:id=\"r1\" "
                                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"/></sheets></workbook>')\n"
                                            "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"r1\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
                                            "z.writestr('xl/worksheets/sheet1.xml', b'<worksheet>' + b' ' * (20 << 20) + b'</worksheet>')\n"
                                            "z.close()\n"
                                            "sys.stdout.buffer.write(b.getvalue())\n"});
        // Waits up to 60 s, then reads all of the output at once.
        py.waitForFinished(60000);
        return py.readAllStandardOutput();
    }
    void unreadableFilesSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        Session s;
        s.addMonth("202612");
        TfrmExcelLoadIn dlg(s.company, "202612", "部门 DepartName CHAR N N\r\n");
        s.folder.writeFile(name, bytes);
        QVERIFY(!dlg.OpenSource(s.folder.file(name)));
        // The message starts with a fixed prefix followed by the reason. The full text is printed
        // on failure.
        QVERIFY2(s.ui.messages.last().startsWith("确认选择的数据文件是正确的数据文件！\n原因：" + reason), qPrintable(s.ui.messages.last()));
        QVERIFY(!dlg.Button4->isEnabled());
    }

    void workbooksOfOtherWritersImport_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("xlwt") << "xlwt-basic.xls";
        QTest::newRow("SheetJS") << "sheetjs-ministream.xls";
        QTest::newRow("LibreOffice") << "libreoffice-recalculated.xls";
    }
    void workbooksOfOtherWritersImport()
    {
        QFETCH(QString, fixture);
        Session s;
        s.addMonth("202612");
        TfrmExcelLoadIn dlg(s.company, "202612", "部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n");
        // Files from other writers must open and import. Only the first two names are checked, so
        // a fixture may hold more rows.
        QVERIFY(dlg.OpenSource(QStringLiteral(SLIP_SOURCE_DIR "/tests/platform/xls/fixtures/") + fixture));
        QVERIFY(dlg.UpdateData());
        const QStringList names = s.column("select EmpName from TGZ order by ID");
        QVERIFY(names.size() >= 2);
        QCOMPARE(names.mid(0, 2), (QStringList{"张三", "李四"}));
    }

    // The same pay rows, whichever kind of file brings them.
    void everyKindOfFileImportsTheSameRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("twin");
        const QString dir = QStringLiteral(SLIP_SOURCE_DIR "/tests/platform/xls/fixtures/");
        QTest::newRow("LibreOffice .xlsx") << dir + "libreoffice-basic.xlsx" << dir + "libreoffice-recalculated.xls";
        QTest::newRow("openpyxl .xlsx") << dir + "openpyxl-basic.xlsx" << dir + "openpyxl-basic-by-libreoffice.xls";
        QTest::newRow("GBK .csv") << "gbk.csv" << "utf8-bom.csv";
        QTest::newRow("UTF-8 .csv") << "utf8.csv" << "utf8-bom.csv";
    }
    void everyKindOfFileImportsTheSameRows()
    {
        QFETCH(QString, file);
        QFETCH(QString, twin);
        // The same four-column text feeds all three CSV files. The amount "4,500.5" is quoted
        // because of its comma and must be stored as 4500.5.
        const QString text = "部门,姓名,基本工资,发放日期\r\n财务部,张三,3000,2026-12-05\r\n销售部,李四,\"4,500.5\",2026-11-30\r\n"
                             "生产部,王五,-120,1900-01-01\r\n";
        // Each call builds a fresh Session, so the file and its twin both import into an empty
        // month. Relative names resolve in that session's folder; absolute fixture paths are used
        // as they stand.
        auto imported = [&](const QString& path) {
            Session s;
            s.addMonth("202612");
            s.setShowFloat(1);
            QStringEncoder gbk("GB18030");
            // Each CSV file is written inside the lambda, so each fresh session folder holds every
            // variant.
            s.folder.writeFile("gbk.csv", gbk(text));
            s.folder.writeFile("utf8.csv", text.toUtf8());
            s.folder.writeFile("utf8-bom.csv", "\xEF\xBB\xBF" + text.toUtf8());
            TfrmExcelLoadIn dlg(s.company, "202612", "部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n基本工资 GZ1 CHAR N N\r\n");
            const QString full = QFileInfo(path).isAbsolute() ? path : s.folder.file(path);
            if (!dlg.OpenSource(full) || !dlg.UpdateData())
                return QStringList{"not imported: " + s.ui.messages.join(" / ")};
            return s.column("select DepartName||'|'||EmpName||'|'||GZ1||'|'||YFTotal from TGZ order by ID");
        };
        const QStringList rows = imported(file);
        QCOMPARE(rows, imported(twin));
        // The header row is not stored, so three people give three rows.
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows.at(1).startsWith("销售部|李四|4500.5"), qPrintable(rows.at(1)));
    }

    // A sheet that names a far-away corner is refused with its range named, in the window's
    // own words; nothing is stored.
    void farCornerIsRefusedByName()
    {
        Session s;
        s.addMonth("202612");
        xls::WorkbookWriter w;
        const int sheet = w.addSheet(QStringLiteral("工资"));
        w.setText(sheet, 0, 0, QStringLiteral("姓名"));
        // One number at zero-based row 65535, column 255 stretches the used range to A1:IV65536.
        w.setNumber(sheet, 65535, 255, 1);
        w.save(s.folder.file("far.xls"));
        TfrmExcelLoadIn dlg(s.company, "202612", "姓名 EmpName CHAR N N\r\n");
        QVERIFY(!dlg.OpenSource(s.folder.file("far.xls")));
        // Exactly one message is shown: the refusal, with no second error after it.
        QCOMPARE(s.ui.messages.size(), 1);
        QVERIFY2(s.ui.messages[0].contains(QStringLiteral("工作表的使用范围（A1:IV65536）大得不合常理")), qPrintable(s.ui.messages[0]));
        QCOMPARE(s.column("select count(*) from TGZ"), QStringList{"0"});
    }

    // A .csv whose encoding the guess gets wrong is read again as the operator chooses.
    void csvEncodingCanBeChosen()
    {
        Session s;
        s.addMonth("202612");
        QStringEncoder gbk("GB18030");
        s.folder.writeFile("in.csv", gbk(QStringLiteral("部门,姓名\n财务部,张三\n")));
        TfrmExcelLoadIn dlg(s.company, "202612", "部门 DepartName CHAR N N\r\n姓名 EmpName CHAR N N\r\n");
        QVERIFY(dlg.OpenSource(s.folder.file("in.csv")));
        // The encoding choice is shown for CSV files only.
        QVERIFY(!dlg.cmbCharset->isHidden());
        QCOMPARE(dlg.cmbCharset->currentText(), QStringLiteral("自动识别编码"));
        QCOMPARE(dlg.gridPreview->model()->index(0, 1).data().toString(), QStringLiteral("张三")); // GBK, guessed
        dlg.cmbCharset->setCurrentText("UTF-8");
        dlg.cmbCharsetClick();
        // Reading the GB18030 bytes as UTF-8 must change the name that the preview shows.
        QVERIFY(dlg.gridPreview->model()->index(0, 1).data().toString() != QStringLiteral("张三"));
        dlg.cmbCharset->setCurrentText("GBK");
        dlg.cmbCharsetClick();
        // UpdateData imports the rows as last read, in GBK.
        QVERIFY(dlg.UpdateData());
        QCOMPARE(s.column("select DepartName||EmpName from TGZ"), QStringList{"财务部张三"});
        QVERIFY(dlg.OpenSource(QStringLiteral(SLIP_SOURCE_DIR "/tests/platform/xls/fixtures/xlwt-basic.xls")));
        QVERIFY(dlg.cmbCharset->isHidden()); // workbooks carry their own
    }

    // A sheet's own 实发工资 that its items do not add up to is shown before anything is stored.
    void sheetTotalsThatDifferAreAskedAbout()
    {
        Session s;
        s.addMonth("202612");
        s.setShowFloat(1);
        // Row 2: 3000 minus 200 is 2800, which matches its sheet total. Row 3: 4500.5 minus 0 is
        // 4500.5 against 4000, the one difference reported. The last row is a total row and is not
        // compared.
        s.folder.writeFile("in.csv", "姓名,基本工资,养老保险,实发工资,应发合计\n张三,3000,200,2800,3000\n李四,4500.5,0,4000,\n"
                                     "合计,7500.5,200,6800,\n");
        TfrmExcelLoadIn dlg(s.company, "202612", "姓名 EmpName CHAR N N\r\n基本工资 GZ1 CHAR N N\r\n养老保险 KK1 CHAR N N\r\n");
        QVERIFY(dlg.OpenSource(s.folder.file("in.csv")));
        s.ui.answerYes(false);
        QVERIFY(!dlg.UpdateData());
        QCOMPARE(s.ui.questions.last(), QStringLiteral("以下1处合计与按项目计算的结果不符：\n"
                                                       "第3行 李四：实发工资 表中为4000.00，按项目计算为4500.50\n是否仍然导入？"));
        QCOMPARE(s.column("select count(*) from TGZ"), QStringList{"0"});
        s.ui.answerYes(true);
        QVERIFY(dlg.UpdateData());
        // The stored totals are computed from the items, not taken from the sheet's column.
        QCOMPARE(s.column("select EmpName||':'||GZTotal from TGZ order by ID"), (QStringList{"张三:2800.0", "李四:4500.5"}));
    }

    void killedImportLeavesTheMonthAsItWas_data()
    {
        QTest::addColumn<QString>("at");
        QTest::newRow("midway through the rows") << "rows";
        QTest::newRow("between the rows and the totals") << "totals";
    }
    void killedImportLeavesTheMonthAsItWas()
    {
        QFETCH(QString, at);
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "行政部", "钱七");
        QList<QStringList> rows{{"部门", "姓名"}};
        // 10,000 rows keep the import running long enough for the child to still be storing rows
        // when it is killed.
        for (int i = 0; i < 10000; ++i)
            rows << QStringList{"部", QStringLiteral("员工%1").arg(i)};
        const QString file = writeWorkbook(s.folder.file("big.xls"), {{"S", rows}});
        const QStringList before = s.dump("TGZ");
        QProcess child;
        // Starts this same executable in child mode against the session's folder, stopping at the
        // chosen point.
        child.start(QCoreApplication::applicationFilePath(), {kImportChild, s.folder.path(), file, "202612", at});
        QVERIFY(child.waitForStarted());
        // Waits up to 30 s for "started", which the child prints once the chosen stop is reached.
        QVERIFY(child.waitForReadyRead(30000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("started"));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Closing and reconnecting makes the test read the database file afresh rather than
        // through the old connection.
        s.dm.ADOLocal.close();
        QVERIFY(s.folder.connect(s.dm));
        // The table must equal its dump from before the import and pass the integrity check.
        QCOMPARE(s.dump("TGZ"), before);
        QCOMPARE(s.column("PRAGMA integrity_check"), QStringList{"ok"});
    }
};

int main(int argc, char** argv)
{
    // Child mode needs the flag and at least the folder, file and month. Any other start runs the
    // three test classes.
    if (argc >= 5 && std::strcmp(argv[1], kImportChild) == 0)
        return importChild(argc, argv);
    return slip_test::runTests<TestImportRules, TestImportTotals, TestImportDialog>(argc, argv);
}

#include "tst_spreadsheet.moc"
