/*
 * Qt Test cases for the payroll item sets: the item-set dialog TfrmGZBaseSet with its item editor
 * TfrmGZSetEdit, the MonthItems lookup that decides whose rows each reader gets, and
 * ChooseTemplate. Each dialog test builds a fresh Session, adds months to TGZSet, sometimes alters
 * the table with raw SQL, then drives the dialog through ReadyData, button clicks and answers
 * scripted on s.ui. It ends by comparing grid models, messages and table rows. An answer must be
 * scripted before the click that opens the nested editor, because that editor runs inside the
 * click. TestItemLookups checks MonthItems against a small hand-built month "M" and checks
 * ChooseTemplate against print settings and item counts.
 */
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "data/Schema.h"
#include "payroll/ItemSet.h"
#include "payroll/TemplateChoice.h"
#include "payitems/uGZBaseSet.h"
#include "payitems/uGZSetEdit.h"
#include "platform/grid/DBGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// Joins GZField1, GZName, GZType, SortIdx and ShowStu with ':' so that a whole row compares as one
// string. For example, "GZ2:x:0:2:1" is field GZ2, type 0 (earnings), SortIdx 2 and ShowStu 1. The
// bound ? is the month, and rows come in ID order.
const QString kItems = QStringLiteral("select GZField1 || ':' || GZName || ':' || GZType || ':' || SortIdx || ':' || ShowStu "
                                      "from TGZSet where GZMonth=? order by ID");



} // namespace

class TestItemSets : public QObject {
    Q_OBJECT
private slots:

    // Each prepare statement runs after 202612 is added, and shown is the month the dialog must
    // display. The dialog falls back to BASE when the month has no rows or no earnings (GZType 0).
    // A month that only lacks deductions (GZType 1) keeps its own rows.
    void dialogFallsBackToBase_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own items") << "" << "202612";
        QTest::newRow("no items at all") << "delete from TGZSet where GZMonth='202612'" << "BASE";
        QTest::newRow("no earnings items") << "delete from TGZSet where GZMonth='202612' and GZType=0" << "BASE";
        QTest::newRow("no deduction items: no fallback")
            << "delete from TGZSet where GZMonth='202612' and GZType=1" << "202612";
    }
    void dialogFallsBackToBase()
    {
        QFETCH(QString, prepare);
        QFETCH(QString, shown);
        Session s;
        s.addMonth(QStringLiteral("202612"));
        if (!prepare.isEmpty())
            s.dm.ADOLocal.execute(prepare);
        TfrmGZBaseSet dlg(s.company);
        QVERIFY(dlg.ReadyData(QStringLiteral("202612")));
        QCOMPARE(dlg.EditGZMonth->text(), shown);
        // Both counts are taken for the month actually shown, so the grids are checked against
        // BASE whenever the dialog fell back.
        const int earnings = s.column(QStringLiteral("select count(*) from TGZSet where GZType=0 and GZMonth=?"), {shown})
                                 .first().toInt();
        const int deductions = s.column(QStringLiteral("select count(*) from TGZSet where GZType=1 and GZMonth=?"), {shown})
                                   .first().toInt();
        QCOMPARE(dlg.gridGZ->model()->rowCount(), earnings);
        QCOMPARE(dlg.gridKK->model()->rowCount(), deductions);
    }

    void dialogReadFailureKeepsItClosed()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        // Renaming the table makes every read of TGZSet fail.
        s.dm.ADOLocal.execute(QStringLiteral("alter table TGZSet rename to TGZSetGone"));
        // On a failed read, ShowGZBaseSet returns false, reports exactly kReadDbError, and records
        // no dialog title, so the dialog is never shown.
        QVERIFY(!ShowGZBaseSet(s.company, QStringLiteral("202612")));
        QCOMPARE(s.ui.messages, QStringList{kReadDbError});
        QVERIFY(s.ui.dialogTitles.isEmpty());
    }

    void dialogLists()
    {
        Session s;
        TfrmGZBaseSet dlg(s.company);
        // BASE is read directly, with no month added.
        QVERIFY(dlg.ReadyData(QStringLiteral("BASE")));
        QAbstractItemModel* m = dlg.gridGZ->model();
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("工资项目名称"));
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("是否启用"));
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("基本工资"));
        // Column 2 shows the enabled state as text, not as the stored ShowStu number; row 0 and
        // row 5 carry the two different texts.
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("启用"));
        QCOMPARE(m->index(5, 2).data().toString(), QStringLiteral("禁用"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("基本工资项目设置"));
    }

    void editAndSave()
    {
        Session s;
        s.addMonth(QStringLiteral("202611"));
        s.addMonth(QStringLiteral("202612"));
        const QStringList base = s.column(kItems, {QStringLiteral("BASE")});
        const QStringList other = s.column(kItems, {QStringLiteral("202611")});
        TfrmGZBaseSet dlg(s.company);
        QVERIFY(dlg.ReadyData(QStringLiteral("202612")));
        // Row 1 in the dialog's ID order is GZ2, so the first edit targets GZ2.
        dlg.gridGZ->setCurrentIndex(dlg.gridGZ->model()->index(1, 0));
        // The single quote in the name checks that it reaches the table verbatim (see
        // after.at(1)). The 1 ends up as ShowStu in the stored row.
        answerItem(s.ui, QStringLiteral("岗位津贴 'A'"), 1);
        dlg.cmdEditGZ->click();
        dlg.gridKK->setCurrentIndex(dlg.gridKK->model()->index(4, 0));
        answerItem(s.ui, QStringLiteral("个税"), 0);
        // A double-click on a deduction row opens the same editor as cmdEditKK; here it renames
        // row 4, KK5.
        emit dlg.gridKK->doubleClicked(dlg.gridKK->model()->index(4, 1));
        answerItem(s.ui, QStringLiteral("不要"), 1, false); // cancelled edit changes nothing
        // The false answer cancels this second edit, so KK5 keeps the name given by the
        // double-click.
        dlg.cmdEditKK->click();
        QCOMPARE(dlg.gridGZ->model()->index(1, 1).data().toString(), QStringLiteral("岗位津贴 'A'"));
        // Nothing reaches the database before saving.
        QCOMPARE(s.column(kItems, {QStringLiteral("202612")}), base);
        dlg.cmdSH->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const QStringList after = s.column(kItems, {QStringLiteral("202612")});
        QCOMPARE(after.size(), 15); // the delivered template before start-up completes it
        // Index 1 is GZ2: type 0, SortIdx 2, and ShowStu 1 from the scripted answer.
        QCOMPARE(after.at(1), QStringLiteral("GZ2:岗位津贴 'A':0:2:1"));
        // Index 14 is the last of the 15 rows, KK5: type 1, SortIdx 5, and ShowStu 0 from the
        // answer.
        QCOMPARE(after.at(14), QStringLiteral("KK5:个税:1:5:0"));
        // Saving one month leaves BASE and 202611 byte-for-byte as they were.
        QCOMPARE(s.column(kItems, {QStringLiteral("BASE")}), base);
        QCOMPARE(s.column(kItems, {QStringLiteral("202611")}), other);
    }

    void cancelLeavesTheTableAsItWas()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        const QStringList before = s.dump(QStringLiteral("TGZSet"));
        // The callback runs in place of the modal run of the dialog that ShowGZBaseSet opens. Its
        // returned result becomes the dialog's outcome, so cmdCancel makes ShowGZBaseSet return
        // false.
        s.ui.answerDialog([&s](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmGZBaseSet&>(d);
            for (int r = 0; r < 3; ++r) {
                dlg.gridGZ->setCurrentIndex(dlg.gridGZ->model()->index(r, 0));
                // The first three earnings rows each get a distinct name, so any partial write
                // would show in the dump.
                answerItem(s.ui, QStringLiteral("改%1").arg(r), 1);
                dlg.cmdEditGZ->click();
            }
            dlg.cmdCancel->click();
            return d.result();
        });
        QVERIFY(!ShowGZBaseSet(s.company, QStringLiteral("202612")));
        QCOMPARE(s.dump(QStringLiteral("TGZSet")), before);
    }

    void saveFailureKeepsEditsPending()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        const QStringList before = s.dump(QStringLiteral("TGZSet"));
        TfrmGZBaseSet dlg(s.company);
        QVERIFY(dlg.ReadyData(QStringLiteral("202612")));
        // No row is selected, so the edits land on the first row of each grid, GZ1 and KK1 (see
        // the checks after SaveData).
        answerItem(s.ui, QStringLiteral("新名"), 0);
        dlg.cmdEditGZ->click();
        answerItem(s.ui, QStringLiteral("新扣"), 0);
        dlg.cmdEditKK->click();
        // Deduction writes fail: the earnings edit must not be stored alone.
        s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before update on TGZSet when NEW.GZType=1 "
                                             "begin select raise(abort, 'locked'); end"));
        dlg.cmdSH->click();
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("存储数据发生错误！")});
        QVERIFY(dlg.result() != QDialog::Accepted);
        // The whole table matches its earlier dump, so the earnings update was not kept when the
        // deduction update aborted.
        QCOMPARE(s.dump(QStringLiteral("TGZSet")), before);
        s.dm.ADOLocal.execute(QStringLiteral("drop trigger failing"));
        // The dialog still holds both edits after the failed save; once the trigger is gone,
        // SaveData writes them together.
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.column(kItems, {QStringLiteral("202612")}).first(), QStringLiteral("GZ1:新名:0:1:0"));
        // Index 10 is KK1 because GZ1 to GZ10 precede it in ID order.
        QCOMPARE(s.column(kItems, {QStringLiteral("202612")}).at(10), QStringLiteral("KK1:新扣:1:1:0"));
    }

    void emptyCaptionIsRefused()
    {
        ui::ScriptedUi s;
        // ScopedUi directs the messages and dialogs raised in this scope to s, which is where the
        // checks read them.
        ui::ScopedUi scope(s);
        payroll::PayItem item;
        item.id = 1;
        item.field = "GZ1";
        item.name = "基本工资";
        // The editor gets the item and the set it is checked against, here just the item itself.
        TfrmGZSetEdit dlg(item, {item});
        QCOMPARE(dlg.windowTitle(), QStringLiteral("修改工资设置"));
        dlg.EditName->clear();
        // With an empty name, the save reports the message and leaves the editor unaccepted.
        dlg.cmdSH->click();
        QCOMPARE(s.messages, QStringList{QStringLiteral("请务必输入工资项目名称！")});
        QVERIFY(dlg.result() != QDialog::Accepted);
        s.answerDialog([](QDialog& d) {
            auto& e = dynamic_cast<TfrmGZSetEdit&>(d);
            // Index 1 in each combo is stored as 1 in showStu and taxKind.
            e.cmbUseStu->setCurrentIndex(1);
            e.cmbTaxKind->setCurrentIndex(1);
            e.EditFormula->setText(" 出勤天数*100 ");
            e.cmdSH->click();
            return d.result();
        });
        QVERIFY(EditGZSetItem(item, {item}));
        QCOMPARE(item.showStu, 1);
        QCOMPARE(item.taxKind, 1);
        // The spaces around the typed formula are trimmed before it is stored.
        QCOMPARE(item.formula, QStringLiteral("出勤天数*100"));
    }

    // A formula is checked when it is typed and when the set is saved, never first when
    // the pay is computed: the editor stays open on a wrong one, and the tax item takes none.
    void formulaCheckedWhenSaved_data()
    {
        // In every row, GZ3's formula is seeded to name GZ1's item before the edit.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::newRow("sound") << "GZ3" << "基本工资*0.2" << "";
        // A name that is neither an item of the month nor an allowed field is refused, and the
        // message gives its character position.
        QTest::newRow("unknown name") << "GZ3" << "基本工资*系数" << "项目“绩效工资”的公式第6个字符处：“系数”不是本月的工资项目或可用的字段";
        // GZ1 is given a formula naming GZ3's item while GZ3's seeded formula names GZ1, which
        // closes a cycle that the editor refuses.
        QTest::newRow("cycle through the set") << "GZ1" << "绩效工资+1" << "公式循环引用：基本工资→绩效工资→基本工资";
    }
    void formulaCheckedWhenSaved()
    {
        QFETCH(QString, field);
        QFETCH(QString, formula);
        QFETCH(QString, message);
        Session s;
        s.addMonth("202612");
        s.dm.ADOLocal.execute("update TGZSet set Formula='基本工资*0.1' where GZMonth='202612' and GZField1='GZ3'");
        TfrmGZBaseSet dlg(s.company);
        QVERIFY(dlg.ReadyData("202612"));
        // Column 4 of the earnings grid shows the formula. A row without a formula shows a
        // placeholder text instead, as row 0 does.
        QCOMPARE(dlg.gridGZ->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("计算公式"));
        QCOMPARE(dlg.gridGZ->model()->index(2, 4).data().toString(), QStringLiteral("基本工资*0.1"));
        QCOMPARE(dlg.gridGZ->model()->index(0, 4).data().toString(), QStringLiteral("（手工录入）"));
        // Column 3 of the deduction grid shows the tax kind; row 4 is KK5.
        QCOMPARE(dlg.gridKK->model()->index(4, 3).data().toString(), QStringLiteral("个人所得税"));
        // In the dialog's ID order, row 0 is GZ1 and row 2 is GZ3.
        const int row = field == "GZ1" ? 0 : 2;
        dlg.gridGZ->setCurrentIndex(dlg.gridGZ->model()->index(row, 0));
        s.ui.answerDialog([&](QDialog& d) {
            auto& e = dynamic_cast<TfrmGZSetEdit&>(d);
            e.EditFormula->setText(formula);
            e.cmdSH->click();
            const int result = d.result();
            // A refused save leaves the editor open, so cancel closes it and the nested run can
            // return.
            if (result != QDialog::Accepted)
                e.cmdCancel->click();
            return result;
        });
        dlg.cmdEditGZ->click();
        if (message.isEmpty()) {
            QVERIFY(s.ui.messages.isEmpty());
            QVERIFY(dlg.SaveData());
            // Only SaveData puts the accepted formula into the table.
            QCOMPARE(s.column("select Formula from TGZSet where GZMonth='202612' and GZField1='GZ3'"), QStringList{formula});
        } else {
            QCOMPARE(s.ui.messages, QStringList{message});
            // On refusal nothing is written: GZ3 keeps its seeded formula, and GZ1 has none, which
            // compares as an empty QString.
            QCOMPARE(s.column("select Formula from TGZSet where GZMonth='202612' and GZField1=?", {field}).value(0),
                     field == "GZ3" ? QStringLiteral("基本工资*0.1") : QString());
        }
    }

    // A rename that leaves a formula without its name is refused when the set is saved.
    void renameThatBreaksAFormulaIsRefused()
    {
        Session s;
        s.addMonth("202612");
        s.dm.ADOLocal.execute("update TGZSet set Formula='基本工资*0.1' where GZMonth='202612' and GZField1='GZ3'");
        const QStringList before = s.dump("TGZSet");
        TfrmGZBaseSet dlg(s.company);
        QVERIFY(dlg.ReadyData("202612"));
        dlg.gridGZ->setCurrentIndex(dlg.gridGZ->model()->index(0, 0));
        // Renaming GZ1 leaves GZ3's formula naming an item that no longer exists, so the message
        // points at character 1.
        answerItem(s.ui, "底薪", 0); // the editor checks the set too: refused there
        dlg.cmdEditGZ->click();
        QCOMPARE(s.ui.messages.value(0), QStringLiteral("项目“绩效工资”的公式第1个字符处：“基本工资”不是本月的工资项目或可用的字段"));
        // The refused rename writes nothing.
        QCOMPARE(s.dump("TGZSet"), before);
    }
};

// The one rule for a month's item set, per reader, and the template choice.
class TestItemLookups : public QObject {
    Q_OBJECT
private slots:
    void monthItems_data()
    {
        // Month M holds GZ2 (SortIdx 2, enabled), then GZ1 (SortIdx 1, enabled), GZ3
        // (disabled) and KK1 (disabled), in that ID order; BASE is complete (30 items).
        QTest::addColumn<QString>("prepare"); // run on the fixture first; may be empty
        // The Reader and ItemType enums pass through the data table as ints.
        QTest::addColumn<int>("reader");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("expected"); // owner ":" fields in the order read

        using payroll::Reader;
        const int gz = int(payroll::ItemType::Earnings), kk = int(payroll::ItemType::Deductions),
                  both = int(payroll::ItemType::Both);
        const QString noKK = "delete from TGZSet where GZMonth='M' and GZType=1";
        const QString noGZ = "delete from TGZSet where GZMonth='M' and GZType=0";
        const QString none = "delete from TGZSet where GZMonth='M'";
        // KK3 is inserted before KK2, so ID order (KK3, KK2) and SortIdx order (KK2, KK3) differ,
        // which shows how each reader sorts.
        const QString kkByIdNotSort = "insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu) values "
                                      "('M','KK3','c',1,3,0),('M','KK2','b',1,2,0)";
        const QString allKK = "KK1,KK2,KK3,KK4,KK5,KK6,KK7,KK8,KK9,KK10";
        // SheetColumns lists the month's own earnings by SortIdx, including the disabled GZ3.
        QTest::newRow("sheet: own earnings by SortIdx, disabled too")
            << "" << int(Reader::SheetColumns) << gz << "M:GZ1,GZ2,GZ3";
        QTest::newRow("sheet: own deductions all disabled stay own")
            << "" << int(Reader::SheetColumns) << kk << "M:KK1";
        // With no deductions of its own, SheetColumns takes all ten of BASE's deductions.
        QTest::newRow("sheet: no deductions of its own") << noKK << int(Reader::SheetColumns) << kk << "BASE:" + allKK;
        QTest::newRow("entry: enabled earnings by SortIdx") << "" << int(Reader::EntrySlots) << gz << "M:GZ1,GZ2";
        // M's only deduction, KK1, is disabled, so EntrySlots falls back to BASE, where only KK1
        // to KK5 are listed.
        QTest::newRow("entry: no enabled deductions") << "" << int(Reader::EntrySlots) << kk
                                                      << "BASE:KK1,KK2,KK3,KK4,KK5";
        QTest::newRow("entry: deductions by SortIdx") << kkByIdNotSort << int(Reader::EntrySlots) << kk << "M:KK2,KK3";
        // ItemDialog keeps ID order, so GZ2, inserted first, comes first.
        QTest::newRow("dialog: earnings by ID") << "" << int(Reader::ItemDialog) << gz << "M:GZ2,GZ1,GZ3";
        QTest::newRow("dialog: no earnings, deductions are BASE's")
            << noGZ << int(Reader::ItemDialog) << kk << "BASE:" + allKK;
        // As in dialogFallsBackToBase, missing deductions alone do not trigger the fallback, so
        // the owner stays M with an empty list.
        QTest::newRow("dialog: earnings but no deductions stay own")
            << noKK << int(Reader::ItemDialog) << kk << "M:";
        QTest::newRow("payslips: enabled earnings by SortIdx") << "" << int(Reader::Payslips) << gz << "M:GZ1,GZ2";
        QTest::newRow("payslips: deductions by ID") << kkByIdNotSort << int(Reader::Payslips) << kk << "M:KK3,KK2";
        // With every row of M disabled, Payslips keeps M as owner and returns nothing rather than
        // falling back.
        QTest::newRow("payslips: all disabled stay own")
            << "update TGZSet set ShowStu=1 where GZMonth='M'" << int(Reader::Payslips) << gz << "M:";
        // BASE's payslip earnings skip GZ6.
        QTest::newRow("payslips: no items at all") << none << int(Reader::Payslips) << gz
                                                    << "BASE:GZ1,GZ2,GZ3,GZ4,GZ5,GZ7,GZ8";
        QTest::newRow("copy: own, both types by ID") << "" << int(Reader::CopySource) << both << "M:GZ2,GZ1,GZ3,KK1";
        // BASE in ID order holds GZ1 to GZ10, KK1 to KK5, GZ11 to GZ20, then KK6 to KK10, and
        // CopySource returns both types in that order.
        QTest::newRow("copy: no items") << none << int(Reader::CopySource) << both
                                        << "BASE:GZ1,GZ2,GZ3,GZ4,GZ5,GZ6,GZ7,GZ8,GZ9,GZ10,KK1,KK2,KK3,KK4,KK5,"
                                           "GZ11,GZ12,GZ13,GZ14,GZ15,GZ16,GZ17,GZ18,GZ19,GZ20,KK6,KK7,KK8,KK9,KK10";
        QTest::newRow("month name in another letter case") << "" << int(Reader::SheetColumns) << gz << "M:GZ1,GZ2,GZ3";
    }
    void monthItems()
    {
        QFETCH(QString, prepare);
        QFETCH(int, reader);
        QFETCH(int, type);
        QFETCH(QString, expected);
        Session s;
        schema::StructUpdate(s.dm.ADOLocal);
        s.dm.ADOLocal.execute(QStringLiteral(
            "insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu) values "
            "('M','GZ2','岗位',0,2,0),('M','GZ1','底薪',0,1,0),('M','GZ3','奖金',0,3,1),('M','KK1','社保',1,1,1)"));
        if (!prepare.isEmpty())
            s.dm.ADOLocal.execute(prepare);
        // Only the row whose tag mentions letter case queries the lower-case month name.
        const QString month = QString::fromLatin1(QTest::currentDataTag()).contains("letter case") ? "m" : "M";
        const payroll::ItemList list =
            payroll::MonthItems(s.dm.ADOLocal, month, payroll::ItemType(type), payroll::Reader(reader));
        QStringList fields;
        for (const payroll::PayItem& it : list.items)
            fields << it.field;
        // The owner is upper-cased so that a lookup by "m" still compares as "M".
        QCOMPARE(list.owner.toUpper() + ":" + fields.join(','), expected);
    }

    void monthItemsWithoutDatabaseThrow()
    {
        // The data module is never connected, so any query through ADOLocal fails.
        TDM dm; // never connected
        // MonthItems throws db::DbError on a failed query instead of returning an empty list.
        QVERIFY_THROWS_EXCEPTION(db::DbError,
                                 payroll::MonthItems(dm.ADOLocal, "M", payroll::ItemType::Earnings,
                                                      payroll::Reader::SheetColumns));
    }

    void templateChoice_data()
    {
        QTest::addColumn<QString>("printDays");
        QTest::addColumn<int>("deductions");
        QTest::addColumn<int>("earnings");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<bool>("fitted");
        // With printDays on, the stem is always GZBillWithDay. In these rows, fitted holds for 3/8
        // and 0/0 but not for 3/12 or 6/11.
        QTest::newRow("days, fitted counts") << "1" << 3 << 8 << "GZBillWithDay" << true;
        QTest::newRow("days, 12 earnings: fixed") << "1" << 3 << 12 << "GZBillWithDay" << false;
        QTest::newRow("days, no deductions") << "1" << 0 << 0 << "GZBillWithDay" << true;
        QTest::newRow("any text but 0 is on") << "2" << 6 << 11 << "GZBillWithDay" << false;
        // Only "0" and the empty string turn printDays off; "2" counts as on.
        QTest::newRow("empty setting is off") << "" << 5 << 10 << "GZBill" << true;
        // Off with no deductions gives GZBillNoKK, fitted at 10 earnings and not at 12.
        QTest::newRow("no deductions, 12 earnings") << "0" << 0 << 12 << "GZBillNoKK" << false;
        QTest::newRow("no deductions, 10 earnings") << "0" << 0 << 10 << "GZBillNoKK" << true;
        // With deductions, up to 5 deductions and 10 earnings keeps GZBill fitted. More earnings
        // give GZBill20_5; more deductions give GZBill10_10; more of both give GZBill20_10.
        QTest::newRow("5 and 10") << "0" << 5 << 10 << "GZBill" << true;
        QTest::newRow("1 and 0") << "0" << 1 << 0 << "GZBill" << true;
        QTest::newRow("5 and 11") << "0" << 5 << 11 << "GZBill20_5" << false;
        QTest::newRow("6 and 10") << "0" << 6 << 10 << "GZBill10_10" << false;
        QTest::newRow("6 and 11") << "0" << 6 << 11 << "GZBill20_10" << false;
        QTest::newRow("10 and 20") << "0" << 10 << 20 << "GZBill20_10" << false;
    }
    void templateChoice()
    {
        QFETCH(QString, printDays);
        QFETCH(int, deductions);
        QFETCH(int, earnings);
        QFETCH(QString, stem);
        QFETCH(bool, fitted);
        // The extra parentheses keep the comma in the braced TemplateChoice from splitting the
        // macro's arguments.
        QCOMPARE(payroll::ChooseTemplate(printDays, deductions, earnings), (payroll::TemplateChoice{stem, fitted}));
    }
};

SLIP_TEST_MAIN(TestItemSets, TestItemLookups)

#include "tst_payitems.moc"
