#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDM;

// Changes the login password; knowing the old one is its guard.
class TfrmPassSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassSet(TDM& dm, QWidget* parent = nullptr);

    // True when the dialog may close: the new password was stored, or storing failed
    // (after its message). False keeps it open for another try.
    bool CheckPass();
    void Button1Click();

    QLineEdit* EditOld;
    QLineEdit* EditNew;
    QLineEdit* EditNewEnsure;
    QLabel* Label4;
    QLabel* Memo1;
    QLabel* lblLock; // what a password means for the data file
    QPushButton* Button1;
    QPushButton* Button2;

private:
    TDM& m_dm;
};

inline const QString kPasswordKeysTheFile = QStringLiteral(
    "设置密码后，数据文件只能用这个密码打开（复制走的文件和备份也一样）。\n"
    "设置时会显示一个恢复密钥：忘记密码又丢了恢复密钥，数据将无法找回。");

// Creates the password dialog, shows it modally and frees it.
void ShowPassSet(TDM& dm, QWidget* parent);
