/*
 * Sends one month's payslips by mail: the dialog lists the month's recipients within the output
 * scope, each with a tick, department, name, address and the state of its last log line, and sends
 * the ticked, the failed or the state-unknown ones. m_data holds the recipients ReadyData reads,
 * and table row r always shows m_data.recipients[r]: rows are built from that vector in its order,
 * and the send's log callback finds a row by the recipient's position in it. sendRows runs the
 * whole send on this thread, its progress callback pumping events so that 停止 can set m_stop, and
 * afterwards re-reads the states from the log. ReadyData must succeed before the dialog is shown.
 */
#include "delivery/uMailSend.h"
#include "payroll/Company.h"

#include "data/uDM.h"
#include "delivery/uMailSettings.h"
#include "platform/ui/Ui.h"

#include <QCheckBox>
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

// The table's columns in order; ColumnCount is their count, 5.
enum Column { Tick, Department, Name, Email, State, ColumnCount };
constexpr int kListed = 20;

// Sent before: the last log line says Sent; no log line means never sent.
bool sentAlready(const delivery::MailRecipient& m)
{
    return m.last && m.last->state == delivery::MailState::Sent;
}

// A last log line still in Sending: the message may or may not have arrived.
bool stateUnknown(const delivery::MailRecipient& m)
{
    return m.last && m.last->state == delivery::MailState::Sending;
}

} // namespace

TfrmMailSend::TfrmMailSend(payroll::Company& company, const QString& month, QWidget* parent, const payroll::OutputScope& scope)
    : QDialog(parent), m_company(company), m_month(month), m_scope(scope)
{
    setWindowTitle(QStringLiteral("邮件发送工资条 - %1").arg(month));
    gridMail = new QTableWidget(0, ColumnCount, this);
    gridMail->setHorizontalHeaderLabels({QString(), QStringLiteral("部门"), QStringLiteral("姓名"), QStringLiteral("电子邮箱"),
                                         QStringLiteral("状态")});
    // Cells cannot be edited, but ticks still toggle because the tick item is user-checkable.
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
    cmdResendUnknown = new QPushButton(QStringLiteral("只重发状态未知"), this);
    chkFailedOnly = new QCheckBox(QStringLiteral("只显示失败"), this);
    lblCounts = new QLabel(this);
    lblDetail = new QLabel(this);
    lblDetail->setWordWrap(true);
    lblDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDetail->setMinimumHeight(lblDetail->fontMetrics().lineSpacing() * 2 + 4);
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
    connect(cmdResendUnknown, &QPushButton::clicked, this, &TfrmMailSend::cmdResendUnknownClick);
    connect(chkFailedOnly, &QCheckBox::toggled, this, &TfrmMailSend::filterRows);
    // Only the row of the new current cell is used; the detail line shows the name and the full
    // state text, empty when no row is current.
    connect(gridMail, &QTableWidget::currentCellChanged, this, [this](int row) {
        const QTableWidgetItem* item = row >= 0 ? gridMail->item(row, State) : nullptr;
        lblDetail->setText(item ? gridMail->item(row, Name)->text() + QStringLiteral("：") + item->text() : QString());
    });
    connect(cmdSettings, &QPushButton::clicked, this, &TfrmMailSend::cmdSettingsClick);
    connect(cmdStop, &QPushButton::clicked, this, &TfrmMailSend::cmdStopClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* rule = new QHBoxLayout;
    rule->addWidget(new QLabel(QStringLiteral("PDF密码规则"), this));
    rule->addWidget(cmbRule);
    rule->addStretch();
    rule->addWidget(lblCounts);
    rule->addWidget(chkFailedOnly);
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProgressBar1, 1);
    progress->addWidget(lblProgress);
    progress->addWidget(cmdStop);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAll, cmdSend, cmdResend, cmdResendUnknown, cmdSettings})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rule);
    layout->addWidget(gridMail);
    layout->addWidget(lblDetail);
    layout->addLayout(progress);
    layout->addLayout(buttons);
    resize(820, 560);
}

bool TfrmMailSend::ReadyData()
{
    // When the read fails m_data is left as it was and false is returned.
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
        // Created empty and filled by showState just below.
        gridMail->setItem(r, State, new QTableWidgetItem);
        showState(r);
    }
    showCounts();
    filterRows();
}

void TfrmMailSend::showState(int row)
{
    const delivery::MailRecipient& m = m_data.recipients[size_t(row)];
    // 无邮箱 appears only when there is neither an address nor a log line; once a line exists its
    // state is shown.
    const QString state = !m.hasEmail() && !m.last ? QStringLiteral("无邮箱") : delivery::MailStatusText(m.last);
    QTableWidgetItem* item = gridMail->item(row, State);
    item->setText(state);
    item->setToolTip(state); // the whole reason, however narrow the column
}

QString TfrmMailSend::CountsText() const
{
    int sent = 0, failed = 0, unknown = 0, unsent = 0;
    for (const delivery::MailRecipient& m : m_data.recipients) {
        // A recipient with no log line counts as unsent, Sent and Failed count as such, and any
        // other state as unknown; e.g. 10 recipients with 6 Sent, 1 Failed, 1 Sending and 2
        // unlogged give 6 / 1 / 1 / 2.
        if (!m.last)
            ++unsent;
        else if (m.last->state == delivery::MailState::Sent)
            ++sent;
        else if (m.last->state == delivery::MailState::Failed)
            ++failed;
        else
            ++unknown;
    }
    return QStringLiteral("已发送 %1 / 失败 %2 / 状态未知 %3 / 未发送 %4").arg(sent).arg(failed).arg(unknown).arg(unsent);
}

void TfrmMailSend::showCounts()
{
    lblCounts->setText(CountsText());
}

void TfrmMailSend::filterRows()
{
    // Hidden rows keep their ticks, and tickedRows still counts them, so a send can include rows
    // not on screen.
    for (int r = 0; r < gridMail->rowCount(); ++r)
        gridMail->setRowHidden(r, chkFailedOnly->isChecked() && !m_data.recipients[size_t(r)].failedLast());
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
    // Ticks every row when any is unticked, otherwise unticks all; an empty table is left as it
    // is.
    const bool all = int(tickedRows().size()) < gridMail->rowCount();
    for (int r = 0; r < gridMail->rowCount(); ++r)
        gridMail->item(r, Tick)->setCheckState(all ? Qt::Checked : Qt::Unchecked);
}

void TfrmMailSend::setRunning(bool running)
{
    // Everything but 停止 is disabled during a run, including 退出, so the button cannot close the
    // dialog mid-send.
    for (QWidget* w : std::initializer_list<QWidget*>{gridMail, cmbRule, cmdAll, cmdSend, cmdResend, cmdResendUnknown, cmdSettings, cmdCancel})
        w->setEnabled(!running);
    cmdStop->setEnabled(running);
}

bool TfrmMailSend::sendRows(const std::vector<int>& rows)
{
    delivery::MailSettings settings;
    // Settings are read afresh for each send, so changes made in 邮件设置 take effect at the next one.
    if (!ui::RunStep(kReadDbError, [&] { settings = delivery::ReadMailSettings(m_company.conn()); }))
        return false;
    if (const QString fault = delivery::CheckMailSettings(settings); !fault.isEmpty()) {
        ui::ShowError(QStringLiteral("请先完成邮件设置：") + fault);
        return false;
    }
    // Pointers into m_data.recipients: the vector must not change until the send ends, which is
    // why ReadyData runs only afterwards.
    std::vector<const delivery::MailRecipient*> recipients;
    for (int r : rows)
        recipients.push_back(&m_data.recipients[size_t(r)]);
    // Reset before every run, so a stop pressed in an earlier run does not stop this one.
    m_stop = false;
    setRunning(true);
    delivery::MailRun run;
    delivery::MailSender sender(settings, silenceSeconds);
    // logged is false when the step fails; then no summary is shown and false is returned.
    const bool logged = ui::RunStep(kStoreDbError, [&] {
        run = delivery::SendPayslipMails(m_company.conn(), m_month, m_data.company, recipients, settings,
                                         delivery::PasswordRule(cmbRule->currentIndex()), sender, [this](int done, int total) {
                                             // A maximum of at least 1 keeps a run of zero rows
                                             // from showing a busy bar.
                                             ProgressBar1->setMaximum(std::max(total, 1));
                                             ProgressBar1->setValue(done);
                                             lblProgress->setText(QStringLiteral("%1/%2").arg(done).arg(total));
                                             QCoreApplication::processEvents(); // repaint, and 停止 can be pressed
                                             return !m_stop;
                                         },
                                         [this](const delivery::MailRecipient& who, const delivery::MailLogLine& line) {
                                             // Each line moves as its result arrives.
                                             const int row = int(&who - m_data.recipients.data());
                                             m_data.recipients[size_t(row)].last = line;
                                             showState(row);
                                             // A Sending line without a reply is still in progress
                                             // and shows 正在发送… instead of its state text.
                                             if (line.state == delivery::MailState::Sending && line.reply.isEmpty())
                                                 gridMail->item(row, State)->setText(QStringLiteral("正在发送…"));
                                             showCounts();
                                             gridMail->scrollToItem(gridMail->item(row, State));
                                         });
    });
    setRunning(false);
    // Reloaded whatever the outcome; ticks survive by row number.
    ReadyData(); // the states as the log now holds them
    if (logged)
        ui::ShowMessage(delivery::MailRunSummary(run));
    // True only when the step succeeded and at least one mail was sent.
    return logged && run.sent > 0;
}

bool TfrmMailSend::cmdSendClick()
{
    std::vector<int> rows;
    bool noAddress = false;
    for (int r : tickedRows()) {
        // Ticked rows without an address are left out, and mentioned only when no row remains.
        if (!m_data.recipients[size_t(r)].hasEmail()) {
            noAddress = true;
            continue;
        }
        rows.push_back(r);
    }
    if (rows.empty()) {
        // Tells apart nothing ticked from all ticked rows lacking an address.
        ui::ShowError(!noAddress ? QStringLiteral("请先勾选要发送的职员！")
                                          : QStringLiteral("勾选的职员都没有电子邮箱，请先在职员档案中填写。"));
        return false;
    }
    // Those sent before and those whose message may or may not have arrived are asked
    // about apart: a No leaves them out.
    auto askAbout = [&](bool (*test)(const delivery::MailRecipient&), const QString& question) {
        QStringList names;
        for (int r : rows)
            if (test(m_data.recipients[size_t(r)]))
                names << m_data.recipients[size_t(r)].slip.name;
        if (names.isEmpty())
            return;
        // At most 20 names are listed: 25 names give the first 20 followed by 等25人.
        QString listed = names.mid(0, kListed).join(QStringLiteral("、"));
        if (names.size() > kListed)
            listed += QStringLiteral("等%1人").arg(names.size());
        // No drops those rows, Yes keeps them; a row is never asked about twice, since its last
        // line is either Sent or Sending.
        if (!ui::AskYesNo(question.arg(listed)))
            std::erase_if(rows, [&](int r) { return test(m_data.recipients[size_t(r)]); });
    };
    askAbout(&sentAlready, QStringLiteral("%1本月已经发送成功，是否再次发送？"));
    askAbout(&stateUnknown, QStringLiteral("%1的工资条发送时中断，对方是否收到未知（状态未知），是否再次发送？"));
    // Both questions answered No can leave nothing to send.
    if (rows.empty())
        return false;
    return sendRows(rows);
}

std::vector<int> TfrmMailSend::rowsWhere(bool (*test)(const delivery::MailRecipient&)) const
{
    std::vector<int> rows;
    for (int r = 0; r < int(m_data.recipients.size()); ++r)
        if (test(m_data.recipients[size_t(r)]) && m_data.recipients[size_t(r)].hasEmail())
            rows.push_back(r);
    return rows;
}

bool TfrmMailSend::cmdResendUnknownClick()
{
    const std::vector<int> rows = rowsWhere(&stateUnknown);
    if (rows.empty()) {
        ui::ShowMessage(QStringLiteral("没有状态未知的工资条。"));
        return false;
    }
    return sendRows(rows);
}

bool TfrmMailSend::cmdResendClick()
{
    const std::vector<int> rows = rowsWhere([](const delivery::MailRecipient& m) { return m.failedLast(); });
    if (rows.empty()) {
        ui::ShowMessage(QStringLiteral("没有发送失败的工资条。"));
        return false;
    }
    return sendRows(rows);
}

void TfrmMailSend::cmdSettingsClick()
{
    // The new settings are used by the next send, since sendRows reads them each time.
    ShowMailSettings(m_company, this);
}

void ShowMailSend(payroll::Company& company, const QString& month, QWidget* parent, const payroll::OutputScope& scope)
{
    TfrmMailSend dlg(company, month, parent, scope);
    // The dialog is shown only when the recipients could be read.
    if (dlg.ReadyData())
        ui::current().execDialog(dlg);
}
