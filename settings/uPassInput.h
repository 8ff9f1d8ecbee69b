#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace db {
class Connection;
}

// The password prompt: a hint, a masked box, two buttons that both only close it; the
// login box at start adds 忘记密码, which closes it with kForgotten.
class TfrmPassInput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassInput(QWidget* parent = nullptr);
    static constexpr int kForgotten = 2;

    QLabel* lblHint;
    QLineEdit* EditPass;
    QPushButton* cmdEnsure;
    QPushButton* cmdCancel;
    QPushButton* cmdForgot; // hidden unless shown by the login at start
};

// Asks for a password; returns what was typed however the prompt was closed.
QString InputPassword(const QString& caption, const QString& hint);

// True when the stored password asks for nothing: empty or the initial "580".
bool IsNoPassword(const QString& password);

// The one password check: asks only when a password is in force (the key of the open file,
// or a password TPara.LogPass still holds); a wrong answer shows "密码错误！" and gives
// false. From the fifth wrong answer in a row each try waits a few seconds first.
bool CheckLoginPassword(db::Connection& conn, const QString& captionAndHint);

inline const QString kLoginPrompt = QStringLiteral("请输入登陆密码：");
inline const QString kManagePrompt = QStringLiteral("请输入登陆/管理密码：");
inline const QString kWrongPassword = QStringLiteral("密码错误！");
