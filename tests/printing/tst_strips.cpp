/*
 * Tests payslip strip printing: PrepareStrips picks a template from the month's counts of enabled
 * items and its parameters, then edits the components of that template in the given project.
 * LayOut turns the project and its named table sources into page plans, and WritePdf or Execute
 * renders those plans. TestStripEdits checks the edited geometry, texts, font sizes and the errors
 * raised for bad templates; TestStripOutput reads generated PDFs back and drives the output, page
 * setup and preview dialogs. Every test builds its own Session, SheetFixture or ManyStrips, so the
 * database rows and template files belong to that test's folder. The calls must run in this order:
 * rows, PrepareStrips, then a source registered under kSheetSourceName, then LayOut, and each
 * TableSource must outlive the Sources that point at it.
 */
#include "tests/support/Files.h"
#include "tests/support/SheetFixture.h"
#include "tests/support/TestMain.h"

#include "printing/StripTemplates.h"
#include "printing/Strips.h"
#include "payroll/SheetView.h"

#include "common/Text.h"
#include "paysheet/ShownSheet.h"
#include "platform/reportui/ReportUi.h"
#include "paysheet/PaySheet.h"
#include "platform/db/RecordSet.h"
#include "platform/grid/DBGrid.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QThread>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

using report::Component;

namespace {

// Gives the month `earnings` and `deductions` enabled items (all thirty exist).
void enableItems(Session& s, const QString& month, int earnings, int deductions)
{
    // Fills in all thirty items first, because the updates below only touch rows that already
    // exist.
    s.completeItemSet(month);
    // Every item is set to ShowStu=1 first, and the next two updates set ShowStu=0 on a prefix of
    // each type chosen by SortIdx. For example, earnings=4 marks the type-0 items with SortIdx up
    // to 4. Running this twice on one month therefore replaces the earlier choice instead of
    // adding to it.
    s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth=?", {month});
    s.dm.ADOLocal.execute("update TGZSet set ShowStu=0 where GZMonth=? and GZType=0 and SortIdx<=?", {month, earnings});
    s.dm.ADOLocal.execute("update TGZSet set ShowStu=0 where GZMonth=? and GZType=1 and SortIdx<=?", {month, deductions});
}

// Looks up a component by name under Report1.Page1. It returns null when the page or the component
// is absent, which missingComponentSkipsOnlyItsEdit relies on; the other callers dereference the
// result directly.
Component* on(report::Project& p, const QString& name)
{
    Component* page = p.findComponent("Report1.Page1");
    return page ? page->find(name) : nullptr;
}

// Opens a template as it lies on disk. The tests compare it with the project that PrepareStrips
// edited, which works because those edits stay in the in-memory project and leave the file's
// designed values unchanged.
report::Project opened(const QString& path)
{
    report::Project p;
    p.setProjectFile(path);
    p.open();
    return p;
}

// A month whose items and amounts strain every cell: long captions, 120000.00 and
// 12345678.90, a long name and department; decimals on.
void strainingMonth(Session& s, int earnings, int deductions, bool days)
{
    // Captions cycle through the six names: earning k gets captions[(k-1)%6], so GZ6 and GZ12 get
    // the longest one. Deduction k gets captions[(k+2)%6], so KK1 gets index 3 and KK3 the
    // longest.
    s.addMonth("202612");
    enableItems(s, "202612", earnings, deductions);
    // The PrintDays flag steers which template is chosen, and EntName feeds the strip title.
    s.dm.ADOLocal.execute("update TPara set PrintDays=?, EntName='示例科技有限公司'", {days ? 1 : 0});
    const QStringList captions{"基本工资", "补发(扣)工资", "通讯补贴", "住房公积金", "个人所得税", "独生子女及交通通讯补贴"};
    for (int k = 1; k <= 20; ++k)
        s.dm.ADOLocal.execute("update TGZSet set GZName=? where GZMonth='202612' and GZField1=?",
                              {captions[(k - 1) % captions.size()], QStringLiteral("GZ%1").arg(k)});
    for (int k = 1; k <= 10; ++k)
        s.dm.ADOLocal.execute("update TGZSet set GZName=? where GZMonth='202612' and GZField1=?",
                              {captions[(k + 2) % captions.size()], QStringLiteral("KK%1").arg(k)});
    // GZ1 and GZ2 carry the widest amounts, and every other earning from GZ3 to GZ20 gets
    // 99999.99, so every visible amount cell is filled.
    QList<QPair<QString, double>> big{{"GZ1", 120000.0}, {"GZ2", 12345678.9}, {"KK1", 120000.0}, {"KK2", 12345678.9},
                                    {"YFTotal", 12465678.9}, {"KKTotal", 12465678.9}, {"GZTotal", 0.0},
                                    {"WorkDays", 21.5}, {"OneDayMOney", 12345.67}};
    for (int k = 3; k <= 20; ++k)
        big.append({QStringLiteral("GZ%1").arg(k), 99999.99});
    s.addRow("202612", "研发中心第一事业部软件开发组", "欧阳司马长名字", big);
    // A second, nearly empty row sits beside the crowded one, so a short strip is laid out after
    // the strained one.
    s.addRow("202612", "财务部", "张三", {{"GZ1", 3000}});
}

// The session's company with its parameters read again, as the main window reads them
// after they change.
payroll::Company& reloaded(Session& s)
{
    // Without this reload the company would keep the parameters it had before the test's updates
    // to TPara, and PrepareStrips would choose from stale values.
    s.company.reload();
    return s.company;
}

// The strips' rows of month 202612 as a grid shows them, amounts in the given format.
report::TableSource stripSource(Session& s, const grid::DBGrid& grid, const QString& format)
{
    // Only the exact format "0" turns decimals off; any other string, such as "0.00", turns them
    // on. This must run before the payslips are built, because they take their amount format from
    // the session.
    s.setShowFloat(format == QLatin1String("0") ? 0 : 1);
    return printing::PayslipSource(payroll::PayslipsAsShown(s.company, "202612", paysheet::ViewOf(grid), {}));
}

// The sheet fixture's three rows and twelve more, prepared as strips: pages enough on any
// paper.
struct ManyStrips : SheetFixture {
    // Members are initialised before this body runs: project, then an empty sheet, then sources
    // pointing at sheet. Reassigning sheet below keeps that pointer valid for as long as the
    // fixture lives.
    ManyStrips() : SheetFixture(kWholeFormat)
    {
        for (int i = 0; i < 12; ++i)
            addRow("202612", "部", QStringLiteral("员工%1").arg(i));
        // The record set is closed and reopened so that the twelve rows just added are read into
        // the sheet.
        rs.close();
        paysheet::OpenSheetRows(rs, "202612");
        printing::PrepareStrips(project, reloaded(*this), "202612");
        sheet = stripSource(*this, grid, "0");
    }
    report::Project project;
    // Starts empty because sources needs its address at construction, before the constructor body
    // can fill it.
    report::TableSource sheet{QStringList(), {}};
    const report::Sources sources{{{printing::kSheetSourceName, &sheet}}};
};

} // namespace

class TestStripEdits : public QObject {
    Q_OBJECT
private slots:
    // Four earnings in the fitted template share 6.0 in from a left edge of 0.7 in. Each column is
    // therefore 6.0/4 = 1.5 in wide, column 2 starts at 0.7 + 1.5 = 2.2 and ends at 3.7.
    void fittedGeometry()
    {
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 4, 2);
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        QVERIFY(p.projectFile().endsWith("RPT/GZBill.RAV"));
        // Components are compared exactly here, so the fitting must produce these sums without
        // rounding drift.
        QCOMPARE(on(p, "RectangleA2")->left, 2.2);
        QCOMPARE(on(p, "RectangleA2")->width, 1.5);
        QCOMPARE(on(p, "RectangleB2")->left, 2.2);
        Component* amount = on(p, "DataTextA2");
        QCOMPARE(amount->left + amount->width, 3.7);
        QCOMPARE(amount->dataField, QStringLiteral("GZ2"));
        // On paper the caption stands centred in its column (2.2 in to 3.7 in), between its frame lines.
        const report::TableSource row({"EmpName"}, {QStringList{"张三"}});
        const report::Sources sources{{{printing::kSheetSourceName, &row}}};
        const QString pdf = s.folder.file("strip.pdf");
        report::WritePdf(report::LayOut(p, sources), sources, pdf);
        const QRectF caption = DrawnTextBox(PdfDrawing(pdf), on(p, "TextA2")->text);
        QVERIFY2(!caption.isEmpty(), qPrintable(on(p, "TextA2")->text));
        // PDF coordinates are in points at 72 per inch, so the column's centre is (2.2 + 3.7)/2 ×
        // 72 = 212.4 pt, and the check allows 1 pt either way.
        QVERIFY2(qAbs(caption.center().x() - (2.2 + 3.7) / 2 * 72) < 1.0, qPrintable(QString::number(caption.center().x())));
        // Columns beyond the four enabled ones are blanked with a single space for text and field
        // and have their frame rectangles hidden, rather than being removed.
        for (int k = 5; k <= 10; ++k) {
            QCOMPARE(on(p, QStringLiteral("TextA%1").arg(k))->text, QStringLiteral(" "));
            QCOMPARE(on(p, QStringLiteral("DataTextA%1").arg(k))->dataField, QStringLiteral(" "));
            QVERIFY(!on(p, QStringLiteral("RectangleA%1").arg(k))->visible);
            QVERIFY(!on(p, QStringLiteral("RectangleB%1").arg(k))->visible);
        }
        // Deductions: 3.0 in shared by two.
        QCOMPARE(on(p, "RectangleC2")->left, 2.2);
        QCOMPARE(on(p, "DataTextC2")->left + on(p, "DataTextC2")->width, 3.7);
        QCOMPARE(on(p, "TextTitle")->text, QStringLiteral("示例科技有限公司工资单"));
    }

    // Twelve earnings and three deductions select GZBill20_5. That layout keeps every rectangle
    // where the designer put it and only hides the columns past the twelfth.
    void fixedLayoutKeepsTheTemplatesPositions()
    {
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 12, 3);
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        QVERIFY(p.projectFile().endsWith("RPT/GZBill20_5.RAV"));
        const report::Project designed = opened(p.projectFile());
        for (int k = 1; k <= 20; ++k) {
            const QString r = QStringLiteral("RectangleA%1").arg(k);
            // Compares the edited project with a fresh copy of the same file, so the test does not
            // depend on the template's actual coordinates.
            QCOMPARE(on(p, r)->left, designed.findComponent("Report1.Page1")->find(r)->left);
            QCOMPARE(on(p, r)->visible, k <= 12);
            QCOMPARE(on(p, QStringLiteral("DataTextA%1").arg(k))->dataField, k <= 12 ? QStringLiteral("GZ%1").arg(k) : " ");
        }
        QCOMPARE(on(p, "TextA12")->text, QStringLiteral("项目"));
    }

    // With PrintDays on and no deductions, GZBillWithDay is chosen, so the day-printing flag wins
    // over the no-deduction template.
    void noDeductionKeepsTheDesign()
    {
        Session s;
        s.addMonth("202612");
        s.dm.ADOLocal.execute("update TPara set PrintDays=1");
        enableItems(s, "202612", 3, 0);
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        QVERIFY(p.projectFile().endsWith("RPT/GZBillWithDay.RAV"));
        const report::Project designed = opened(p.projectFile());
        // The first deduction column's components must come through unedited in text, field,
        // position and visibility when there are no deductions to fit.
        for (const QString name : {"TextC1", "DataTextC1", "RectangleC1", "RectangleD1"}) {
            const Component* now = on(p, name);
            const Component* was = designed.findComponent("Report1.Page1")->find(name);
            QCOMPARE(now->text, was->text);
            QCOMPARE(now->dataField, was->dataField);
            QCOMPARE(now->left, was->left);
            QCOMPARE(now->visible, was->visible);
        }
        QCOMPARE(on(p, "RectangleA1")->width, 2.0); // fitted: three earnings in 6.0 in
    }

    // With BillHeight NULL and no month, the height falls back to 296.78 mm converted at 0.0394
    // in/mm, which gives 11.693132 in.
    void emptyHeightUsesA4()
    {
        Session s;
        s.dm.ADOLocal.execute("update TPara set BillHeight=NULL");
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), QString());
        const Component* page = p.findComponent("Report1.Page1");
        QCOMPARE(page->height, 11.693132);
        QVERIFY(page->customSize);
        // The region starts 0.2 in down and is 0.01 in shorter than the page: 11.693132 − 0.01 =
        // 11.683132. qFuzzyCompare is used because that subtraction is not exact in binary.
        QCOMPARE(on(p, "Region1")->top, 0.2);
        QVERIFY(qFuzzyCompare(on(p, "Region1")->height, 11.683132));
    }

    void captionSizeRule_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("size");
        // Sizes follow the caption's length in bytes at two per Chinese character and one per
        // Latin letter: four characters make 8 bytes and keep 9 pt, while 9 or 12 bytes drop to 8
        // pt.
        QTest::newRow("eight bytes keep the size") << "基本工资" << 9.0;
        QTest::newRow("nine bytes shrink") << "基本工资A" << 8.0;
        QTest::newRow("twelve bytes shrink") << "交通通讯补贴" << 8.0;
    }
    void captionSizeRule()
    {
        QFETCH(QString, caption);
        QFETCH(double, size);
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 1, 1);
        s.dm.ADOLocal.execute("update TGZSet set GZName=? where GZMonth='202612' and GZField1='GZ1'", {caption});
        // A very long company name makes the title long as well, so this proves that the title
        // keeps 13 pt rather than following the caption rule.
        s.dm.ADOLocal.execute("update TPara set EntName='一个名字很长很长很长的有限责任公司'");
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        QCOMPARE(on(p, "TextA1")->fontSize, size);
        QCOMPARE(on(p, "TextTitle")->fontSize, 13.0); // the title is never resized
    }

    // Ten earnings split 6.0 in into columns of 0.6, so column 3 starts at 0.7 + 2 × 0.6 = 1.9.
    // Its long caption drops to 8 pt and must still fit within 0.6 in, with a 1e-9 allowance for
    // floating point.
    void captionWiderThanItsColumnWrapsInside()
    {
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 10, 1);
        s.dm.ADOLocal.execute("update TGZSet set GZName='独生子女及交通通讯补贴' where GZMonth='202612' and GZField1='GZ3'");
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        const Component* c = on(p, "TextA3");
        QCOMPARE(c->fontSize, 8.0);
        QVERIFY(c->shownWidth() <= 0.6 + 1e-9);
        QCOMPARE(c->left, 0.7 + 2 * 0.6);
        QVERIFY(on(p, "TextA2")->shownWidth() < 0.6); // short captions keep their own width
    }

    // 停止 acts between two strips of a page, not only between pages.
    void stopActsWithinAPage()
    {
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 3, 1);
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        // Three short strips fit on a single page, so every stop request here falls inside one
        // page.
        const report::TableSource rows({"EmpName"}, {QStringList{"张三"}, QStringList{"李四"}, QStringList{"王五"}});
        const report::Sources sources{{{printing::kSheetSourceName, &rows}}};
        const std::vector<report::PagePlan> plan = report::LayOut(p, sources);
        QCOMPARE(plan.size(), size_t(1)); // three strips on one page
        QList<int> asked;
        const QString whole = s.folder.file("whole.pdf");
        // The comma operator records the page number and then returns true to continue. The
        // callback is asked once before the page and once before each strip after the first,
        // always with page 1.
        report::WritePdf(plan, sources, whole, 1, 1, [&](int page) { return asked << page, true; });
        QCOMPARE(asked, (QList<int>{1, 1, 1})); // before the page, then before each further strip
        QVERIFY(PdfText(whole).contains("王五"));
        const QString stopped = s.folder.file("stopped.pdf");
        int calls = 0;
        // The first call returns true because calls is 1, and the second call, before the second
        // strip, returns false. Only 张三 is therefore written.
        report::WritePdf(plan, sources, stopped, 1, 1, [&](int) { return ++calls < 2; });
        const QString text = PdfText(stopped);
        QVERIFY2(text.contains("张三") && !text.contains("李四") && !text.contains("王五"), qPrintable(text));
    }

    void missingComponentSkipsOnlyItsEdit()
    {
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 3, 1);
        // Removes TextA2 from the template file itself, so PrepareStrips meets a template lacking
        // that component.
        report::Project t = opened(s.folder.file("RPT/GZBill.RAV"));
        Component* band = t.findComponent("Report1.Page1")->find("DataBand1");
        auto& kids = band->children;
        // Uses the erase/remove_if idiom: remove_if moves the kept children to the front, and
        // erase drops the tail that is left.
        kids.erase(std::remove_if(kids.begin(), kids.end(), [](const auto& c) { return c->name == "TextA2"; }), kids.end());
        t.save(s.folder.file("RPT/GZBill.RAV"));
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        QVERIFY(!on(p, "TextA2"));
        // The edits around the missing caption still run: three earnings give 2.0 in columns, and
        // column 3 is still bound to GZ3.
        QCOMPARE(on(p, "RectangleA2")->width, 2.0);
        QCOMPARE(on(p, "DataTextA3")->dataField, QStringLiteral("GZ3"));
    }

    // The same project is prepared twice. Month B's two columns of 6.0/2 = 3.0 in and its blank
    // third and fourth columns prove that the second preparation starts again from the template
    // file instead of from month A's edits.
    void secondPrintStartsFromTheFile()
    {
        Session s;
        s.addMonth("A");
        s.addMonth("B");
        enableItems(s, "A", 4, 1);
        enableItems(s, "B", 2, 1);
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "A");
        QCOMPARE(on(p, "RectangleA4")->width, 1.5);
        printing::PrepareStrips(p, reloaded(s), "B");
        QCOMPARE(on(p, "RectangleA1")->width, 3.0);
        QVERIFY(!on(p, "RectangleA3")->visible);
        QCOMPARE(on(p, "TextA4")->text, QStringLiteral(" "));
    }

    void templateRefusals()
    {
        Session s;
        // Without the template file, PrepareStrips must throw a ReportError whose message names
        // the full path, rather than print anything.
        QFile::remove(s.folder.file("RPT/GZBill.RAV"));
        report::Project p;
        try {
            printing::PrepareStrips(p, reloaded(s), QString());
            QFAIL("printed");
        } catch (const report::ReportError& e) {
            QCOMPARE(e.message(), "The following reporting project does not exist:\n\"" + s.folder.file("RPT/GZBill.RAV") + "\"");
        }
        // Three kinds of corrupt file are tried in turn: text that is not JSON, an unknown
        // component kind, and a page width given as a string. Each must be refused with a message
        // naming the file.
        for (const QByteArray& broken : {QByteArray("{not json"), QByteArray("{\"format\":\"slipdesk-report\",\"reports\":[{\"kind\":\"Bogus\"}]}"),
                                         QByteArray("{\"format\":\"slipdesk-report\",\"reports\":[{\"kind\":\"Report\",\"children\":[{\"kind\":\"Page\",\"width\":\"x\"}]}]}")}) {
            s.folder.writeFile("RPT/GZBill.RAV", broken);
            try {
                printing::PrepareStrips(p, reloaded(s), QString());
                QFAIL("a broken template was opened");
            } catch (const report::ReportError& e) {
                QVERIFY2(e.message().contains(s.folder.file("RPT/GZBill.RAV")), qPrintable(e.message()));
            }
        }
        // A template can arrive by update: sizes past what a strip can have are refused on
        // loading, in Chinese, naming what is wrong.
        const QByteArray head = "{\"format\":\"slipdesk-report\",\"reports\":[{\"kind\":\"Report\",\"name\":\"Report1\",\"children\":[";
        // Each entry pairs a template with the expected message ending: a font size outside 1–144
        // pt, a page width over 50 in, or a page narrower than 1 in.
        const std::pair<QByteArray, QString> bounds[] = {
            {head + "{\"kind\":\"Page\",\"name\":\"Page1\",\"width\":8.27,\"children\":[{\"kind\":\"Text\",\"name\":\"Title\",\"fontSize\":1000}]}]}]}",
             "“Title”的字号1000不在1至144磅之间"},
            {head + "{\"kind\":\"Page\",\"name\":\"Page1\",\"width\":1000}]}]}", "“Page1”的位置或大小超过50英寸"},
            {head + "{\"kind\":\"Page\",\"name\":\"Page1\",\"width\":0.01}]}]}", "页面“Page1”小于1英寸"},
        };
        for (const auto& [text, says] : bounds) {
            s.folder.writeFile("RPT/GZBill.RAV", text);
            try {
                printing::PrepareStrips(p, reloaded(s), QString());
                QFAIL("a template past the bounds was opened");
            } catch (const report::ReportError& e) {
                // The message must open with the corrupted-template prefix naming the file, and
                // end with the specific reason.
                QVERIFY2(e.message().startsWith("报表模板“" + s.folder.file("RPT/GZBill.RAV") + "”已损坏：") && e.message().endsWith(says),
                         qPrintable(e.message()));
            }
        }
    }
};

class TestStripOutput : public QObject {
    Q_OBJECT
private slots:
    // Every template, fitted and fixed: read the PDF back; no glyph leaves its box or
    // touches a frame, no text overlaps another, and every amount is there whole.
    void nothingOnTheStripIsCut_data()
    {
        // Template choice by case: up to 10 earnings with 5 deductions is fitted GZBill; 20+5 is
        // GZBill20_5; 10+10 and 20+10 have their own templates; no deductions selects GZBillNoKK;
        // and PrintDays selects GZBillWithDay whatever the counts.
        QTest::addColumn<int>("earnings");
        QTest::addColumn<int>("deductions");
        QTest::addColumn<bool>("days");
        QTest::addColumn<QString>("stem");
        QTest::newRow("fitted 8+5") << 8 << 5 << false << "GZBill";
        QTest::newRow("fitted 10+5") << 10 << 5 << false << "GZBill";
        QTest::newRow("fixed 20+5") << 20 << 5 << false << "GZBill20_5";
        QTest::newRow("fixed 10+10") << 10 << 10 << false << "GZBill10_10";
        QTest::newRow("fixed 20+10") << 20 << 10 << false << "GZBill20_10";
        QTest::newRow("no deductions fitted") << 6 << 0 << false << "GZBillNoKK";
        QTest::newRow("no deductions fixed") << 14 << 0 << false << "GZBillNoKK";
        QTest::newRow("days fitted") << 8 << 5 << true << "GZBillWithDay";
        QTest::newRow("days fixed") << 20 << 10 << true << "GZBillWithDay";
    }
    void nothingOnTheStripIsCut()
    {
        QFETCH(int, earnings);
        QFETCH(int, deductions);
        QFETCH(bool, days);
        QFETCH(QString, stem);
        Session s;
        strainingMonth(s, earnings, deductions, days);
        // Loads the month into a grid, with the days flag passed on, so the source is built from
        // the sheet as it is shown.
        LoadedSheet loaded(s, "202612", days ? 1 : 0);
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        QVERIFY(p.projectFile().endsWith("RPT/" + stem + ".RAV"));
        // The format "0.00" switches decimals on, so 120000.00 and 12345678.90 must appear in full
        // in the text read back.
        const report::TableSource sheet = stripSource(s, loaded.grid, "0.00");
        const report::Sources sources{{{printing::kSheetSourceName, &sheet}}};
        const QString pdf = s.folder.file("strips.pdf");
        report::WritePdf(report::LayOut(p, sources), sources, pdf);
        KeepForLooking(pdf);
        // PaperFaults reports every glyph that leaves its box or touches a frame and every overlap
        // of texts, and the test passes only when that list is empty.
        const QStringList faults = PaperFaults(pdf);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        const QString text = PdfText(pdf);
        QVERIFY2(text.contains("120000.00") && text.contains("12345678.90"), qPrintable(text));
    }

    void threeStripsInAPdf()
    {
        SheetFixture f(kDecimalFormat);
        report::Project p;
        printing::PrepareStrips(p, reloaded(f), "202612");
        const report::TableSource sheet = stripSource(f, f.grid, "0.00");
        // The parameter source is registered alongside the sheet under its own name, so the
        // template's parameter fields have data to draw from.
        const report::TableSource para = printing::ParameterSource(f.company);
        const report::Sources sources{{{printing::kSheetSourceName, &sheet}, {printing::kParameterSourceName, &para}}};
        const QString pdf = f.folder.file("strips.pdf");
        report::WritePdf(report::LayOut(p, sources), sources, pdf);
        const QString text = PdfText(pdf);
        const qsizetype wang = text.indexOf("王五"), zhang = text.indexOf("张三"), li = text.indexOf("李四");
        // The strips must follow the sheet's row order, 王五 then 张三 then 李四. The title appears once
        // per strip, three times in all.
        QVERIFY2(wang >= 0 && zhang > wang && li > zhang, qPrintable(text)); // in the sheet's order
        QCOMPARE(text.count("示例科技有限公司工资单"), 3);
        QVERIFY(text.contains("3000.00"));
        QVERIFY(text.contains("4000.25"));
        QVERIFY(text.contains("2849.50"));
        // The expected caption is read from the database, so the check follows whatever name the
        // fixture gave GZ1.
        const QString gz1 = f.dm.GetDataBySQL("select GZName from TGZSet where GZMonth='202612' and GZField1='GZ1'");
        QVERIFY(text.contains(gz1));
    }

    // Strips need no window: the core's payslips in the order the month opens with, read
    // back from the PDF with their own amounts.
    void stripsWithoutAWindow()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "技术部", "乙", {{"GZ1", 2000}, {"YFTotal", 2000}, {"GZTotal", 2000}});
        s.addRow("202612", "财务部", "甲", {{"GZ1", 1000}, {"YFTotal", 1000}, {"GZTotal", 1000}});
        s.setShowFloat(1);
        report::Project p;
        // Uses the session's company without a reload and builds the rows from the default view
        // instead of a grid, so no widget takes part.
        printing::PrepareStrips(p, s.company, "202612");
        const printing::StripRows strips(
            s.company, "202612", payroll::PayslipsAsShown(s.company, "202612", payroll::DefaultView(s.company, "202612"), {}));
        const report::Sources sources = strips.sources();
        const QString pdf = s.folder.file("strips.pdf");
        report::WritePdf(report::LayOut(p, sources), sources, pdf);
        const QString text = PdfText(pdf);
        const qsizetype a = text.indexOf("甲"), b = text.indexOf("乙");
        // 甲 comes before 乙 even though 乙 was added first, so the order comes from the view and not
        // from insertion.
        QVERIFY2(a >= 0 && b > a, qPrintable(text));
        // The slice between the two names must hold 1000.00, which shows that each amount is
        // printed with its own person.
        QVERIFY(text.mid(a, b - a).contains("1000.00"));
        QVERIFY(text.mid(b).contains("2000.00"));
        // No window may have been created along the way.
        QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    }

    void pagesFollowStripAndPaperHeight_data()
    {
        QTest::addColumn<double>("millimetres");
        QTest::newRow("A4") << 296.78;
        QTest::newRow("A5") << 210.0;
        QTest::newRow("short paper") << 80.0;
    }
    void pagesFollowStripAndPaperHeight()
    {
        QFETCH(double, millimetres);
        Session s;
        s.addMonth("202612");
        for (int i = 0; i < 10; ++i)
            s.addRow("202612", "部", QStringLiteral("员工%1").arg(i));
        s.dm.ADOLocal.execute("update TPara set BillHeight=?", {millimetres});
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        const report::TableSource rows({"EmpName"}, std::vector<QStringList>(10, QStringList{"x"}));
        const report::Sources sources{{{printing::kSheetSourceName, &rows}}};
        const double band = on(p, "DataBand1")->height;
        const double paper = millimetres * 0.0394;
        // The region's bottom is at 0.2 + paper − 0.01, beyond the paper, so the usable height is
        // paper − 0.2 and at least one strip fits per page. For example, if three strips fit, ten
        // rows need (10 + 2)/3 = 4 pages.
        const int perPage = std::max(1, int((std::min(paper, 0.2 + paper - 0.01) - 0.2 + 1e-9) / band));
        QCOMPARE(int(report::LayOut(p, sources).size()), (10 + perPage - 1) / perPage);
    }

    void outputDialogChoosesAFile()
    {
        SheetFixture f(kWholeFormat);
        report::Project p;
        printing::PrepareStrips(p, reloaded(f), "202612");
        const report::TableSource sheet = stripSource(f, f.grid, "0");
        const report::Sources sources{{{printing::kSheetSourceName, &sheet}}};
        const QString pdf = f.folder.file("out.pdf");
        bool previewPreselected = false;
        // answerDialog queues a handler for the next dialog that opens. This one records whether
        // preview was preselected, switches to file output and confirms.
        f.ui.answerDialog([&](QDialog& d) -> int {
            auto& out = dynamic_cast<report::TfrmOutputDialog&>(d);
            previewPreselected = out.optPreview->isChecked();
            out.optFile->setChecked(true);
            out.editFileName->setText(pdf);
            out.cmdOK->click();
            return d.result();
        });
        QVERIFY(report::Execute(p, sources));
        QVERIFY(previewPreselected);
        QCOMPARE(f.ui.dialogTitles.first(), QStringLiteral("打印设置"));
        QVERIFY(PdfText(pdf).contains("张三"));

        // Cancelled: nothing runs.
        QVERIFY(!report::Execute(p, sources));
    }

    // Through the private print queue of ./test when there is one; without any printer the
    // destination says so.
    void printerDestination()
    {
        SheetFixture f(kWholeFormat);
        report::Project p;
        printing::PrepareStrips(p, reloaded(f), "202612");
        const report::TableSource sheet = stripSource(f, f.grid, "0");
        const report::Sources sources{{{printing::kSheetSourceName, &sheet}}};
        const QString out = qEnvironmentVariable("SLIP_PRINT_OUTPUT");
        // Real printing is attempted only when a private queue's output file is named and a
        // default printer exists. Otherwise the test either checks the no-printer message or
        // skips.
        const bool queue = !out.isEmpty() && !QPrinterInfo::defaultPrinter().isNull();
        if (queue)
            QFile::remove(out);
        f.ui.answerDialog([](QDialog& d) -> int {
            auto& dlg = dynamic_cast<report::TfrmOutputDialog&>(d);
            dlg.optPrinter->setChecked(true);
            dlg.cmdOK->click();
            return d.result();
        });
        const bool ran = report::Execute(p, sources);
        if (!queue && QPrinterInfo::availablePrinterNames().isEmpty()) {
            QVERIFY(!ran);
            QCOMPARE(f.ui.messages, QStringList{report::kNoPrinterMessage});
            return;
        }
        if (!queue)
            QSKIP("printers of this machine are not the test's to print on");
        QVERIFY(ran);
        QString text;
        // Waits up to 300 × 100 ms, or 30 s, for the queue to write a non-empty file before
        // reading its text.
        for (int i = 0; i < 300 && text.isEmpty(); ++i) {
            QThread::msleep(100);
            if (QFileInfo(out).size() > 0)
                text = PdfText(out);
        }
        QVERIFY2(text.contains("张三") && text.contains("工资单"), qPrintable(text));
    }

    // The page setup's choice reaches the paper: landscape A4 gives landscape pages, and
    // a page across holds fewer strips than one upright.
    void pageSetupChoiceIsPrinted()
    {
        ManyStrips f;
        report::Project& p = f.project;
        const report::Sources& sources = f.sources;
        auto run = [&](bool across, const QString& pdf) {
            // Two handlers are queued in order. The output dialog's handler clicks Setup, which
            // opens the page setup dialog, and the second handler answers that before the output
            // dialog goes on to confirm.
            f.ui.answerDialog([&](QDialog& d) {
                auto& out = dynamic_cast<report::TfrmOutputDialog&>(d);
                out.cmdSetup->click();
                out.optFile->setChecked(true);
                out.editFileName->setText(pdf);
                out.cmdOK->click();
                return d.result();
            });
            f.ui.answerDialog([&](QDialog& d) {
                auto& setup = dynamic_cast<QPageSetupDialog&>(d);
                setup.printer()->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), across ? QPageLayout::Landscape : QPageLayout::Portrait,
                                                           QMarginsF()));
                return int(QDialog::Accepted);
            });
            QVERIFY(report::Execute(p, sources));
        };
        const QString across = f.folder.file("across.pdf"), upright = f.folder.file("upright.pdf");
        run(true, across);
        run(false, upright);
        KeepForLooking(across);
        const QSizeF a = PdfPageSize(across), u = PdfPageSize(upright);
        // In points, A4 is about 595.3 × 841.9. Landscape must swap the two, and it holds fewer
        // strips per page, so it gives more pages, counted by form feeds in the extracted text.
        QVERIFY2(qAbs(a.width() - 841.9) < 1 && qAbs(a.height() - 595.3) < 1, qPrintable(QStringLiteral("%1 x %2").arg(a.width()).arg(a.height())));
        QVERIFY(qAbs(u.width() - 595.3) < 1 && qAbs(u.height() - 841.9) < 1);
        const int acrossPages = int(PdfText(across).count('\f')), uprightPages = int(PdfText(upright).count('\f'));
        QVERIFY2(acrossPages > uprightPages, qPrintable(QStringLiteral("%1 %2").arg(acrossPages).arg(uprightPages)));
        QVERIFY(PaperFaults(across).isEmpty());
    }

    // A fitted 20-column template with ten or fewer earnings gives the second line's height
    // back: five strips on an A4 page, as many as in the ten-column template.
    void hiddenLineGivesItsHeightBack_data()
    {
        QTest::addColumn<bool>("days");
        QTest::addColumn<int>("deductions");
        QTest::newRow("GZBillNoKK") << false << 0;
        QTest::newRow("GZBillWithDay") << true << 3;
    }
    void hiddenLineGivesItsHeightBack()
    {
        QFETCH(bool, days);
        QFETCH(int, deductions);
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 6, deductions);
        s.dm.ADOLocal.execute("update TPara set PrintDays=?", {days ? 1 : 0});
        report::Project p;
        printing::PrepareStrips(p, reloaded(s), "202612");
        const report::Project designed = opened(p.projectFile());
        // The fitted 20-column template loses its unused second line of 0.52 in. The first page
        // then holds five strips without days, or four with them, each strip being one band.
        const double saved = designed.findComponent("Report1.Page1")->find("DataBand1")->height - on(p, "DataBand1")->height;
        QVERIFY2(qAbs(saved - 0.52) < 1e-9, qPrintable(QString::number(saved)));
        // What was below the hidden line moved up by its height.
        QCOMPARE(on(p, "DataTextSF")->top, designed.findComponent("Report1.Page1")->find("DataTextSF")->top - 0.52);
        const report::TableSource rows({"EmpName"}, std::vector<QStringList>(10, QStringList{"x"}));
        const report::Sources sources{{{printing::kSheetSourceName, &rows}}};
        QCOMPARE(int(report::LayOut(p, sources).front().bands.size()), days ? 4 : 5);
    }

    // Zero items left out: twenty earnings where most people have two non-zero ones. Each
    // strip shows its own items closed up to the left, its second line of ten gone; the one
    // person with an amount in column 15 keeps two lines. With the parameter off every
    // strip shows every item, as before.
    void zeroItemsCloseUpPerPerson()
    {
        Session s;
        s.addMonth("202612");
        enableItems(s, "202612", 20, 2);
        // Captions are zero-padded, such as 应发项01, so that counting 应发项1 cannot also match 应发项10
        // to 应发项19.
        for (int k = 1; k <= 20; ++k)
            s.dm.ADOLocal.execute("update TGZSet set GZName=? where GZMonth='202612' and GZField1=?",
                                  {QStringLiteral("应发项%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("GZ%1").arg(k)});
        s.dm.ADOLocal.execute("update TGZSet set GZName='扣款项一' where GZMonth='202612' and GZField1='KK1'");
        s.dm.ADOLocal.execute("update TGZSet set GZName='扣款项二' where GZMonth='202612' and GZField1='KK2'");
        for (int i = 0; i < 12; ++i)
            s.addRow("202612", "部", QStringLiteral("员工%1").arg(i, 2, 10, QLatin1Char('0')),
                     {{"GZ1", 3000}, {"GZ2", 0}, {"GZ3", 250}, {"GZ15", i == 5 ? 120000.0 : 0.0}, {"KK1", 0}, {"KK2", 80}});
        LoadedSheet loaded(s, "202612", 0);
        // The view is taken once from the loaded grid and reused for both prints, so only HideZero
        // differs between them.
        const payroll::SheetView view = paysheet::ViewOf(loaded.grid);

        auto print = [&](bool hideZero, const QString& name) {
            s.dm.ADOLocal.execute("update TPara set HideZero=?", {hideZero ? 1 : 0});
            report::Project p;
            printing::PrepareStrips(p, reloaded(s), "202612");
            // Decimals are switched on after preparation but before the rows are built, because
            // the rows take their format when StripRows is constructed.
            s.setShowFloat(1);
            const printing::StripRows strips(s.company, "202612", payroll::PayslipsAsShown(s.company, "202612", view, {}));
            const report::Sources sources = strips.sources();
            const std::vector<report::PagePlan> plan = report::LayOut(p, sources);
            const QString pdf = s.folder.file(name);
            report::WritePdf(plan, sources, pdf);
            KeepForLooking(pdf);
            const QStringList faults = PaperFaults(pdf);
            if (!faults.isEmpty())
                qWarning() << faults;
            // Returns the number of strips on the first page, together with the text only if the
            // paper had no faults; an empty text fails the check that follows.
            return std::pair{int(plan.front().bands.size()), faults.isEmpty() ? PdfText(pdf) : QString()};
        };
        const auto [allOnPage, all] = print(false, "all-items.pdf");
        const auto [closedOnPage, closed] = print(true, "zero-items-left-out.pdf");
        QVERIFY(!all.isEmpty() && !closed.isEmpty());
        QCOMPARE(all.count("应发项02"), 12);
        QCOMPARE(all.count("扣款项一"), 12);
        QCOMPARE(all.count("应发项15"), 12);
        // Left out: the zero items; kept: the non-zero ones, and 120000.00 whole.
        QCOMPARE(closed.count("应发项01"), 12);
        QCOMPARE(closed.count("应发项03"), 12);
        QCOMPARE(closed.count("扣款项二"), 12);
        QCOMPARE(closed.count("应发项02"), 0);
        QCOMPARE(closed.count("扣款项一"), 0);
        QCOMPARE(closed.count("应发项15"), 1);
        QVERIFY(closed.contains("120000.00"));
        QCOMPARE(closed.count("员工"), 12);
        // Without their zero items, the strips lose their second line, so more of them fit on the
        // first page.
        QVERIFY2(closedOnPage > allOnPage,
                 qPrintable(QStringLiteral("%1 strips on the first page, %2 before").arg(closedOnPage).arg(allOnPage)));
    }

    // The preview answers its page keys as soon as it opens, and shows white paper with an
    // edge on a darker desk.
    void previewKeysAndPaper()
    {
        ManyStrips f;
        report::Project& p = f.project;
        const report::Sources& sources = f.sources;
        const QString pdf = f.folder.file("pages.pdf");
        report::WritePdf(report::LayOut(p, sources), sources, pdf);
        report::TfrmReportPreview preview(pdf, {});
        QVERIFY(preview.pageCount() >= 3);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // The keys go to whatever has focus on opening, which must not be the page box, so the
        // first key press is answered at once.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && focus != preview.editPage);
        QTest::keyClick(focus, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(preview.currentPage(), preview.pageCount());
        QTest::keyClick(focus, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(preview.currentPage(), 1);
        // Even from the page box.
        preview.editPage->setFocus();
        QTest::keyClick(preview.editPage, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(preview.currentPage(), preview.pageCount());

        const QImage shot = preview.grab().toImage();
        KeepShot(shot);
        const QLabel* page = preview.findChild<QScrollArea*>()->findChild<QLabel*>();
        const QPixmap sheetImage = page->pixmap();
        QVERIFY(!sheetImage.isNull());
        const QImage paper = sheetImage.toImage();
        // Samples the rendered page: 20 px above the bottom centre must be pure white, and the
        // left edge must be darker than grey 160.
        QCOMPARE(QColor(paper.pixel(paper.width() / 2, paper.height() - 20)), QColor(Qt::white)); // blank paper is white
        QVERIFY(qGray(paper.pixel(0, paper.height() / 2)) < 160);                                 // with an edge
        // A point 2 px inside the page label, mapped into the preview, sits on the desk around the
        // paper and must be darker than white.
        const QPoint desk = page->mapTo(&preview, QPoint(2, 2));
        QVERIFY(qGray(shot.pixel(desk)) < 250); // the desk around it is not white
    }

    void previewShowsThePages()
    {
        SheetFixture f(kWholeFormat);
        report::Project p;
        printing::PrepareStrips(p, reloaded(f), "202612");
        const report::TableSource sheet = stripSource(f, f.grid, "0");
        const report::Sources sources{{{printing::kSheetSourceName, &sheet}}};
        int pages = 0;
        double zoom = 0;
        f.ui.answerDialog([](QDialog& d) {
            // Confirms with the destination left as it is, which is the preselected preview, so
            // the preview dialog opens next.
            dynamic_cast<report::TfrmOutputDialog&>(d).cmdOK->click(); // preview, preselected
            return d.result();
        });
        f.ui.answerDialog([&](QDialog& d) {
            auto& preview = dynamic_cast<report::TfrmReportPreview&>(d);
            pages = preview.pageCount();
            zoom = preview.zoom();
            preview.saveAs(f.folder.file("saved.pdf"));
            return int(QDialog::Accepted);
        });
        QVERIFY(report::Execute(p, sources));
        // The fixture's three rows fit on one page, and the preview opens at a zoom of 1.0.
        QCOMPARE(f.ui.dialogTitles, (QStringList{"打印设置", "打印预览"}));
        QCOMPARE(pages, 1);
        QCOMPARE(zoom, 1.0);
        QVERIFY(PdfText(f.folder.file("saved.pdf")).contains("李四"));
    }
};

int main(int argc, char** argv)
{
    // Runs both test classes in one process, passing the command-line arguments on.
    return slip_test::runTests<TestStripEdits, TestStripOutput>(argc, argv);
}

#include "tst_strips.moc"
