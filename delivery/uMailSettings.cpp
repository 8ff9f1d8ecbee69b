/*
 * Edits the company's mail sending settings in a dialog. ReadyData fills the controls from the
 * stored settings, settings() reads them back, and SaveData checks them with CheckMailSettings
 * before storing them. The test button builds a message from the current, unsaved controls and
 * sends it to the sender's own address on a worker thread, while the window keeps handling events
 * so that the same button can abort it. ShowMailSettings opens the dialog modally, and only after
 * ReadyData succeeds.
 */
#include "delivery/uMailSettings.h"
#include "payroll/Company.h"

#include "data/uDM.h"
#include "platform/ui/Ui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <chrono>
#include <future>

TfrmMailSettings::TfrmMailSettings(payroll::Company& company, QWidget* parent)
    : QDialog(parent), m_company(company)
{
    setWindowTitle(QStringLiteral("邮件设置"));
    EditServer = new QLineEdit(this);
    EditPort = new QSpinBox(this);
    EditPort->setRange(1, 65535);
    cmbSecurity = new QComboBox(this);
    cmbSecurity->addItems({QStringLiteral("无"), QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")});
    // The usual port of each kind of connection, unless the operator typed another.
    connect(cmbSecurity, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The port follows the security choice only while it holds one of the three usual ports.
        // At 465, picking STARTTLS (index 2) gives 587, while 2525 stays as typed. The clamp maps
        // an index of -1 (nothing chosen) to 25.
        const int usual[] = {25, 465, 587};
        if (EditPort->value() == 25 || EditPort->value() == 465 || EditPort->value() == 587)
            EditPort->setValue(usual[std::clamp(i, 0, 2)]);
    });
    EditAccount = new QLineEdit(this);
    EditPassword = new QLineEdit(this);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditFromName = new QLineEdit(this);
    EditFromAddr = new QLineEdit(this);
    EditSubject = new QLineEdit(this);
    EditBody = new QPlainTextEdit(this);
    EditBody->setMinimumHeight(140);
    EditPause = new QSpinBox(this);
    // The upper bound comes from delivery::kMostPauseSeconds; at 0 the box shows 不间隔 instead of a
    // number.
    EditPause->setRange(0, delivery::kMostPauseSeconds);
    EditPause->setSuffix(QStringLiteral(" 秒"));
    EditPause->setSpecialValueText(QStringLiteral("不间隔"));
    EditPause->setToolTip(QStringLiteral("有的邮箱限制每分钟发送的封数：例如每分钟最多20封，填3秒。"));
    lblTest = new QLabel(this);
    cmdTest = new QPushButton(QStringLiteral("发送测试邮件"), this);
    cmdSH = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    connect(cmdTest, &QPushButton::clicked, this, &TfrmMailSettings::cmdTestClick);
    connect(cmdSH, &QPushButton::clicked, this, &TfrmMailSettings::cmdSHClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("SMTP服务器"), EditServer);
    form->addRow(QStringLiteral("端口"), EditPort);
    form->addRow(QStringLiteral("安全连接"), cmbSecurity);
    form->addRow(QStringLiteral("账号"), EditAccount);
    form->addRow(QStringLiteral("密码"), EditPassword);
    form->addRow(QStringLiteral("发件人名称"), EditFromName);
    form->addRow(QStringLiteral("发件人地址"), EditFromAddr);
    form->addRow(QStringLiteral("邮件主题"), EditSubject);
    form->addRow(QStringLiteral("邮件正文"), EditBody);
    form->addRow(QStringLiteral("每封间隔"), EditPause);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addWidget(lblTest, 1);
    buttons->addWidget(cmdSH);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("主题和正文中可用：{公司} {月度} {部门} {姓名} {密码规则}（只说明规则，不含密码本身）"), this));
    layout->addLayout(buttons);
    resize(520, 520);
}

bool TfrmMailSettings::ReadyData()
{
    delivery::MailSettings s;
    // A failed read shows kReadDbError and returns false before any control is changed.
    if (!ui::RunStep(kReadDbError, [&] { s = delivery::ReadMailSettings(m_company.conn()); }))
        return false;
    EditServer->setText(s.server);
    // Signals are blocked while the stored security is selected, so the usual-port handler cannot
    // replace the port. The stored port is then set after it for the same reason.
    cmbSecurity->blockSignals(true);
    cmbSecurity->setCurrentIndex(std::clamp(s.security, 0, 2));
    cmbSecurity->blockSignals(false);
    EditPort->setValue(s.port);
    EditAccount->setText(s.account);
    EditPassword->setText(s.password);
    EditFromName->setText(s.fromName);
    EditFromAddr->setText(s.fromAddress);
    EditSubject->setText(s.subject);
    EditBody->setPlainText(s.body);
    EditPause->setValue(s.pauseSeconds);
    return true;
}

delivery::MailSettings TfrmMailSettings::settings() const
{
    delivery::MailSettings s;
    // Text fields are trimmed, except the password, subject and body, which are kept exactly as
    // typed.
    s.server = EditServer->text().trimmed();
    s.port = EditPort->value();
    s.security = cmbSecurity->currentIndex();
    s.account = EditAccount->text().trimmed();
    s.password = EditPassword->text();
    s.fromName = EditFromName->text().trimmed();
    s.fromAddress = EditFromAddr->text().trimmed();
    s.subject = EditSubject->text();
    s.body = EditBody->toPlainText();
    s.pauseSeconds = EditPause->value();
    return s;
}

bool TfrmMailSettings::SaveData()
{
    const delivery::MailSettings s = settings();
    // Nothing is stored unless CheckMailSettings returns an empty fault text; that text is shown
    // as it is.
    if (const QString fault = delivery::CheckMailSettings(s); !fault.isEmpty()) {
        ui::ShowError(fault);
        return false;
    }
    return ui::RunStep(kStoreDbError, [&] { delivery::StoreMailSettings(m_company.conn(), s); });
}

bool TfrmMailSettings::cmdTestClick()
{
    // A click during a test arrives through processEvents in the wait loop below. It only asks the
    // running sender to abort; the outer call then finishes and restores the controls.
    if (m_testing) { // the button reads 取消测试
        if (m_testSender)
            m_testSender->abort();
        return false;
    }
    // The test uses the controls as they are now, so unsaved changes can be tried before 保存.
    const delivery::MailSettings s = settings();
    if (const QString fault = delivery::CheckMailSettings(s); !fault.isEmpty()) {
        ui::ShowError(fault);
        return false;
    }
    delivery::OutgoingMail mail;
    // The message goes to the configured sender address, so a successful test lands in that
    // mailbox.
    mail.to = s.fromAddress;
    mail.toName = s.fromName;
    mail.subject = QStringLiteral("工资条邮件设置测试");
    mail.body = QStringLiteral("这是一封测试邮件：收到它说明邮件设置可以使用。");
    // Off the window's thread: the window is drawn and the test can be cut meanwhile.
    delivery::MailSender sender(s, testSilenceSeconds);
    m_testing = true;
    // m_testSender points at the local sender only while the loop below runs. It is reset to null
    // before the function returns, so a later click cannot reach the destroyed object.
    m_testSender = &sender;
    const QString caption = cmdTest->text();
    cmdTest->setText(QStringLiteral("取消测试"));
    // 保存 and 退出 stay disabled while testing; the test button stays live as the cancel control.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdSH, cmdCancel})
        w->setEnabled(false);
    lblTest->setText(QStringLiteral("正在连接%1…").arg(s.server.trimmed()));
    // The task captures sender and mail by reference. This holds because get() is reached before
    // either local goes out of scope.
    std::future<delivery::SendResult> sending = std::async(std::launch::async, [&sender, &mail] { return sender.send(mail); });
    // Polls every 50 ms and lets the window process events for up to 50 ms between polls. This
    // keeps the window drawn and the cancel click reachable.
    while (sending.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const delivery::SendResult result = sending.get();
    m_testing = false;
    m_testSender = nullptr;
    cmdTest->setText(caption);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdSH, cmdCancel})
        w->setEnabled(true);
    lblTest->clear();
    // An aborted test ends silently and returns false; only a finished attempt shows success or
    // the server's reply.
    if (result.cut)
        return false; // the operator cut it
    if (result.sent)
        ui::ShowMessage(QStringLiteral("测试邮件已发送到%1，请查收。").arg(s.fromAddress));
    else
        ui::ShowError(QStringLiteral("测试邮件发送失败！\n原因：") + result.reply);
    return result.sent;
}

void TfrmMailSettings::cmdSHClick()
{
    if (SaveData())
        accept();
}

// Returns false without opening the dialog when the settings cannot be read. Otherwise it returns
// true only when the dialog is accepted, which cmdSHClick does after a successful save.
bool ShowMailSettings(payroll::Company& company, QWidget* parent)
{
    TfrmMailSettings dlg(company, parent);
    if (!dlg.ReadyData())
        return false;
    return ui::current().execDialog(dlg) == QDialog::Accepted;
}
