/*
 * Builds the masked password prompt and the single login check that uses it. InputPassword runs a
 * TfrmPassInput modally and returns the typed text whichever button closed it, so a cancelled
 * prompt looks like an empty answer. CheckLoginPassword first asks data::HasPassword whether
 * anything guards the connection, prompts only then, and brackets the comparison with the
 * LoginGate singleton: waitBeforeTry before checking, then succeeded or failed so the gate can
 * count misses in a row.
 */
#include "settings/uPassInput.h"

#include "data/Schema.h"
#include "data/DatabaseLock.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPassInput::TfrmPassInput(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("请输入密码"));
    lblHint = new QLabel(QStringLiteral("请输入密码："), this);
    EditPass = new QLineEdit(this);
    EditPass->setEchoMode(QLineEdit::Password);
    EditPass->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    EditPass->setMinimumWidth(220);
    cmdEnsure = new QPushButton(QStringLiteral("确认(&E)"), this);
    cmdEnsure->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    cmdForgot = new QPushButton(QStringLiteral("忘记密码(&F)"), this);
    // The button stays hidden until a caller shows it; its click ends exec with kForgotten instead
    // of Accepted or Rejected.
    cmdForgot->hide();
    connect(cmdEnsure, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdForgot, &QPushButton::clicked, this, [this] { done(kForgotten); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHint);
    layout->addWidget(EditPass);
    auto* buttons = ui::ButtonRow({cmdEnsure, cmdCancel, cmdForgot});
    layout->addLayout(buttons);
    // SetFixedSize sizes the window to its widgets and keeps it from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EditPass->setFocus();
}

QString InputPassword(const QString& caption, const QString& hint)
{
    TfrmPassInput prompt;
    prompt.setWindowTitle(caption);
    prompt.lblHint->setText(hint);
    ui::current().execDialog(prompt);
    return prompt.EditPass->text();
}

bool IsNoPassword(const QString& password)
{
    return password.isEmpty() || password == schema::kInitialPassword;
}

bool CheckLoginPassword(db::Connection& conn, const QString& captionAndHint)
{
    bool guarded = false;
    // Unreadable parameters ask nothing more than before: the window's own reads fail too.
    ui::Quietly([&] { guarded = data::HasPassword(conn); });
    // guarded starts false, so unless the lambda assigns it, the check passes without a prompt.
    if (!guarded)
        return true;
    const QString typed = InputPassword(captionAndHint, captionAndHint);
    data::LoginGate& gate = data::LoginGate::instance();
    // The wait comes before the comparison, so every try is slowed once the gate asks for it,
    // whether the answer turns out right or wrong.
    gate.waitBeforeTry();
    bool right = false;
    // right starts false, so a comparison the lambda does not complete is treated as a wrong
    // answer and reaches gate.failed().
    ui::Quietly([&] { right = data::IsPasswordInForce(conn, typed); });
    if (right) {
        gate.succeeded();
        return true;
    }
    gate.failed();
    ui::ShowError(kWrongPassword);
    return false;
}
