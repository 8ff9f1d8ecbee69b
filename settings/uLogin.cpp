/*
 * Opens the company database at login and asks for passwords. LogIn first connects without a
 * password. While the database stays locked, it shows the password box, and each try passes
 * through the shared LoginGate: waitBeforeTry first, then succeeded or failed. The box's
 * forgotten-password button runs recoverAtLogin, which turns a recovery code into the old key,
 * connects with it and sets a new password. KeyByStoredPassword keys an older file by the password
 * held in its parameter row.
 */
#include "settings/uLogin.h"

#include "data/ParameterRow.h"
#include "data/Schema.h"
#include "data/uDM.h"
#include "platform/db/Connection.h"
#include "platform/ui/Ui.h"
#include "data/DatabaseLock.h"
#include "settings/uPassInput.h"
#include "settings/uRecoveryKey.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A new password typed twice; nothing when the boxes differ (said) or were cancelled.
std::optional<QString> askNewPassword()
{
    const QString first = InputPassword(kForgotCaption, QStringLiteral("请输入新密码："));
    const QString second = InputPassword(kForgotCaption, QStringLiteral("请再次输入新密码："));
    if (first != second) {
        ui::ShowError(QStringLiteral("新密码与确认输入的新密码不一致！"));
        return std::nullopt;
    }
    return first;
}

// 忘记密码: the recovery code unseals the password in force, which opens the file, and a
// new password takes its place. False sends the operator back to the login box.
bool recoverAtLogin(TDM& dm, const QString& programFolder)
{
    const auto code = ui::current().inputText(kForgotCaption, kRecoveryPrompt, QString());
    // A cancelled or blank code goes back to the login box without counting as a try.
    if (!code || code->trimmed().isEmpty())
        return false;
    data::LoginGate& gate = data::LoginGate::instance();
    gate.waitBeforeTry();
    const std::optional<db::Secret> old = data::RecoverPassword(programFolder + schema::kDatabaseFile, *code);
    if (!old) {
        gate.failed();
        ui::ShowError(kWrongRecoveryCode);
        return false;
    }
    gate.succeeded();
    const std::optional<QString> password = askNewPassword();
    if (!password)
        return false;
    // The recovered secret opens the file first, because the password change works on the open
    // connection.
    if (!dm.ConnectTo(programFolder, {db::Key::Format::Passphrase, *old})) {
        ui::ShowError(kInstallMessage);
        return false;
    }
    if (!ui::RunStep(kStoreDbError, [&] { data::ChangeDatabasePassword(dm.ADOLocal, *password); }))
        return true; // opened by the password before; it stays in force
    ui::ShowMessage(kPasswordReset);
    return true;
}

} // namespace

bool LogIn(TDM& dm, const QString& programFolder)
{
    if (dm.ConnectTo(programFolder))
        return true;
    data::LoginGate& gate = data::LoginGate::instance();
    while (dm.Locked()) {
        TfrmPassInput prompt;
        prompt.setWindowTitle(kLoginPrompt);
        prompt.lblHint->setText(kLoginPrompt);
        prompt.cmdForgot->show();
        const int answer = ui::current().execDialog(prompt);
        // A failed recovery shows the box again; a successful one leaves the loop with the
        // database open.
        if (answer == TfrmPassInput::kForgotten) {
            if (recoverAtLogin(dm, programFolder))
                break;
            continue;
        }
        if (answer != QDialog::Accepted)
            return false;
        gate.waitBeforeTry();
        if (dm.ConnectTo(programFolder, data::DatabaseKeyFor(prompt.EditPass->text()))) {
            gate.succeeded();
            break;
        }
        prompt.EditPass->clear();
        // Only a failure that leaves the database locked counts against the gate and says the
        // password was wrong.
        if (dm.Locked()) {
            gate.failed();
            ui::ShowError(kWrongPassword);
        }
    }
    // Reached after a successful break or when the file is neither locked nor open; the message
    // differs for a newer database, and true lets the program go on.
    if (!dm.ADOLocal.isConnected()) {
        ui::ShowError(dm.NewerDatabase() ? kNewerDatabaseMessage : kInstallMessage);
        return true;
    }
    // A change of password killed half way is put right now.
    ui::Quietly([&] { data::SettleAfterLogin(dm.ADOLocal); });
    return true;
}

std::optional<QString> AskPassword(const QString& caption, const QString& hint)
{
    TfrmPassInput prompt;
    prompt.setWindowTitle(caption);
    prompt.lblHint->setText(hint);
    if (ui::current().execDialog(prompt) != QDialog::Accepted)
        return std::nullopt;
    return prompt.EditPass->text();
}

std::optional<QString> AskBackupPassword(bool again)
{
    if (again)
        ui::ShowError(kWrongPassword);
    return AskPassword(QStringLiteral("还原数据"), kBackupPasswordPrompt);
}

void KeyByStoredPassword(db::Connection& conn, QWidget* parent)
{
    QString stored;
    std::optional<QString> code;
    // Reading and rekeying share one step, so a failure in either shows kStoreDbError and no
    // recovery code.
    if (!ui::RunStep(kStoreDbError, [&] {
            stored = data::ReadParameterRow(conn).logPass.toString();
            code = data::ChangeDatabasePassword(conn, stored);
        }))
        return;
    if (code)
        ShowRecoveryKey(*code, parent);
}
