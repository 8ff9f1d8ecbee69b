/*
 * Shows a newly issued recovery code in a read-only box set in an enlarged bold fixed-width font,
 * with advice text, a copy button and a close button. The code is only displayed and copied to the
 * clipboard; nothing here stores it. ShowRecoveryKey runs the dialog modally on the stack.
 */
#include "settings/uRecoveryKey.h"

#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmRecoveryKey::TfrmRecoveryKey(const QString& code, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("恢复密钥"));
    auto* lead = new QLabel(QStringLiteral("密码已设置。您的恢复密钥是："), this);
    EditCode = new QLineEdit(code, this);
    EditCode->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(mono.pointSizeF() * 1.6);
    mono.setBold(true);
    EditCode->setFont(mono);
    EditCode->setAlignment(Qt::AlignCenter);
    // The minimum width is the code's width in the enlarged font plus 40 pixels, so the whole code
    // shows without scrolling.
    EditCode->setMinimumWidth(EditCode->fontMetrics().horizontalAdvance(code) + 40);
    lblAdvice = new QLabel(kRecoveryAdvice, this);
    lblAdvice->setWordWrap(false);
    cmdCopy = new QPushButton(QStringLiteral("复制(&C)"), this);
    cmdClose = new QPushButton(QStringLiteral("我已保存(&O)"), this);
    cmdClose->setDefault(true);
    // The clipboard gets the box's text; since the box is read-only, the operator cannot alter it
    // before copying.
    connect(cmdCopy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(EditCode->text()); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lead);
    layout->addWidget(EditCode);
    layout->addWidget(lblAdvice);
    layout->addLayout(ui::ButtonRow({cmdCopy, cmdClose}));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ShowRecoveryKey(const QString& code, QWidget* parent)
{
    TfrmRecoveryKey dlg(code, parent);
    ui::current().execDialog(dlg);
}
