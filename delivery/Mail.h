#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace db {
class Connection;
}

namespace delivery {

// The mail settings (TMailPara, one row).
struct MailSettings {
    enum Security { None = 0, Tls = 1, StartTls = 2 };
    QString server;
    int port = 465;
    int security = Tls;
    QString account, password, fromName, fromAddress;
    QString subject = QStringLiteral("{公司}{月度}工资条");
    int pauseSeconds = 0; // between two messages, for providers that limit the rate; 0: none
    QString body = QStringLiteral("{姓名}，您好：\n\n附件是您{月度}的工资条（PDF文件）。为保护您的隐私，打开文件需要输入密码，"
                                  "密码为{密码规则}。\n如对工资有疑问，请与公司财务联系。\n\n{公司}");
};

inline constexpr int kMostPauseSeconds = 600;

// The stored settings; the defaults when none are stored. Throws db::DbError.
MailSettings ReadMailSettings(db::Connection& conn);
// Throws db::DbError.
void StoreMailSettings(db::Connection& conn, const MailSettings& settings);
// What is wrong with the settings for sending, in the operator's words; empty when sound.
QString CheckMailSettings(const MailSettings& settings);

// A template with {公司} {月度} {姓名} {部门} {密码规则} filled in.
QString FillTemplate(QString text, const QString& company, const QString& month, const QString& department,
                     const QString& name, const QString& passwordRule);

// A text as RFC 2047 encoded words (UTF-8, base64), each at most 75 characters, split on
// character boundaries; plain ASCII text stays as it is.
QByteArray EncodedWords(const QString& text);

// One message to send.
struct OutgoingMail {
    QString to, toName;
    QString subject, body;
    QString attachmentName; // empty: no attachment
    QByteArray attachment;  // a PDF
};

// What the server said to one message.
struct SendResult {
    bool sent = false;
    QString reply;         // what went wrong in the operator's words, with the server's own reply
    bool timedOut = false; // the server stopped answering
    bool cut = false;      // abort() cut it on the wire: whether it arrived is unknown
};

// Sends messages over SMTP (libcurl), one connection kept for consecutive messages; the
// server's certificate is verified against the system's store. A server silent for
// `silenceSeconds` fails the message. Never shows anything.
class MailSender {
public:
    explicit MailSender(const MailSettings& settings, int silenceSeconds = 60);
    ~MailSender();
    MailSender(const MailSender&) = delete;
    MailSender& operator=(const MailSender&) = delete;

    SendResult send(const OutgoingMail& mail);
    // Cuts the message on the wire, from any thread; send() then returns at once with
    // `cut`. The next send() clears it.
    void abort();

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    MailSettings m_settings;
    int m_silence;
};

// The send log (TMailLog).
enum class MailState { Sent = 0, Failed = 1, Sending = 2 };

struct MailLogLine {
    MailState state = MailState::Failed;
    QDateTime at;
    QString email, reply;
};

// The latest log line of each department and name of a month (by EmployeeKey).
std::map<QString, MailLogLine> LatestMailLog(db::Connection& conn, const QString& month);
// Records "sending" (committed before the message goes out); its ID. Throws db::DbError.
qint64 LogSending(db::Connection& conn, const QString& month, const QString& department, const QString& name,
                  const QString& email, const QDateTime& at);
// Takes back a "sending" line whose message never went out (a run stopped after
// committing it). Throws db::DbError.
void ForgetSending(db::Connection& conn, qint64 id);
// Records the outcome of a line written by LogSending. Throws db::DbError.
void LogOutcome(db::Connection& conn, qint64 id, const SendResult& result, const QDateTime& at);
// Records a message that could not be made (no password ...). Throws db::DbError.
void LogNotMade(db::Connection& conn, const QString& month, const QString& department, const QString& name,
                const QString& email, const QString& why, const QDateTime& at);

// How a log line reads in the send window: 已发送 time / 失败：reply / 状态未知; 未发送
// without one.
QString MailStatusText(const std::optional<MailLogLine>& line);

} // namespace delivery
