/*
 * Qt Test cases for the payroll printing paths, each built from a sheet that a fixture or Session
 * fills with months and employee rows. The sheet preview tests run one path: ReadShownSheet turns
 * the grid into a ShownSheet, TfrmPreview::ReadyData1 loads it into a TPPreview table, and
 * saveAsPdf writes it out. The PDF tests read that output back through the support helpers
 * (PdfText, PaperFaults, PdfDrawing). The receipt slip tests use BuildPosLines and WritePosFile,
 * and some also open the TfrmPosPrint dialog. The page chosen in page setup is kept between
 * TPPreview instances until forgetChosenPage clears it, so pageSetupIsWhatIsSaved resets it before
 * it ends.
 */
#include "tests/support/Files.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/TestMain.h"

#include "printing/PosText.h"
#include "printing/SignOff.h"
#include "printing/Preview.h"
#include "printing/uPOSPrint.h"

#include "common/Text.h"
#include "common/uCommon.h"
#include "paysheet/ShownSheet.h"
#include "platform/preview/PPreview.h"
#include "platform/db/RecordSet.h"
#include "platform/grid/DBGrid.h"
#include "paysheet/PaySheet.h"
#include "payroll/SheetView.h"

#include <QFile>
#include <QRegularExpression>
#include <QJsonObject>
#include <QApplication>
#include <QPageSetupDialog>
#include <QToolBar>
#include <QPrintPreviewWidget>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

using preview::TPPreview;

namespace {

// The row of the sheet holding that name.
int rowOf(const paysheet::ShownSheet& sheet, const QString& name)
{
    // Looks up the EmpName column once, then scans the rows in order, so the first matching row
    // wins; returns -1 when no row holds the name.
    const int c = sheet.columnOfField("EmpName");
    for (int r = 0; r < sheet.rowCount(); ++r)
        if (sheet.texts[size_t(r)][c] == name)
            return r;
    return -1;
}

} // namespace

// Checks how a shown sheet becomes a preview table: its cells, headers, widths, footer, bounds
// checks, header merging and page breaks.
class TestSheetPreview : public QObject {
    Q_OBJECT
private slots:
    // Runs the cell test once with whole amounts and once with two decimals, because amounts and
    // footer sums are formatted from this string.
    void controlGetsTheCellsOfTheSheet_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("whole amounts") << kWholeFormat;
        QTest::newRow("two decimals") << kDecimalFormat;
    }
    void controlGetsTheCellsOfTheSheet()
    {
        QFETCH(QString, format);
        SheetFixture f(format);
        // Clears one person's LOGTime so the test can check that a null date prints as an empty
        // cell. The record set is then closed and reopened so the grid reads the changed row.
        f.dm.ADOLocal.execute("update TGZ set LOGTime=NULL where EmpName='李四'");
        f.rs.close();
        paysheet::OpenSheetRows(f.rs, "202612");
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        TfrmPreview w;
        w.ReadyData1("月度[202612]工资发放明细表", sheet);
        const TPPreview& p = *w.PPreview;
        const preview::PreviewTable& t = p.table();
        QCOMPARE(p.pPrintType(), 1);
        // When the grid has no row height of its own, the preview falls back to 16.
        QCOMPARE(t.rowHeight, 16); // the grid has none of its own
        QCOMPARE(t.caption, QStringLiteral("月度[202612]工资发放明细表"));
        // The 44 columns include the hidden ones, which stay in the table with width 0.
        QCOMPARE(p.pColCount(), 44);
        QCOMPARE(p.pHeaderRowCount(), 2);
        QCOMPARE(p.pDataRowCount(), 3);

        const int gz1 = sheet.columnOfField("GZ1"), gz6 = sheet.columnOfField("GZ6"), name = sheet.columnOfField("EmpName");
        QCOMPARE(t.headers[0][gz1], QStringLiteral("应发工资"));
        QCOMPARE(t.headers[1][gz1], sheet.columns[size_t(gz1)].caption);
        QCOMPARE(t.headers[0][name], QStringLiteral("姓名"));
        QCOMPARE(t.headers[1][name], QStringLiteral("姓名"));
        QCOMPARE(t.widths[size_t(gz6)], 0); // disabled item: hidden, with all its cells
        QCOMPARE(t.widths[size_t(sheet.columnOfField("ID"))], 0);
        QCOMPARE(t.widths[size_t(name)], sheet.columns[size_t(name)].width);
        // Alignment values run from 0 to 2, as operationsOutsideTheBoundsFail shows by rejecting
        // 3; the amount column gets 2.
        QCOMPARE(t.aligns[size_t(gz1)], 2);

        const int zhang = rowOf(sheet, "张三"), li = rowOf(sheet, "李四");
        QCOMPARE(t.rows[size_t(zhang)][gz6], FormatFloat(50, format));
        // An empty amount prints as a formatted zero in the current format, not as a blank.
        QCOMPARE(t.rows[size_t(li)][sheet.columnOfField("KK1")], format == kWholeFormat ? "0" : "0.00"); // empty amount
        QCOMPARE(t.rows[size_t(li)][sheet.columnOfField("LOGTime")], QString()); // no zero date
        QVERIFY(!t.rows[size_t(zhang)][sheet.columnOfField("LOGTime")].isEmpty());

        // The footer is the row right after the data rows, so with 3 data rows it sits at index 3.
        const QStringList& footer = t.rows[3];
        QCOMPARE(footer[sheet.columnOfField("SortIdx")], QStringLiteral("合计"));
        QCOMPARE(footer[name], QStringLiteral("3条"));
        QCOMPARE(footer[gz1], format == kWholeFormat ? "7000" : "7000.25");
        // A column that only carries a format has no sum, so its footer cell stays empty.
        QVERIFY(footer[sheet.columnOfField("OneDayMOney")].isEmpty()); // a format, no aggregate
    }

    void emptySheetHasItsFooterAtRowZero()
    {
        SheetFixture f(kDecimalFormat);
        // The month "nothing" has no rows, so the footer moves up to index 0 and counts "0条".
        paysheet::OpenSheetRows(f.rs, "nothing");
        TfrmPreview w;
        w.ReadyData1("t", paysheet::ReadShownSheet(f.grid));
        QCOMPARE(w.PPreview->pDataRowCount(), 0);
        const QStringList& footer = w.PPreview->table().rows[0];
        QCOMPARE(footer[paysheet::ReadShownSheet(f.grid).columnOfField("EmpName")], QStringLiteral("0条"));
    }

    void closedSheetOpensNoWindow()
    {
        Session s;
        paysheet::ShownSheet closed;
        // A default-constructed ShownSheet counts as closed, so PreviewGrid only shows the
        // no-results message and opens no dialog.
        PreviewGrid("t", closed);
        QCOMPARE(s.ui.messages, QStringList{"无查询结果！"});
        QVERIFY(s.ui.dialogTitles.isEmpty());
    }

    // Each case sets up a table of 3 columns, 2 header rows and 5 data rows. op 0 sets a column
    // width, op 1 an alignment, op 2 a header cell (index is the row) and op 3 a data cell. Each
    // row breaks one bound: column 3 of 3, width -1, alignment 3, header row 2 of 0..1, data row
    // 6, or column -1.
    void operationsOutsideTheBoundsFail_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("index");
        QTest::newRow("width of a column past the last") << 0 << 3 << 10;
        QTest::newRow("negative width") << 0 << 0 << -1;
        QTest::newRow("alignment 3") << 1 << 0 << 3;
        QTest::newRow("header row past the last") << 2 << 0 << 2;
        QTest::newRow("row after the footer row") << 3 << 0 << 6;
        QTest::newRow("negative column") << 3 << -1 << 0;
    }
    void operationsOutsideTheBoundsFail()
    {
        QFETCH(int, op);
        QFETCH(int, column);
        QFETCH(int, index);
        TPPreview p;
        p.setPColCount(3);
        p.setPHeaderRowCount(2);
        p.setPDataRowCount(5);
        // Row 5 is one past the last data row and holds the footer, so writing there succeeds. Row
        // 6, used in the last two cases, is the first row that fails.
        p.SetPreviewDataCell(2, 5, "footer"); // the row after the data rows is taken
        auto run = [&] {
            switch (op) {
            case 0: p.SetPreviewColWidth(column, index); break;
            case 1: p.SetPreviewColAlign(column, index); break;
            case 2: p.SetPreviewTitleCell(column, index, "x"); break;
            default: p.SetPreviewDataCell(column, index, "x"); break;
            }
        };
        // Each case must raise PreviewError instead of writing outside the table.
        QVERIFY_THROWS_EXCEPTION(preview::PreviewError, run());
    }

    // Neighbouring equal texts in a header row merge across columns, and a column whose two header
    // rows are equal merges down. Worked case: "应发工资" spans columns 0-1 of row 0, "姓名" and "实发"
    // each span rows 0-1 of their own column, and only "基本" and "奖金" remain as single cells in row
    // 1.
    void equalHeaderCellsMerge()
    {
        preview::PreviewTable t;
        t.widths = {40, 40, 40, 40};
        t.headers = {{"应发工资", "应发工资", "姓名", "实发"}, {"基本", "奖金", "姓名", "实发"}};
        const auto blocks = preview::MergeHeaders(t, {0, 1, 2, 3});
        QStringList shown;
        for (const auto& b : blocks)
            shown << QStringLiteral("%1:r%2-%3:c%4-%5").arg(b.text).arg(b.firstRow).arg(b.lastRow).arg(b.firstCol).arg(b.lastCol);
        // The blocks come out with row 0 first, then what is left of row 1, each row ordered by
        // column.
        QCOMPARE(shown, (QStringList{"应发工资:r0-0:c0-1", "姓名:r0-1:c2-2", "实发:r0-1:c3-3", "基本:r1-1:c0-0", "奖金:r1-1:c1-1"}));
    }

    void sixtyRowsOnA4()
    {
        Session s;
        s.addMonth("202612");
        // The names are zero-padded to two digits, so "员工00" and "员工59" can be matched as the
        // first and last rows.
        for (int i = 0; i < 60; ++i)
            s.addRow("202612", "部", QStringLiteral("员工%1").arg(i, 2, 10, QLatin1Char('0')), {{"GZ1", 1000 + i}});
        LoadedSheet loaded(s, "202612", 0);
        TfrmPreview w;
        w.ReadyData1("月度[202612]工资发放明细表", paysheet::ReadShownSheet(loaded.grid));

        const QString pdf = s.folder.file("sheet.pdf");
        w.PPreview->saveAsPdf(pdf);
        // This probe is only a paint device of known size (A4 landscape, 300 dpi, 12 mm margins)
        // that layoutFor computes page breaks against. The page count compared with the PDF
        // further down matches only while saveAsPdf uses the same page.
        QPdfWriter probe(s.folder.file("probe.pdf"));
        probe.setResolution(300);
        probe.setPageSize(QPageSize(QPageSize::A4));
        probe.setPageOrientation(QPageLayout::Landscape);
        probe.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        const preview::PageLayout layout = w.PPreview->layoutFor(probe);
        QVERIFY(layout.pageCount() >= 2);
        QCOMPARE(layout.pages.front().first, 0);
        // first and last of each page act as a half-open range of table rows, so the last page
        // ends at 61: 60 data rows plus the footer. The loop below checks that each page starts
        // where the previous one ended.
        QCOMPARE(layout.pages.back().last, 61); // 60 rows and the footer
        for (size_t i = 1; i < layout.pages.size(); ++i)
            QCOMPARE(layout.pages[i].first, layout.pages[i - 1].last);
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext is not installed");
        // pdftotext ends each page with a form feed, so splitting on it gives one string per page.
        const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), layout.pageCount());
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY2(pages[i].contains("月度[202612]工资发放明细表"), qPrintable(pages[i]));
            QVERIFY(pages[i].contains("姓名")); // the header on every page
            QVERIFY(pages[i].contains(QStringLiteral("第 %1 页，共 %2 页").arg(i + 1).arg(pages.size())));
        }
        QVERIFY(pages.front().contains("员工00"));
        QVERIFY(pages.back().contains("员工59"));
        QVERIFY(pages.back().contains("合计"));
        QVERIFY(pages.back().contains("60条"));
        // 1000..1059 sum to 60 × 1000 + (0 + … + 59) = 60000 + 1770 = 61770, printed whole because
        // the loaded sheet uses whole amounts.
        QVERIFY(pages.back().contains("61770")); // the sum of 1000..1059, whole
    }
};

// 工资签收单: every person once, a subtotal per department, the total; rows to sign in.
class TestSignOffSheet : public QObject {
    Q_OBJECT
private slots:
    void everyoneOnceWithSubtotals()
    {
        Session s;
        s.addMonth("202612");
        // ShowFloat=1 makes the sign-off amounts print with two decimals, and EntName becomes the
        // start of the title checked below.
        s.dm.ADOLocal.execute("update TPara set EntName='示例科技有限公司', ShowFloat=1");
        s.addRow("202612", "技术部", "王五", {{"GZTotal", 3000}});
        s.addRow("202612", "财务部", "张三", {{"GZTotal", 12345678.9}});
        s.addRow("202612", "财务部", "李四", {{"GZTotal", 4000.5}});
        s.addRow("202612", "技术部", "赵六", {{"GZTotal", 100}});
        QString title;
        s.company.reload();
        const paysheet::ShownSheet sheet = printing::MonthSignOffSheet(s.company, "202612", title);
        QCOMPARE(title, QStringLiteral("示例科技有限公司 202612 工资签收单"));
        TfrmPreview w;
        w.ReadyData1(title, sheet);
        const QString pdf = s.folder.file("signoff.pdf");
        w.PPreview->saveAsPdf(pdf);
        KeepForLooking(pdf);
        const QString text = PdfText(pdf);
        for (const char* name : {"张三", "李四", "王五", "赵六"})
            QCOMPARE(text.count(name), 1);
        const QStringList lines = text.split('\n');
        auto line = [&](const QString& start) {
            for (const QString& l : lines)
                if (l.simplified().startsWith(start))
                    return l.simplified();
            return QString();
        };
        QCOMPARE(line("1 财务部 李四"), QStringLiteral("1 财务部 李四 4000.50"));
        // Worked subtotal: 12345678.9 + 4000.5 = 12349679.40 for 财务部. For 技术部 it is 3000 + 100 =
        // 3100.00, and the total is 12349679.40 + 3100 = 12352779.40.
        QCOMPARE(line("财务部 小计"), QStringLiteral("财务部 小计 2人 12349679.40"));
        QCOMPARE(line("技术部 小计"), QStringLiteral("技术部 小计 2人 3100.00"));
        QCOMPARE(line("合计"), QStringLiteral("合计 4人 12352779.40"));
        QVERIFY(text.contains("签字") && text.contains("日期"));
        QCOMPARE(PaperFaults(pdf), QStringList());
        // Tall enough to sign: each row at least 9 mm on paper.
        const QJsonObject drawing = PdfDrawing(pdf);
        const QRectF a = DrawnTextBox(drawing, "李四"), b = DrawnTextBox(drawing, "张三");
        // PDF coordinates are in points, so 9 mm is 9 / 25.4 × 72 ≈ 25.5 points between the
        // centres of two neighbouring rows of the same department.
        QVERIFY2(std::abs(b.center().y() - a.center().y()) >= 9 / 25.4 * 72, qPrintable(QString::number(b.center().y() - a.center().y())));
    }
};

// The pay sheet print, read back from its PDF: nothing cut, nothing over a frame or
// another text, every row and the footer whole, however wide the sheet.
class TestSheetPaper : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the number of earning items, the number of deduction items and the number of
    // people; 20 + 10 gives the 30 items named in the first row.
    void wideSheetIsNeverCut_data()
    {
        QTest::addColumn<int>("earnings");
        QTest::addColumn<int>("deductions");
        QTest::addColumn<int>("rows");
        QTest::newRow("30 items, 300 rows") << 20 << 10 << 300;
        QTest::newRow("13 items, 40 rows") << 8 << 5 << 40;
        QTest::newRow("one item, 3 rows") << 1 << 0 << 3;
    }
    void wideSheetIsNeverCut()
    {
        QFETCH(int, earnings);
        QFETCH(int, deductions);
        QFETCH(int, rows);
        Session s;
        s.addMonth("202612");
        s.completeItemSet("202612");
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612'");
        // After every item gets ShowStu=1, the first `earnings` items of GZType 0 and the first
        // `deductions` items of GZType 1, by SortIdx, are set back to 0; the data rows count these
        // as the sheet's items.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=0 where GZMonth='202612' and GZType=0 and SortIdx<=?", {earnings});
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=0 where GZMonth='202612' and GZType=1 and SortIdx<=?", {deductions});
        s.dm.ADOLocal.execute("update TGZSet set GZName='独生子女及交通通讯补贴' where GZMonth='202612' and GZField1='GZ1'");
        // One person with a long department, a long name and eight-digit amounts tests wrapping.
        // The other rows - 1 people share one department and a fixed amount, so the column sum can
        // be predicted.
        s.addRow("202612", "研发中心第一事业部", "欧阳长名字", {{"GZ1", 120000}, {"GZ2", 12345678.9}, {"KK1", 120000}, {"GZTotal", 12345678.9}});
        for (int i = 1; i < rows; ++i)
            s.addRow("202612", "财务部", QStringLiteral("员工%1").arg(i, 3, 10, QLatin1Char('0')), {{"GZ1", 16250}, {"GZTotal", 16250}});
        s.dm.ADOLocal.execute("update TGZ set LOGTime='2026-12-28 09:15:00'");
        LoadedSheet loaded(s, "202612", 1, kDecimalFormat);
        TfrmPreview w;
        w.ReadyData1("月度[202612]工资发放明细表", paysheet::ReadShownSheet(loaded.grid));
        const QString pdf = s.folder.file("sheet.pdf");
        w.PPreview->saveAsPdf(pdf);
        KeepForLooking(pdf);
        const QStringList faults = PaperFaults(pdf);
        // Only the first 20 faults are printed, so a failure stays readable even on the 300-row
        // case.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join('\n')));
        const QString text = PdfText(pdf);
        // The LOGTime set above, 2026-12-28 09:15:00, is expected in the PDF as "26-12-28 09:15".
        for (const QString whole : {"120000.00", "12345678.90", "202612", "26-12-28 09:15", "欧阳长名字", "独生子女及交通通讯补贴"})
            QVERIFY2(text.contains(whole), qPrintable(whole));
        // GZ1 sums to the long row's 120000 plus 16250 for each of the rest. For 3 rows that is
        // 120000 + 2 × 16250 = 152500.00.
        QVERIFY(text.contains(QStringLiteral("%1.00").arg(120000 + 16250 * (rows - 1))));
        QVERIFY(text.contains(QStringLiteral("%1条").arg(rows)));
        for (int i = 1; i < rows; ++i)
            QVERIFY(text.contains(QStringLiteral("员工%1").arg(i, 3, 10, QLatin1Char('0'))));
    }

    // The sheet preview answers its page keys as soon as it shows, whatever has the focus.
    void previewKeysFromTheStart()
    {
        Session s;
        s.addMonth("202612");
        for (int i = 0; i < 120; ++i)
            s.addRow("202612", "部", QStringLiteral("员工%1").arg(i, 3, 10, QLatin1Char('0')));
        LoadedSheet loaded(s, "202612", 0);
        TfrmPreview w;
        w.ReadyData1("月度[202612]工资发放明细表", paysheet::ReadShownSheet(loaded.grid));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QPrintPreviewWidget* view = w.PPreview->previewWidget();
        // 120 rows give the preview several pages; the wait lasts until at least three are laid
        // out, so End and PageDown have somewhere to go.
        QTRY_VERIFY(view->pageCount() >= 3);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
        // Page numbers in the preview widget start at 1, so after Ctrl+End the current page equals
        // the page count.
        QCOMPARE(view->currentPage(), view->pageCount());
        QTest::keyClick(focus, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->currentPage(), 1);
        QTest::keyClick(focus, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(view->currentPage(), 2);
    }

    void pageSetupIsWhatIsSaved()
    {
        SheetFixture f(kWholeFormat);
        TfrmPreview w;
        w.ReadyData1("月度[202612]工资发放明细表", paysheet::ReadShownSheet(f.grid));
        // The fixture answers the next dialog in place of a user: it sets A5 landscape with 10 mm
        // margins on the dialog's printer and accepts.
        f.ui.answerDialog([](QDialog& d) {
            auto& setup = dynamic_cast<QPageSetupDialog&>(d);
            setup.printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
            return int(QDialog::Accepted);
        });
        w.PPreview->pageSetup();
        const QString pdf = f.folder.file("sheet.pdf");
        w.PPreview->saveAsPdf(pdf);
        const QSizeF size = PdfPageSize(pdf);
        // A5 landscape measures about 595.3 × 419.5 points; the test allows 1 point either way.
        QVERIFY2(qAbs(size.width() - 595.3) < 1 && qAbs(size.height() - 419.5) < 1, qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        // The preview opened next keeps the page chosen, and proposes a PDF named after it.
        TfrmPreview next;
        next.PPreview->setPCaption("月度[202612]工资发放明细表");
        // A new preview starts from the page chosen in the last page setup, not from the default.
        QCOMPARE(next.PPreview->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(next.PPreview->pageLayout().pageSize().id(), QPageSize::A5);
        // Action 1 of the toolbar is the save-as-PDF action. The fixture cancels its file dialog
        // but records the file name proposed to the user.
        next.PPreview->findChild<QToolBar*>()->actions().at(1)->trigger(); // 存为PDF, cancelled
        QVERIFY2(f.ui.proposed.last().endsWith("/月度[202612]工资发放明细表.pdf"), qPrintable(f.ui.proposed.last()));
        // The chosen page is kept across previews, so it is cleared here. A later test therefore
        // starts from A4, as the fresh preview checks.
        preview::TPPreview::forgetChosenPage();
        TfrmPreview fresh;
        QCOMPARE(fresh.PPreview->pageLayout().pageSize().id(), QPageSize::A4);
    }
};

// The receipt slips of a month as the operator arranged its sheet in a grid.
QStringList PosLinesOf(Session& s, const QString& month, const grid::DBGrid& grid)
{
    // The grid's shown columns and row order become a SheetView. It decides both which payslips
    // come out and in what order, and the caption layout of every slip.
    const payroll::SheetView view = paysheet::ViewOf(grid);
    return printing::BuildPosLines(payroll::PayslipsAsShown(s.company, month, view, {}), printing::PosLayoutOf(view.columns));
}

class TestPosSlips : public QObject {
    Q_OBJECT
private slots:
    void linesOfAPayslip_data()
    {
        QTest::addColumn<int>("showFloat");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("empty");
        QTest::newRow("decimals on") << 1 << "856.50" << "0.00";
        QTest::newRow("decimals off") << 0 << "857" << "0";
    }
    void linesOfAPayslip()
    {
        QFETCH(int, showFloat);
        QFETCH(QString, amount);
        QFETCH(QString, empty);
        SheetFixture f(kWholeFormat);
        // A long caption of a hidden (disabled) item widens every caption.
        f.dm.ADOLocal.execute("update TGZSet set GZName='非常非常长的补贴项目' where GZMonth='202612' and GZField1='GZ6'");
        f.dm.ADOLocal.execute("update TGZ set GZ1=856.5 where EmpName='张三'");
        f.rs.close();
        paysheet::ApplyItemTitles(f.grid, payroll::ReadItemTitles(f.dm.ADOLocal, "202612"));
        paysheet::OpenSheetRows(f.rs, "202612");
        f.setShowFloat(showFloat);
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        const QStringList lines = PosLinesOf(f, "202612", f.grid);
        // The caption width expected for this sheet once the long hidden caption is counted; every
        // caption is padded to it before the tab.
        const int w = 29; // "应发工资|非常非常长的补贴项目"
        // The heading is centred over the caption column: (29 - 3) / 2 = 13 spaces before "
        // 工资条".
        const QString heading = QString((w - 3) / 2, ' ') + "   工资条";
        // The fixture month holds three people, so the heading appears once per slip.
        QCOMPARE(lines.count(heading), 3);
        // Starts the search 10 lines before 张三's name line and takes the next heading from there,
        // which is the heading of 张三's own slip. The slip then runs up to the following heading.
        const int start = int(lines.indexOf(heading, lines.indexOf("姓名" + QString(w - 4, ' ') + "\t张三") - 10));
        const QStringList slip = lines.mid(start, int(lines.indexOf(heading, start + 1)) - start);
        QCOMPARE(slip.first(), heading);
        QVERIFY(slip.contains("姓名" + QString(w - 4, ' ') + "\t张三"));
        const QString gz1 = sheet.columns[size_t(sheet.columnOfField("GZ1"))].caption;
        QVERIFY(slip.contains(PadRightSpaces(gz1, w) + "\t" + amount));
        QVERIFY(slip.contains(PadRightSpaces(sheet.columns[size_t(sheet.columnOfField("KK2"))].caption, w) + "\t" + empty));
        QVERIFY(!slip.join('\n').contains("非常非常长的补贴项目")); // hidden: no line
        QVERIFY(!slip.join('\n').contains("电子邮件地址"));
        // The total line is formatted with the same AmountFormat as the slip, so it tracks
        // showFloat.
        const qsizetype total = slip.indexOf(PadRightSpaces("合计", w) + "\t" + payroll::AmountFormat::of(showFloat).text(payroll::Money::fromStored(3050)));
        QVERIFY(total > 0);
        QCOMPARE(slip.at(total + 1), QStringLiteral("-----------"));
        QCOMPARE(slip.count("-----------"), 2); // the two totals
        // Every slip ends with an empty line, a rule of 39 dashes and another empty line.
        QCOMPARE(slip.mid(slip.size() - 3), (QStringList{"", QString(39, '-'), ""}));
        // The serial number is the person's 0-based row in the shown sheet plus one.
        QVERIFY(slip.contains(PadRightSpaces("序号", w) + "\t" + QString::number(rowOf(sheet, "张三") + 1)));
    }

    // With zero items left out a person's slip has no line for an item whose amount is 0 or
    // empty; the totals and the person's other items stay. Off, every shown column has its line.
    void zeroItemsLeftOutOfTheSlip_data()
    {
        QTest::addColumn<bool>("hideZero");
        QTest::newRow("left out") << true;
        QTest::newRow("kept") << false;
    }
    void zeroItemsLeftOutOfTheSlip()
    {
        QFETCH(bool, hideZero);
        SheetFixture f(kWholeFormat);
        f.dm.ADOLocal.execute("update TPara set HideZero=?", {hideZero ? 1 : 0});
        // A zero amount (GZ2) and a null one (KK2) must both count as empty items.
        f.dm.ADOLocal.execute("update TGZ set GZ2=0, KK2=NULL where EmpName='张三'");
        f.setShowFloat(1);
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        const QStringList lines = PosLinesOf(f, "202612", f.grid);
        const qsizetype name = lines.indexOf(QRegularExpression("^姓名 *\\t张三$"));
        QVERIFY(name > 0);
        // The slip is taken from the name line up to the 39-dash rule that closes it.
        const qsizetype end = lines.indexOf(QString(39, '-'), name);
        const QString slip = lines.mid(name, end - name).join('\n');
        auto line = [&](const char* field) {
            // Matches a caption at the start of a line, followed by padding and the tab, so a
            // caption that only appears inside another line does not count.
            return QRegularExpression("(^|\n)" + QRegularExpression::escape(sheet.columns[size_t(sheet.columnOfField(field))].caption) + " *\t");
        };
        QVERIFY(slip.contains(line("GZ1")));
        QCOMPARE(slip.contains(line("GZ2")), !hideZero);
        QCOMPARE(slip.contains(line("KK2")), !hideZero);
        QVERIFY(slip.contains(QRegularExpression("(^|\n)实发工资 *\t2849.50")));
    }

    // The slips follow the sheet as the operator sorted it, each with its own person's amounts.
    void slipsFollowTheShownOrder()
    {
        SheetFixture f(kWholeFormat);
        // Sorts the record set on EmpName with the second argument false; the slips must come out
        // in the order the expected list shows, not in the order the rows were added.
        f.rs.sort("EmpName", false);
        f.setShowFloat(1);
        const QStringList lines = PosLinesOf(f, "202612", f.grid);
        QStringList names, netPays;
        for (const QString& line : lines) {
            if (line.startsWith("姓名"))
                names << line.section('\t', 1);
            if (line.startsWith("实发工资"))
                netPays << line.section('\t', 1);
        }
        QCOMPARE(names, (QStringList{"张三", "王五", "李四"}));
        // Each net pay must stay with its own person after sorting; only 张三's row has amounts set
        // in the fixture.
        QCOMPARE(netPays, (QStringList{"2849.50", "0.00", "0.00"}));
    }

    // Only the two sides' totals are ruled off; an item whose caption holds 合计 is not.
    void onlyTheTotalsAreRuledOff()
    {
        SheetFixture f(kWholeFormat);
        f.dm.ADOLocal.execute("update TGZSet set GZName='合计补贴' where GZMonth='202612' and GZField1='GZ2'");
        f.dm.ADOLocal.execute("update TGZ set GZ2=100 where EmpName='张三'");
        // Uses the month's default view instead of a grid, so only the item captions set above
        // shape the slips.
        const payroll::SheetView view = payroll::DefaultView(f.company, "202612");
        const QStringList lines = printing::BuildPosLines(payroll::PayslipsAsShown(f.company, "202612", view, {}),
                                                          printing::PosLayoutOf(view.columns));
        const qsizetype item = lines.indexOf(QRegularExpression("^合计补贴 *\t100$"));
        QVERIFY(item > 0);
        // An item whose caption starts with 合计 is not followed by the 11-dash rule that totals
        // get.
        QVERIFY(lines.at(item + 1) != QStringLiteral("-----------"));
        // 11-dash rules: two totals per slip times three slips gives 6.
        QCOMPARE(lines.count(QStringLiteral("-----------")), 6); // two totals on each of three slips
    }

    // Receipt slips need no window: the core's payslips in the order the month opens with.
    void madeWithoutAWindow()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "技术部", "乙", {{"GZ1", 200}, {"GZTotal", 200}});
        // 甲 is added after 乙 but must come first on the slips, because the slips follow the order
        // the month opens with, not the order rows were added.
        s.addRow("202612", "财务部", "甲", {{"GZ1", 100}, {"GZTotal", 100}});
        const payroll::SheetView view = payroll::DefaultView(s.company, "202612");
        const printing::PosLayout layout = printing::PosLayoutOf(view.columns);
        const QStringList lines = printing::BuildPosLines(payroll::PayslipsAsShown(s.company, "202612", view, {}), layout);
        auto line = [&](const char* caption, const char* value) {
            return PadRightSpaces(QString::fromUtf8(caption), layout.captionWidth) + '\t' + QString::fromUtf8(value);
        };
        QCOMPARE(lines.filter(QRegularExpression("^(姓名|实发工资) ")),
                 (QStringList{line("姓名", "甲"), line("实发工资", "100"), line("姓名", "乙"), line("实发工资", "200")}));
        // Building slips must not create any top-level widget.
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    void fileIsGbkWithCrLf()
    {
        Session s;
        const QString path = s.folder.file("tmp.Txt");
        // The trailing empty string becomes a line of its own in the file.
        printing::WritePosFile(path, {"   工资条", "姓名\t张三", ""});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must hold the expected encoded bytes with CR LF after every line, so the final
        // empty line adds one more CR LF.
        QCOMPARE(f.readAll(), QByteArray("   \xB9\xA4\xD7\xCA\xCC\xF5\r\n\xD0\xD5\xC3\xFB\t\xD5\xC5\xC8\xFD\r\n\r\n"));
        TfrmPosPrint dlg(s.folder.path());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("POS打印机打印"));
        // The dialog reads the file back and shows it with plain newline line ends.
        QCOMPARE(dlg.Memo1->toPlainText(), QStringLiteral("   工资条\n姓名\t张三\n\n"));
        QCOMPARE(dlg.size(), QSize(308, 551));
    }

    void withoutADefaultPrinterTheOperatorIsTold()
    {
        // Runs only when no default printer exists; with one, TestPrintQueue covers printing.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("a default printer is set up; the print queue test prints on it");
        Session s;
        printing::WritePosFile(s.folder.file("tmp.Txt"), {"姓名\t张三"});
        TfrmPosPrint dlg(s.folder.path());
        // Button4Click returns false and tells the operator, instead of printing, when no default
        // printer is set.
        QVERIFY(!dlg.Button4Click());
        QCOMPARE(s.ui.messages, QStringList{"没有设置默认打印机，无法打印！请在系统中设置默认打印机。"});
        TPPreview preview;
        // The preview's print path also refuses, with a message of its own.
        QVERIFY(!preview.print());
        QCOMPARE(s.ui.messages.last(), QStringLiteral("没有可用的打印机，请先安装打印机！"));
    }

    void emptySheetWritesAnEmptyFile()
    {
        SheetFixture f(kWholeFormat);
        paysheet::OpenSheetRows(f.rs, "nothing");
        const QString path = f.folder.file("tmp.Txt");
        // Old content is put in the file first, to check that an empty slip list truncates it to 0
        // bytes instead of leaving it.
        f.folder.writeFile("tmp.Txt", "old slips");
        printing::WritePosFile(path, PosLinesOf(f, "nothing", f.grid));
        QCOMPARE(QFileInfo(path).size(), 0);
        TfrmPosPrint dlg(f.folder.path());
        QVERIFY(dlg.Memo1->toPlainText().isEmpty());
    }
};

// Printing through a real print queue: a private CUPS daemon started by ./test, whose
// default printer writes what it gets to a PDF file (SLIP_PRINT_OUTPUT).
class TestPrintQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of this class.
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || qEnvironmentVariableIsEmpty("SLIP_PRINT_OUTPUT"))
            QSKIP("no private print queue: run through ./test, which starts one");
        if (QPrinterInfo::defaultPrinter().isNull())
            QSKIP("the private print queue has no default printer");
    }

    void posSlipsAndPreviewPrint()
    {
        const QString out = qEnvironmentVariable("SLIP_PRINT_OUTPUT");
        Session s;
        printing::WritePosFile(s.folder.file("tmp.Txt"), {"      工资条", "姓名\t张三", "应发工资\t856.50"});
        TfrmPosPrint dlg(s.folder.path());
        // The old output is removed first, so the poll below can only see what this print
        // produces.
        QFile::remove(out);
        QVERIFY(dlg.Button4Click());
        QString text;
        // The queue writes its output without telling the test, so the file is polled every 100 ms
        // for up to 300 tries, about 30 seconds, until it is non-empty.
        for (int i = 0; i < 300 && text.isEmpty(); ++i) {
            QThread::msleep(100);
            if (QFileInfo(out).size() > 0)
                text = PdfText(out);
        }
        QVERIFY2(text.contains("张三") && text.contains("856.50"), qPrintable(text));

        // The preview prints through the same queue.
        TPPreview p;
        // A minimal 2-column table with one data row, enough to send one page with the caption and
        // a name through the queue.
        p.setPColCount(2);
        p.SetPreviewColWidth(0, 80);
        p.SetPreviewColWidth(1, 80);
        p.setPDataRowCount(1);
        p.setPCaption("月度[202612]工资发放明细表");
        p.SetPreviewTitleCell(0, 0, "姓名");
        p.SetPreviewDataCell(0, 0, "李四");
        QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        QFile::remove(out);
        // Paints the whole table straight onto the default printer of the private queue, bypassing
        // the preview window.
        p.paintAll(printer);
        text.clear();
        for (int i = 0; i < 300 && text.isEmpty(); ++i) {
            QThread::msleep(100);
            if (QFileInfo(out).size() > 0)
                text = PdfText(out);
        }
        QVERIFY2(text.contains("李四") && text.contains("工资发放明细表"), qPrintable(text));
    }
};

int main(int argc, char** argv)
{
    // Runs all five test classes in one process.
    return slip_test::runTests<TestSheetPreview, TestSheetPaper, TestSignOffSheet, TestPosSlips, TestPrintQueue>(argc, argv);
}

#include "tst_printing.moc"
