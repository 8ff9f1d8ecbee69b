/*
 * Builds the dialog that changes the login password and, through data::ChangeDatabasePassword, the
 * key of the data file. Button1Click calls CheckPass and closes the dialog only when it returns
 * true. CheckPass compares the two new entries, then checks the old password against
 * m_dm.ADOLocal, and only then stores the new one; a recovery code returned by the store is shown
 * at once with ShowRecoveryKey, parented to this dialog. ShowPassSet runs the dialog modally on
 * the stack, so it is destroyed on return.
 */
#include "settings/uPassSet.h"

#include "data/Schema.h"
#include "data/DatabaseLock.h"
#include "settings/uRecoveryKey.h"
#include "data/uDM.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// All three password boxes are built here so they mask input the same way.
QLineEdit* maskedBox(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return e;
}

} // namespace

TfrmPassSet::TfrmPassSet(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("参数修改密码设置"));

    EditOld = maskedBox(this);
    EditNew = maskedBox(this);
    EditNewEnsure = maskedBox(this);
    Label4 = new QLabel(QStringLiteral("初始密码为") + schema::kInitialPassword, this);
    auto* oldRow = new QHBoxLayout;
    oldRow->addWidget(EditOld);
    oldRow->addWidget(Label4);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("原密码"), oldRow);
    form->addRow(QStringLiteral("新密码"), EditNew);
    form->addRow(QStringLiteral("确认新密码"), EditNewEnsure);

    auto* hint = new QGroupBox(QStringLiteral("提示"), this);
    Memo1 = new QLabel(QStringLiteral("如果密码修改为初始密码为空（或") + schema::kInitialPassword
                           + QStringLiteral("），则表示\n登陆不需要输入密码！否则，表示登陆（清除数据\n以及还原数据）需要输入密码。"),
                       hint);
    QFont big = Memo1->font();
    // The hint text is drawn at 1.2 times the inherited point size, e.g. 9 pt becomes 10.8 pt.
    big.setPointSizeF(big.pointSizeF() * 1.2);
    Memo1->setFont(big);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* hintLayout = new QVBoxLayout(hint);
    hintLayout->addWidget(Memo1);
    lblLock = new QLabel(kPasswordKeysTheFile, hint);
    lblLock->setStyleSheet(QStringLiteral("color: #a00000;"));
    hintLayout->addWidget(lblLock);

    Button1 = new QPushButton(QStringLiteral("确认(&E)"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("取消(&X)"), this);
    connect(Button1, &QPushButton::clicked, this, &TfrmPassSet::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addLayout(form);
    top->addWidget(hint);
    auto* buttons = ui::ButtonRow({Button1, Button2});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmPassSet::CheckPass()
{
    // Mismatching new entries clear both new boxes and keep the old one; the old password is not
    // checked in this case.
    if (EditNew->text() != EditNewEnsure->text()) {
        ui::ShowError(QStringLiteral("新密码与确认输入的新密码不一致！"));
        EditNew->clear();
        EditNewEnsure->clear();
        return false;
    }
    bool oldIsRight = false;
    // A failed read returns false, which keeps the dialog open with all three entries as typed.
    if (!ui::RunStep(QStringLiteral("读取数据文件发生错误！"),
                     [&] { oldIsRight = data::IsPasswordInForce(m_dm.ADOLocal, EditOld->text()); }))
        return false;
    if (!oldIsRight) {
        ui::ShowError(QStringLiteral("要修改密码，必须输入正确的原密码！"));
        EditOld->clear();
        EditOld->setFocus();
        return false;
    }
    // The file is re-keyed by the new password; a first password brings a recovery code.
    std::optional<QString> code;
    const QString password = EditNew->text();
    // All boxes are cleared before storing, so the typed passwords do not stay in the dialog
    // whether storing succeeds or fails.
    EditOld->clear();
    EditNew->clear();
    EditNewEnsure->clear();
    if (ui::RunStep(kStoreDbError, [&] { code = data::ChangeDatabasePassword(m_dm.ADOLocal, password); })) {
        ui::ShowMessage(QStringLiteral("修改密码成功！"));
        if (code)
            ShowRecoveryKey(*code, this);
    }
    // Also reached when RunStep reported a storing failure, so the dialog closes after that
    // message instead of offering another try.
    return true;
}

void TfrmPassSet::Button1Click()
{
    if (CheckPass())
        accept();
}

void ShowPassSet(TDM& dm, QWidget* parent)
{
    TfrmPassSet dlg(dm, parent);
    ui::current().execDialog(dlg);
}
