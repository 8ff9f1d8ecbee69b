/*
 * Drives the main window TfrmMainGZT against a fresh Session in each test, whose ui object is
 * scripted before the click. Each answerDialog callback answers the next dialog opened, in queue
 * order, and messages and dialogTitles record what the window showed. The entry tests check the
 * month guard and the add and edit paths. The item-set tests compare the TGZSet rows of two months
 * after AddBaseGZSet. The password tests walk the login table through FormActivate, a password
 * change and the decimal setting.
 */
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "app/uMain.h"
#include "common/StartValues.h"
#include "entry/uGZDetailEdit.h"
#include "payroll/ItemSet.h"
#include "payitems/uGZBaseSet.h"
#include "platform/grid/DBGrid.h"
#include "settings/uParaSet.h"
#include "data/Schema.h"
#include "platform/db/Connection.h"
#include "data/DatabaseLock.h"
#include "settings/uPassInput.h"
#include "settings/uPassSet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// The main window opening the dialogs of the features and acting on their outcome.

namespace {

const QString kItems = QStringLiteral("select GZField1 || ':' || GZName || ':' || GZType || ':' || SortIdx || ':' || ShowStu "
                                      "from TGZSet where GZMonth=? order by ID");

} // namespace

class TestWindowEntry : public QObject {
    Q_OBJECT
private slots:
    // With no month, Button4 and Button5 each show the same message. After a month is added and
    // ReadyMonth runs, Button5 on the empty sheet opens the detail editor for a new row, and Enter
    // on the grid opens it for the saved row.
    void mainWindowOpensTheDialog()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        w.Button4->click();
        w.Button5->click();
        QCOMPARE(s.ui.messages, (QStringList{"请首先增加月度！", "请首先增加月度！"}));
        s.addMonth(QStringLiteral("202612"));
        w.ReadyMonth();
        // The first scripted editor fills in the department, the name and the first amount slot,
        // then clicks cmdSH. It returns the dialog's own result, so the window sees whatever cmdSH
        // decided.
        s.ui.answerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmGZDetailEdit&>(d);
            dlg.cmbDepart->setCurrentText(QStringLiteral("财务部"));
            dlg.cmbEmpName->setCurrentText(QStringLiteral("张三"));
            dlg.gzSlots[0].box->setText(QStringLiteral("3000"));
            dlg.cmdSH->click();
            return d.result();
        });
        w.Button5->click(); // on an empty sheet: a new row
        QCOMPARE(w.dsGZDetail.recordCount(), 1); // the sheet reloaded
        // The second editor only checks that it opened on the saved row: it rejects when the name
        // is 张三 and accepts otherwise.
        s.ui.answerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmGZDetailEdit&>(d);
            return int(dlg.cmbEmpName->currentText() == QStringLiteral("张三") ? QDialog::Rejected : QDialog::Accepted);
        });
        emit w.gridDetail->enterPressed();
        // Two dialog titles and an empty queue show that each scripted answer was used exactly
        // once.
        QCOMPARE(s.ui.dialogTitles.size(), 2);
        QVERIFY(s.ui.dialogs.empty());
    }
};

class TestWindowItemSets : public QObject {
    Q_OBJECT
private slots:
    // Each row names the month to copy onto, the source, and the month whose item list the target
    // must equal afterwards. A source without items falls back to BASE, and copying 202611 onto
    // itself must leave it unchanged.
    void copyItemSet_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expectedLike"); // the set the target ends up with
        QTest::newRow("template onto a new month") << "202612" << "BASE" << "BASE";
        QTest::newRow("onto a month with items") << "202611" << "BASE" << "BASE";
        QTest::newRow("source without items copies BASE") << "202612" << "nothing" << "BASE";
        QTest::newRow("a month onto another") << "202612" << "202611" << "202611";
        QTest::newRow("a month onto itself") << "202611" << "202611" << "202611";
    }
    void copyItemSet()
    {
        QFETCH(QString, target);
        QFETCH(QString, source);
        QFETCH(QString, expectedLike);
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path()); // completes BASE
        s.addMonth(QStringLiteral("202611"));
        // Every item of 202611 is made to differ from BASE in its name and in ShowStu, since
        // 1-ShowStu swaps 0 and 1. A copy from the wrong source therefore shows up in the
        // comparison.
        s.dm.ADOLocal.execute(QStringLiteral("update TGZSet set GZName='十一月'||GZName, ShowStu=1-ShowStu "
                                             "where GZMonth='202611'"));
        // The expectation is read before the copy, so the self-copy row compares against the month
        // as it was beforehand.
        const QStringList expected = s.column(kItems, {expectedLike});
        QVERIFY(w.AddBaseGZSet(target, source));
        QCOMPARE(s.column(kItems, {target}), expected);
        // Each set holds 30 items, and BASE keeps its 30 rows whatever the target, so no copy adds
        // to the template.
        QCOMPARE(expected.size(), 30);
        QCOMPARE(s.column(QStringLiteral("select count(*) from TGZSet where GZMonth='BASE'")), QStringList{"30"});
    }

    // With writes to 202611 made to fail, AddBaseGZSet returns false and shows kCopyItemSetFailed
    // once. The whole TGZSet dump stays unchanged, so the renamed items are neither deleted nor
    // partly replaced.
    void failedCopyLeavesTheOldSet()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        s.addMonth(QStringLiteral("202611"));
        s.dm.ADOLocal.execute(QStringLiteral("update TGZSet set GZName='旧'||GZName where GZMonth='202611'"));
        const QStringList before = s.dump(QStringLiteral("TGZSet"));
        failWritesOf(s.dm, QStringLiteral("202611"));
        QVERIFY(!w.AddBaseGZSet(QStringLiteral("202611"), QStringLiteral("BASE")));
        QCOMPARE(s.ui.messages, QStringList{kCopyItemSetFailed});
        QCOMPARE(s.dump(QStringLiteral("TGZSet")), before);
        QCOMPARE(s.column(kItems, {QStringLiteral("202611")}).size(), 30);
    }

    // ToolButton21 edits the BASE template while no month exists. The item dialog opens, its
    // cmdEditGZ opens the item editor that answerItem scripts to rename GZ1, and cmdSH then closes
    // the item dialog.
    void toolButtonEditsBaseWithoutMonths()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        answerItem(s.ui, QStringLiteral("底薪"), 0);
        s.ui.answerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmGZBaseSet&>(d);
            dlg.cmdEditGZ->click(); // the scripted item editor answers
            dlg.cmdSH->click();
            return d.result();
        });
        // The item dialog comes first, the item editor inside it: queue them in that order.
        std::swap(s.ui.dialogs.front(), s.ui.dialogs.back());
        w.ToolButton21->click();
        QCOMPARE(s.ui.dialogTitles, (QStringList{"基本工资项目设置", "修改工资设置"}));
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select GZName from TGZSet where GZMonth='BASE' and GZField1='GZ1'")),
                 QStringLiteral("底薪"));
        // The grid header for GZ1 picks up the new name at once, after the '|' in its title.
        const int gz1 = w.gridDetail->columnOfField(QStringLiteral("GZ1"));
        QCOMPARE(w.gridDetail->column(gz1).title, QStringLiteral("应发工资|底薪"));
        // A month added afterwards gets the template as it is now.
        s.ui.answerText(QStringLiteral("202612"));
        w.Button1->click();
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select GZName from TGZSet where GZMonth='202612' and GZField1='GZ1'")),
                 QStringLiteral("底薪"));
    }
};

class TestWindowPasswords : public QObject {
    Q_OBJECT
private slots:
    // The columns hold the stored LogPass, the text typed into the prompt, whether the prompt is
    // closed with its close box, whether the prompt must appear, and whether the program goes on.
    // The initial 580, an empty password and a null one never ask. Otherwise the typed text must
    // match exactly, so case and a trailing blank fail, and a single blank counts as a password.
    // The close box keeps typed text but fails when nothing was typed.
    void loginRule_data()
    {
        QTest::addColumn<QVariant>("stored"); // null QVariant: LogPass is null
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("starts");
        QTest::newRow("initial password") << QVariant(QStringLiteral("580")) << "" << false << false << true;
        QTest::newRow("empty") << QVariant(QString()) << "" << false << false << true;
        QTest::newRow("null") << QVariant() << "" << false << false << true;
        QTest::newRow("right answer") << QVariant(QStringLiteral("Abc9")) << "Abc9" << false << true << true;
        QTest::newRow("small letters") << QVariant(QStringLiteral("Abc9")) << "abc9" << false << true << false;
        QTest::newRow("trailing blank") << QVariant(QStringLiteral("Abc9")) << "Abc9 " << false << true << false;
        QTest::newRow("close box after the right text") << QVariant(QStringLiteral("Abc9")) << "Abc9" << true << true << true;
        QTest::newRow("close box, nothing typed") << QVariant(QStringLiteral("Abc9")) << "" << true << true << false;
        QTest::newRow("blank password is one") << QVariant(QStringLiteral(" ")) << " " << false << true << true;
    }
    void loginRule()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, typed);
        QFETCH(bool, closeBox);
        QFETCH(bool, asked);
        QFETCH(bool, starts);
        Session s;
        s.folder.writeFile(QStringLiteral("NotFirst.txt"), "x");
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set LogPass=?"), {stored});
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"GZ1", 3000}});
        TfrmMainGZT w(s.dm, s.folder.path());
        // The sheet is open before activation, so the checks below show whether a failed login
        // closes it.
        QVERIFY(w.dsGZDetail.isOpen());
        bool sheetHidden = false;
        // The sheet is passed in so that sheetHidden reports whether it was hidden while the
        // prompt was up.
        answerPrompt(s.ui, typed, !closeBox, &sheetHidden, &w.dsGZDetail);
        w.FormActivate();
        // A right answer keys the file by the stored password and shows the recovery code.
        const bool keyed = asked && starts;
        // The dialog count is one for the prompt plus one for the recovery code after a right
        // answer. For example, 'right answer' expects 2, 'small letters' expects 1 and 'empty'
        // expects 0.
        QCOMPARE(s.ui.dialogTitles.size(), (asked ? 1 : 0) + (keyed ? 1 : 0));
        if (asked) {
            QCOMPARE(s.ui.dialogTitles.at(0), kLoginPrompt);
            QVERIFY(sheetHidden); // no pay data behind the prompt
        }
        if (keyed) {
            QCOMPARE(s.ui.dialogTitles.at(1), QStringLiteral("恢复密钥"));
            // After keying, the database file no longer opens with the delivered key but does open
            // with the stored password as passphrase. The password is also no longer stored in the
            // database.
            QVERIFY(!db::Connection::opensWith(s.folder.file(schema::kDatabaseFile), schema::DeliveredKey()));
            QVERIFY(db::Connection::opensWith(s.folder.file(schema::kDatabaseFile), db::Key::passphrase(stored.toString())));
            QVERIFY(!data::HasStoredPassword(s.dm.ADOLocal));
        }
        // A failed login requests the end, disconnects, shows kWrongPassword once and closes the
        // sheet. A success keeps the one seeded row showing.
        QCOMPARE(w.endRequested(), !starts);
        QCOMPARE(s.dm.ADOLocal.isConnected(), starts);
        QCOMPARE(s.ui.messages, starts ? QStringList() : QStringList{kWrongPassword});
        QCOMPARE(w.dsGZDetail.isOpen(), starts);
        if (starts)
            QCOMPARE(w.dsGZDetail.recordCount(), 1);
        // Only the first activation asks.
        w.FormActivate();
        QCOMPARE(s.ui.dialogTitles.size(), (asked ? 1 : 0) + (keyed ? 1 : 0));
    }

    // Changing the password from 580 to Pw through ToolButton8 takes effect without a restart:
    // afterwards the manage prompt rejects 580 and accepts Pw.
    void newPasswordIsInForceAtOnce()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        s.ui.answerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmPassSet&>(d);
            dlg.EditOld->setText(QStringLiteral("580"));
            dlg.EditNew->setText(QStringLiteral("Pw"));
            dlg.EditNewEnsure->setText(QStringLiteral("Pw"));
            dlg.Button1->click();
            return d.result();
        });
        w.ToolButton8->click();
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("修改密码成功！")});
        // The basic parameters dialog, opened and cancelled, reloads the stored row.
        w.ToolButton1->click();
        QCOMPARE(s.ui.dialogTitles.last(), QStringLiteral("基本参数设置"));
        answerPrompt(s.ui, QStringLiteral("580"));
        QVERIFY(!CheckLoginPassword(s.dm.ADOLocal, kManagePrompt));
        answerPrompt(s.ui, QStringLiteral("Pw"));
        QVERIFY(CheckLoginPassword(s.dm.ADOLocal, kManagePrompt));
        QCOMPARE(s.ui.dialogTitles.last(), kManagePrompt);
    }

    // With no decimals the amount 2.675 shows as 3, and with two it shows as 2.68. The footer sums
    // the column, 2.675 + 1 = 3.675, so it shows 4 and then 3.68.
    void decimalsShowAtOnce()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"),
                 {{"GZ1", 2.675}, {"YFTotal", 2.675}});
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("李四"), {{"GZ1", 1}});
        TfrmMainGZT w(s.dm, s.folder.path());
        const int gz1 = w.gridDetail->columnOfField(QStringLiteral("GZ1"));
        const int days = w.gridDetail->columnOfField(QStringLiteral("WorkDays"));
        const int zhang = 1; // after 李四 (li) in pinyin order
        QCOMPARE(w.gridDetail->cellText(zhang, gz1), QStringLiteral("3"));
        QCOMPARE(w.gridDetail->footerText(gz1), QStringLiteral("4"));
        s.ui.answerDialog([](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmParaSet&>(d);
            // Index 1 of cmbShowFloat turns on two decimals, which makes amountFormat '0.00'.
            dlg.cmbShowFloat->setCurrentIndex(1);
            dlg.cmdSH->click();
            return d.result();
        });
        w.ToolButton1->click();
        QCOMPARE(w.amountFormat(), QStringLiteral("0.00"));
        QCOMPARE(w.gridDetail->cellText(zhang, gz1), QStringLiteral("2.68"));
        QCOMPARE(w.gridDetail->footerText(gz1), QStringLiteral("3.68"));
        QCOMPARE(w.gridDetail->column(days).displayFormat, QStringLiteral("0.00")); // its own
        // Cancelled: the stored row is loaded again all the same.
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set ShowFloat=0"));
        w.ToolButton1->click();
        QCOMPARE(w.gridDetail->cellText(zhang, gz1), QStringLiteral("3"));
    }
};

// Runs the three test classes in one executable.
SLIP_TEST_MAIN(TestWindowEntry, TestWindowItemSets, TestWindowPasswords)

#include "tst_window_dialogs.moc"
