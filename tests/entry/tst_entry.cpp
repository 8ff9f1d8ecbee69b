/*
 * Drives the pay-row entry dialog TfrmGZDetailEdit and the partial-month dialog TfrmBMYCalcEdit
 * through a scripted session, and checks what they show, what they refuse and what ends up in TGZ.
 * Each test builds a fresh EntrySession, which fixes the clock and enables a few items of one
 * month. Every test calls ReadyData before it touches a box; SaveData or a click on cmdSH then
 * writes back. Dialogs and messages go to the session's scripted UI, so an answerBMY must be
 * queued before the button that opens the partial-month dialog is clicked. TestEntry covers the
 * usual flows and TestEntryTrust covers limits, refusals and orderings.
 */
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include "common/Clock.h"
#include "common/StartValues.h"
#include "common/Text.h"
#include "common/uCommon.h"
#include "data/uDM.h"
#include "entry/uBMYCalcEdit.h"
#include "entry/uGZDetailEdit.h"
#include "payroll/Money.h"
#include "platform/ui/UiHelpers.h"
#include "platform/grid/DBGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Fixed moment handed to Clock::setFixed, so a new row's LOGTime is known in advance; newRow
// expects exactly this moment in its stored text form.
const QDateTime kNow(QDate(2026, 12, 10), QTime(9, 30, 0));

// Lists the visible slots as caption=field in slot order, so a test can compare which items a
// dialog laid out and where. Hidden slots are skipped, so the list is shorter than n when items
// are disabled. n must not exceed the slots the array holds.
QStringList shownCaptions(const ValueSlot* boxes, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        if (boxes[i].shown())
            out << boxes[i].label->text() + QLatin1Char('=') + boxes[i].field;
    return out;
}

// A session with one month "202612" whose earnings items 1, 2 and 5 and deductions 1, 2 are enabled.
struct EntrySession : Session {
    // The clock is fixed before any row exists. ShowStu is first set to 1 for every item of the
    // month and then to 0 for the five named ones, so ShowStu=0 marks an enabled item here. The
    // order of the two updates matters: reversed, they would leave every item at 1.
    EntrySession()
    {
        Clock::setFixed(kNow);
        addMonth(QStringLiteral("202612"));
        dm.ADOLocal.execute(QStringLiteral("update TGZSet set ShowStu=1 where GZMonth='202612'"));
        dm.ADOLocal.execute(QStringLiteral("update TGZSet set ShowStu=0 where GZMonth='202612' and "
                                           "GZField1 in ('GZ1','GZ2','GZ5','KK1','KK2')"));
    }
    // Reads one column of one TGZ row as text. The field is spliced into the SQL unquoted, so it
    // can also be an expression, which the decimals test uses to join three totals into one
    // string.
    QString value(qint64 id, const QString& field)
    {
        return dm.GetDataBySQL(QStringLiteral("select %1 from TGZ where ID=?").arg(field), {id});
    }
};

// Queues the answer for the next dialog the scripted UI runs. That dialog must be a
// TfrmBMYCalcEdit, because a dynamic_cast to a reference throws otherwise. The answer types the
// due days and, unless worked is a null QString, the worked days, then presses OK or Cancel. A
// null worked leaves the worked box as the dialog filled it.
void answerBMY(ui::ScriptedUi& ui, const QString& due, const QString& worked, bool ok = true)
{
    ui.answerDialog([=](QDialog& d) {
        auto& dlg = dynamic_cast<TfrmBMYCalcEdit&>(d);
        dlg.EditTotalDay->setText(due);
        if (!worked.isNull())
            dlg.EditTrueDay->setText(worked);
        (ok ? dlg.cmdEnsure : dlg.cmdCancel)->click();
        // The dialog's result after the click is what the scripted run returns, so Cancel makes
        // the caller see a rejected dialog.
        return d.result();
    });
}

} // namespace

class TestEntry : public QObject {
    Q_OBJECT
private slots:
    void slotsFollowTheEnabledItems()
    {
        EntrySession s;
        // GZ3 holds an amount but is disabled, so it must stay out of every total: 3000 + 0 + 200
        // = 3200 earned, minus the 100 deduction, gives 3100 paid.
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"),
                                   {{"GZ1", 3000}, {"GZ3", 777}, {"GZ5", 200}, {"KK1", 100}});
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        QCOMPARE(shownCaptions(dlg.gzSlots.data(), 20), (QStringList{"基本工资=GZ1", "岗位工资=GZ2", "全勤奖=GZ5"}));
        QCOMPARE(shownCaptions(dlg.kkSlots.data(), 10), (QStringList{"养老保险=KK1", "医疗保险=KK2"}));
        // The enabled items fill the slots from the front in field order, so slot 3 is the first
        // unused slot, and both its box and its caption are hidden.
        QVERIFY(dlg.gzSlots[3].box->isHidden() && dlg.gzSlots[3].label->isHidden());
        QCOMPARE(dlg.gzSlots[2].box->text(), QStringLiteral("200"));
        QCOMPARE(dlg.gzSlots[1].box->text(), QString()); // a zero shows as an empty box
        QCOMPARE(dlg.EditYF->text(), QStringLiteral("3200"));
        QCOMPARE(dlg.EditKK->text(), QStringLiteral("100"));
        QCOMPARE(dlg.EditSF->text(), QStringLiteral("3100"));
        // Editing a box recomputes the totals at once: 3000 + 0 + 250 = 3250 earned. After saving,
        // GZTotal is 3250 - 100 = 3150. LOGTime keeps the value addRow wrote rather than taking
        // the fixed clock.
        dlg.gzSlots[2].box->setText(QStringLiteral("250"));
        QCOMPARE(dlg.EditYF->text(), QStringLiteral("3250"));
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.value(id, QStringLiteral("GZ5")), QStringLiteral("250"));
        // A disabled item's amount stays, outside the totals.
        QCOMPARE(s.value(id, QStringLiteral("GZ3")), QStringLiteral("777"));
        QCOMPARE(s.value(id, QStringLiteral("YFTotal")), QStringLiteral("3250"));
        QCOMPARE(s.value(id, QStringLiteral("GZTotal")), QStringLiteral("3150"));
        QCOMPARE(s.value(id, QStringLiteral("LOGTime")), QStringLiteral("2026-12-01 08:00:00")); // kept
    }

    void allEarningsDisabledUsesBase()
    {
        EntrySession s;
        // GZType=0 rows are set to ShowStu=1, which disables every earnings item of the month. The
        // dialog then falls back to BASE's earnings, while the two enabled deductions still come
        // from the month.
        s.dm.ADOLocal.execute(QStringLiteral("update TGZSet set ShowStu=1 where GZMonth='202612' and GZType=0"));
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        QCOMPARE(shownCaptions(dlg.gzSlots.data(), 20).size(), 7); // BASE's enabled earnings
        QCOMPARE(shownCaptions(dlg.gzSlots.data(), 20).first(), QStringLiteral("基本工资=GZ1"));
        QCOMPARE(shownCaptions(dlg.kkSlots.data(), 10).size(), 2); // the month's own deductions
    }

    void newRow()
    {
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        // A new row is requested with id -1; the month comes from the ReadyData argument.
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("新增/修改工资明细"));
        QCOMPARE(dlg.EditMonth->text(), QStringLiteral("202612"));
        // The month box is read-only, so a row always lands in the month the dialog was opened
        // for.
        QVERIFY(dlg.EditMonth->isReadOnly());
        // The checks run in order: the department first, then the name. Each refusal shows one
        // message, returns false and writes nothing.
        QVERIFY(!dlg.SaveData());
        QCOMPARE(s.ui.messages.last(), QStringLiteral("请选择或输入部门！"));
        dlg.cmbDepart->setCurrentText(QStringLiteral("销售部"));
        QVERIFY(!dlg.SaveData());
        QCOMPARE(s.ui.messages.last(), QStringLiteral("请选择或输入姓名！"));
        dlg.cmbEmpName->setCurrentText(QStringLiteral("李四"));
        dlg.gzSlots[0].box->setText(QStringLiteral("4500"));
        dlg.kkSlots[1].box->setText(QStringLiteral("90"));
        dlg.EditOneDayMOney->setText(QStringLiteral("205"));
        dlg.EditQM->setText(QStringLiteral("备注"));
        // The values saved: 4500 earned minus 90 in the second deduction slot gives GZTotal 4410.
        // The empty position is stored as a single space, WorkDays as 0 and EMail as empty, and
        // LOGTime takes the fixed clock.
        QVERIFY(dlg.SaveData());
        const QStringList ids = s.column(QStringLiteral("select ID from TGZ"));
        QCOMPARE(ids.size(), 1);
        const qint64 id = ids.first().toLongLong();
        QCOMPARE(s.value(id, QStringLiteral("ZWName")), QStringLiteral(" "));
        QCOMPARE(s.value(id, QStringLiteral("GZMonth")), QStringLiteral("202612"));
        QCOMPARE(s.value(id, QStringLiteral("LOGTime")), QStringLiteral("2026-12-10 09:30:00"));
        QCOMPARE(s.value(id, QStringLiteral("GZTotal")), QStringLiteral("4410"));
        QCOMPARE(s.value(id, QStringLiteral("OneDayMOney")), QStringLiteral("205"));
        QCOMPARE(s.value(id, QStringLiteral("WorkDays")), QStringLiteral("0"));
        QCOMPARE(s.value(id, QStringLiteral("EMail")), QString());
        QCOMPARE(s.value(id, QStringLiteral("QM")), QStringLiteral("备注"));
    }

    // Without decimals amounts show whole; saving without a change keeps what is stored,
    // and the totals add up what the boxes show.
    void unchangedAmountsKeepTheirValueWithoutDecimals()
    {
        EntrySession s;
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"),
                                   {{"GZ1", 1234.5}, {"KK1", 0.4}, {"OneDayMOney", 199.6}, {"WorkDays", 21.5}});
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        QCOMPARE(ui::NumberBoxDecimals(dlg.gzSlots[0].box), 0);
        // With ShowFloat off, the amount boxes have no decimals. 1234.5 shows as 1235 and 0.4
        // rounds to 0, which shows as an empty box. The day rate 199.6 shows as 200, while
        // WorkDays keeps two decimals in either mode.
        QCOMPARE(dlg.gzSlots[0].box->text(), QStringLiteral("1235"));
        QCOMPARE(dlg.kkSlots[0].box->text(), QString()); // rounds to 0: empty
        QCOMPARE(dlg.EditOneDayMOney->text(), QStringLiteral("200"));
        QCOMPARE(dlg.EditWorkDays->text(), QStringLiteral("21.50"));
        QCOMPARE(dlg.EditYF->text() + "-" + dlg.EditKK->text() + "=" + dlg.EditSF->text(), QStringLiteral("1235-0=1235"));
        // Saving writes the stored values of untouched boxes back, not their rounded text. The
        // totals, however, are summed from the text: 1235 - 0 = 1235. They are stored as reals,
        // hence the trailing .0 in the joined string.
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.value(id, QStringLiteral("GZ1")), QStringLiteral("1234.5"));
        QCOMPARE(s.value(id, QStringLiteral("KK1")), QStringLiteral("0.4"));
        QCOMPARE(s.value(id, QStringLiteral("OneDayMOney")), QStringLiteral("199.6"));
        QCOMPARE(s.value(id, QStringLiteral("WorkDays")), QStringLiteral("21.5"));
        QCOMPARE(s.value(id, QStringLiteral("YFTotal") + "||'|'||KKTotal||'|'||GZTotal"), QStringLiteral("1235.0|0.0|1235.0"));
        // Typed anew, an amount is stored as shown.
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        dlg.gzSlots[0].box->setText(QStringLiteral("1300"));
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.value(id, QStringLiteral("GZ1")), QStringLiteral("1300"));
        QCOMPARE(s.value(id, QStringLiteral("KK1")), QStringLiteral("0.4")); // still untouched
    }

    // Opening a row and saving it unchanged stores the same bytes.
    void openAndSaveKeepsTheRow_data()
    {
        QTest::addColumn<int>("showFloat");
        // Both display modes are tried, since rounding for display differs between them.
        QTest::newRow("whole") << 0;
        QTest::newRow("decimals") << 1;
    }
    void openAndSaveKeepsTheRow()
    {
        QFETCH(int, showFloat);
        EntrySession s;
        s.setShowFloat(showFloat);
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"),
                                   {{"GZ1", 5000.4}, {"GZ2", 0.333}, {"KK1", 10.555}, {"OneDayMOney", 303.48}, {"WorkDays", 21.75}});
        s.dm.ADOLocal.execute(QStringLiteral("update TGZ set ZWName='职员', QM='已核', EMail='a@example.com'"));
        // Totals are stored before the snapshot, because SaveData rewrites them. The comparison
        // then demands that it writes exactly these values again.
        s.storeTotals(QStringLiteral("202612"));
        const QStringList before = s.dump(QStringLiteral("TGZ"));
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.dump(QStringLiteral("TGZ")), before);
    }

    void decimalsWithTheMask()
    {
        EntrySession s;
        s.setShowFloat(1);
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"),
                                   {{"GZ1", 2.675}, {"GZ2", 0}, {"KK1", 1.005}});
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        // With ShowFloat on, amounts show two decimals. 2.675 shows as 2.68 and 1.005 as 1.01, so
        // rounding works on the decimal value; the nearest doubles lie just below both, and
        // rounding those directly would give 2.67 and 1.00.
        QCOMPARE(ui::NumberBoxDecimals(dlg.gzSlots[0].box), 2);
        QCOMPARE(TfrmGZDetailEdit::BoxValue(dlg.gzSlots[0].box), std::optional<double>(2.68));
        QCOMPARE(TfrmGZDetailEdit::BoxValue(dlg.gzSlots[1].box), std::optional<double>(0.0)); // "0.00" stays
        QCOMPARE(dlg.EditYF->text(), QStringLiteral("2.68"));
        QCOMPARE(dlg.EditKK->text(), QStringLiteral("1.01"));
        // The totals follow the shown text: 2.68 - 1.01 = 1.67, which is also what GZTotal stores,
        // while the untouched GZ1 keeps 2.675.
        QCOMPARE(dlg.EditSF->text(), QStringLiteral("1.67"));
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.value(id, QStringLiteral("GZ1")), QStringLiteral("2.675")); // untouched: kept
        QCOMPARE(s.value(id, QStringLiteral("GZTotal")), QStringLiteral("1.67"));
    }

    void inputFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // In a whole-number box only digits pass. A point, a minus and letters are dropped as they
        // are typed, so 12.5 becomes 125, and Backspace still edits. The same filter is checked on
        // the first earnings slot and on the day rate box.
        QTest::newRow("digits") << "1200" << "1200";
        QTest::newRow("point") << "12.5" << "125";
        QTest::newRow("minus") << "-30" << "30";
        QTest::newRow("letters") << "1a2b" << "12";
        QTest::newRow("backspace passes") << "123\b" << "12";
    }
    void inputFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        // The dialog is shown so the box can take focus and receive key events.
        dlg.show();
        for (QLineEdit* box : {dlg.gzSlots[0].box, dlg.EditOneDayMOney}) {
            box->clear();
            box->setFocus();
            // In the data rows '\b' stands for a Backspace key press, so it is sent as
            // Qt::Key_Backspace; every other character is sent as typed text, one key at a time.
            for (const QChar c : typed) {
                if (c == QLatin1Char('\b'))
                    QTest::keyClick(box, Qt::Key_Backspace);
                else
                    QTest::keyClicks(box, QString(c));
            }
            QCOMPARE(box->text(), text);
        }
    }

    void textThatIsNoNumberIsNeverStored()
    {
        EntrySession s;
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"), {{"GZ2", 50}});
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        // The earned total before the paste. A box that holds no number must leave the totals as
        // they are.
        const QString before = dlg.EditYF->text();
        dlg.gzSlots[1].box->insert(QStringLiteral("1-2")); // pasted
        QCOMPARE(dlg.EditYF->text(), before);
        // The pasted text lands after the loaded 50, giving 501-2. The message quotes the whole
        // box text along with the item's caption.
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("“岗位工资”中的“501-2”不是有效的数字！")});
        // SaveData repeats the refusal as a second message and leaves the stored 50 in GZ2.
        QVERIFY(!dlg.SaveData());
        QCOMPARE(s.ui.messages.size(), 2);
        QCOMPARE(s.value(id, QStringLiteral("GZ2")), QStringLiteral("50"));
    }

    void storeFailureKeepsTheDialogOpen()
    {
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        dlg.cmbDepart->setCurrentText(QStringLiteral("A"));
        dlg.cmbEmpName->setCurrentText(QStringLiteral("乙"));
        // The trigger aborts every insert into TGZ, so the save fails inside the database.
        s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before insert on TGZ "
                                             "begin select raise(abort, 'disk full'); end"));
        // The click saves through cmdSH. The failure shows one generic storage error, leaves the
        // dialog not accepted and writes no row.
        dlg.cmdSH->click();
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("存储数据库发生错误！")});
        QVERIFY(dlg.result() != QDialog::Accepted);
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ")), QStringList{"0"});
        s.dm.ADOLocal.execute(QStringLiteral("drop trigger failing"));
        // After the trigger is dropped, a second click on the same dialog is accepted. The table
        // then holds one row in all, so the failed attempt left nothing behind.
        dlg.cmbEmpName->setCurrentText(QStringLiteral("甲"));
        dlg.cmdSH->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ")), QStringList{"1"});
    }

    void referenceMonthForTheLists()
    {
        EntrySession s;
        s.addRow(QStringLiteral("202612"), QStringLiteral("本月部"), QStringLiteral("本月人"));
        TfrmGZDetailEdit only(s.company);
        QVERIFY(only.ReadyData(-1, QStringLiteral("202612")));
        // With one month only, the lists come from that month itself.
        QCOMPARE(only.cmbDepart->itemText(0), QStringLiteral("本月部")); // the only month: its own
        s.addMonth(QStringLiteral("202611"));
        s.addMonth(QStringLiteral("202701")); // created last, newer than the edited month
        s.addRow(QStringLiteral("202611"), QStringLiteral("旧部"), QStringLiteral("旧人"));
        s.addRow(QStringLiteral("202701"), QStringLiteral("销售部"), QStringLiteral("乙"));
        s.addRow(QStringLiteral("202701"), QStringLiteral("财务部"), QStringLiteral("甲"));
        s.addRow(QStringLiteral("202701"), QStringLiteral("财务部"), QStringLiteral("丙"));
        s.addRow(QStringLiteral("202701"), QString(), QStringLiteral("丁"));
        TfrmGZDetailEdit dlg(s.company);
        // With three months present, the lists follow 202701, the month created last and the
        // newest, rather than the edited month or 202611. The departments are the two distinct
        // ones; the empty department is left out, while its person still counts among the four
        // names. The department box starts empty instead of preselecting an entry.
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        QStringList departs;
        for (int i = 0; i < dlg.cmbDepart->count(); ++i)
            departs << dlg.cmbDepart->itemText(i);
        QCOMPARE(departs.size(), 2);
        QVERIFY(departs.contains(QStringLiteral("财务部")) && departs.contains(QStringLiteral("销售部")));
        QCOMPARE(dlg.cmbEmpName->count(), 4);
        QVERIFY(dlg.cmbDepart->currentText().isEmpty());
    }

    void calculator()
    {
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        // cmdCalc starts a program through the session's shell. The shell records each start, and
        // exactly one start, of calc, is expected.
        dlg.cmdCalc->click();
        QCOMPARE(s.shell.started.size(), size_t(1));
        QCOMPARE(s.shell.started[0].first, QStringLiteral("calc"));
    }

    void enterMovesLikeTab()
    {
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        dlg.show();
        // The window must be exposed and active before focus can move by keys. Each move is
        // awaited with QTRY_VERIFY, because focus changes arrive through window events.
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.activateWindow();
        dlg.cmbDepart->setFocus();
        QTRY_VERIFY(dlg.cmbDepart->hasFocus());
        // The key goes to whatever widget really holds focus, which for an editable combo box can
        // be its line edit rather than the combo itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(dlg.cmbEmpName->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(dlg.cmbZWName->hasFocus());
        dlg.gzSlots[0].box->setFocus();
        // Return also moves between earnings slots, from one to the next.
        QTest::keyClick(dlg.gzSlots[0].box, Qt::Key_Return);
        QTRY_VERIFY(dlg.gzSlots[1].box->hasFocus());
        QVERIFY(dlg.isVisible()); // Enter never saves or closes
    }

    // Computed amounts show and store at the amount format's precision, so that the
    // boxes add up to the totals shown beside them.
    void dayCalculations_data()
    {
        QTest::addColumn<int>("showFloat");
        QTest::addColumn<QStringList>("shown"); // after each step
        // The steps traced: 3000 and 600 scaled by 11 worked of 22 due give 1500 and 300, slot 2
        // stays 0, so 1800 is earned. Scaling again by 11/22 gives 750 and 150. With 25 worked
        // days, 150 × 25 / 22 = 170.4545… shows as 170.45, or 170 in whole mode. Finally, 21.5
        // days × 200 = 4300.
        QTest::newRow("decimals") << 1 << QStringList{"1500.00", "300.00", "0.00", "1800.00", "750.00", "170.45", "170.45", "4300.00"};
        QTest::newRow("whole") << 0 << QStringList{"1500", "300", "0", "1800", "750", "170", "170", "4300"};
    }
    void dayCalculations()
    {
        QFETCH(int, showFloat);
        QFETCH(QStringList, shown);
        EntrySession s;
        s.setShowFloat(showFloat);
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"),
                                   {{"GZ1", 3000}, {"GZ2", 600}, {"KK1", 100}, {"WorkDays", 11}});
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        // No worked days are typed, yet 3000 becomes 1500, so the scale 11/22 uses the row's 11
        // worked days. EditWorkDays keeps 11 afterwards.
        answerBMY(s.ui, QStringLiteral("22"), QString());
        dlg.cmdBMYCalc->click();
        QCOMPARE(dlg.gzSlots[0].box->text(), shown[0]);
        QCOMPARE(dlg.gzSlots[1].box->text(), shown[1]);
        QCOMPARE(dlg.gzSlots[2].box->text(), shown[2]);
        QCOMPARE(dlg.kkSlots[0].box->text(), showFloat ? QStringLiteral("100.00") : QStringLiteral("100")); // deductions untouched
        QCOMPARE(dlg.EditYF->text(), shown[3]);
        QCOMPARE(dlg.EditWorkDays->text(), QStringLiteral("11.00"));
        // Twice scales twice, from what the boxes hold.
        answerBMY(s.ui, QStringLiteral("22"), QStringLiteral("11.00"));
        dlg.cmdBMYCalc->click();
        QCOMPARE(dlg.gzSlots[0].box->text(), shown[4]);
        // Cancelled: nothing changes.
        answerBMY(s.ui, QStringLiteral("22"), QStringLiteral("0.00"), false);
        dlg.cmdBMYCalc->click();
        QCOMPARE(dlg.gzSlots[0].box->text(), shown[4]);
        answerBMY(s.ui, QStringLiteral("22"), QStringLiteral("25.00"));
        dlg.cmdBMYCalc->click();
        QCOMPARE(dlg.gzSlots[1].box->text(), shown[5]); // 150 x 25 / 22
        QVERIFY(dlg.SaveData());
        // The stored GZ2 is read back through Money at the display precision. Both modes thus
        // compare the stored value with the text the box showed.
        QCOMPARE(payroll::Money::fromStored(s.value(id, QStringLiteral("GZ2")).toDouble()).text(showFloat ? 2 : 0), shown[6]);
        // Days times rate into the first slot.
        dlg.EditWorkDays->setText(QStringLiteral("21.50"));
        dlg.EditOneDayMOney->setText(QStringLiteral("200"));
        // The result replaces the 750 in slot 0.
        dlg.cmdDayCalc->click();
        QCOMPARE(dlg.gzSlots[0].box->text(), shown[7]);
    }

    void partialMonthChecks_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("worked");
        QTest::addColumn<QString>("message");
        // Due days must lie from 1 to 31 and worked days may not exceed 31. An empty due box
        // counts as 0, an empty worked box is accepted, and worked days above the due days are
        // allowed. Each rejected row shows exactly one message.
        QTest::newRow("due empty") << "" << "10.00" << "本月应上班天数不能为0";
        QTest::newRow("due 0") << "0" << "10.00" << "本月应上班天数不能为0";
        QTest::newRow("due 32") << "32" << "10.00" << "本月应上班天数不能大于31";
        QTest::newRow("worked 31.5") << "22" << "31.50" << "本月实际上班天数不能大于31";
        QTest::newRow("due 31, worked 31") << "31" << "31.00" << "";
        QTest::newRow("worked 0") << "22" << "" << "";
        QTest::newRow("worked above due") << "22" << "25.00" << "";
    }
    void partialMonthChecks()
    {
        QFETCH(QString, due);
        QFETCH(QString, worked);
        QFETCH(QString, message);
        // The dialog is built directly, under a scoped scripted UI and without a session, so
        // CheckData's messages land in s.messages.
        ui::ScriptedUi s;
        ui::ScopedUi scope(s);
        TfrmBMYCalcEdit dlg;
        // A new dialog proposes 22 due days before anything is typed.
        QCOMPARE(dlg.EditTotalDay->text(), QStringLiteral("22"));
        dlg.EditTotalDay->setText(due);
        dlg.EditTrueDay->setText(worked);
        QCOMPARE(dlg.CheckData(), message.isEmpty());
        QCOMPARE(s.messages, message.isEmpty() ? QStringList() : QStringList{message});
    }
};

// Values, texts and orders the operator must be able to trust.
class TestEntryTrust : public QObject {
    Q_OBJECT
private slots:
    void valuesShowWholeAndSaveUnchanged_data()
    {
        QTest::addColumn<int>("showFloat");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        // Each row stores one value, checks how its box shows it, and then checks that saving
        // without a change writes the stored number back. Negatives keep their sign, amounts of
        // eight and ten integer digits fit, day counts keep two decimals even when amounts are
        // whole, and a negative day rate survives.
        QTest::newRow("negative, decimals") << 1 << "GZ1" << -500.0 << "-500.00" << "-500";
        QTest::newRow("negative, whole") << 0 << "GZ1" << -500.0 << "-500" << "-500";
        QTest::newRow("ten million and more") << 1 << "GZ2" << 12345678.9 << "12345678.90" << "12345678.9";
        QTest::newRow("typed without decimals, shown with") << 1 << "GZ1" << 10000000.0 << "10000000.00"
                                                            << "10000000";
        QTest::newRow("largest amount") << 1 << "KK1" << 9999999999.99 << "9999999999.99" << "9999999999.99";
        QTest::newRow("days of 100 and more") << 0 << "WorkDays" << 123.5 << "123.50" << "123.5";
        QTest::newRow("negative day rate") << 0 << "OneDayMOney" << -200.0 << "-200" << "-200";
    }
    void valuesShowWholeAndSaveUnchanged()
    {
        QFETCH(int, showFloat);
        QFETCH(QString, field);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        EntrySession s;
        s.setShowFloat(showFloat);
        const qint64 id = s.addRow(QStringLiteral("202612"), QStringLiteral("A"), QStringLiteral("甲"), {{field, stored}});
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(id, QStringLiteral("202612")));
        QLineEdit* box = field == "GZ1" ? dlg.gzSlots[0].box
                         : field == "GZ2" ? dlg.gzSlots[1].box
                         : field == "KK1" ? dlg.kkSlots[0].box
                         : field == "WorkDays" ? dlg.EditWorkDays
                                               : dlg.EditOneDayMOney;
        QCOMPARE(box->text(), shown);
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.value(id, field), saved);
        // No row may raise a message: stored values that typing could not produce still load and
        // save quietly.
        QVERIFY(s.ui.messages.isEmpty());
    }

    void typingKeepsTheFeelOfTheMask_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // With two decimals, the keys act as on a fixed-point form. A third decimal, a second
        // point, a sign and letters are dropped, and after ten integer digits the next digit
        // begins the decimals, so 123456789012 becomes 1234567890.12.
        QTest::newRow("two decimals at most") << "12.345" << "12.34";
        QTest::newRow("one point") << "1.2.3" << "1.23";
        QTest::newRow("no sign") << "-5" << "5";
        QTest::newRow("ten digits before the point, then the point placed") << "123456789012" << "1234567890.12";
        QTest::newRow("letters") << "1a2" << "12";
    }
    void typingKeepsTheFeelOfTheMask()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        EntrySession s;
        s.setShowFloat(1);
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        dlg.show();
        QLineEdit* box = dlg.gzSlots[0].box;
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), text);
    }

    // Typed past the limits of a box, nothing is dropped in silence: the point goes in as
    // on a form, or the box says what it takes.
    void typingPastTheLimitIsVisible_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint"); // empty: none shown
        // Days take two integer and two decimal digits. A third digit therefore opens the decimals
        // (2150 becomes 21.50) with no hint, while a third decimal is dropped and a hint appears.
        // The whole-number rate drops the point and says so. The position stops at 20 bytes, ten
        // two-byte characters, and names the byte limit.
        QTest::newRow("days 2150") << "days" << "2150" << "21.50" << "";
        QTest::newRow("days 21.505") << "days" << "21.505" << "21.50" << "最多2位整数、2位小数";
        QTest::newRow("rate, whole only") << "rate" << "12.5" << "125" << "最多10位整数，不能有小数";
        QTest::newRow("position, eleven characters") << "position" << "高级软件开发工程师主管" << "高级软件开发工程师主" << "最多20个字节";
    }
    void typingPastTheLimitIsVisible()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        dlg.show();
        QLineEdit* edit = box == "days" ? dlg.EditWorkDays : box == "rate" ? dlg.EditOneDayMOney : dlg.cmbZWName->lineEdit();
        edit->clear();
        edit->setFocus();
        typeText(edit, typed);
        QCOMPARE(edit->text(), text);
        // The hint is matched by its start only, and the actual hint is printed when the check
        // fails.
        if (hint.isEmpty())
            QVERIFY2(ui::LimitHint(edit).isEmpty(), qPrintable(ui::LimitHint(edit)));
        else
            QVERIFY2(ui::LimitHint(edit).startsWith(hint), qPrintable(ui::LimitHint(edit)));
    }

    void badDayRateChangesNothing_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message");
        // Text that is no number, in either the rate box or the days box, stops the day
        // calculation with one message naming the box. Slot 0 and the earned total keep 3000.
        QTest::newRow("pasted rate") << "21.5" << "12a" << "“工资/天”中的“12a”不是有效的数字！";
        QTest::newRow("pasted days") << "2-1" << "200" << "“出勤天数”中的“2-1”不是有效的数字！";
    }
    void badDayRateChangesNothing()
    {
        QFETCH(QString, days);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        dlg.gzSlots[0].box->setText(QStringLiteral("3000"));
        // setText puts the text in unfiltered, as a paste would.
        dlg.EditWorkDays->setText(days);
        dlg.EditOneDayMOney->setText(rate);
        dlg.cmdDayCalc->click();
        QCOMPARE(s.ui.messages, QStringList{message});
        QCOMPARE(dlg.gzSlots[0].box->text(), QStringLiteral("3000"));
        QCOMPARE(dlg.EditYF->text(), QStringLiteral("3000"));
        // Saving names the box too and stores nothing.
        dlg.cmbDepart->setCurrentText(QStringLiteral("A"));
        dlg.cmbEmpName->setCurrentText(QStringLiteral("甲"));
        // SaveData, with department and name filled, names the same box and inserts nothing.
        QVERIFY(!dlg.SaveData());
        QCOMPARE(s.ui.messages.last(), message);
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ")), QStringList{"0"});
    }

    void textsHoldTheirColumnInGbkBytes()
    {
        EntrySession s;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        dlg.show();
        // Typing stops at 20 bytes: ten Chinese characters.
        dlg.cmbZWName->setFocus();
        // Twelve two-byte characters are typed, and typing stops after ten. The remark box keeps
        // five of six characters, so its limit is 10 bytes.
        typeText(dlg.cmbZWName->lineEdit(), QString(12, QChar(0x5DE5)));
        QCOMPARE(dlg.cmbZWName->currentText(), QString(10, QChar(0x5DE5)));
        typeText(dlg.EditQM, QStringLiteral("备注备注备注"));
        QCOMPARE(dlg.EditQM->text(), QStringLiteral("备注备注备"));
        // A text that is too long anyway (set by the program) is refused with its name.
        dlg.cmbDepart->setCurrentText(QStringLiteral("A"));
        dlg.cmbEmpName->setCurrentText(QStringLiteral("甲"));
        // setCurrentText gets past the typing limit, so eleven characters, 22 bytes, reach
        // SaveData, which refuses them with the column's caption and its limit of 20.
        dlg.cmbZWName->setCurrentText(QString(11, QChar(0x5DE5)));
        QVERIFY(!dlg.SaveData());
        QCOMPARE(s.ui.messages, QStringList{TooLongMessage(QStringLiteral("职务"), 20)});
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZ")), QStringList{"0"});
    }

    void dropDownsInPinyinOrder()
    {
        EntrySession s;
        // Latin names come before Chinese ones and compare without case, and Chinese names follow
        // pinyin. abc and ABC collapse into one entry, so seven names give six items; lowering the
        // items lets the check ignore which spelling is kept.
        for (const char* name : {"张三", "李四", "abc", "ABC", "王五", "Bob"})
            s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QString::fromUtf8(name));
        s.addRow(QStringLiteral("202612"), QStringLiteral("技术部"), QStringLiteral("赵六"));
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        QStringList names;
        for (int i = 0; i < dlg.cmbEmpName->count(); ++i)
            names << dlg.cmbEmpName->itemText(i).toLower();
        QCOMPARE(names, (QStringList{"abc", "bob", "李四", "王五", "张三", "赵六"}));
        QCOMPARE(dlg.cmbDepart->itemText(0), QStringLiteral("财务部")); // cai before ji
        QCOMPARE(dlg.cmbDepart->count(), 2);
    }

    void readFailureKeepsTheDialogClosed()
    {
        EntrySession s;
        // With TGZSet renamed away, reading the items fails. ReadyData returns false after one
        // read error message, and ShowGZDetailEdit returns false without opening any dialog, so no
        // title is recorded.
        s.dm.ADOLocal.execute(QStringLiteral("alter table TGZSet rename to TGZSetGone"));
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(!dlg.ReadyData(-1, QStringLiteral("202612")));
        QCOMPARE(s.ui.messages, QStringList{kReadDbError});
        QVERIFY(!ShowGZDetailEdit(s.company, -1, QStringLiteral("202612")));
        QVERIFY(s.ui.dialogTitles.isEmpty());
    }

    void calculatorMissingIsTold()
    {
        EntrySession s;
        // When the shell fails to start programs, cmdCalc must report this with the calculator's
        // name instead of failing silently.
        s.shell.fails = true;
        TfrmGZDetailEdit dlg(s.company);
        QVERIFY(dlg.ReadyData(-1, QStringLiteral("202612")));
        dlg.cmdCalc->click();
        QCOMPARE(s.ui.messages, QStringList{CannotOpenMessage(QStringLiteral("系统计算器"))});
    }
};

SLIP_TEST_MAIN(TestEntry, TestEntryTrust)

#include "tst_entry.moc"
