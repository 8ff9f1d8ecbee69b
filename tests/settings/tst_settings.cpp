/*
 * Qt Test suites for the password prompt, the password and parameter dialogs, and the data file
 * keyed by the operator's password. Each test builds its own Session, which supplies the database
 * module `dm`, the company, a scratch folder and a scripted UI that records every message and
 * dialog title. A test drives a dialog by filling its widgets or by queueing scripted answers. It
 * then checks the recorded texts, the TPara row, and which key opens the database file through
 * `db::Connection::opensWith`. TestDatabaseLock swaps the login gate's sleep for a recorder before
 * each test, so waits are counted rather than slept.
 */
#include "tests/support/Files.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/Session.h"
#include "tests/support/Shown.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include "common/Text.h"

#include "common/StartValues.h"
#include "data/Schema.h"
#include "platform/db/Connection.h"
#include "data/DatabaseLock.h"
#include "settings/uLogin.h"
#include "settings/uParaSet.h"
#include "settings/uPassInput.h"
#include "settings/uPassSet.h"
#include "platform/grid/DBGrid.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include "common/uCommon.h"
#include <QLineEdit>
#include <QPushButton>

// Tests the password prompt and TfrmPassSet's CheckPass; each case compares the message shown, the
// password held in the row, and the key that opens the file.
class TestPasswords : public QObject {
    Q_OBJECT
private slots:

    // Checks the prompt's look: starred input, the two button captions and the default button. It
    // then runs InputPassword once with a scripted answer.
    void promptShowsStars()
    {
        TfrmPassInput prompt;
        QCOMPARE(prompt.EditPass->echoMode(), QLineEdit::Password);
        QCOMPARE(prompt.cmdEnsure->text(), QStringLiteral("确认(&E)"));
        QCOMPARE(prompt.cmdCancel->text(), QStringLiteral("取消(&X)"));
        QVERIFY(prompt.cmdEnsure->isDefault());
        ui::ScriptedUi s;
        ui::ScopedUi scope(s);
        // The answer is Accepted only when the hint label holds the second argument, so the call
        // must carry the hint text into the dialog.
        s.answerDialog([](QDialog& d) {
            auto& p = dynamic_cast<TfrmPassInput&>(d);
            return int(p.lblHint->text() == QStringLiteral("提示") ? QDialog::Accepted : QDialog::Rejected);
        });
        InputPassword(QStringLiteral("标题"), QStringLiteral("提示"));
        // Exactly one dialog was shown, under the title passed as the first argument.
        QCOMPARE(s.dialogTitles, QStringList{QStringLiteral("标题")});
    }

    // "passwordAfter" is the password in force afterwards: the file opens with it alone
    // (no password: with the shared key), and TPara.LogPass holds no password any more.
    void checkPass_data()
    {
        // `stored` is a QVariant so that one row can write SQL NULL (`QVariant()`) and another an
        // empty string.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("passwordAfter");
        // From "580" to New1: a first real password, so the recovery-code dialog is expected and
        // the file must open with New1 alone.
        QTest::newRow("changed") << QVariant(QStringLiteral("580")) << "580" << "New1" << "New1" << true
                                 << "修改密码成功！" << "New1";
        QTest::newRow("from empty") << QVariant(QString()) << "" << "x" << "x" << true << "修改密码成功！" << "x";
        QTest::newRow("from null") << QVariant() << "" << "x" << "x" << true << "修改密码成功！" << "x";
        // Setting an empty password goes back to none, so the file must again open with the
        // delivered key and no recovery code is shown.
        QTest::newRow("stored one back to none") << QVariant(QStringLiteral("Abc")) << "Abc" << "" << "" << true
                                                 << "修改密码成功！" << "";
        // The comparison is case-sensitive: New1 against new1 is refused before anything is
        // written.
        QTest::newRow("confirmation differs in case") << QVariant(QStringLiteral("580")) << "580" << "New1" << "new1"
                                                      << false << "新密码与确认输入的新密码不一致！" << "";
        // The old password is compared case-sensitively too. The row keeps Abc, but the file was
        // never re-keyed, so it still opens with the delivered key.
        QTest::newRow("wrong old password") << QVariant(QStringLiteral("Abc")) << "abc" << "x" << "x" << false
                                            << "要修改密码，必须输入正确的原密码！" << "Abc";
        // A quote in the password must go through as data, both into the key and into any SQL.
        QTest::newRow("quote in the password") << QVariant(QStringLiteral("580")) << "580" << "a'b" << "a'b" << true
                                               << "修改密码成功！" << "a'b";
    }
    void checkPass()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(QString, confirm);
        QFETCH(bool, closes);
        QFETCH(QString, message);
        QFETCH(QString, passwordAfter);
        Session s;
        // Only the LogPass column changes here, not the file's key. That is why every refused row
        // still expects the delivered key at the check below.
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set LogPass=?"), {stored});
        TfrmPassSet dlg(s.dm);
        dlg.EditOld->setText(oldText);
        dlg.EditNew->setText(newText);
        dlg.EditNewEnsure->setText(confirm);
        QCOMPARE(dlg.CheckPass(), closes);
        QCOMPARE(s.ui.messages, QStringList{message});
        QVERIFY(data::IsPasswordInForce(s.dm.ADOLocal, passwordAfter));
        const QString file = s.folder.file(schema::kDatabaseFile);
        // Both "" and "580" count as no password, as Label4 and Memo1 tell the operator; the
        // "changed" row gives New1, so none is false there.
        const bool none = passwordAfter.isEmpty() || passwordAfter == QStringLiteral("580");
        // With none, or with a refused change, the file must still open with the shared delivered
        // key. After a real change that key must no longer work.
        QCOMPARE(db::Connection::opensWith(file, schema::DeliveredKey()), none || !closes);
        if (closes) {
            // The passphrase opens the file exactly when a real password was set. For a "no
            // password" outcome, "" or "580" must not act as a key.
            QCOMPARE(db::Connection::opensWith(file, db::Key::passphrase(passwordAfter)), !none);
            // After a successful change no plain password is left in TPara.
            QVERIFY(!data::HasStoredPassword(s.dm.ADOLocal));
            // A first password shows its recovery code once.
            QCOMPARE(s.ui.dialogTitles, none ? QStringList() : QStringList{QStringLiteral("恢复密钥")});
        }
        // A mismatched confirmation empties both new-password boxes and keeps the old one, so the
        // operator only retypes the new password.
        if (!closes && newText != confirm) {
            QVERIFY(dlg.EditNew->text().isEmpty() && dlg.EditNewEnsure->text().isEmpty());
            QCOMPARE(dlg.EditOld->text(), oldText);
        }
        // A wrong old password empties only the old-password box.
        if (!closes && newText == confirm)
            QVERIFY(dlg.EditOld->text().isEmpty());
    }

    // Closing the connection after the dialog is built makes the read inside CheckPass fail, so
    // the change is refused with the read-error message.
    void checkPassWithoutDatabase()
    {
        Session s;
        TfrmPassSet dlg(s.dm);
        s.dm.ADOLocal.close();
        QVERIFY(!dlg.CheckPass());
        QCOMPARE(s.ui.messages, QStringList{QStringLiteral("读取数据文件发生错误！")});
    }

    // Checks the dialog's fixed texts. Memo1 is split on newlines, so each wrapped line is
    // compared on its own, and every box must star its input.
    void passSetTexts()
    {
        Session s;
        TfrmPassSet dlg(s.dm);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("参数修改密码设置"));
        QCOMPARE(dlg.Label4->text(), QStringLiteral("初始密码为580"));
        QCOMPARE(dlg.Memo1->text().split(QLatin1Char('\n')),
                 (QStringList{"如果密码修改为初始密码为空（或580），则表示", "登陆不需要输入密码！否则，表示登陆（清除数据",
                              "以及还原数据）需要输入密码。"}));
        for (QLineEdit* e : {dlg.EditOld, dlg.EditNew, dlg.EditNewEnsure})
            QCOMPARE(e->echoMode(), QLineEdit::Password);
    }
};

// Tests TfrmParaSet loading TPara into its widgets and saving them back, including the refusal for
// a bill height below its minimum and the case where the update fails.
class TestParaSet : public QObject {
    Q_OBJECT
private slots:
    // Each row optionally runs an update before the dialog loads. The height is compared after
    // NormalizeNumText so that formatting differences do not matter.
    void loading_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("height");
        QTest::addColumn<int>("printDays");
        QTest::addColumn<int>("showFloat");
        QTest::newRow("delivered") << "" << "296.78" << 0 << 0;
        // NULL columns load the same as the delivered row: height 296.78 and both combos at index
        // 0.
        QTest::newRow("nulls") << "update TPara set BillHeight=NULL, PrintDays=NULL, ShowFloat=NULL" << "296.78" << 0 << 0;
        QTest::newRow("set") << "update TPara set BillHeight=43, PrintDays=1, ShowFloat=1" << "43.00" << 1 << 1;
        // A height with four digits before the point is shown whole, as 1234.50.
        QTest::newRow("four places before the point") << "update TPara set BillHeight=1234.5" << "1234.50" << 0 << 0;
    }
    void loading()
    {
        QFETCH(QString, update);
        QFETCH(QString, height);
        QFETCH(int, printDays);
        QFETCH(int, showFloat);
        Session s;
        if (!update.isEmpty())
            s.dm.ADOLocal.execute(update);
        // The dialog works on the company object, not on dm; ReadyData must run before any widget
        // holds the row's values.
        TfrmParaSet dlg(s.company);
        dlg.ReadyData();
        QCOMPARE(dlg.EditEntName->text(), s.dm.GetDataBySQL(QStringLiteral("select EntName from TPara")));
        QCOMPARE(NormalizeNumText(dlg.heightText()), height);
        QCOMPARE(dlg.cmbPrintDays->currentIndex(), printDays);
        QCOMPARE(dlg.cmbShowFloat->currentIndex(), showFloat);
    }

    // An empty or refused height leaves the delivered 296.78 in the row. 043.00 is accepted and
    // stored as 43, while 042.99 is refused, so 43 is the lowest height that saves.
    void saving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("keys"); // typed into the emptied height box; "A4"/"B5": the menu
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("storedHeight");
        QTest::newRow("43 followed by blanks") << "  某某公司 " << "43" << true << "43";
        QTest::newRow("exactly 43.00") << "甲" << "043.00" << true << "43";
        // B5 goes through SetStandardHeight: the box shows 256.80 and the row stores 256.8.
        QTest::newRow("B5") << "甲" << "B5" << true << "256.8";
        QTest::newRow("A4") << "甲" << "A4" << true << "296.78";
        QTest::newRow("empty mask") << "  某某公司 " << "" << false << "296.78";
        QTest::newRow("below the minimum") << "甲" << "042.99" << false << "296.78";
        // A quote and a percent sign in the name must be stored as data, with the name trimmed.
        QTest::newRow("quote and percent in the name") << "O'Neil 100%" << "100" << true << "100";
    }
    void saving()
    {
        QFETCH(QString, name);
        QFETCH(QString, keys);
        QFETCH(bool, saved);
        QFETCH(QString, storedHeight);
        Session s;
        const QString storedName = s.dm.GetDataBySQL(QStringLiteral("select EntName from TPara"));
        TfrmParaSet dlg(s.company);
        dlg.ReadyData();
        dlg.show();
        dlg.EditEntName->setText(name);
        // A4 and B5 are applied the way the menu applies them, not typed; the box must then show
        // the standard height.
        if (keys == QLatin1String("A4") || keys == QLatin1String("B5")) {
            dlg.SetStandardHeight(keys);
            QCOMPARE(NormalizeNumText(dlg.heightText()), keys == QLatin1String("B5") ? QStringLiteral("256.80")
                                                                                   : QStringLiteral("296.78"));
        } else {
            // The box is cleared, focused and its cursor put at the start, so that keyClicks fill
            // the input mask from its first place.
            dlg.EditBillHeight->clear();
            dlg.EditBillHeight->setFocus();
            dlg.EditBillHeight->home(false);
            QTest::keyClicks(dlg.EditBillHeight, keys);
        }
        // All three options are set to 1. A saved row then reads "111" through the concatenation
        // below, and a refused save leaves the delivered "000".
        dlg.cmbPrintDays->setCurrentIndex(1);
        dlg.cmbShowFloat->setCurrentIndex(1);
        QVERIFY(!dlg.chkHideZero->isChecked()); // off as delivered
        dlg.chkHideZero->setChecked(true);
        // SaveData returns whether the row was written. Refusal comes with kMinHeightMessage;
        // success shows no message.
        QCOMPARE(dlg.SaveData(), saved);
        const QString trimmed = name.trimmed();
        QCOMPARE(dlg.EditEntName->text(), trimmed); // trimmed even when refused
        QCOMPARE(s.ui.messages, saved ? QStringList() : QStringList{kMinHeightMessage});
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select BillHeight from TPara")), storedHeight);
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select EntName from TPara")), saved ? trimmed : storedName);
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select PrintDays || ShowFloat || HideZero from TPara")),
                 saved ? QStringLiteral("111") : QStringLiteral("000"));
        // A second dialog reads the stored HideZero back, which proves the save reached the row
        // and not only the widget.
        TfrmParaSet again(s.company);
        again.ReadyData();
        QCOMPARE(again.chkHideZero->isChecked(), saved);
        // The company every feature works on reads the stored row at once.
        QCOMPARE(s.company.name(), saved ? trimmed : storedName);
    }

    // The trigger aborts every update of TPara, so the click on cmdSH must report kStoreDbError
    // and the dialog's result stays Rejected.
    void storeFailureKeepsTheDialogOpen()
    {
        Session s;
        TfrmParaSet dlg(s.company);
        dlg.ReadyData();
        // A stored row that cannot be updated.
        s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before update on TPara "
                                             "begin select raise(abort, 'disk full'); end"));
        dlg.cmdSH->click();
        QCOMPARE(s.ui.messages, QStringList{kStoreDbError});
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
};

// Values the parameters dialog keeps whole, and texts that do not fit.
class TestParaSetTrust : public QObject {
    Q_OBJECT
private slots:
    // A stored height wider than the box's mask must be shown whole and saved back unchanged, not
    // cut to the mask.
    void heightThatDoesNotFitTheMaskIsKept()
    {
        Session s;
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set BillHeight=1234.5"));
        TfrmParaSet dlg(s.company);
        dlg.ReadyData();
        QCOMPARE(dlg.EditBillHeight->text(), QStringLiteral("1234.50"));
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select BillHeight from TPara")), QStringLiteral("1234.5"));
    }

    // The dialog as the operator sees it: every label, box and button whole.
    void nothingIsCut()
    {
        // Waiting for the window to be exposed lets the layout settle before the grab, which
        // KeepShot stores. CutTexts must then list no clipped text.
        Session s;
        TfrmParaSet dlg(s.company);
        dlg.ReadyData();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        KeepShot(dlg.grab().toImage());
        QCOMPARE(CutTexts(dlg), QStringList());
    }

    // Typing 51 copies of one CJK character leaves 50 in the box, which the check counts as 100
    // GBK bytes. A setText of 51 copies gets past that limit, so SaveData has to refuse it with
    // TooLongMessage and keep the stored name.
    void companyNameHoldsItsColumn()
    {
        Session s;
        TfrmParaSet dlg(s.company);
        dlg.ReadyData();
        dlg.show();
        dlg.EditEntName->clear();
        typeText(dlg.EditEntName, QString(51, QChar(0x5DE5)));
        QCOMPARE(dlg.EditEntName->text(), QString(50, QChar(0x5DE5))); // 100 GBK bytes
        const QString before = s.dm.GetDataBySQL(QStringLiteral("select EntName from TPara"));
        dlg.EditEntName->setText(QString(51, QChar(0x5DE5)));
        QVERIFY(!dlg.SaveData());
        QCOMPARE(s.ui.messages, QStringList{TooLongMessage(QStringLiteral("公司名称"), 100)});
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select EntName from TPara")), before);
    }
};

// The data file keyed by the operator's password: the login at start, the recovery code
// across changes, a change killed half way, and no secret in clear anywhere in the folder.
class TestDatabaseLock : public QObject {
    Q_OBJECT

    QList<int> waits;

    // The path of the session's database file, as the recovery and open checks need it.
    QString databaseOf(Session& s) const { return s.folder.file(schema::kDatabaseFile); }

    // Sets a first password on the session's file; returns the recovery code shown.
    static QString lock(Session& s, const QString& password)
    {
        // ChangeDatabasePassword gives a code only for a first password, as the second change in
        // the forgotten-password test shows. With no code this returns an empty string.
        const std::optional<QString> code = data::ChangeDatabasePassword(s.dm.ADOLocal, password);
        return code.value_or(QString());
    }

private slots:
    // Runs before each test. The shared gate is told of a success so that tries from an earlier
    // test do not carry over. Its sleep then records the seconds asked instead of sleeping.
    void init()
    {
        waits.clear();
        data::LoginGate::instance().succeeded();
        data::LoginGate::instance().sleep = [this](int seconds) { waits << seconds; };
    }

    void loginAsksUntilTheRightPassword()
    {
        Session s;
        lock(s, QStringLiteral("Pw-1"));
        // Closing the session's connection makes LogIn open the file anew through a fresh TDM.
        s.dm.ADOLocal.close();
        // Scripted answers are consumed in the order they were queued: six wrong passwords, then
        // the right one.
        for (int i = 0; i < 6; ++i)
            answerPrompt(s.ui, QStringLiteral("wrong %1").arg(i));
        answerPrompt(s.ui, QStringLiteral("Pw-1"));
        TDM dm;
        QVERIFY(LogIn(dm, s.folder.path()));
        QVERIFY(dm.ADOLocal.isConnected());
        QCOMPARE(s.ui.messages, QStringList(6, kWrongPassword));
        // Five wrong tries are free; the sixth and the seventh wait first.
        QCOMPARE(waits, (QList<int>{3, 3}));
        QCOMPARE(s.ui.dialogTitles, QStringList(7, kLoginPrompt));
        QCOMPARE(data::LoginGate::instance().secondsToWait(), 0);
    }

    void loginGivenUpEndsTheProgram()
    {
        Session s;
        lock(s, QStringLiteral("Pw-1"));
        s.dm.ADOLocal.close();
        // Passing false answers the prompt by closing it. LogIn then returns false without
        // connecting and without any message.
        answerPrompt(s.ui, QStringLiteral("Pw-1"), false); // the close box
        TDM dm;
        QVERIFY(!LogIn(dm, s.folder.path()));
        QVERIFY(!dm.ADOLocal.isConnected());
        QVERIFY(s.ui.messages.isEmpty());
    }

    void noPasswordAsksNothing()
    {
        Session s;
        s.dm.ADOLocal.close();
        TDM dm;
        // A file with no password logs in without any prompt, and no recovery file is created next
        // to it.
        QVERIFY(LogIn(dm, s.folder.path()));
        QVERIFY(s.ui.dialogTitles.isEmpty());
        QVERIFY(!QFile::exists(data::RecoveryFilePath(databaseOf(s))));
    }

    // 忘记密码: the code opens the way to a new password, and keeps working for the next.
    void forgottenPasswordIsReplacedByTheRecoveryCode()
    {
        // Only the first password yields a code; the second change returns none. The first code is
        // then used after a password the code was never shown for.
        Session s;
        const QString code = lock(s, QStringLiteral("first"));
        QVERIFY(!code.isEmpty());
        QVERIFY(!data::ChangeDatabasePassword(s.dm.ADOLocal, QStringLiteral("second"))); // no new code
        s.dm.ADOLocal.close();

        // The login prompt is answered by clicking cmdForgot, which leads to the text request for
        // the recovery code.
        s.ui.answerDialog([](QDialog& d) {
            dynamic_cast<TfrmPassInput&>(d).cmdForgot->click();
            return d.result();
        });
        // The code is entered in lower case with spaces in place of the dashes, so case and
        // separators must not matter to the check.
        s.ui.answerText(code.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')));
        // The new password is asked twice, once and then again as confirmation.
        answerPrompt(s.ui, QStringLiteral("third"));
        answerPrompt(s.ui, QStringLiteral("third"));
        TDM dm;
        QVERIFY(LogIn(dm, s.folder.path()));
        // The reset is reported with kPasswordReset, and the file then opens with the new
        // password.
        QCOMPARE(s.ui.messages, QStringList{kPasswordReset});
        QVERIFY(db::Connection::opensWith(databaseOf(s), db::Key::passphrase(QStringLiteral("third"))));
        // The same code still recovers the password set through it, so one code keeps working
        // across changes.
        const auto recovered = data::RecoverPassword(databaseOf(s), code);
        QVERIFY(recovered);
        QVERIFY(*recovered == db::Secret(QStringLiteral("third")));
        QVERIFY(!data::RecoverPassword(databaseOf(s), QStringLiteral("0000-0000-0000-0000-0000-0000")));
    }

    void wrongRecoveryCodeGoesBackToTheLoginBox()
    {
        // A code that does not match gives kWrongRecoveryCode and returns to the login box, where
        // the real password still logs in.
        Session s;
        lock(s, QStringLiteral("first"));
        s.dm.ADOLocal.close();
        s.ui.answerDialog([](QDialog& d) {
            dynamic_cast<TfrmPassInput&>(d).cmdForgot->click();
            return d.result();
        });
        s.ui.answerText(QStringLiteral("ABCD-EFGH-JKMN-PQRS-TVWX-YZ01"));
        answerPrompt(s.ui, QStringLiteral("first"));
        TDM dm;
        QVERIFY(LogIn(dm, s.folder.path()));
        QCOMPARE(s.ui.messages, QStringList{kWrongRecoveryCode});
        QVERIFY(db::Connection::opensWith(databaseOf(s), db::Key::passphrase(QStringLiteral("first"))));
    }

    void backToNoPasswordForgetsTheRecoveryFile()
    {
        Session s;
        lock(s, QStringLiteral("first"));
        QVERIFY(QFile::exists(data::RecoveryFilePath(databaseOf(s))));
        // The recovery file must carry no read or write permission for group or others.
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        QVERIFY(!(QFile::permissions(data::RecoveryFilePath(databaseOf(s))) & others));
        // Going back to 580 removes the recovery file and returns the file to the delivered key. A
        // password set after that issues a fresh code.
        data::ChangeDatabasePassword(s.dm.ADOLocal, QStringLiteral("580"));
        QVERIFY(!QFile::exists(data::RecoveryFilePath(databaseOf(s))));
        QVERIFY(db::Connection::opensWith(databaseOf(s), schema::DeliveredKey()));
        // A later password makes a new code.
        QVERIFY(!lock(s, QStringLiteral("again")).isEmpty());
    }

    // A change killed after the re-key, before the recovery file moved: the code still
    // finds the password, and the next login puts the file right.
    void changeKilledBeforeTheRecoveryFileMoved()
    {
        // Builds a half-done change by hand. The recovery file from before the change is restored
        // in place, the new one is left aside as .next, and the new password is left in LogPass in
        // plain text.
        Session s;
        const QString code = lock(s, QStringLiteral("first"));
        const QString recovery = data::RecoveryFilePath(databaseOf(s));
        QVERIFY(QFile::copy(recovery, recovery + QStringLiteral(".old")));
        data::ChangeDatabasePassword(s.dm.ADOLocal, QStringLiteral("second"));
        QVERIFY(QFile::rename(recovery, recovery + QStringLiteral(".next")));
        QVERIFY(QFile::rename(recovery + QStringLiteral(".old"), recovery));
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set LogPass='second'"));
        s.dm.ADOLocal.close();
        // Even in this state the first code recovers the second password.
        const auto recovered = data::RecoverPassword(databaseOf(s), code);
        QVERIFY(recovered && *recovered == db::Secret(QStringLiteral("second")));

        // Logging in with the second password must clean up: no .next file, no stored password,
        // and LogPass back to 580.
        answerPrompt(s.ui, QStringLiteral("second"));
        TDM dm;
        QVERIFY(LogIn(dm, s.folder.path()));
        QVERIFY(!QFile::exists(recovery + QStringLiteral(".next")));
        QVERIFY(!data::HasStoredPassword(dm.ADOLocal));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select LogPass from TPara")), QStringLiteral("580"));
        // The call removes .next if it exists, so the recovery check that follows relies only on
        // the recovery file the login left.
        QFile::remove(recovery + QStringLiteral(".next"));
        const auto again = data::RecoverPassword(databaseOf(s), code);
        QVERIFY(again && *again == db::Secret(QStringLiteral("second")));
    }

    // With a password set, no file of the program folder holds the login password, the
    // mail account's password or a payslip password in clear: only the encrypted file
    // and its backup hold them.
    void noSecretInClearInTheFolder()
    {
        // Three distinct secrets, one for each place a password is kept: the login, the mail
        // account and a payslip.
        Session s;
        const QString login = QStringLiteral("Login-Pw-7788");
        const QString smtp = QStringLiteral("Smtp-Secret-991");
        const QString payslip = QStringLiteral("Slip-Pass-4455");
        // The mail and payslip passwords go in as bound parameters, so they are written as given.
        s.dm.ADOLocal.execute(QStringLiteral("insert into TMailPara (Server, Account, Password) values ('127.0.0.1', 'a', ?)"), {smtp});
        s.dm.ADOLocal.execute(QStringLiteral("insert into TEmployee (DepartName, EmpName, SlipPass) values ('财务部', '张三', ?)"), {payslip});
        TfrmPassSet dlg(s.dm);
        dlg.EditOld->setText(QStringLiteral("580"));
        dlg.EditNew->setText(login);
        dlg.EditNewEnsure->setText(login);
        QVERIFY(dlg.CheckPass());
        QVERIFY(dlg.EditNew->text().isEmpty() && dlg.EditNewEnsure->text().isEmpty());
        // The connection is closed before the scan, so the files are read as they stand once the
        // program lets go of them.
        s.dm.ADOLocal.close();
        // Every file under the folder is read, hidden ones and subfolders included.
        QDirIterator it(s.folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            for (const QString& secret : {login, smtp, payslip}) {
                QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(f.fileName()));
                // The same secret is also searched for as raw UTF-16 code units in host byte
                // order, two bytes for each QChar.
                QVERIFY2(!bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)),
                         qPrintable(f.fileName()));
            }
            ++files;
        }
        // More than one file must have been read, so the scan covered more than the database
        // alone.
        QVERIFY(files > 1);
    }
};

// Runs the four classes as one test program.
SLIP_TEST_MAIN(TestPasswords, TestParaSet, TestParaSetTrust, TestDatabaseLock)

#include "tst_settings.moc"
