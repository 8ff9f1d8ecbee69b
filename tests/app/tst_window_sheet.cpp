/*
 * Drives the payroll sheet window TfrmMainGZT through its buttons against a Session that holds the
 * database, a folder and a scripted UI, then checks both what the grids show and what the tables
 * TGZMonth, TGZSet and TGZ hold. Each test builds its own Session and seeds months and rows
 * through addMonth and addRow before building the window, so the window loads that data when it
 * opens. Scripted answers (text, yes/no or a dialog callback) are queued before the click that
 * uses them. Failure cases add an aborting trigger after the window exists and compare table dumps
 * taken before the click, so any partial write shows up as a difference. Three of the four classes
 * fix the clock in init so that proposed names and log times repeat.
 */
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "common/Clock.h"
#include "paysheet/PaySheet.h"
#include "paysheet/uSelectHisMonth.h"

#include <QTableView>
#include "common/StartValues.h"
#include "app/uMain.h"
#include "data/uDM.h"
#include "entry/uGZDetailEdit.h"
#include "platform/grid/DBGrid.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Reads a field's column as the grid displays it, top row first, so the checks see formatted text
// (rounding, decimals) rather than stored values.
QStringList shownColumn(grid::DBGrid& g, const QString& field)
{
    QStringList out;
    // The column is looked up by field name each time, so the helpers still work when a column is
    // hidden or its title changes.
    const int c = g.columnOfField(field);
    for (int r = 0; r < g.rowCount(); ++r)
        out << g.cellText(r, c);
    return out;
}

QStringList monthNames(TfrmMainGZT& w)
{
    // The month list grid shows one row per month; its order is the order the window presents, not
    // insertion order.
    return shownColumn(*w.gridMonth, QStringLiteral("GZMonth"));
}

// Visibility and title both come from the grid's column descriptor for the field, which the window
// rebuilds whenever the current month changes.
bool shown(grid::DBGrid& g, const QString& field)
{
    return g.column(g.columnOfField(field)).visible;
}

QString title(grid::DBGrid& g, const QString& field)
{
    return g.column(g.columnOfField(field)).title;
}

} // namespace

class TestMonths : public QObject {
    Q_OBJECT
private slots:
    // A fixed clock makes the proposed name for a new month (the current month as "yyyyMM") and
    // any LOGTime stamps repeat on every run.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 10), QTime(9, 0))); }

    // Adding a month goes through a text prompt whose default is the clock's month. The new month
    // receives a full item set (30 TGZSet rows) and at once becomes current, which sets the detail
    // caption and the column titles.
    void addMonth()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        // The scripted answer must be queued before the click, because the prompt is shown
        // synchronously inside the button handler.
        s.ui.answerText(QStringLiteral("202612")); // the proposed name, accepted
        w.Button1->click();
        QCOMPARE(s.ui.prompts, QStringList{QStringLiteral("请输入新的工资发放月度")});
        QCOMPARE(s.ui.defaults, QStringList{QStringLiteral("202612")}); // this month, "yyyyMM"
        QCOMPARE(monthNames(w), QStringList{QStringLiteral("202612")});
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202612"));
        QCOMPARE(w.GroupBoxDetail->title(), QStringLiteral("月度[202612]工资发放明细表"));
        // 30 item rows are created for the new month, the same count the BASE template keeps in
        // deleteMonth.
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZMonth='202612'")), QStringList{"30"});
        QCOMPARE(title(*w.gridDetail, QStringLiteral("GZ1")), QStringLiteral("应发工资|基本工资"));
        // GZ6 is one of the item columns hidden by default in the copied item set.
        QVERIFY(!shown(*w.gridDetail, QStringLiteral("GZ6")));
        // A second month goes on top and becomes current.
        s.ui.answerText(QStringLiteral("2027-01"));
        w.Button1->click();
        // Newer months sit above older ones, so "2027-01" lands on row 0 even though it sorts
        // after "202612" as text.
        QCOMPARE(monthNames(w), (QStringList{"2027-01", "202612"}));
        QCOMPARE(w.CurrentMonth(), QStringLiteral("2027-01"));
    }

    // Each row pairs one attempted name with the single message expected. Add refusals quote the
    // name in brackets, rename refusals after a colon, so the two code paths can be told apart.
    void nameRefusals_data()
    {
        // Months 202611, ABC and 202612 exist; 202612 is current.
        QTest::addColumn<bool>("rename"); // false: "增加月度", true: "修改"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("add: same name") << false << "202612" << "名称为[202612]的月度已经存在！";
        // Duplicate checks ignore letter case: "abc" collides with the existing "ABC".
        QTest::newRow("add: letter case only") << false << "abc" << "名称为[abc]的月度已经存在！";
        // The template month BASE is reserved under any letter case, although it never appears in
        // the month list.
        QTest::newRow("add: template") << false << "BASE" << "名称为[BASE]的月度已经存在！";
        QTest::newRow("add: template, small letters") << false << "base" << "名称为[base]的月度已经存在！";
        // A 51-character name gets past the duplicate check and fails only when stored, so it gets
        // the save-error message rather than the duplicate one.
        QTest::newRow("add: too long") << false << QString(51, QLatin1Char('x')) << "保存数据发生错误！";
        // Renaming the current month 202612 to another existing month's name is refused, again
        // regardless of case.
        QTest::newRow("rename: another month") << true << "202611" << "名称为：202611的月度已经存在！";
        QTest::newRow("rename: another month, other case") << true << "abc" << "名称为：abc的月度已经存在！";
        QTest::newRow("rename: template") << true << "Base" << "名称为：Base的月度已经存在！";
        QTest::newRow("rename: too long") << true << QString(51, QLatin1Char('x')) << "保存数据发生错误！";
    }
    // Whatever the refusal, neither the month table nor the item table may change. Both are dumped
    // before the click and compared afterward.
    void nameRefusals()
    {
        QFETCH(bool, rename);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Session s;
        s.addMonth(QStringLiteral("202611"));
        s.addMonth(QStringLiteral("ABC"));
        // 202612 is added last, so it is on top and current when the window opens, and it is the
        // month Button2 would rename.
        s.addMonth(QStringLiteral("202612"));
        TfrmMainGZT w(s.dm, s.folder.path());
        const QStringList before = s.dump(QStringLiteral("TGZMonth")) + s.dump(QStringLiteral("TGZSet"));
        s.ui.answerText(name);
        (rename ? w.Button2 : w.Button1)->click();
        QCOMPARE(s.ui.messages, QStringList{message});
        QCOMPARE(s.dump(QStringLiteral("TGZMonth")) + s.dump(QStringLiteral("TGZSet")), before);
    }

    // A cancelled prompt (nullopt) and an empty answer are both silent no-ops: no month is added
    // and no message is shown.
    void cancelledOrEmptyAddDoesNothing()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        s.ui.answerText(std::nullopt);
        w.Button1->click();
        s.ui.answerText(QString());
        w.Button1->click();
        QCOMPARE(w.gridMonth->rowCount(), 0);
        QVERIFY(s.ui.messages.isEmpty());
    }

    // Renaming keeps the month's ID and carries its own items and rows to the new name. The rows
    // of other months must stay untouched.
    void rename()
    {
        Session s;
        s.addMonth(QStringLiteral("202611"));
        const qint64 id = s.addMonth(QStringLiteral("202612"));
        // A custom item title is set first, so the title check after the rename proves the month's
        // own items moved rather than fresh copies from BASE.
        s.dm.ADOLocal.execute(QStringLiteral("update TGZSet set GZName='底薪' where GZMonth='202612' and GZField1='GZ1'"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"GZ1", 3000}});
        s.addRow(QStringLiteral("202611"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"GZ1", 2900}});
        TfrmMainGZT w(s.dm, s.folder.path());
        // The new name holds spaces, a quote and non-ASCII text, so the rename has to survive
        // quoting.
        s.ui.answerText(QStringLiteral("2026年12月 '终'"));
        w.Button2->click();
        QVERIFY(s.ui.messages.isEmpty());
        QCOMPARE(monthNames(w), (QStringList{"2026年12月 '终'", "202611"}));
        QCOMPARE(w.CurrentMonth(), QStringLiteral("2026年12月 '终'"));
        QCOMPARE(w.GroupBoxDetail->title(), QStringLiteral("月度[2026年12月 '终']工资发放明细表"));
        QCOMPARE(shownColumn(*w.gridDetail, QStringLiteral("GZ1")), QStringList{"3000"});
        QCOMPARE(title(*w.gridDetail, QStringLiteral("GZ1")), QStringLiteral("应发工资|底薪"));
        QCOMPARE(s.column(QStringLiteral("select ID from TGZMonth where GZMonth=?"), {QStringLiteral("2026年12月 '终'")}),
                 QStringList{QString::number(id)});
        // No item rows are left under the old name. They were moved, not copied.
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZMonth='202612'")), QStringList{"0"});
        // The other month's single salary row is still there, so the rename touched only the
        // current month's rows.
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ where GZMonth='202611'")), QStringList{"1"});
    }

    // Answering the prompt with the current name is accepted silently and leaves all three tables
    // unchanged.
    void renameToOwnNameChangesNothing()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"GZ1", 3000}});
        TfrmMainGZT w(s.dm, s.folder.path());
        const QStringList before = s.dump(QStringLiteral("TGZMonth")) + s.dump(QStringLiteral("TGZSet"))
                                   + s.dump(QStringLiteral("TGZ"));
        s.ui.answerText(QStringLiteral("202612"));
        w.Button2->click();
        QCOMPARE(s.ui.defaults, QStringList{QStringLiteral("202612")}); // the current name
        QVERIFY(s.ui.messages.isEmpty());
        QCOMPARE(s.dump(QStringLiteral("TGZMonth")) + s.dump(QStringLiteral("TGZSet")) + s.dump(QStringLiteral("TGZ")),
                 before);
    }

    // The trigger aborts the month update. TGZSet and TGZ must also come back unchanged, so the
    // renames of items and rows either happen with the month update as one unit or not at all.
    void failedRenameChangesNothing()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"));
        TfrmMainGZT w(s.dm, s.folder.path());
        const QStringList before = s.dump(QStringLiteral("TGZSet")) + s.dump(QStringLiteral("TGZ"));
        // The trigger is installed after the window is built, so the window loads normally and
        // only the rename's write fails.
        s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before update on TGZMonth "
                                             "begin select raise(abort, 'locked'); end"));
        s.ui.answerText(QStringLiteral("202701"));
        w.Button2->click();
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("保存数据发生错误！")});
        QCOMPARE(s.dump(QStringLiteral("TGZSet")) + s.dump(QStringLiteral("TGZ")), before);
    }

    // Deleting asks first. A "no" keeps all three months; a "yes" removes the current month
    // together with its items and rows and moves the current position to the month below.
    void deleteMonth()
    {
        Session s;
        s.addMonth(QStringLiteral("202610"));
        s.addMonth(QStringLiteral("202611"));
        s.addMonth(QStringLiteral("202612"));
        for (const char* m : {"202610", "202611", "202612"})
            s.addRow(QString::fromLatin1(m), QStringLiteral("财务部"), QStringLiteral("张三"));
        TfrmMainGZT w(s.dm, s.folder.path());
        // Rows are newest first (202612, 202611, 202610), so record 2 is 202611.
        w.dsGZMonth.setRecNo(2); // 202611
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202611"));
        // Dumps of every other month's rows and items are taken now and must be identical after
        // the delete.
        const QStringList others = s.dump(QStringLiteral("TGZ"), QStringLiteral("where GZMonth<>'202611'"))
                                   + s.dump(QStringLiteral("TGZSet"), QStringLiteral("where GZMonth<>'202611'"));
        s.ui.answerYes(false);
        w.Button3->click();
        QCOMPARE(monthNames(w).size(), 3);
        s.ui.answerYes(true);
        w.Button3->click();
        QCOMPARE(s.ui.questions.last(), QStringLiteral("您确认删除选定月度的数据吗？相应的工资发放明细也将一并删除！"));
        QCOMPARE(monthNames(w), (QStringList{"202612", "202610"}));
        // After 202611 goes, the month that was below it (202610) becomes current rather than the
        // top one.
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202610")); // the next one
        QCOMPARE(w.GroupBoxDetail->title(), QStringLiteral("月度[202610]工资发放明细表"));
        QCOMPARE(s.dump(QStringLiteral("TGZ"), QStringLiteral("where GZMonth<>'202611'"))
                     + s.dump(QStringLiteral("TGZSet"), QStringLiteral("where GZMonth<>'202611'")),
                 others);
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ where GZMonth='202611'")), QStringList{"0"});
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZMonth='202611'")), QStringList{"0"});
        // Down to no month: the sheet is empty.
        s.ui.answerYes(true);
        w.Button3->click();
        s.ui.answerYes(true);
        w.Button3->click();
        QCOMPARE(w.gridMonth->rowCount(), 0);
        QCOMPARE(w.gridDetail->rowCount(), 0);
        QCOMPARE(w.GroupBoxDetail->title(), paysheet::kNoMonthCaption);
        // Even with no month, the detail columns keep titles taken from the BASE item set.
        QCOMPARE(w.gridDetail->column(w.gridDetail->columnOfField(QStringLiteral("GZ1"))).title,
                 QStringLiteral("应发工资|") + s.column(QStringLiteral("select GZName from TGZSet where GZMonth='BASE' and GZField1='GZ1'")).value(0));
        s.ui.answerYes(true);
        // With no month, Button3 asks nothing and Button2 prompts for nothing. The question count
        // stays at 4: the declined one, then three accepted ones.
        w.Button3->click(); // nothing to delete: no question
        w.Button2->click();
        QCOMPARE(s.ui.questions.size(), 4);
        QVERIFY(s.ui.prompts.isEmpty());
        // Deleting every month never touches the BASE template's 30 items.
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZMonth='BASE'")), QStringList{"30"});
    }

    // When the month delete is aborted, the month's items and rows must survive too, and the
    // delete-error message is shown once.
    void failedDeleteChangesNothing()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"));
        TfrmMainGZT w(s.dm, s.folder.path());
        const QStringList before = s.dump(QStringLiteral("TGZSet")) + s.dump(QStringLiteral("TGZ"));
        s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before delete on TGZMonth "
                                             "begin select raise(abort, 'locked'); end"));
        s.ui.answerYes(true);
        w.Button3->click();
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("删除数据发生错误！")});
        QCOMPARE(s.dump(QStringLiteral("TGZSet")) + s.dump(QStringLiteral("TGZ")), before);
    }
};

class TestSheet : public QObject {
    Q_OBJECT
private slots:
    // Column titles and visibility come from the current month's own items when it has any, and
    // from BASE only when it has none. Switching months rebuilds the columns.
    void itemColumnsFollowTheMonth()
    {
        Session s;
        s.addMonth(QStringLiteral("202611"));                  // own items, all deductions disabled
        // Setting ShowStu=1 on every deduction item (GZType=1) of 202611 hides all its deduction
        // columns.
        s.dm.ADOLocal.execute(QStringLiteral("update TGZSet set ShowStu=1 where GZMonth='202611' and GZType=1"));
        // 202612 is inserted directly, so it has no items at all and must fall back to BASE for
        // its columns.
        s.dm.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values ('202612')")); // no items
        TfrmMainGZT w(s.dm, s.folder.path());
        grid::DBGrid& g = *w.gridDetail;
        // The model tester checks that the grid's model obeys the model contract while its columns
        // are rebuilt on each month switch.
        QAbstractItemModelTester tester(&g.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202612"));
        QCOMPARE(title(g, QStringLiteral("KK1")), QStringLiteral("应扣/代扣工资|养老保险")); // BASE's
        QVERIFY(shown(g, QStringLiteral("KK1")));
        QVERIFY(shown(g, QStringLiteral("KKTotal")));
        QVERIFY(!shown(g, QStringLiteral("GZ6")));
        // Record 2 is 202611, the older month, below 202612.
        w.dsGZMonth.setRecNo(2);
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202611"));
        // When all of a month's deductions are hidden, their total column hides as well. BASE's
        // visible deductions are not used to fill the gap.
        for (const QString& f : {QStringLiteral("KK1"), QStringLiteral("KK5"), QStringLiteral("KKTotal")})
            QVERIFY2(!shown(g, f), qPrintable(f)); // no fallback to BASE
        QVERIFY(shown(g, QStringLiteral("YFTotal")));
        QVERIFY(shown(g, QStringLiteral("GZTotal")));
        w.dsGZMonth.setRecNo(1);
        QVERIFY(shown(g, QStringLiteral("KK1")));
        QVERIFY(shown(g, QStringLiteral("KKTotal")));
        QCOMPARE(title(g, QStringLiteral("YFTotal")), QStringLiteral("应发工资|合计"));
        QCOMPARE(title(g, QStringLiteral("KKTotal")), QStringLiteral("应扣/代扣工资|合计"));
        // ID and EMail columns stay hidden whichever month is current.
        QVERIFY(!shown(g, QStringLiteral("ID")));
        QVERIFY(!shown(g, QStringLiteral("EMail")));
    }

    // Only PrintDays equal to 1 shows the day columns; 0 and any other value such as 2 hide them.
    void dayColumns_data()
    {
        QTest::addColumn<int>("printDays");
        QTest::addColumn<bool>("visible");
        QTest::newRow("printed") << 1 << true;
        QTest::newRow("not printed") << 0 << false;
        QTest::newRow("other value") << 2 << false;
    }
    void dayColumns()
    {
        QFETCH(int, printDays);
        QFETCH(bool, visible);
        Session s;
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set PrintDays=?"), {printDays});
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"),
                 {{"WorkDays", 21.5}, {"OneDayMOney", 200}});
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(shown(*w.gridDetail, QStringLiteral("WorkDays")), visible);
        QCOMPARE(shown(*w.gridDetail, QStringLiteral("OneDayMOney")), visible);
        // The values are formatted whatever the visibility: WorkDays always shows two decimals, so
        // 21.5 reads "21.50".
        QCOMPARE(shownColumn(*w.gridDetail, QStringLiteral("WorkDays")), QStringList{"21.50"});
        // OneDayMOney follows the amount format. With ShowFloat left at its default, 200 shows as
        // "200".
        QCOMPARE(shownColumn(*w.gridDetail, QStringLiteral("OneDayMOney")), QStringList{"200"});
    }

    // The day rate is shown at the amount format, as the strips print it.
    void dayRateFollowsTheDecimals_data()
    {
        QTest::addColumn<int>("showFloat");
        QTest::addColumn<QString>("shown");
        QTest::newRow("decimals") << 1 << "303.48";
        QTest::newRow("whole yuan") << 0 << "303";
    }
    // With ShowFloat=0 the day rate 303.48 is rounded to whole units and shown as "303". With
    // ShowFloat=1 it keeps two decimals.
    void dayRateFollowsTheDecimals()
    {
        QFETCH(int, showFloat);
        QFETCH(QString, shown);
        Session s;
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set PrintDays=1, ShowFloat=?"), {showFloat});
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"OneDayMOney", 303.48}});
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(shownColumn(*w.gridDetail, QStringLiteral("OneDayMOney")), QStringList{shown});
    }

    // Example with decimals: GZ1 2.675 + 1500 + 1000.4 = 2503.075, shown as "2503.08", and GZTotal
    // 0.33 + 1350 + 1000 = 2350.33. In whole units the same sums read 2503 and 2350, and 2.675
    // shows as 3.
    void footer_data()
    {
        QTest::addColumn<int>("showFloat");
        QTest::addColumn<QStringList>("gz1");
        QTest::addColumn<QString>("gz1Sum");
        QTest::addColumn<QString>("netSum");
        QTest::newRow("whole amounts") << 0 << QStringList{"3", "1500", "1000"} << "2503" << "2350";
        QTest::newRow("decimals") << 1 << QStringList{"2.68", "1500.00", "1000.40"} << "2503.08" << "2350.33";
    }
    void footer()
    {
        QFETCH(int, showFloat);
        QFETCH(QStringList, gz1);
        QFETCH(QString, gz1Sum);
        QFETCH(QString, netSum);
        Session s;
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set ShowFloat=?"), {showFloat});
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"), {{"GZ1", 2.675}, {"GZTotal", 0.33}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("B"), QStringLiteral("乙"), {{"GZ1", 1500}, {"GZTotal", 1350}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("C"), QStringLiteral("丙"), {{"GZ1", 1000.4}, {"GZTotal", 1000}});
        TfrmMainGZT w(s.dm, s.folder.path());
        grid::DBGrid& g = *w.gridDetail;
        QCOMPARE(shownColumn(g, QStringLiteral("GZ1")), gz1);
        // The SortIdx footer carries the total label, EmpName counts the rows ("3条" for three),
        // and text columns such as DepartName get no footer.
        QCOMPARE(g.footerText(g.columnOfField(QStringLiteral("SortIdx"))), QStringLiteral("合计"));
        QCOMPARE(g.footerText(g.columnOfField(QStringLiteral("EmpName"))), QStringLiteral("3条"));
        QCOMPARE(g.footerText(g.columnOfField(QStringLiteral("GZ1"))), gz1Sum);
        QCOMPARE(g.footerText(g.columnOfField(QStringLiteral("GZTotal"))), netSum);
        QCOMPARE(g.footerText(g.columnOfField(QStringLiteral("DepartName"))), QString());
        // SortIdx is a display sequence 1..n, not a stored value.
        QCOMPARE(shownColumn(g, QStringLiteral("SortIdx")), (QStringList{"1", "2", "3"}));
        // LOGTime is shown in the short "yy-MM-dd HH:mm" form.
        QCOMPARE(shownColumn(g, QStringLiteral("LOGTime")).first(), QStringLiteral("26-12-01 08:00"));
    }

    // The sheet keeps one ascending flag for all columns. Each sortable title click flips it and
    // sorts by that column, so clicking a second column starts descending.
    void sortingTwiceReverses()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("销售部"), QStringLiteral("王五"), {{"GZ1", 1}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"GZ1", 3}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("李四"), {{"GZ1", 2}});
        TfrmMainGZT w(s.dm, s.folder.path());
        grid::DBGrid& g = *w.gridDetail;
        QAbstractItemModelTester tester(&g.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int gz1 = g.columnOfField(QStringLiteral("GZ1"));
        // The first click leaves the flag ascending, and ascending is marked with SortMarker::Down
        // on the clicked column.
        emit g.titleClicked(gz1);
        QVERIFY(w.sortAscending());
        QCOMPARE(shownColumn(g, QStringLiteral("GZ1")), (QStringList{"1", "2", "3"}));
        QCOMPARE(g.column(gz1).marker, grid::SortMarker::Down);
        // SortIdx is renumbered after a sort, so it reads 1..n in the new order, not each row's
        // old position.
        QCOMPARE(shownColumn(g, QStringLiteral("SortIdx")), (QStringList{"1", "2", "3"}));
        const int name = g.columnOfField(QStringLiteral("EmpName"));
        emit g.titleClicked(name); // one flag for the whole sheet: now descending
        QVERIFY(!w.sortAscending());
        QCOMPARE(g.column(name).marker, grid::SortMarker::Up);
        // Only the last sorted column keeps a marker; the previous column's marker is cleared.
        QCOMPARE(g.column(gz1).marker, grid::SortMarker::None);
        const QStringList desc = shownColumn(g, QStringLiteral("EmpName"));
        emit g.titleClicked(name);
        // A second click on the same column must give exactly the reverse of the first, whatever
        // order the names' collation gives.
        QStringList asc = desc;
        std::reverse(asc.begin(), asc.end());
        QCOMPARE(shownColumn(g, QStringLiteral("EmpName")), asc);
        QCOMPARE(shownColumn(g, QStringLiteral("SortIdx")), (QStringList{"1", "2", "3"}));
        // "序号" does not sort and keeps the flag.
        emit g.titleClicked(g.columnOfField(QStringLiteral("SortIdx")));
        QVERIFY(w.sortAscending());
        // A reload restores department-and-name order; the flag stays.
        w.ReadyGZList(QStringLiteral("202612"));
        // 财务部 (cai) before 销售部 (xiao), 李四 (li) before 张三 (zhang): pinyin order.
        QCOMPARE(shownColumn(g, QStringLiteral("EmpName")), (QStringList{"李四", "张三", "王五"}));
        QVERIFY(w.sortAscending());
    }

    // Button6 deletes only the current detail row even when several rows are selected, then the
    // footer and SortIdx are recomputed from the rows left.
    void deleteRowUpdatesTheFooter()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addMonth(QStringLiteral("202611"));
        s.addRow(QStringLiteral("202611"), QStringLiteral("A"), QStringLiteral("甲"), {{"GZ1", 100}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"), {{"GZ1", 100}});
        const qint64 second = s.addRow(QStringLiteral("202612"), QStringLiteral("B"), QStringLiteral("乙"), {{"GZ1", 20}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("C"), QStringLiteral("丙"), {{"GZ1", 3}});
        TfrmMainGZT w(s.dm, s.folder.path());
        // 202611 was added last and sits on top, so record 2 is 202612, the month with three rows.
        w.dsGZMonth.setRecNo(2);
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202612"));
        grid::DBGrid& g = *w.gridDetail;
        QAbstractItemModelTester tester(&g.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int gz1 = g.columnOfField(QStringLiteral("GZ1"));
        // Selecting all rows first shows that the delete acts on the current index alone.
        g.view()->selectAll(); // several rows selected: only the current one goes
        g.view()->setCurrentIndex(g.model().index(1, gz1));
        // The view's row 1 maps to dataset record 2, so moving the current index in the view also
        // moves the dataset cursor.
        QCOMPARE(w.dsGZDetail.recNo(), 2);
        s.ui.answerYes(false);
        w.Button6->click();
        QCOMPARE(g.rowCount(), 3);
        s.ui.answerYes(true);
        w.Button6->click();
        QCOMPARE(s.ui.questions.last(), QStringLiteral("您确认删除选定的工资记录吗？"));
        QCOMPARE(g.rowCount(), 2);
        QCOMPARE(g.footerText(g.columnOfField(QStringLiteral("EmpName"))), QStringLiteral("2条"));
        // Deleting the 20 row leaves 100 + 3 = 103 and two rows.
        QCOMPARE(g.footerText(gz1), QStringLiteral("103"));
        QCOMPARE(shownColumn(g, QStringLiteral("SortIdx")), (QStringList{"1", "2"}));
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ where ID=?"), {second}), QStringList{"0"});
        // Of four TGZ rows, only the chosen one is removed; the 202611 row stays.
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ")), QStringList{"3"});
    }

    // When the row delete is aborted, the grid keeps the row and the delete-error message is
    // shown.
    void failedRowDeleteKeepsTheRow()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"), {{"GZ1", 100}});
        TfrmMainGZT w(s.dm, s.folder.path());
        s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before delete on TGZ "
                                             "begin select raise(abort, 'locked'); end"));
        s.ui.answerYes(true);
        w.Button6->click();
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("删除数据发生错误！")});
        QCOMPARE(w.gridDetail->rowCount(), 1);
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ")), QStringList{"1"});
    }

    // The month name contains a quote and an "or" clause that would change the query if pasted
    // into its text. Seeing only that month's row shows the name is passed as a bound value.
    void monthNamesAreBound()
    {
        Session s;
        const QString tricky = QStringLiteral("12' or '1'='1");
        s.addMonth(tricky);
        s.addMonth(QStringLiteral("202611"));
        s.addRow(QStringLiteral("202611"), QStringLiteral("A"), QStringLiteral("甲"));
        s.addRow(tricky, QStringLiteral("A"), QStringLiteral("乙"));
        TfrmMainGZT w(s.dm, s.folder.path());
        w.dsGZMonth.setRecNo(2);
        QCOMPARE(w.CurrentMonth(), tricky);
        QCOMPARE(shownColumn(*w.gridDetail, QStringLiteral("EmpName")), QStringList{"乙"});
    }
};

namespace {

// Scripts the history picker: chooses the given month, or cancels with an empty name.
void answerHistory(ui::ScriptedUi& ui, const QString& month, QStringList* listed = nullptr)
{
    // The callback runs while the history dialog is open. It can record the offered months,
    // selects the row equal to month if there is one, and presses Select, or Cancel when month is
    // empty. Its return value is the dialog result handed back to the window.
    ui.answerDialog([=](QDialog& d) {
        auto& dlg = dynamic_cast<TfrmSelectHisMonth&>(d);
        QAbstractItemModel* m = dlg.gridMonths->model();
        if (listed)
            for (int r = 0; r < m->rowCount(); ++r)
                *listed << m->index(r, 0).data().toString();
        // If no row matches, the current index is left where the dialog put it, and Select is
        // still pressed.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == month)
                dlg.gridMonths->setCurrentIndex(m->index(r, 0));
        (month.isEmpty() ? dlg.cmdCancel : dlg.cmdSelect)->click();
        return d.result();
    });
}

// Flattens each of a month's rows into one "/"-joined string in ID order, so a copied row can be
// compared with its source. A null WorkDays or OneDayMOney shows as "-", a null QM or EMail as
// empty.
const QString kRowFields = QStringLiteral(
    "select DepartName||'/'||EmpName||'/'||ZWName||'/'||ifnull(WorkDays,'-')||'/'||ifnull(OneDayMOney,'-')||'/'||"
    "GZ1||'/'||YFTotal||'/'||KK1||'/'||KKTotal||'/'||GZTotal||'/'||ifnull(QM,'')||'/'||ifnull(EMail,'') "
    "from TGZ where GZMonth=? order by ID");

} // namespace

class TestCopy : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 10), QTime(9, 0))); }

    // Copying a history month into the empty current month asks nothing. All 30 rows arrive with
    // the fixed clock as LOGTime, the source month's items (and so its custom GZ1 title) come
    // along, and the source keeps its rows.
    void copyMonthIntoANewMonth()
    {
        Session s;
        s.addMonth(QStringLiteral("202611"));
        s.dm.ADOLocal.execute(QStringLiteral("update TGZSet set GZName='十一月底薪' where GZMonth='202611' and GZField1='GZ1'"));
        for (int i = 0; i < 30; ++i)
            s.addRow(QStringLiteral("202611"), QStringLiteral("部%1").arg(i % 3), QStringLiteral("人%1").arg(i),
                     {{"GZ1", 1000 + i}, {"YFTotal", 1000 + i}, {"KK1", 10}, {"KKTotal", 10}, {"GZTotal", 990 + i},
                      {"WorkDays", 22}, {"OneDayMOney", 50}});
        s.dm.ADOLocal.execute(QStringLiteral("update TGZ set ZWName='经理', QM='好', EMail='a@b.cn' where EmpName='人1'"));
        s.addMonth(QStringLiteral("202612"));
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202612"));
        QStringList listed;
        answerHistory(s.ui, QStringLiteral("202611"), &listed);
        w.Button9->click();
        QVERIFY(s.ui.questions.isEmpty()); // the target is empty: no question
        QCOMPARE(listed, QStringList{"202611"});
        QCOMPARE(s.ui.dialogTitles, QStringList{"选择历史发放月度"});
        const QStringList copied = s.column(kRowFields, {QStringLiteral("202612")});
        QCOMPARE(copied.size(), 30);
        // The month copy does not carry the day fields, which come out null ("-"). A job title
        // that was never set reads as a single space.
        QCOMPARE(copied.at(0), QStringLiteral("部0/人0/ /-/-/1000.0/1000.0/10.0/10.0/990.0//"));
        // Job title, QM and EMail are copied when set.
        QCOMPARE(copied.at(1), QStringLiteral("部1/人1/经理/-/-/1001.0/1001.0/10.0/10.0/991.0/好/a@b.cn"));
        QCOMPARE(s.column(QStringLiteral("select distinct LOGTime from TGZ where GZMonth='202612'")),
                 QStringList{"2026-12-10 09:00:00"});
        QCOMPARE(w.gridDetail->rowCount(), 30);
        QCOMPARE(title(*w.gridDetail, QStringLiteral("GZ1")), QStringLiteral("应发工资|十一月底薪"));
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ where GZMonth='202611'")), QStringList{"30"});
    }

    // When the target month already has rows, the copy asks for confirmation. A "no" stops before
    // the picker opens; a "yes" appends a second copy of each row.
    void copyMonthOntoItselfDoubles()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"), {{"GZ1", 1}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("B"), QStringLiteral("乙"), {{"GZ1", 2}});
        TfrmMainGZT w(s.dm, s.folder.path());
        const QStringList items = s.dump(QStringLiteral("TGZSet"), QStringLiteral("where GZMonth='202612'"));
        s.ui.answerYes(false);
        w.Button9->click();
        QCOMPARE(s.ui.questions, QStringList{QStringLiteral("月度数据复制应针对新的月度！您确认继续复制吗？\n"
                                                            "选定月度下已经有数据，可能会造成数据重复！")});
        QVERIFY(s.ui.dialogTitles.isEmpty());
        s.ui.answerYes(true);
        answerHistory(s.ui, QStringLiteral("202612"));
        w.Button9->click();
        QCOMPARE(s.column(QStringLiteral("select EmpName from TGZ order by ID")), (QStringList{"甲", "乙", "甲", "乙"}));
        QCOMPARE(w.gridDetail->rowCount(), 4);
        // The month's items are not doubled: it keeps 15 item rows after copying onto itself.
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZMonth='202612'")), QStringList{"15"});
        Q_UNUSED(items);
    }

    // If the source month has no items, the target's items are replaced by BASE's, not left as its
    // own custom ones.
    void sourceWithoutItemsGivesBase()
    {
        Session s;
        s.dm.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values ('old')")); // no items
        s.addRow(QStringLiteral("old"), QStringLiteral("A"), QStringLiteral("甲"));
        s.addMonth(QStringLiteral("202612"));
        s.dm.ADOLocal.execute(QStringLiteral("update TGZSet set GZName='自有' where GZMonth='202612'"));
        TfrmMainGZT w(s.dm, s.folder.path());
        answerHistory(s.ui, QStringLiteral("old"));
        w.Button9->click();
        QCOMPARE(s.column(QStringLiteral("select GZName from TGZSet where GZMonth='202612' order by ID")),
                 s.column(QStringLiteral("select GZName from TGZSet where GZMonth='BASE' order by ID")));
    }

    // The picker lists the months that have rows in descending text order. For example "九月" sorts
    // above the digits, and "202611" sorts above "2026-10" because '1' sorts after '-'. Cancelling
    // copies nothing.
    void historyListOrderAndCancel()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        for (const char* m : {"202611", "2026-10", "九月", "202512"})
            s.addRow(QString::fromUtf8(m), QStringLiteral("A"), QStringLiteral("甲"));
        TfrmMainGZT w(s.dm, s.folder.path());
        QStringList listed;
        answerHistory(s.ui, QString(), &listed);
        w.Button9->click();
        QCOMPARE(listed, (QStringList{"九月", "202611", "2026-10", "202512"}));
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ where GZMonth='202612'")), QStringList{"0"});
    }

    // The rows are written before the item copy fails, so passing this check means both writes are
    // undone together and only the failure message remains.
    void failedMonthCopyChangesNothing()
    {
        Session s;
        s.addMonth(QStringLiteral("202611"));
        s.addRow(QStringLiteral("202611"), QStringLiteral("A"), QStringLiteral("甲"));
        s.addRow(QStringLiteral("202611"), QStringLiteral("B"), QStringLiteral("乙"));
        s.addMonth(QStringLiteral("202612"));
        TfrmMainGZT w(s.dm, s.folder.path());
        const QStringList before = s.dump(QStringLiteral("TGZ")) + s.dump(QStringLiteral("TGZSet"));
        // The item set copy fails after the rows were written: the rows must go too.
        s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before insert on TGZSet "
                                             "begin select raise(abort, 'disk full'); end"));
        answerHistory(s.ui, QStringLiteral("202611"));
        w.Button9->click();
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("复制数据失败！")});
        QCOMPARE(s.dump(QStringLiteral("TGZ")) + s.dump(QStringLiteral("TGZSet")), before);
    }

    // With no month, Button9 refuses to copy a month, and with no current row, Button10 refuses to
    // copy a row. Each shows its own message.
    void noMonthToCopyInto()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        w.Button9->click();
        w.Button10->click();
        QCOMPARE(s.ui.messages, (QStringList{"请首先增加新的工资发放月度作为数据复制的目的月度！",
                                             "没有可复制的职员工资数据记录！"}));
    }

    // Copying the current row, after confirmation, appends an exact duplicate that includes the
    // day fields, job title, QM and EMail, stamped with the current clock.
    void copyRow()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"), {{"GZ1", 5}});
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("B"), QStringLiteral("乙"),
                                   {{"GZ1", 3000}, {"YFTotal", 3000}, {"KK1", 100}, {"KKTotal", 100},
                                    {"GZTotal", 2900}, {"WorkDays", 21.5}, {"OneDayMOney", 200}});
        s.dm.ADOLocal.execute(QStringLiteral("update TGZ set ZWName='经理', QM='注', EMail='b@c.cn' where ID=?"), {id});
        TfrmMainGZT w(s.dm, s.folder.path());
        // Record 2 is the row with every field filled, the one to be copied.
        w.dsGZDetail.setRecNo(2);
        s.ui.answerYes(false);
        w.Button10->click();
        QCOMPARE(w.gridDetail->rowCount(), 2);
        s.ui.answerYes(true);
        w.Button10->click();
        QCOMPARE(s.ui.questions.last(), QStringLiteral("您确认复制选定的工资记录为新记录吗？"));
        const QStringList rows = s.column(kRowFields, {QStringLiteral("202612")});
        QCOMPARE(rows.size(), 3);
        // Row 2 of the ID-ordered list is the new copy and matches its source, row 1, field by
        // field.
        QCOMPARE(rows.at(2), rows.at(1));
        QCOMPARE(rows.at(2), QStringLiteral("B/乙/经理/21.5/200.0/3000.0/3000.0/100.0/100.0/2900.0/注/b@c.cn"));
        QCOMPARE(s.column(QStringLiteral("select LOGTime from TGZ order by ID desc limit 1")),
                 QStringList{"2026-12-10 09:00:00"});
        QCOMPARE(w.gridDetail->rowCount(), 3);
    }
};

// What the operator sees after the sheet's commands, and its read failures.
class TestSheetTrust : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 10), QTime(9, 0))); }

    // After an edit through Button5 or an add through Button4, the dataset cursor and the view's
    // current row both point at the stored record.
    void storedRowIsCurrentAfterEditAndAdd()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        for (const char* name : {"甲", "乙", "丙", "丁"})
            s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QString::fromUtf8(name), {{"GZ1", 100}});
        TfrmMainGZT w(s.dm, s.folder.path());
        auto currentName = [&w] { return w.dsGZDetail.fieldByName(QStringLiteral("EmpName")).asString(); };
        // Record 3 is the third row; the view uses 0-based rows, so it is row 2.
        w.dsGZDetail.setRecNo(3);
        const QString edited = currentName();
        s.ui.answerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmGZDetailEdit&>(d);
            // The first GZ slot of the edit dialog is filled, then cmdSH is clicked to commit it.
            dlg.gzSlots[0].box->setText(QStringLiteral("250"));
            dlg.cmdSH->click();
            return d.result();
        });
        w.Button5->click();
        QCOMPARE(currentName(), edited);
        QCOMPARE(w.gridDetail->view()->currentIndex().row(), 2);
        s.ui.answerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmGZDetailEdit&>(d);
            dlg.cmbDepart->setCurrentText(QStringLiteral("财务部"));
            dlg.cmbEmpName->setCurrentText(QStringLiteral("新人"));
            dlg.cmdSH->click();
            return d.result();
        });
        w.Button4->click();
        QCOMPARE(currentName(), QStringLiteral("新人"));
        // The added row is wherever the reload puts it. The check only needs the view's row to
        // equal the dataset's 1-based record number minus one.
        QCOMPARE(w.gridDetail->view()->currentIndex().row(), w.dsGZDetail.recNo() - 1);
    }

    // With the item table gone, the reload still returns true and shows the rows, and the read
    // error is reported once.
    void sheetTitlesReadFailureIsTold()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        TfrmMainGZT w(s.dm, s.folder.path());
        s.dm.ADOLocal.execute(QStringLiteral("alter table TGZSet rename to TGZSetGone"));
        QVERIFY(w.ReadyGZList(QStringLiteral("202612"))); // the rows still load
        QCOMPARE(s.ui.messages, QStringList{kReadDbError});
    }

    // Renaming onto a name that still has item rows from an earlier month removes those rows, so
    // only the month's own 15 items carry the name.
    void renameDropsItemsLeftUnderTheNewName()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        // Items of a month deleted long ago, left under the name chosen now.
        s.dm.ADOLocal.execute(QStringLiteral("insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu) "
                                             "values ('旧月','GZ1','遗留',0,1,0)"));
        TfrmMainGZT w(s.dm, s.folder.path());
        s.ui.answerText(QStringLiteral("旧月"));
        w.Button2->click();
        QVERIFY(s.ui.messages.isEmpty());
        // The month's own 15 items, renamed with it; the left-over item is gone.
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZMonth='旧月'")), QStringList{"15"});
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZName='遗留'")), QStringList{"0"});
        // The GZ1 title comes from the month's own items and not from the leftover item.
        QCOMPARE(w.gridDetail->column(w.gridDetail->columnOfField(QStringLiteral("GZ1"))).title,
                 QStringLiteral("应发工资|基本工资"));
    }

    // If TGZ cannot be read, the picker is not opened at all and only the read error is shown.
    void historyPickerReadFailureIsTold()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        TfrmMainGZT w(s.dm, s.folder.path());
        s.dm.ADOLocal.execute(QStringLiteral("alter table TGZ rename to TGZGone"));
        w.Button9->click();
        QCOMPARE(s.ui.messages, QStringList{kReadDbError});
        QVERIFY(s.ui.dialogTitles.isEmpty());
    }
};

SLIP_TEST_MAIN(TestMonths, TestSheet, TestCopy, TestSheetTrust)

#include "tst_window_sheet.moc"
