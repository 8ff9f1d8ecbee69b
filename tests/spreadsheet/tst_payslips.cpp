/*
 * Tests payslip workbooks made from templates and the pay sheet written to files. Replacement
 * rules and file names are checked directly on strings. Written files are read back by python3
 * with xlrd, openpyxl or the csv module, and the tests search the text lines the scripts print.
 * Export tests build a SheetFixture, read its grid into a ShownSheet, and write it as .xlsx, .xls
 * or .csv, or send it through SendGridToExcel. The output is then compared across formats,
 * imported back, or printed by soffice; print tests are skipped when soffice is missing.
 */
#include "tests/support/Files.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/TestMain.h"

#include "payroll/PayRow.h"
#include "spreadsheet/Export.h"
#include "spreadsheet/Import.h"
#include "spreadsheet/Payslips.h"
#include "spreadsheet/SheetFile.h"
#include "spreadsheet/uEleGZBill.h"

#include "common/StartValues.h"
#include "common/Text.h"
#include "payroll/TemplateChoice.h"
#include "paysheet/ShownSheet.h"
#include "platform/xls/XlsTable.h"

#include <QDir>

#include <sys/stat.h>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

using spreadsheet::Replacement;

namespace {

// Reads a workbook with python3-xlrd: each row's texts joined by "|", merges and bold cells.
QString xlrdDump(const QString& path)
{
    // A number cell is printed in its cell's format with "#" appended, so numbers can be told from
    // text. For example, 3000.5 under format 0.00 prints "3000.50#", and 21.5 under any other
    // format prints "21.5#" through %g. After the rows come the merge list and the bold flag and
    // left border style of row 2's first cell, or of the last row when there are fewer.
    QProcess py;
    py.start("/usr/bin/python3", {"-c", R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
# A cell as a person sees it: a number in its cell's number format.
def shown(r, c):
    cell = s.cell(r, c)
    if cell.ctype != xlrd.XL_CELL_NUMBER:
        return str(cell.value)
    fmt = b.format_map[b.xf_list[cell.xf_index].format_key].format_str
    return {'0.00': '%.2f', '0': '%.0f'}.get(fmt, '%g') % cell.value + '#'
for r in range(s.nrows):
    print('|'.join(shown(r, c) for c in range(s.ncols)))
print('merged', sorted(s.merged_cells))
f = b.xf_list[s.cell_xf_index(min(2, s.nrows - 1), 0)]
print('bold', b.font_list[f.font_index].bold, 'border', f.border.left_line_style)
)", path});
    // Waits up to 30 seconds. Standard error is appended, so a Python failure shows up in the text
    // that a failed check prints.
    py.waitForFinished(30000);
    return QString::fromUtf8(py.readAllStandardOutput()) + QString::fromUtf8(py.readAllStandardError());
}

} // namespace

// A payslip item of a column, as the month's set gives it.
payroll::PayslipItem Item(const QString& field, const QString& caption, int type, bool enabled, std::optional<double> amount)
{
    // The slot comes from ItemSlot(field). A missing amount becomes an empty Amount, and a given
    // one is read as a stored money value.
    return {field, payroll::ItemSlot(field), caption, type, enabled,
            amount ? payroll::Amount(payroll::Money::fromStored(*amount)) : payroll::Amount()};
}

// The session's company named and with the decimals setting given, as the payslips read it.
const payroll::Company& Named(Session& s, const QString& name, int showFloat)
{
    // After writing the row the company is reloaded, so the object the payslip writer receives
    // carries the new name and decimals.
    s.dm.ADOLocal.execute("update TPara set EntName=?, ShowFloat=?", {name, showFloat});
    s.company.reload();
    return s.company;
}

// Checks placeholder replacement and payslip file names as pure functions, with no files written.
class TestPayslipRules : public QObject {
    Q_OBJECT
private slots:
    void replacementRules()
    {
        // Expected results: only the first [EmpName] is replaced; 3000.5 prints as 3000.50; the
        // disabled item's caption and amount both become "-"; items with no amount give 0.00; the
        // unknown placeholder stays; and work days print as 21.5.
        QStringList cells{"[EmpName]和[EmpName]", "[GZ1]", "[工资项目2]:[GZ2]", "[GZ3]", "[未知]", "[KK1]", "[WorkDays]天"};
        payroll::Payslip slip;
        slip.name = "张三";
        slip.month = "202612";
        slip.workDays = 21.5;
        slip.items = {Item("GZ1", "基本工资", 0, true, 3000.5),
                      Item("GZ2", "奖金", 0, false, 100.0), // disabled
                      Item("GZ3", "   ", 0, true, {}),      // blank caption
                      Item("KK1", "社保", 1, true, {})};
        // The third argument is the payslip's sequence number; the [SortIdx] case shows 12 in
        // gives "12" out.
        spreadsheet::ApplyReplacements(cells, spreadsheet::PayslipReplacements(slip, "某公司", 7));
        QCOMPARE(cells, (QStringList{"张三和[EmpName]", "3000.50", "-:-", "0.00", "[未知]", "0.00", "21.5天"}));
    }

    void fixedPlaceholders_data()
    {
        // The amount format is whole numbers. 230.5 becomes "231" and 2849.5 becomes "2850", so
        // halves round up here. An empty name gives "-" and an empty total gives "0".
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("text");
        QTest::newRow("company") << "[单位名称]" << "某公司";
        QTest::newRow("empty name") << "[EmpName]" << "-";
        QTest::newRow("month") << "[GZMonth]" << "202612";
        QTest::newRow("day rate, whole") << "[OneDayMOney]" << "231";
        QTest::newRow("sequence") << "[SortIdx]" << "12";
        QTest::newRow("net pay, whole with decimals off") << "[GZTotal]" << "2850";
        QTest::newRow("empty total") << "[KKTotal]" << "0";
    }
    void fixedPlaceholders()
    {
        QFETCH(QString, placeholder);
        QFETCH(QString, text);
        QStringList cells{placeholder};
        payroll::Payslip slip;
        slip.month = "202612";
        slip.dayRate = payroll::Money::fromStored(230.5);
        slip.netPay = payroll::Money::fromStored(2849.5);
        slip.format.amount = {0};
        spreadsheet::ApplyReplacements(cells, spreadsheet::PayslipReplacements(slip, "某公司", 12));
        QCOMPARE(cells.first(), text);
    }

    void fileNames_data()
    {
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // The sequence is padded to four digits. Slashes in the name become underscores, so
        // "../../etc/x" stays one name inside the folder. A sequence past four digits is kept
        // whole.
        QTest::newRow("padded") << 1 << "张三" << "0001_张三.xls";
        QTest::newRow("empty name") << 12 << "" << "0012_.xls";
        QTest::newRow("slash") << 3 << "../../etc/x" << "0003_.._.._etc_x.xls";
        QTest::newRow("past four digits") << 12345 << "李四" << "12345_李四.xls";
    }
    void fileNames()
    {
        QFETCH(int, sequence);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(spreadsheet::PayslipFileName(sequence, name), file);
    }
};

// Writes payslip files through WritePayslips and the dialog, then checks contents, numbering,
// scope and the reported failures.
class TestPayslipFiles : public QObject {
    Q_OBJECT
private slots:
    void eachTemplateYieldsReadableFiles_data()
    {
        // The earning and deduction counts are how many items stay shown. ChooseMonthTemplate must
        // pick the stem from them and from printDays. For example, 4 earnings and 7 deductions
        // pick GZBill10_10, because more than 5 deductions need that template.
        QTest::addColumn<int>("printDays");
        QTest::addColumn<int>("earnings");
        QTest::addColumn<int>("deductions");
        QTest::addColumn<QString>("stem");
        QTest::newRow("days") << 1 << 3 << 2 << "GZBillWithDay";
        QTest::newRow("no deductions") << 0 << 3 << 0 << "GZBillNoKK";
        QTest::newRow("10 and 5") << 0 << 10 << 5 << "GZBill";
        QTest::newRow("20 and 5") << 0 << 12 << 5 << "GZBill20_5";
        QTest::newRow("10 and 10") << 0 << 4 << 7 << "GZBill10_10";
        QTest::newRow("20 and 10") << 0 << 20 << 10 << "GZBill20_10";
    }
    void eachTemplateYieldsReadableFiles()
    {
        QFETCH(int, printDays);
        QFETCH(int, earnings);
        QFETCH(int, deductions);
        QFETCH(QString, stem);
        Session s;
        s.addMonth("202612");
        s.completeItemSet("202612");
        // Every item is first set to ShowStu=1, and the next two updates set ShowStu=0 on the
        // lowest-numbered earnings and deductions up to the row's counts.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612'");
        // substr(GZField1,3) is the number after the two-letter prefix. It both selects the first
        // items and names them, as in 收入1.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=0, GZName='收入'||substr(GZField1,3) where GZMonth='202612' and GZType=0 and "
                              "cast(substr(GZField1,3) as integer)<=?", {earnings});
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=0, GZName='扣款'||substr(GZField1,3) where GZMonth='202612' and GZType=1 and "
                              "cast(substr(GZField1,3) as integer)<=?", {deductions});
        const payroll::TemplateChoice choice = payroll::ChooseMonthTemplate(s.dm.ADOLocal, "202612", printDays);
        QCOMPARE(choice.stem, stem);
        s.addRow("202612", "财务部", "张三", {{"GZ1", 3000.5}, {"KK1", 100}, {"YFTotal", 3000.5}, {"KKTotal", 100}, {"GZTotal", 2900.5}, {"WorkDays", 21.5}});
        // The first argument is not the month being written, so this row belongs to another month
        // and produces no file.
        s.addRow("技术部", "技术部", "李四"); // another month: not written
        // A second person of the same name gets sequence 0002, so the two files do not collide.
        s.addRow("202612", "技术部", "张三");
        QDir().mkpath(s.folder.file("out"));
        const spreadsheet::PayslipRun run = spreadsheet::WritePayslips(Named(s, "某公司", 1), "202612", s.folder.file("RPT/" + stem + ".xls"), s.folder.file("out"));
        QCOMPARE(run.written, 2);
        QVERIFY(run.failed.isEmpty());
        QCOMPARE(QDir(s.folder.file("out")).entryList(QDir::Files), (QStringList{"0001_张三.xls", "0002_张三.xls"}));
        const QString dump = xlrdDump(s.folder.file("out/0001_张三.xls"));
        QVERIFY2(dump.contains("某公司工资单"), qPrintable(dump));
        QVERIFY(dump.contains("张三"));
        QVERIFY(dump.contains("收入1|收入2"));
        // Amounts are numbers in the amount format, so a spreadsheet can sum them.
        QVERIFY2(dump.contains("3000.50#|0.00#"), qPrintable(dump));
        QCOMPARE(dump.contains("扣款1"), deductions > 0);
        QVERIFY(dump.contains("2900.50#"));
        QCOMPARE(dump.contains("21.5#"), printDays == 1);
        // The text before "merged" holds the cell rows, and none of them may still contain a "[".
        QVERIFY2(!dump.section("merged", 0, 0).contains('['), qPrintable(dump)); // every placeholder replaced
        // Row 2's first cell must be bold with a thin left border.
        QVERIFY(dump.contains("bold 1 border 1"));
        // The name and every amount shrink to their cell when wider, never cut (xlrd reads the flag).
        QProcess py;
        // Prints shrink_to_fit for each cell holding one of the watched texts. Every one must
        // print 1, and no cell may print 0.
        py.start("/usr/bin/python3", {"-c", R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for r in range(s.nrows):
    for c in range(s.ncols):
        v = s.cell_value(r, c)
        v = '%.2f' % v if isinstance(v, float) else str(v)
        if v in ('张三', '3000.50', '2900.50', '收入1'):
            print(v, b.xf_list[s.cell_xf_index(r, c)].alignment.shrink_to_fit)
)", s.folder.file("out/0001_张三.xls")});
        QVERIFY(py.waitForFinished(30000));
        const QString shrink = QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError());
        QVERIFY2(shrink.contains("张三 1") && shrink.contains("3000.50 1") && shrink.contains("2900.50 1") && shrink.contains("收入1 1")
                     && !shrink.contains(" 0"),
                 qPrintable(shrink));
    }

    // A payslip opened in LibreOffice and printed shows every caption and amount whole: no
    // glyph reaches past its cell, none lies over another text or a frame line, with
    // captions of eleven characters and six-figure amounts in every place of the template.
    void payslipsPrintWholeInASpreadsheetProgram_data()
    {
        QTest::addColumn<int>("printDays");
        QTest::addColumn<QString>("stem");
        QTest::newRow("days") << 1 << "GZBillWithDay";
        QTest::newRow("20 and 10") << 0 << "GZBill20_10";
    }
    void payslipsPrintWholeInASpreadsheetProgram()
    {
        QFETCH(int, printDays);
        QFETCH(QString, stem);
        // The print check needs soffice; without it the test is skipped, not failed.
        const QString office = QStandardPaths::findExecutable("soffice");
        if (office.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed; scripts/deps.sh installs it");
        Session s;
        s.addMonth("202612");
        s.completeItemSet("202612");
        // Every earning and deduction gets a long caption with its number appended, so each
        // template place gets a wide text.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=0, GZName='年度特别绩效考核奖金'||substr(GZField1,3) where GZMonth='202612' and GZType=0");
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=0, GZName='代扣代缴个人所得税'||substr(GZField1,3) where GZMonth='202612' and GZType=1");
        // For the day template, every earning after the third and every deduction after the second
        // is hidden, so that template is chosen.
        if (stem == "GZBillWithDay") // three earnings and two deductions
            s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612' and "
                                  "cast(substr(GZField1,3) as integer)>(case GZType when 0 then 3 else 2 end)");
        QCOMPARE(payroll::ChooseMonthTemplate(s.dm.ADOLocal, "202612", printDays).stem, stem);
        // All twenty earnings and ten deductions get six-figure amounts, and the totals get seven
        // figures.
        QList<QPair<QString, double>> amounts{{"YFTotal", 2469135.6}, {"KKTotal", 1234567.8}, {"GZTotal", 1234567.8}, {"WorkDays", 21.5}};
        for (int i = 1; i <= 20; ++i)
            amounts.append({QStringLiteral("GZ%1").arg(i), 123456.78});
        for (int i = 1; i <= 10; ++i)
            amounts.append({QStringLiteral("KK%1").arg(i), 123456.78});
        s.addRow("202612", "综合管理部", "欧阳慕容", amounts);
        QDir().mkpath(s.folder.file("out"));
        const spreadsheet::PayslipRun run = spreadsheet::WritePayslips(Named(s, "某某市某某区某某科技有限公司", 1), "202612",
                                                                       s.folder.file("RPT/" + stem + ".xls"), s.folder.file("out"));
        QCOMPARE(run.written, 1);
        const QString book = s.folder.file("out/0001_欧阳慕容.xls");
        KeepForLooking(book);
        QString said;
        // PrintedByOffice returns the PDF path, or an empty string with soffice's output left in
        // said.
        const QString pdf = PrintedByOffice(office, book, s.folder.file("office"), said);
        QVERIFY2(!pdf.isEmpty(), qPrintable(said));
        KeepForLooking(pdf);
        const QStringList faults = PaperFaults(pdf);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        const QString text = PdfText(pdf);
        // Exactly one form feed means exactly one page.
        QCOMPARE(text.count('\f'), 1); // one page: the shrunk captions add no empty one
        for (const QString& whole : {QStringLiteral("年度特别绩效考核奖金1"), QStringLiteral("代扣代缴个人所得税2"),
                                     QStringLiteral("123456.78"), QStringLiteral("1234567.80"), QStringLiteral("欧阳慕容")})
            QVERIFY2(text.contains(whole), qPrintable(whole + " is not whole in:\n" + text));
    }

    // Zero items left out: the non-zero items of each side take the template's first places,
    // the places after them stay empty; no zero item's caption or "-" reaches the file.
    void zeroItemsLeftOutCloseUp()
    {
        // HideZero=1 makes zero items drop out and the non-zero ones move up. Earnings GZ1 and GZ3
        // are zero or absent, so the expected places read 收入2 then the long GZ4 caption.
        Session s;
        s.addMonth("202612");
        s.dm.ADOLocal.execute("update TPara set HideZero=1");
        // This update names deductions as earnings as well; the update after it names them as
        // deductions.
        s.dm.ADOLocal.execute("update TGZSet set GZName='收入'||substr(GZField1,3) where GZMonth='202612'");
        s.dm.ADOLocal.execute("update TGZSet set GZName='扣款'||substr(GZField1,3) where GZMonth='202612' and GZType=1");
        s.dm.ADOLocal.execute("update TGZSet set GZName='收入4年度特别绩效考核奖金' where GZMonth='202612' and GZField1='GZ4'");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 0}, {"GZ2", 3000.5}, {"GZ4", 120000}, {"KK1", 0}, {"KK2", 80},
                                          {"YFTotal", 123000.5}, {"KKTotal", 80}, {"GZTotal", 122920.5}});
        QDir().mkpath(s.folder.file("out"));
        const spreadsheet::PayslipRun run = spreadsheet::WritePayslips(Named(s, "某公司", 1), "202612", s.folder.file("RPT/GZBill.xls"), s.folder.file("out"));
        QCOMPARE(run.written, 1);
        KeepForLooking(s.folder.file("out/0001_张三.xls"));
        const QString dump = xlrdDump(s.folder.file("out/0001_张三.xls"));
        QVERIFY2(dump.contains("收入2|收入4年度特别绩效考核奖金|"), qPrintable(dump));
        QVERIFY2(dump.contains("3000.50#|120000.00#|"), qPrintable(dump));
        QVERIFY2(dump.contains("扣款2|"), qPrintable(dump));
        for (const char* absent : {"收入1", "收入3", "扣款1", "|-|"})
            QVERIFY2(!dump.contains(absent), qPrintable(QString(absent) + " in: " + dump));
        QVERIFY(dump.contains("122920.50#"));
        QVERIFY2(!dump.section("merged", 0, 0).contains('['), qPrintable(dump));
    }

    void dialogWritesAndTells()
    {
        // The first Button2 click, with no folder chosen, is refused. Button1 then takes the
        // folder from the scripted file answer and records its prompt.
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 10}});
        Named(s, "某公司", 0);
        TfrmEleEleGZBill dlg(s.company, "202612", s.folder.file("RPT/GZBill.xls"));
        dlg.Button2->click();
        QCOMPARE(s.ui.messages, QStringList{"请指定电子工资条的存放路径！"});
        QDir().mkpath(s.folder.file("out"));
        s.ui.answerFile(s.folder.file("out"));
        dlg.Button1->click();
        QCOMPARE(s.ui.prompts.last(), QStringLiteral("选择电子工资条存放路径"));
        QCOMPARE(dlg.EditPath->text(), s.folder.file("out"));
        // A successful run reports the end, shows "1/1" as progress, disables Button2 and hands
        // the folder to the shell once.
        dlg.Button2->click();
        QCOMPARE(s.ui.messages.last(), QStringLiteral("生成工资条结束！"));
        QCOMPARE(dlg.lblHint->text(), QStringLiteral("1/1"));
        QVERIFY(!dlg.Button2->isEnabled());
        QCOMPARE(s.shell.started.size(), size_t(1));
        QCOMPARE(s.shell.started[0].first, s.folder.file("out"));
        QVERIFY(QFile::exists(s.folder.file("out/0001_张三.xls")));
    }

    // A department's payslips only, numbered among themselves.
    void onlyTheScopesWorkbooks()
    {
        // With a department scope only that department's rows are written, and numbering starts
        // again at 0001.
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三");
        s.addRow("202612", "技术部", "李四");
        s.addRow("202612", "技术部", "王五");
        payroll::OutputScope scope;
        scope.kind = payroll::OutputScope::Kind::Department;
        scope.department = "技术部";
        QDir().mkpath(s.folder.file("out"));
        const spreadsheet::PayslipRun run = spreadsheet::WritePayslips(Named(s, "", 0), "202612", s.folder.file("RPT/GZBill.xls"), s.folder.file("out"), {}, scope);
        QCOMPARE(run.written, 2);
        QCOMPARE(QDir(s.folder.file("out")).entryList(QDir::Files), (QStringList{"0001_李四.xls", "0002_王五.xls"}));
    }

    // A template that cannot be read writes no file. The message names each file not made and
    // gives the reason, yet the folder is still opened.
    void missingTemplateWritesNoFileAndNamesThem()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三");
        Named(s, "某公司", 0);
        QDir().mkpath(s.folder.file("out"));
        TfrmEleEleGZBill dlg(s.company, "202612", s.folder.file("RPT/NoSuch.xls"));
        s.ui.answerFile(s.folder.file("out"));
        dlg.Button1->click();
        dlg.Button2->click();
        QCOMPARE(s.ui.messages, QStringList{"生成工资条结束！\n1个文件没有生成：0001_张三.xls\n原因：工资条模板文件不能读取"});
        QVERIFY(QDir(s.folder.file("out")).entryList(QDir::Files).isEmpty());
        QCOMPARE(s.shell.started.size(), size_t(1)); // the folder opens all the same
    }

    void unwritableFilesAreNamed()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三");
        s.addRow("202612", "财务部", "李四");
        // A folder already sits where one of the files must go, so that single file fails while
        // the other is written.
        QDir().mkpath(s.folder.file("out/0002_张三.xls")); // a folder where the file should go
        const spreadsheet::PayslipRun run = spreadsheet::WritePayslips(Named(s, "", 0), "202612", s.folder.file("RPT/GZBill.xls"), s.folder.file("out"));
        QCOMPARE(run.written, 1);
        QCOMPARE(run.failed, QStringList{"0002_张三.xls"});
        QVERIFY(run.reason.startsWith("文件不能写入"));
    }

    // A thousand failures make a message of twenty names and a count, with the reason.
    void manyFailuresAreBounded()
    {
        // The output folder does not exist, so all 25 files fail. Sequence i+1 carries name 员工
        // with i as two digits, so the 20th listed is 0020_员工19.xls.
        Session s;
        s.addMonth("202612");
        for (int i = 0; i < 25; ++i)
            s.addRow("202612", "财务部", QStringLiteral("员工%1").arg(i, 2, 10, QLatin1Char('0')));
        const spreadsheet::PayslipRun run = spreadsheet::WritePayslips(Named(s, "", 0), "202612", s.folder.file("RPT/GZBill.xls"), s.folder.file("no/such/folder"));
        QCOMPARE(run.failed.size(), 25);
        const QString text = spreadsheet::PayslipRunSummary(run);
        // The summary names the first 20 files, then gives the total count and the reason on its
        // last line.
        QCOMPARE(text.count(".xls"), 20);
        QVERIFY(text.contains("0020_员工19.xls等25个文件"));
        QVERIFY(!text.contains("0021_"));
        QVERIFY(text.endsWith("\n原因：存放文件夹不存在"));
    }

    // A month whose item set lacks GZ11-20 and KK6-10 leaves no placeholder in the file.
    void itemsTheMonthLacksPrintEmpty()
    {
        // The slip carries only GZ1 to GZ10. Placeholders for GZ11 and up and for KK6 and up
        // become empty, while [工资项目10] still gets its caption.
        payroll::Payslip slip;
        slip.month = "202612";
        for (int n = 1; n <= 10; ++n)
            slip.items.push_back(Item(QStringLiteral("GZ%1").arg(n), QStringLiteral("项%1").arg(n), 0, true, {}));
        QStringList cells{"[工资项目11]", "[GZ20]", "[扣款项目6]", "[KK10]", "[工资项目10]"};
        spreadsheet::ApplyReplacements(cells, spreadsheet::PayslipReplacements(slip, "", 1));
        QCOMPARE(cells, (QStringList{"", "", "", "", "项10"}));
    }
};

// Reads an exported file back with an outside reader: openpyxl (.xlsx), xlrd (.xls) or
// Python's csv module; prints the sheet's rows ("a|b", numbers as value#format), merges,
// frozen cell and page setup.
QString readBack(const QString& path)
{
    // For .xlsx it prints merges, frozen cell, page setup and print titles, then rows with numbers
    // as value#format. For .xls it prints merges as four numbers, with whole numbers printed
    // without a fraction. For .csv it prints whether a UTF-8 BOM is present, then rows joined by
    // tabs.
    QProcess py;
    py.start("/usr/bin/python3", {"-c", R"(
import sys, csv
p = sys.argv[1]
if p.endswith('.xlsx'):
    import openpyxl
    ws = openpyxl.load_workbook(p).active
    print('merged', ' '.join(sorted(str(r) for r in ws.merged_cells.ranges)))
    print('frozen', ws.freeze_panes)
    print('page', ws.page_setup.orientation, ws.page_setup.fitToWidth, ws.page_setup.fitToHeight, ws.sheet_properties.pageSetUpPr.fitToPage)
    print('titles', ws.print_title_rows)
    for row in ws.iter_rows():
        print('|'.join('' if c.value is None else (('%s#%s' % (c.value, c.number_format)) if isinstance(c.value, (int, float)) else str(c.value)) for c in row))
elif p.endswith('.xls'):
    import xlrd
    b = xlrd.open_workbook(p, formatting_info=True)
    s = b.sheet_by_index(0)
    print('merged', ' '.join(sorted('%d:%d:%d:%d' % m for m in s.merged_cells)))
    for r in range(s.nrows):
        cells = []
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                fmt = b.format_map[b.xf_list[cell.xf_index].format_key].format_str
                cells.append('%s#%s' % (repr(cell.value) if cell.value != int(cell.value) else int(cell.value), fmt))
            else:
                cells.append(str(cell.value))
        print('|'.join(cells))
else:
    raw = open(p, 'rb').read()
    print('bom', raw.startswith(bytes([0xEF, 0xBB, 0xBF])))
    for row in csv.reader(raw.decode('utf-8-sig').splitlines()):
        print(chr(9).join(row))
)", path});
    // Waits up to 60 seconds, longer than the other readers.
    py.waitForFinished(60000);
    return QString::fromUtf8(py.readAllStandardOutput()) + QString::fromUtf8(py.readAllStandardError());
}

// Writes the shown pay sheet with SavePaySheetFile and SendGridToExcel, then checks the files
// against readers, against each other and against the import.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    // The pay sheet as shown saved to a file of the operator's choice, read back by others.
    void exportToAChosenFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected"); // lines the reader must print
        // The sequence is a number in General format and amounts use 0.00. The footer counts its
        // rows as "3条", and its sums are written even where a column is zero.
        const QString zhang = "2#General|202612|财务部|张三||3000.5#0.00|||||||3050.5#0.00|200.5#0.00|||||200.5#0.00|2850#0.00||26-12-01 08:00";
        const QString total = "合计|||3条||7000.75#0.00|0#0.00|0#0.00|0#0.00|0#0.00|0#0.00|0#0.00|3050.5#0.00|200.5#0.00|0#0.00|0#0.00|0#0.00|0#0.00|200.5#0.00|2850#0.00||";
        // Group titles span F1:M1 for the earnings and N1:S1 for the deductions. Single columns
        // are merged over the two title rows, and the page is set to fit one page wide.
        QTest::newRow(".xlsx") << "工资表.xlsx"
                               << QStringList{"merged A1:A2 B1:B2 C1:C2 D1:D2 E1:E2 F1:M1 N1:S1 T1:T2 U1:U2 V1:V2",
                                              "frozen E3", "page landscape None 0 True", "titles $1:$2",
                                              "序号|月度|部门|姓名|职务|应发工资||||||||应扣/代扣工资||||||实发工资|签名/备注|登记时间",
                                              zhang, total};
        // xlrd: (first row, row after last, first column, column after last)
        QTest::newRow(".xls") << "工资表.xls"
                              << QStringList{"merged 0:1:13:19 0:1:5:13 0:2:0:1 0:2:19:20 0:2:1:2 0:2:20:21 0:2:21:22 0:2:2:3 0:2:3:4 0:2:4:5",
                                             zhang, total};
        // csv: fields joined by tabs; a two-level title as the import matches it
        QTest::newRow(".csv") << "工资表.csv"
                              << QStringList{"bom True",
                                             "2\t202612\t财务部\t张三\t\t3000.50\t\t\t\t\t\t\t3050.50\t200.50\t\t\t\t\t200.50\t2850.00\t\t26-12-01 08:00",
                                             "合计\t\t\t3条\t\t7000.75\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t3050.50\t200.50\t0.00\t0.00\t0.00\t0.00\t200.50\t2850.00\t\t"};
    }
    // The open rows are closed and reopened so the grid shows the update before it is read into
    // the sheet.
    void exportToAChosenFile()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        SheetFixture f(kDecimalFormat);
        f.dm.ADOLocal.execute("update TGZ set GZ1=3000.5, YFTotal=3050.5, GZTotal=2850 where EmpName='张三'");
        f.rs.close();
        paysheet::OpenSheetRows(f.rs, "202612");
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        const QString path = f.folder.file(name);
        // An older file is written first, so the save must replace a file that already exists.
        f.folder.writeFile(name, "an older file the operator chose to replace");
        spreadsheet::SavePaySheetFile(path, "月度[202612]工资发放明细表", sheet);
        const QString out = readBack(path);
        for (const QString& line : expected)
            QVERIFY2(out.split('\n').contains(line), qPrintable(line + "\n--- read back:\n" + out));
        if (name.endsWith(".csv")) // the titles as the import matches them
            QVERIFY(out.split('\n').at(1).startsWith("序号\t月度\t部门\t姓名\t职务\t应发工资|基本工资\t应发工资|岗位工资"));
        // No hidden temporary file from the save may be left beside the target.
        QVERIFY2(!QDir(f.folder.path()).entryList(QDir::Hidden | QDir::Files).join(' ').contains(".工资表"), "a temporary file is left");
        // A file where the operator chose follows the operator's umask, whatever its format.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // For example, a mask of 022 expects 0644.
        QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
    }

    // The 合计 under the rows is the sum of what the file holds above it, also where the
    // display rounds: 李四's 4000.25 shown as 4000 travels whole, and so does the total.
    void totalAddsUpWhatIsWritten_data()
    {
        // The whole-number format shows 4000.25 as 4000, yet the file keeps 4000.25. The footer
        // therefore reads 7000.25 with format "0", and the csv writes it plain.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("total"); // GZ1's cell in the 合计 line as read back
        QTest::newRow(".xlsx") << "工资表.xlsx" << "7000.25#0";
        QTest::newRow(".xls") << "工资表.xls" << "7000.25#0";
        QTest::newRow(".csv") << "工资表.csv" << "7000.25";
    }
    void totalAddsUpWhatIsWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, total);
        SheetFixture f(kWholeFormat);
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        const QString path = f.folder.file(name);
        spreadsheet::SavePaySheetFile(path, "月度[202612]工资发放明细表", sheet);
        const QStringList lines = readBack(path).split('\n');
        const auto footer = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("合计"); });
        QVERIFY(footer != lines.end());
        const QStringList cells = footer->split(name.endsWith(".csv") ? '\t' : '|');
        QVERIFY2(cells.contains(total), qPrintable(*footer));
        // WrittenFooterText gives the same sum for the GZ1 column.
        QCOMPARE(spreadsheet::WrittenFooterText(sheet, sheet.columnOfField("GZ1")), QStringLiteral("7000.25"));
    }

    // What 导出Excel文件 writes imports back into an empty month with every column matched,
    // in each of its three formats: the same people and amounts, and no row for the titles
    // or the 合计 line.
    void exportedFileImportsBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow(".xlsx") << "工资表.xlsx";
        QTest::newRow(".xls") << "工资表.xls";
        QTest::newRow(".csv") << "工资表.csv";
    }
    // The sheet is exported with decimals shown, then imported into an empty later month through
    // automatic matching.
    void exportedFileImportsBack()
    {
        QFETCH(QString, name);
        SheetFixture f(kDecimalFormat);
        f.setShowFloat(1);
        f.dm.ADOLocal.execute("update TGZ set GZ2=120.5, KK2=33, ZWName='会计' where EmpName='李四'");
        f.rs.close();
        paysheet::OpenSheetRows(f.rs, "202612");
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        const QString path = f.folder.file(name);
        spreadsheet::SavePaySheetFile(path, "月度[202612]工资发放明细表", sheet);
        f.addMonth("202701");

        xls::XlsConnection source;
        source.open(spreadsheet::SourceConnectionString(path));
        // WithTwoRowTitles lets the two title rows stand as one title per column, which
        // MatchAutomatically then pairs with every import field.
        auto table = spreadsheet::WithTwoRowTitles(source.openTable(source.tableNames().first()));
        auto rows = spreadsheet::ParseFieldList(spreadsheet::ImportFieldList(sheet));
        spreadsheet::MatchAutomatically(rows, *table);
        for (const spreadsheet::MappingRow& r : rows)
            QVERIFY2(!r.source.isEmpty(), qPrintable(r.caption + " is not matched; titles: " + table->columnNames().join(", ")));
        const spreadsheet::ImportResult result =
            spreadsheet::ImportRows(f.dm.ADOLocal, *table, rows, "202701", QDateTime::currentDateTime(), f.company.amountFormat());
        QCOMPARE(result.imported, 3);
        // Below the title rows (one in a .csv, which joins the two) and three people.
        QCOMPARE(result.totalRows, QList<int>{name.endsWith(".csv") ? 5 : 6});
        // One row is skipped, which is the 合计 line.
        QCOMPARE(result.skipped, 1);
        QStringList values;
        // ifnull turns NULL into '' so the two months compare by text, row by row in name order.
        for (const char* c : {"DepartName", "EmpName", "ZWName", "GZ1", "GZ2", "KK1", "KK2"})
            values << QStringLiteral("ifnull(%1,'')").arg(QLatin1String(c));
        const QString rowsOf = "select " + values.join("||'/'||") + " from TGZ where GZMonth=? order by EmpName";
        QCOMPARE(f.column(rowsOf, {"202701"}), f.column(rowsOf, {"202612"}));
    }

    // 发送Excel writes what 导出Excel文件 writes, through the one sheet writer: the same cells,
    // number formats, merges and totals (here more than 26 columns and no deduction group,
    // and 李四's 4000.25 shown as 4000); the titles start in A1 with no cell written over
    // another, and the title of the window heads the printed page. The file is the owner's
    // alone and handed to the desktop's spreadsheet program.
    void sentWorkbookIsTheExportedOne()
    {
        // Earnings are set to ShowStu=0 and deductions to ShowStu=1, which leaves no deduction
        // group. That still gives more than 26 visible columns, so the file goes past column Z.
        SheetFixture f(kWholeFormat);
        f.completeItemSet("202612");
        f.dm.ADOLocal.execute("update TGZSet set ShowStu=0 where GZMonth='202612' and GZType=0");
        f.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612' and GZType=1");
        f.rs.close();
        paysheet::ApplyItemTitles(f.grid, payroll::ReadItemTitles(f.dm.ADOLocal, "202612"));
        paysheet::OpenSheetRows(f.rs, "202612");
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        QVERIFY(std::count_if(sheet.columns.begin(), sheet.columns.end(), [](const auto& c) { return c.visible; }) > 26);

        const QString sent = f.folder.file("Export/工资表_202612_20261210093005.xls");
        // Sending shows no message, hands the file to the shell once, and leaves it readable and
        // writable by its owner only (0600), whatever the umask.
        SendGridToExcel("工资条制作打印软件", sheet, sent);
        QVERIFY(f.ui.messages.isEmpty());
        QCOMPARE(f.shell.started.size(), size_t(1));
        QCOMPARE(f.shell.started.back().first, sent);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(sent).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        const QString exported = f.folder.file("工资表.xls");
        spreadsheet::SavePaySheetFile(exported, "工资条制作打印软件", sheet);
        const QString read = readBack(sent);
        // The sent file and the exported file must read back identically through xlrd.
        QCOMPARE(read, readBack(exported));
        const QStringList lines = read.split('\n');
        QVERIFY2(lines.at(1).startsWith("序号|月度|部门|姓名|职务|应发工资|"), qPrintable(read));
        QVERIFY2(!lines.at(0).contains("应扣"), qPrintable(lines.at(0))); // no deduction group merged
        const auto footer = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("合计"); });
        QVERIFY(footer != lines.end());
        QVERIFY2(footer->split('|').contains("7000.25#0"), qPrintable(*footer));
        QProcess py;
        py.start("/usr/bin/python3", {"-c", "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1], formatting_info=True).sheet_by_index(0); "
                                            "print(s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos)", sent});
        QVERIFY(py.waitForFinished(30000));
        // Two title rows and four columns are frozen, so everything through the name column stays
        // in view.
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("1 2 4")); // titles and through 姓名
        // Printed from the spreadsheet program: landscape, the title on top, every column on the page.
        const QString office = QStandardPaths::findExecutable("soffice");
        if (office.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed; scripts/deps.sh installs it");
        QString said;
        const QString pdf = PrintedByOffice(office, sent, f.folder.file("office"), said);
        QVERIFY2(!pdf.isEmpty(), qPrintable(said));
        KeepForLooking(pdf);
        // The page must be landscape, start with the window title, and fit on one page.
        const QSizeF page = PdfPageSize(pdf);
        QVERIFY2(page.width() > page.height(), qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
        const QString text = PdfText(pdf);
        QVERIFY2(text.trimmed().startsWith(QStringLiteral("工资条制作打印软件")), qPrintable(text));
        QCOMPARE(text.count('\f'), 1); // one page wide and long
        const QStringList faults = PaperFaults(pdf);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void exportFileNames_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("name");
        // The path is the folder, then Export, then 工资表, the month, and a timestamp of year,
        // month, day, hour, minute and second digits.
        QTest::newRow("plain") << "202612" << "/p/Export/工资表_202612_20261210093005.xls";
        // Slash, colon and asterisk each become "_". Together with the separator before the
        // timestamp, that gives the three underscores in a row.
        QTest::newRow("odd characters") << "2026/12:*" << "/p/Export/工资表_2026_12___20261210093005.xls";
    }
    void exportFileNames()
    {
        QFETCH(QString, month);
        QFETCH(QString, name);
        QCOMPARE(ExportFilePath("/p/", month, QDateTime(QDate(2026, 12, 10), QTime(9, 30, 5))), name);
    }

    void refusals()
    {
        Session s;
        // A default ShownSheet stands for a closed query. Sending it is refused with a message,
        // and no file is written.
        paysheet::ShownSheet closed;
        SendGridToExcel("t", closed, s.folder.file("Export/x.xls"));
        QCOMPARE(s.ui.messages, QStringList{"查询过程没有执行，没有数据库可以发送！"});
        QVERIFY(!QFileInfo::exists(s.folder.file("Export/x.xls")));
    }

    // Without a program to open it the workbook is written all the same, and the
    // operator is told where it is.
    void withoutASpreadsheetProgramTheFileIsNamed()
    {
        // The shell fails to open the file, but the workbook is still written and the message
        // gives its full path.
        SheetFixture f(kWholeFormat);
        f.shell.fails = true;
        const QString file = f.folder.file("Export/工资表_202612_20261210093005.xls");
        SendGridToExcel("t", paysheet::ReadShownSheet(f.grid), file);
        QCOMPARE(f.ui.messages, QStringList{kNoSpreadsheetProgram + "\n工资表已保存为：\n" + file});
        QVERIFY(xlrdDump(file).contains("张三"));
        QVERIFY(f.shell.started.empty());
    }

    void realWorkbookReadsBack()
    {
        SheetFixture f(kDecimalFormat);
        const QString file = f.folder.file("Export/工资表_202612_20261210093005.xls");
        SendGridToExcel("工资条制作打印软件", paysheet::ReadShownSheet(f.grid), file);
        QCOMPARE(f.shell.started.back().first, file);
        QVERIFY(f.ui.messages.isEmpty());
        const QString dump = xlrdDump(file);
        // Each column at least as wide as its widest text (xlrd: 1/256 of a character).
        QProcess py;
        // Only rows from the third on are measured. A character at or above U+2E80 counts as two
        // widths, and a column with no width entry is taken as 8.43. The script prints nothing
        // when every column is wide enough.
        py.start("/usr/bin/python3", {"-c", R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
for c in range(s.ncols):
    need = max(sum(2 if ord(ch) >= 0x2E80 else 1 for ch in str(s.cell_value(r, c))) for r in range(2, s.nrows))
    have = s.colinfo_map[c].width / 256 if c in s.colinfo_map else 8.43
    if have < need:
        print('column', c, 'has', have, 'needs', need)
)", file});
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(py.readAllStandardOutput() + py.readAllStandardError()), QString());
        QVERIFY2(dump.startsWith("序号|月度|部门|姓名|职务|应发工资|"), qPrintable(dump));
        // Among the merges, the first column spans both title rows.
        QVERIFY(dump.contains("(0, 2, 0, 1)")); // 序号 over two rows
        QVERIFY(dump.contains("4000.25"));
        // Row 2 is a pay row, so it is framed but not bold.
        QVERIFY(dump.contains("bold 0 border 1")); // a pay row: framed, not bold
        QVERIFY2(dump.contains("合计|||3条|"), qPrintable(dump)); // the footer row
    }
};

int main(int argc, char** argv)
{
    // Runs the three classes in order as one test program.
    return slip_test::runTests<TestPayslipRules, TestPayslipFiles, TestExport>(argc, argv);
}

#include "tst_payslips.moc"
