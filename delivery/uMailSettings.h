#pragma once
#include "delivery/Mail.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
namespace payroll {
class Company;
}

// 邮件设置: the SMTP server, the sender and the message templates.
class TfrmMailSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMailSettings(payroll::Company& company, QWidget* parent = nullptr);

    bool ReadyData();
    // The settings as the controls hold them.
    delivery::MailSettings settings() const;
    // Checks and stores; false with the fault shown.
    bool SaveData();
    // Sends a short message to the sender's own address and says how it went; the window
    // stays live meanwhile ("正在连接…") and a second click (取消测试) cuts it.
    bool cmdTestClick();
    void cmdSHClick();

    QLineEdit* EditServer;
    QSpinBox* EditPort;
    QComboBox* cmbSecurity;
    QLineEdit* EditAccount;
    QLineEdit* EditPassword;
    QLineEdit* EditFromName;
    QLineEdit* EditFromAddr;
    QLineEdit* EditSubject;
    QPlainTextEdit* EditBody;
    QSpinBox* EditPause; // seconds between two messages
    QLabel* lblTest;     // how the test goes
    QPushButton* cmdTest;
    QPushButton* cmdSH;
    QPushButton* cmdCancel;

    // A test send is silent for this long before it fails (seconds).
    int testSilenceSeconds = 20;

private:
    payroll::Company& m_company;
    bool m_testing = false;
    delivery::MailSender* m_testSender = nullptr;
};

bool ShowMailSettings(payroll::Company& company, QWidget* parent);
