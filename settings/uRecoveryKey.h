#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Shows a new recovery code once, with what it is for and how to keep it.
class TfrmRecoveryKey : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecoveryKey(const QString& code, QWidget* parent = nullptr);

    QLineEdit* EditCode;
    QLabel* lblAdvice;
    QPushButton* cmdCopy;
    QPushButton* cmdClose;
};

// Creates the dialog, shows it modally and frees it.
void ShowRecoveryKey(const QString& code, QWidget* parent = nullptr);

inline const QString kRecoveryAdvice = QStringLiteral(
    "请立即打印或抄下这个恢复密钥，与密码分开保管（不要存在本电脑上）。\n"
    "忘记密码时，在登陆密码框中点“忘记密码”，输入恢复密钥即可重新设置密码。\n"
    "数据文件只能用密码或恢复密钥打开：两者都丢失，数据将无法找回，任何人都无法帮您打开。\n"
    "恢复密钥只显示这一次；以后修改密码，它仍然有效。");
