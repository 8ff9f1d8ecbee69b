#pragma once
#include <QString>

#include <optional>

class QWidget;
class TDM;

namespace db {
class Connection;
}

// Opens the company's database at start: with the shared key when no password guards it,
// else by the operator's password asked in the login box, whose 忘记密码 takes the recovery
// code and a new password. Wrong passwords show the login message and ask again, from the
// fifth in a row after a wait. False when the operator gave up: the program ends. A file
// that cannot be opened at all is said so, and the program goes on without it.
bool LogIn(TDM& dm, const QString& programFolder);

// A file from before passwords keyed it, whose password sits in TPara.LogPass: once that
// password was given, the file is keyed by it, the column cleared and the recovery code
// shown. A failure is said and changes nothing.
void KeyByStoredPassword(db::Connection& conn, QWidget* parent = nullptr);

// A masked password box with the caption and hint; nothing when cancelled.
std::optional<QString> AskPassword(const QString& caption, const QString& hint);

// Asks the password of a backup whose key is not today's (after a wrong one, says so
// first); nothing when the operator cancels.
std::optional<QString> AskBackupPassword(bool again);

inline const QString kBackupPasswordPrompt = QStringLiteral("该备份文件用当时的密码加密，请输入备份时的登陆密码：");
inline const QString kUpdaterPasswordPrompt = QStringLiteral("数据文件已用登陆密码加密，请输入登陆密码：");
inline const QString kForgotCaption = QStringLiteral("忘记密码");
inline const QString kRecoveryPrompt = QStringLiteral("请输入恢复密钥（设置密码时显示的24位代码）：");
inline const QString kWrongRecoveryCode = QStringLiteral("恢复密钥不正确！");
inline const QString kPasswordReset = QStringLiteral("密码已重新设置，请牢记新密码！");
