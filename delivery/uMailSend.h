#pragma once
#include "delivery/MailRun.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
namespace payroll {
class Company;
}

// 邮件发送工资条: a line per pay row of a month with its address and send state; sends
// the ticked ones their encrypted PDF payslips.
class TfrmMailSend : public QDialog {
    Q_OBJECT
public:
    TfrmMailSend(payroll::Company& company, const QString& month, QWidget* parent = nullptr, const payroll::OutputScope& scope = {});

    // Reads the pay rows, addresses and the send log; false with the message shown.
    bool ReadyData();
    // The lines ticked, in order.
    std::vector<int> tickedRows() const;
    void cmdAllClick();
    // Sends the ticked lines that have an address (asking first for those sent before);
    // false when nothing was sent.
    bool cmdSendClick();
    // Sends the lines whose last message failed.
    bool cmdResendClick();
    // Sends the lines whose last message may or may not have arrived (状态未知).
    bool cmdResendUnknownClick();
    // The counts line: 已发送 / 失败 / 状态未知 / 未发送 of the listed lines.
    QString CountsText() const;
    void cmdSettingsClick();
    void cmdStopClick() { m_stop = true; }

    QTableWidget* gridMail;
    QComboBox* cmbRule;
    QPushButton* cmdAll;
    QPushButton* cmdSend;
    QPushButton* cmdResend;
    QPushButton* cmdResendUnknown;
    QPushButton* cmdSettings;
    QCheckBox* chkFailedOnly; // 只显示失败
    QLabel* lblCounts;
    QLabel* lblDetail; // the selected line's whole state
    QPushButton* cmdStop;
    QPushButton* cmdCancel;
    QProgressBar* ProgressBar1;
    QLabel* lblProgress;

    // Sends are silent for this long before they fail (seconds).
    int silenceSeconds = 60;

private:
    bool sendRows(const std::vector<int>& rows);
    void showRows();
    void showState(int row);
    void showCounts();
    void filterRows();
    // The lines whose last state passes the test, with an address.
    std::vector<int> rowsWhere(bool (*test)(const delivery::MailRecipient&)) const;
    void setRunning(bool running);

    payroll::Company& m_company;
    QString m_month;
    payroll::OutputScope m_scope;
    delivery::MonthRecipients m_data;
    bool m_stop = false;
};

void ShowMailSend(payroll::Company& company, const QString& month, QWidget* parent, const payroll::OutputScope& scope = {});
