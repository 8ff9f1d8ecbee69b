#include "delivery/uMailSend.h"
#include "payroll/Company.h"

#include "data/uDM.h"
#include "delivery/uMailSettings.h"
#include "platform/ui/Ui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { Tick, Department, Name, Email, State, ColumnCount };
constexpr int kListed = 20;

} // namespace

TfrmMailSend::TfrmMailSend(payroll::Company& company, const QString& month, QWidget* parent, const payroll::OutputScope& scope)
    : QDialog(parent), m_company(company), m_month(month), m_scope(scope)
{
    setWindowTitle(QStringLiteral("邮件发送工资条 - %1").arg(month));
    gridMail = new QTableWidget(0, ColumnCount, this);
    gridMail->setHorizontalHeaderLabels({QString(), QStringLiteral("部门"), QStringLiteral("姓名"), QStringLiteral("电子邮箱"),
                                         QStringLiteral("状态")});
    gridMail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridMail->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridMail->verticalHeader()->setDefaultSectionSize(24);
    gridMail->setColumnWidth(Tick, 30);
    gridMail->setColumnWidth(Department, 90);
    gridMail->setColumnWidth(Name, 80);
    gridMail->setColumnWidth(Email, 200);
    gridMail->horizontalHeader()->setStretchLastSection(true);
    cmbRule = new QComboBox(this);
    cmbRule->addItems(delivery::PasswordRuleCaptions());
    cmdAll = new QPushButton(QStringLiteral("全选"), this);
    cmdSend = new QPushButton(QStringLiteral("发送选中"), this);
    cmdResend = new QPushButton(QStringLiteral("重发失败"), this);
    cmdSettings = new QPushButton(QStringLiteral("邮件设置"), this);
    cmdStop = new QPushButton(QStringLiteral("停止"), this);
    cmdStop->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    lblProgress = new QLabel(this);
    lblProgress->setMinimumWidth(90);
    connect(cmdAll, &QPushButton::clicked, this, &TfrmMailSend::cmdAllClick);
    connect(cmdSend, &QPushButton::clicked, this, &TfrmMailSend::cmdSendClick);
    connect(cmdResend, &QPushButton::clicked, this, &TfrmMailSend::cmdResendClick);
    connect(cmdSettings, &QPushButton::clicked, this, &TfrmMailSend::cmdSettingsClick);
    connect(cmdStop, &QPushButton::clicked, this, &TfrmMailSend::cmdStopClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* rule = new QHBoxLayout;
    rule->addWidget(new QLabel(QStringLiteral("PDF密码规则"), this));
    rule->addWidget(cmbRule);
    rule->addStretch();
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProgressBar1, 1);
    progress->addWidget(lblProgress);
    progress->addWidget(cmdStop);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAll, cmdSend, cmdResend, cmdSettings})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rule);
    layout->addWidget(gridMail);
    layout->addLayout(progress);
    layout->addLayout(buttons);
    resize(760, 520);
}

bool TfrmMailSend::ReadyData()
{
    if (!ui::RunStep(kReadDbError, [&] { m_data = delivery::ReadMonthRecipients(m_company, m_month); }))
        return false;
    // Only the pay rows of the chosen scope are listed, so only they can be sent.
    std::erase_if(m_data.recipients, [this](const delivery::MailRecipient& r) { return !m_scope.includes(r.slip.id, r.slip.department); });
    showRows();
    return true;
}

void TfrmMailSend::showRows()
{
    // Ticks survive a reload of the states.
    std::vector<bool> ticked(m_data.recipients.size(), false);
    for (int r : tickedRows())
        if (size_t(r) < ticked.size())
            ticked[size_t(r)] = true;
    gridMail->setRowCount(int(m_data.recipients.size()));
    for (int r = 0; r < int(m_data.recipients.size()); ++r) {
        const delivery::MailRecipient& m = m_data.recipients[size_t(r)];
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(ticked[size_t(r)] ? Qt::Checked : Qt::Unchecked);
        gridMail->setItem(r, Tick, tick);
        gridMail->setItem(r, Department, new QTableWidgetItem(m.slip.department));
        gridMail->setItem(r, Name, new QTableWidgetItem(m.slip.name));
        gridMail->setItem(r, Email, new QTableWidgetItem(m.email));
        const QString state = !m.hasEmail() && !m.last ? QStringLiteral("无邮箱") : delivery::MailStatusText(m.last);
        auto* stateItem = new QTableWidgetItem(state);
        stateItem->setToolTip(state);
        gridMail->setItem(r, State, stateItem);
    }
}

std::vector<int> TfrmMailSend::tickedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < gridMail->rowCount(); ++r)
        if (gridMail->item(r, Tick) && gridMail->item(r, Tick)->checkState() == Qt::Checked)
            rows.push_back(r);
    return rows;
}

void TfrmMailSend::cmdAllClick()
{
    const bool all = int(tickedRows().size()) < gridMail->rowCount();
    for (int r = 0; r < gridMail->rowCount(); ++r)
        gridMail->item(r, Tick)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
}

void TfrmMailSend::setRunning(bool running)
{
    for (QWidget* w : std::initializer_list<QWidget*>{gridMail, cmbRule, cmdAll, cmdSend, cmdResend, cmdSettings, cmdCancel})
        w->setEnabled(!running);
    cmdStop->setEnabled(running);
}

bool TfrmMailSend::sendRows(const std::vector<int>& rows)
{
    delivery::MailSettings settings;
    if (!ui::RunStep(kReadDbError, [&] { settings = delivery::ReadMailSettings(m_company.conn()); }))
        return false;
    if (const QString fault = delivery::CheckMailSettings(settings); !fault.isEmpty()) {
        ui::ShowError(QStringLiteral("请先完成邮件设置：") + fault);
        return false;
    }
    std::vector<const delivery::MailRecipient*> recipients;
    for (int r : rows)
        recipients.push_back(&m_data.recipients[size_t(r)]);
    m_stop = false;
    setRunning(true);
    delivery::MailRun run;
    delivery::MailSender sender(settings, silenceSeconds);
    const bool logged = ui::RunStep(kStoreDbError, [&] {
        run = delivery::SendPayslipMails(m_company.conn(), m_month, m_data.company, recipients, settings,
                                         delivery::PasswordRule(cmbRule->currentIndex()), sender, [this](int done, int total) {
                                             ProgressBar1->setMaximum(std::max(total, 1));
                                             ProgressBar1->setValue(done);
                                             lblProgress->setText(QStringLiteral("%1/%2").arg(done).arg(total));
                                             QCoreApplication::processEvents(); // repaint, and 停止 can be pressed
                                             return !m_stop;
                                         });
    });
    setRunning(false);
    ReadyData(); // the states as the log now holds them
    if (logged)
        ui::ShowMessage(delivery::MailRunSummary(run));
    return logged && run.sent > 0;
}

bool TfrmMailSend::cmdSendClick()
{
    std::vector<int> rows;
    QStringList before, noAddress;
    for (int r : tickedRows()) {
        const delivery::MailRecipient& m = m_data.recipients[size_t(r)];
        if (!m.hasEmail()) {
            noAddress << m.slip.name;
            continue;
        }
        if (m.sentBefore())
            before << m.slip.name;
        rows.push_back(r);
    }
    if (rows.empty()) {
        ui::ShowError(noAddress.isEmpty() ? QStringLiteral("请先勾选要发送的职员！")
                                          : QStringLiteral("勾选的职员都没有电子邮箱，请先在职员档案中填写。"));
        return false;
    }
    if (!before.isEmpty()) {
        QString names = before.mid(0, kListed).join(QStringLiteral("、"));
        if (before.size() > kListed)
            names += QStringLiteral("等%1人").arg(before.size());
        if (!ui::AskYesNo(QStringLiteral("%1本月已经发送过（或发送状态未知），是否再次发送？").arg(names))) {
            rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return m_data.recipients[size_t(r)].sentBefore(); }),
                       rows.end());
            if (rows.empty())
                return false;
        }
    }
    return sendRows(rows);
}

bool TfrmMailSend::cmdResendClick()
{
    std::vector<int> rows;
    for (int r = 0; r < int(m_data.recipients.size()); ++r)
        if (m_data.recipients[size_t(r)].failedLast() && m_data.recipients[size_t(r)].hasEmail())
            rows.push_back(r);
    if (rows.empty()) {
        ui::ShowMessage(QStringLiteral("没有发送失败的工资条。"));
        return false;
    }
    return sendRows(rows);
}

void TfrmMailSend::cmdSettingsClick()
{
    ShowMailSettings(m_company, this);
}

void ShowMailSend(payroll::Company& company, const QString& month, QWidget* parent, const payroll::OutputScope& scope)
{
    TfrmMailSend dlg(company, month, parent, scope);
    if (dlg.ReadyData())
        ui::current().execDialog(dlg);
}
