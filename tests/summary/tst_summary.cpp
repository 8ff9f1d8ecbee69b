/*
 * Exercises the yearly pay summary from month-name rules through to the dialog, exports and PDFs.
 * A shared fixture writes two 2026 months in which the 基本工资 and 岗位津贴 captions sit in opposite
 * fields, plus a 2025 month and a month with a non-numeric name. The tests then check that
 * SummarizeMonths merges amounts by caption rather than by field. They also cover the sheets built
 * from that summary, and the TfrmYearSummary dialog with its export, person view and print
 * refusal. The remaining checks cover password-locked person statements and that text on paper and
 * on screen is never cut.
 */
#include "tests/support/Files.h"
#include "tests/support/Session.h"
#include "tests/support/Shown.h"
#include "tests/support/TestMain.h"

#include "payroll/Employees.h"
#include "delivery/uPdfPayslips.h"
#include "platform/preview/PPreview.h"
#include "printing/Preview.h"
#include "summary/YearSummary.h"
#include "summary/uYearSummary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The locked-statement test opens the PDF with the last six characters of this value as the
// password, so changing it means changing that password too.
const QString kIdZhang = QStringLiteral("11010519491231002X");

// Two months of 2026 where 基本工资 moved from GZ1 to GZ2 (and 岗位津贴 the other way),
// a month of 2025, and a month named otherwise. 张三 is paid in both 2026 months, 李四
// in the second only.
void twoMonthsWithAMovedItem(Session& s)
{
    // The reload below is needed so s.company sees the new company name and settings before any
    // summary reads it.
    s.dm.ADOLocal.execute("update TPara set EntName='示例科技有限公司', ShowFloat=1");
    s.company.reload();
    for (const char* m : {"202511", "202601", "202602", "年终奖"})
        s.addMonth(m);
    // Sets the caption of one field in one month; the tests match columns by this caption, not by
    // the field name.
    auto caption = [&](const char* month, const char* field, const char* name) {
        s.dm.ADOLocal.execute("update TGZSet set GZName=?, ShowStu=0 where GZMonth=? and GZField1=?",
                              {QString::fromUtf8(name), QString::fromUtf8(month), QString::fromUtf8(field)});
    };
    // 基本工资 is GZ1 in 202601 but GZ2 in 202602, and 岗位津贴 the reverse, so a field-based sum would
    // mix the two items.
    caption("202601", "GZ1", "基本工资");
    caption("202601", "GZ2", "岗位津贴");
    caption("202602", "GZ1", "岗位津贴");
    caption("202602", "GZ2", "基本工资");
    caption("202601", "KK1", "个人所得税");
    caption("202602", "KK1", "个人所得税");
    // By caption, 张三's 基本工资 is 3000 + 3100 = 6100 and 岗位津贴 is 500 + 600 = 1100; his net pay is
    // 3464.5 + 3660 = 7124.5.
    s.addRow("202601", "财务部", "张三", {{"GZ1", 3000}, {"GZ2", 500}, {"KK1", 35.5}, {"YFTotal", 3500}, {"KKTotal", 35.5}, {"GZTotal", 3464.5}});
    s.addRow("202602", "财务部", "张三", {{"GZ1", 600}, {"GZ2", 3100}, {"KK1", 40}, {"YFTotal", 3700}, {"KKTotal", 40}, {"GZTotal", 3660}});
    // 李四's 120000 is in GZ2, which is 基本工资 in 202602, so the year's 基本工资 total is 6100 + 120000 =
    // 126100 and its net total is 7124.5 + 120000 = 127124.5.
    s.addRow("202602", "技术部", "李四", {{"GZ1", 0}, {"GZ2", 120000}, {"KK1", 0}, {"YFTotal", 120000}, {"KKTotal", 0}, {"GZTotal", 120000}});
    // This 2025 row and the 年终奖 row must stay out of a 2026 summary unless those months are picked
    // explicitly.
    s.addRow("202511", "财务部", "张三", {{"GZ1", 999}, {"YFTotal", 999}, {"GZTotal", 999}});
    s.addRow("年终奖", "财务部", "张三", {{"GZ1", 5000}, {"YFTotal", 5000}, {"GZTotal", 5000}});
}

// Linear search by caption; returns -1 when no column carries the caption.
int columnOf(const summary::YearSummary& s, const QString& caption)
{
    for (size_t i = 0; i < s.columns.size(); ++i)
        if (s.columns[i].caption == caption)
            return int(i);
    return -1;
}

} // namespace

// Which months make a year, and what a set of months is called.
class TestYearMonths : public QObject {
    Q_OBJECT
private slots:
    // Only six digits with a month from 01 to 12 count as a year month; words, dashes and other
    // lengths do not.
    void monthNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("yearMonth");
        QTest::newRow("month") << "202601" << true;
        QTest::newRow("december") << "202612" << true;
        QTest::newRow("month 13") << "202613" << false;
        QTest::newRow("month 00") << "202600" << false;
        QTest::newRow("words") << "年终奖" << false;
        QTest::newRow("dashed") << "2026-01" << false;
        QTest::newRow("seven digits") << "2026011" << false;
    }
    void monthNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, yearMonth);
        QCOMPARE(summary::IsYearMonthName(name), yearMonth);
    }

    void yearsAndPeriods()
    {
        const QStringList months{"202511", "202602", "年终奖", "202601", "202612"};
        // Distinct years come newest first, and names that are not year months add no year.
        QCOMPARE(summary::YearsOfMonths(months), (QStringList{"2026", "2025"}));
        // A year's months come back in ascending order even though the input is unsorted.
        QCOMPARE(summary::MonthsOfYear(months, "2026"), (QStringList{"202601", "202602", "202612"}));
        QCOMPARE(summary::PeriodName({"202601", "202602"}), QStringLiteral("2026年度"));
        QCOMPARE(summary::PeriodName({"202511", "202602"}), QStringLiteral("202511-202602"));
        QCOMPARE(summary::PeriodName({"年终奖"}), QStringLiteral("年终奖"));
        // A name such as 2026年终奖 that starts with the same year keeps the period a whole year.
        QCOMPARE(summary::PeriodName({"202601", "202612", "2026年终奖"}), QStringLiteral("2026年度"));
        // Here the named month starts with another year, so the period falls back to first-last.
        QCOMPARE(summary::PeriodName({"202601", "2025年终奖"}), QStringLiteral("202601-2025年终奖"));
        QCOMPARE(summary::PeriodName({}), QString());
    }
};

class TestYearSummary : public QObject {
    Q_OBJECT
private slots:
    // An item that moved to another column keeps one column, by caption, with the sum.
    void movedItemKeepsOneColumn()
    {
        Session s;
        twoMonthsWithAMovedItem(s);
        const summary::YearSummary y = summary::SummarizeMonths(s.company, {"202601", "202602"});
        QCOMPARE(y.company, QStringLiteral("示例科技有限公司"));
        QStringList captions;
        for (const summary::YearColumn& c : y.columns)
            captions << c.caption + QString::number(c.type);
        QCOMPARE(captions.count("基本工资0"), 1);
        QCOMPARE(captions.count("岗位津贴0"), 1);
        QCOMPARE(captions.count("个人所得税1"), 1);
        // Earnings (type 0) columns come before deduction (type 1) columns.
        QVERIFY(captions.indexOf("个人所得税1") > captions.indexOf("岗位津贴0")); // earnings first
        QCOMPARE(int(y.people.size()), 2);
        const summary::YearPerson& zhang = y.people[0]; // 财务部 before 技术部 (pinyin)
        QCOMPARE(zhang.name, QStringLiteral("张三"));
        QCOMPARE(zhang.months.size(), size_t(2));
        // 3000 from GZ1 in 202601 plus 3100 from GZ2 in 202602.
        QCOMPARE(zhang.total.items[size_t(columnOf(y, "基本工资"))], payroll::Money::fromStored(6100.0));
        QCOMPARE(zhang.total.items[size_t(columnOf(y, "岗位津贴"))], payroll::Money::fromStored(1100.0));
        QCOMPARE(zhang.total.items[size_t(columnOf(y, "个人所得税"))], payroll::Money::fromStored(75.5));
        QCOMPARE(zhang.total.net, payroll::Money::fromStored(7124.5));
        QCOMPARE(y.people[1].name, QStringLiteral("李四"));
        QCOMPARE(y.people[1].months.size(), size_t(1));
        QCOMPARE(y.total.items[size_t(columnOf(y, "基本工资"))], payroll::Money::fromStored(126100.0));
        QCOMPARE(y.total.net, payroll::Money::fromStored(127124.5));

        // The sheet: one row per person, the sums as its footer.
        const paysheet::ShownSheet sheet = summary::SummarySheet(y);
        QCOMPARE(sheet.rowCount(), 2);
        // Finds the sheet's own column index for 基本工资, which differs from the summary's column
        // index because the sheet adds leading columns.
        const int basic = [&] {
            for (int c = 0; c < sheet.columnCount(); ++c)
                if (sheet.columns[size_t(c)].caption == "基本工资")
                    return c;
            return -1;
        }();
        QCOMPARE(sheet.columns[size_t(basic)].title, QStringLiteral("应发项目|基本工资"));
        QCOMPARE(sheet.texts[0][basic], QStringLiteral("6100.00"));
        // Column 2 holds the count of pay months, as text and as a number, so an export can write
        // it numerically.
        QCOMPARE(sheet.texts[0][2], QStringLiteral("2")); // months
        QCOMPARE(sheet.values[0][2].toInt(), 2);         // written as a number
        // A bonus month is no month of pay.
        summary::YearSummary withBonus = y;
        // Adding a named month to the person leaves the count at 2, since only year-month names
        // are counted.
        withBonus.people[0].months.push_back({QStringLiteral("2026年终奖"), {}});
        QCOMPARE(summary::SummarySheet(withBonus).texts[0][2], QStringLiteral("2"));
        QCOMPARE(sheet.footerTexts[0], QStringLiteral("合计"));
        QCOMPARE(sheet.footerTexts[basic], QStringLiteral("126100.00"));
        // The last footer cell is the net total, 127124.5.
        QCOMPARE(sheet.footerTexts.last(), QStringLiteral("127124.50"));

        // One person month by month.
        const paysheet::ShownSheet person = summary::PersonSheet(y, zhang);
        QCOMPARE(person.rowCount(), 2);
        QCOMPARE(person.texts[0][0], QStringLiteral("202601"));
        QCOMPARE(person.texts[1][0], QStringLiteral("202602"));
        // The person sheet's column for the same caption lies two places left of the summary
        // sheet's, as these indices show.
        QCOMPARE(person.texts[0][basic - 2], QStringLiteral("3000.00"));
        QCOMPARE(person.texts[1][basic - 2], QStringLiteral("3100.00"));
        QCOMPARE(person.footerTexts[basic - 2], QStringLiteral("6100.00"));
    }

    // The window: the latest year ticked, a month named otherwise added by a tick; the
    // export read back by openpyxl holds the one 基本工资 column with its sum and a 合计 row.
    void windowSumsExportsAndShowsAPerson()
    {
        Session s;
        twoMonthsWithAMovedItem(s);
        TfrmYearSummary dlg(s.company, s.folder.path());
        QVERIFY(dlg.ReadyData());
        // The newest year is chosen first, and only its year-month names are ticked; 年终奖 and
        // 202511 are not.
        QCOMPARE(dlg.cmbYear->currentText(), QStringLiteral("2026"));
        QCOMPARE(dlg.CheckedMonths(), (QStringList{"202601", "202602"}));
        QCOMPARE(dlg.gridSummary->rowCount(), 3); // two people and 合计
        QCOMPARE(dlg.gridSummary->item(2, 0)->text(), QStringLiteral("合计"));
        QVERIFY(dlg.lblCount->text().contains("2026年度"));

        const QString xlsx = s.folder.file("summary.xlsx");
        // Queues the file name the save dialog will return, so the export runs without a real
        // dialog.
        s.ui.answerFile(xlsx);
        dlg.cmdExportClick();
        QCOMPARE(s.ui.messages.last(), QStringLiteral("工资汇总已导出到：\n") + QDir::toNativeSeparators(xlsx));
        // The script reads the first row as group headers and the second as captions. It prints
        // how many 基本工资 columns exist, their group, the values below them, the first cell of the
        // last row and the number format of row 3.
        const auto [code, cells] = RunTool("/usr/bin/python3", {"-c", R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
col = [c for c in range(ws.max_column) if rows[1][c] == '基本工资']
print(len(col), rows[0][col[0]], [r[col[0]] for r in rows[2:]], rows[-1][0], ws[ws.cell(3, col[0] + 1).coordinate].number_format)
)", xlsx});
        QCOMPARE(code, 0);
        // Expected output: a single 应发项目 column, the person sums 6100 and 120000, the total
        // 126100, a 合计 row and a two-decimal format.
        QCOMPARE(cells.trimmed(), QStringLiteral("1 应发项目 [6100, 120000, 126100] 合计 0.00"));

        // A month named otherwise is summed when ticked.
        dlg.lstMonths->findItems("年终奖", Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        QCOMPARE(dlg.shownSummary().months, (QStringList{"202601", "202602", "年终奖"}));
        QCOMPARE(dlg.shownSummary().people[0].months.size(), size_t(3));
        QVERIFY(dlg.lblCount->text().contains("202601-年终奖"));

        // 个人明细 needs a row; then shows the person's months.
        dlg.gridSummary->setCurrentCell(-1, -1);
        dlg.cmdPersonClick();
        QCOMPARE(s.ui.messages.last(), QStringLiteral("请首先选择要查看的职员！"));
        dlg.gridSummary->setCurrentCell(0, 0);
        int shownRows = -1;
        // The handler replaces the modal run of the person window and reads its row count before
        // it closes.
        s.ui.answerDialog([&](QDialog& d) {
            shownRows = static_cast<TfrmPersonYear&>(d).gridMonths->rowCount();
            return 0;
        });
        dlg.cmdPersonClick();
        QCOMPARE(shownRows, 4); // three months and 合计

        // A year without pay rows refuses the outputs.
        s.dm.ADOLocal.execute("delete from TGZ");
        dlg.ChooseYear("2026");
        dlg.cmdPrintClick();
        QCOMPARE(s.ui.messages.last(), QStringLiteral("所选月度没有工资数据！"));
    }

    // 个人年度明细: one PDF per person, opened only with the rule's password; a person
    // without a password gets no file, and the closing message says why.
    void personStatementsAreLocked()
    {
        Session s;
        twoMonthsWithAMovedItem(s);
        payroll::Employee zhang;
        zhang.department = "财务部";
        zhang.name = "张三";
        zhang.idCard = kIdZhang;
        // Only 张三 is in the employee directory, so 李四 gets no file and is named in the closing
        // message.
        payroll::StoreDirectory(s.dm.ADOLocal, {zhang});
        TfrmYearSummary dlg(s.company, s.folder.path());
        QVERIFY(dlg.ReadyData());
        QString folder;
        bool encryptedByDefault = false;
        s.ui.answerDialog([&](QDialog& d) {
            auto& w = static_cast<TfrmPdfPayslips&>(d);
            folder = QDir::fromNativeSeparators(w.EditFolder->text());
            encryptedByDefault = w.chkEncrypt->isChecked();
            // Starts the generation inside the dialog callback, so the files exist when
            // cmdStatementsClick returns.
            w.cmdStartClick();
            return 0;
        });
        dlg.cmdStatementsClick();
        QCOMPARE(s.ui.dialogTitles.last(), QStringLiteral("生成个人年度明细 - 2026年度"));
        QCOMPARE(folder, s.folder.file("PDF/2026年度"));
        QVERIFY(encryptedByDefault);
        QCOMPARE(s.ui.messages.last(), QStringLiteral("生成个人年度明细结束！\n共生成1个文件。\n1人没有生成：技术部 李四（职员档案中没有此人）"));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"2026年度_财务部_张三_年度明细.pdf"});
        const QString pdf = folder + "/2026年度_财务部_张三_年度明细.pdf";
        // Decryption without a password must fail, proving the file is locked.
        QVERIFY(RunTool("qpdf", {"--decrypt", pdf, s.folder.file("plain.pdf")}).first != 0);
        QCOMPARE(RunTool("qpdf", {"--decrypt", "--password=31002X", pdf, s.folder.file("plain.pdf")}).first, 0);
        KeepForLooking(s.folder.file("plain.pdf"));
        const QString text = PdfText(s.folder.file("plain.pdf")).simplified();
        for (const char* seen : {"示例科技有限公司 2026年度工资明细", "部门：财务部", "姓名：张三", "202601", "202602", "合计",
                                 "应发：基本工资 3000.00 3100.00 6100.00", "应扣：个人所得税 35.50 40.00 75.50",
                                 "实发工资 3464.50 3660.00 7124.50"})
            QVERIFY2(text.contains(seen), qPrintable(QString(seen) + " not in: " + text));
        QCOMPARE(PaperFaults(s.folder.file("plain.pdf")), QStringList());
        // While HideZero is off, an item with no amount all year still appears on the statement.
        QVERIFY(text.contains("应发：绩效工资")); // an item nobody was paid, shown while zero items are

        // Zero items left out: an item without an amount all year is not on the statement.
        s.dm.ADOLocal.execute("update TPara set HideZero=1");
        s.company.reload();
        // Summarize runs again so the summary reflects HideZero after the reload.
        QVERIFY(dlg.Summarize());
        const summary::YearSummary& y = dlg.shownSummary();
        const QString hidden = s.folder.file("hidden.pdf");
        QVERIFY(WriteBytes(hidden, summary::PersonStatementPdf(y, y.people[0], "2026年度")));
        const QString closed = PdfText(hidden).simplified();
        QVERIFY2(closed.contains("应发：基本工资 3000.00 3100.00 6100.00") && !closed.contains("绩效工资"), qPrintable(closed));
    }

    // A whole year of large amounts: thirteen narrow amount columns, every number whole.
    void aYearOfLargeAmountsStaysWhole()
    {
        Session s;
        s.dm.ADOLocal.execute("update TPara set EntName='示例科技有限公司', ShowFloat=1");
        s.company.reload();
        QStringList months;
        // Twelve months, each with one row of 9876543.21 in 基本工资.
        for (int m = 1; m <= 12; ++m) {
            months << QStringLiteral("2026%1").arg(m, 2, 10, QLatin1Char('0'));
            s.addMonth(months.last());
            s.dm.ADOLocal.execute("update TGZSet set GZName='基本工资', ShowStu=0 where GZMonth=? and GZField1='GZ1'", {months.last()});
            s.addRow(months.last(), "研发中心第一事业部", "欧阳长名字", {{"GZ1", 9876543.21}, {"YFTotal", 9876543.21}, {"GZTotal", 9876543.21}});
        }
        const summary::YearSummary y = summary::SummarizeMonths(s.company, months);
        QCOMPARE(y.people.size(), size_t(1));
        const QString pdf = s.folder.file("year.pdf");
        QVERIFY(WriteBytes(pdf, summary::PersonStatementPdf(y, y.people[0], "2026年度")));
        KeepForLooking(pdf);
        QCOMPARE(PaperFaults(pdf), QStringList());
        const QString text = PdfText(pdf).simplified();
        // Each month shows the amount in 基本工资, 应发合计 and 实发工资, giving 12 × 3 = 36 occurrences.
        QCOMPARE(text.count("9876543.21"), 12 * 3); // 基本工资, 应发合计 and 实发工资 of each month
        // 12 × 9876543.21 = 118518518.52, which must print whole in the total column.
        QVERIFY2(text.contains("118518518.52"), qPrintable(text));
    }

    // The summary on paper (the table preview control's PDF): every person, every column
    // and the 合计 row whole.
    void printedSummaryIsNeverCut()
    {
        Session s;
        twoMonthsWithAMovedItem(s);
        // Long department and person names and a large amount test that printing widens columns
        // rather than cutting text.
        s.addRow("202601", "研发中心第一事业部软件开发组", "欧阳司马长名字", {{"GZ1", 12345678.9}, {"YFTotal", 12345678.9}, {"GZTotal", 12345678.9}});
        const summary::YearSummary y = summary::SummarizeMonths(s.company, {"202601", "202602"});
        TfrmPreview w;
        w.ReadyData1("示例科技有限公司 2026年度工资汇总", summary::SummarySheet(y));
        const QString pdf = s.folder.file("summary.pdf");
        w.PPreview->saveAsPdf(pdf);
        KeepForLooking(pdf);
        QCOMPARE(PaperFaults(pdf), QStringList());
        const QString text = PdfText(pdf);
        // 12471778.90 is the 基本工资 footer: 126100 + 12345678.90.
        for (const char* whole : {"欧阳司马长名字", "研发中心第一事业部软件开发组", "12345678.90", "12471778.90", "基本工资", "合计", "张三", "李四"})
            QVERIFY2(text.contains(QString::fromUtf8(whole)), whole);
    }

    // The window as the operator sees it: every button and label whole.
    void nothingIsCut()
    {
        Session s;
        twoMonthsWithAMovedItem(s);
        TfrmYearSummary dlg(s.company, s.folder.path());
        QVERIFY(dlg.ReadyData());
        // The window must be shown and exposed before the grab and the cut-text check measure real
        // geometry.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        KeepShot(dlg.grab().toImage());
        QCOMPARE(CutTexts(dlg), QStringList());
        // Each amount column is wide enough for its widest text.
        for (int c = 0; c < dlg.gridSummary->columnCount(); ++c)
            for (int r = 0; r < dlg.gridSummary->rowCount(); ++r)
                QVERIFY2(dlg.gridSummary->columnWidth(c) >= dlg.gridSummary->fontMetrics().horizontalAdvance(dlg.gridSummary->item(r, c)->text()),
                         qPrintable(dlg.gridSummary->item(r, c)->text() + " is cut"));
    }
};

// Runs both test classes in one executable.
SLIP_TEST_MAIN(TestYearMonths, TestYearSummary)

#include "tst_summary.moc"
