/*
 * Sends payslip mail over SMTP with libcurl and keeps the mail settings (TMailPara) and the send
 * log (TMailLog). MailSender holds one curl handle across messages. Each send builds the envelope,
 * headers and a MIME body with an optional PDF, performs the transfer, and turns a failure into
 * operator text with the server's own reply beside it. A log row is written with state 2 by
 * LogSending. LogOutcome later sets it to sent or failed, or ForgetSending removes it while it is
 * still 2. LatestMailLog reads the newest row for each person of a month.
 */
#include "delivery/Mail.h"

#include "payroll/Employees.h"
#include "platform/db/Connection.h"
#include "platform/log/Log.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>

#include <curl/curl.h>

namespace delivery {

namespace {

// The connection must be set up within this many seconds, separate from the silence limit the
// caller passes.
constexpr int kConnectSeconds = 20;

// Lets unique_ptr free a whole curl list with curl_slist_free_all.
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

struct MimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// curl_slist_append returns the head of the grown list, which still includes the old nodes. The
// old pointer is released rather than freed before the new head is taken. On a failed append the
// list stays as it was.
void append(Slist& list, const QByteArray& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.constData());
    if (grown) {
        (void)list.release();
        list.reset(grown);
    }
}

// "=?UTF-8?B?...?=" words of at most 75 characters: 45 bytes of UTF-8 base64 to 60.
QList<QByteArray> encodedWordList(const QString& text)
{
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one character, so it is never split between two words.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray ch = text.mid(i, n).toUtf8();
        // Whole characters go into a 45-byte chunk, so a word never breaks a UTF-8 sequence; with
        // 3-byte Chinese characters that is 15 per word. The 60 base64 characters plus the 12 of
        // the prefix and suffix make 72.
        if (chunk.size() + ch.size() > 45) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += ch;
        i += n;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words;
}

// Only characters from space to tilde count, so a tab or line break forces encoding.
bool plainAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// A mailbox as a header holds it: "Name <address>" with the name encoded when it must be.
QByteArray mailbox(const QString& name, const QString& address)
{
    const QByteArray addr = '<' + address.toUtf8() + '>';
    if (name.trimmed().isEmpty())
        return addr;
    // A plain name with a dot, comma or another listed special is encoded rather than quoted.
    if (plainAscii(name) && !name.contains(QRegularExpression(QStringLiteral("[()<>@,;:\\\\\".\\[\\]]"))))
        return name.toUtf8() + ' ' + addr;
    return EncodedWords(name) + ' ' + addr;
}

// The part after the last '@', or "localhost" without one; it only supplies the Message-ID's
// domain.
QString domainOf(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QStringLiteral("localhost") : address.mid(at + 1);
}

QString urlOf(const MailSettings& s)
{
    const QString scheme = s.security == MailSettings::Tls ? QStringLiteral("smtps") : QStringLiteral("smtp");
    return QStringLiteral("%1://%2:%3").arg(scheme, s.server.trimmed()).arg(s.port);
}

// What went wrong, in the operator's words and what to do, with the server's own last reply
// (or the transport's words) kept beside it.
QString replyOf(CURLcode code, long response, const char* errorText, const QString& serverReply, int silenceSeconds)
{
    // The detail is taken from the server's kept line first, then curl's error buffer, then curl's
    // generic text for the code.
    QString detail = serverReply.trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(errorText).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(code));
    // The operator text for some codes depends on words in curl's error buffer, compared in lower
    // case.
    const QString lower = QString::fromUtf8(errorText).toLower();
    QString what;
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        what = QStringLiteral("服务器的证书未通过验证，不能安全连接，请确认服务器地址");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        what = QStringLiteral("服务器%1秒内没有响应，已超时，请确认服务器地址、端口和加密方式").arg(silenceSeconds);
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        what = QStringLiteral("找不到邮件服务器，请检查服务器地址和网络");
        break;
    case CURLE_COULDNT_CONNECT:
        what = QStringLiteral("不能连接到邮件服务器，请检查服务器地址和端口");
        break;
    case CURLE_LOGIN_DENIED:
        what = QStringLiteral("邮件服务器拒绝了账号或密码，请在邮件设置中改正（有的邮箱要用授权码代替密码）");
        break;
    case CURLE_USE_SSL_FAILED:
        what = QStringLiteral("服务器不支持STARTTLS，请在邮件设置中改选SSL或无");
        break;
    case CURLE_SSL_CONNECT_ERROR:
        what = lower.contains(QLatin1String("wrong version number"))
                   ? QStringLiteral("服务器不支持SSL，请在邮件设置中改选STARTTLS或无")
                   : QStringLiteral("与服务器建立加密连接失败，请检查加密方式和端口");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        // Words in curl's error text that name the command that failed tell a refused recipient
        // from a refused sender; otherwise a 5xx reply means refusal and anything else a broken
        // connection.
        if (lower.contains(QLatin1String("rcpt")))
            what = QStringLiteral("服务器拒收这个收件人地址，请在职员档案中核对电子邮箱");
        else if (lower.contains(QLatin1String("mail from")))
            what = QStringLiteral("服务器拒绝了发件人地址，请在邮件设置中核对发件人地址和账号");
        else if (response >= 500)
            what = QStringLiteral("服务器拒收了这封邮件");
        else
            what = QStringLiteral("与邮件服务器的连接中断，请稍后重发");
        break;
    default:
        what = response >= 400 ? QStringLiteral("服务器拒收了这封邮件") : QStringLiteral("邮件没有发出");
        break;
    }
    return QStringLiteral("%1（服务器回复：%2）").arg(what, detail);
}

} // namespace

// Without a row the defaults of MailSettings stand. A null port or security and an empty subject
// or body also keep their defaults.
MailSettings ReadMailSettings(db::Connection& conn)
{
    MailSettings s;
    db::Statement st(conn, QStringLiteral("Select Server,Port,Security,Account,Password,FromName,FromAddr,Subject,Body,Pause "
                                          "from TMailPara order by ID limit 1"));
    if (!st.step())
        return s;
    s.server = st.columnValue(0).toString();
    s.port = st.columnValue(1).isNull() ? s.port : st.columnValue(1).toInt();
    s.security = st.columnValue(2).isNull() ? s.security : st.columnValue(2).toInt();
    s.account = st.columnValue(3).toString();
    s.password = st.columnValue(4).toString();
    s.fromName = st.columnValue(5).toString();
    s.fromAddress = st.columnValue(6).toString();
    if (!st.columnValue(7).toString().isEmpty())
        s.subject = st.columnValue(7).toString();
    if (!st.columnValue(8).toString().isEmpty())
        s.body = st.columnValue(8).toString();
    // The pause is forced into 0..kMostPauseSeconds whatever the file holds.
    s.pauseSeconds = std::clamp(st.columnValue(9).toInt(), 0, kMostPauseSeconds);
    return s;
}

// Deleting every row and inserting ID 1 in one transaction leaves exactly one settings row. The
// password, subject and body are stored untrimmed.
void StoreMailSettings(db::Connection& conn, const MailSettings& s)
{
    db::Transaction tx(conn);
    conn.execute(QStringLiteral("Delete from TMailPara"));
    conn.execute(QStringLiteral("Insert into TMailPara (ID,Server,Port,Security,Account,Password,FromName,FromAddr,Subject,Body,Pause) "
                                "values (1,?,?,?,?,?,?,?,?,?,?)"),
                 {s.server.trimmed(), s.port, s.security, s.account.trimmed(), s.password, s.fromName.trimmed(),
                  s.fromAddress.trimmed(), s.subject, s.body, std::clamp(s.pauseSeconds, 0, kMostPauseSeconds)});
    tx.commit();
}

// Returns the first fault as the operator sees it, or empty text when the settings can be used.
QString CheckMailSettings(const MailSettings& s)
{
    if (s.server.trimmed().isEmpty())
        return QStringLiteral("请输入SMTP服务器！");
    if (s.port < 1 || s.port > 65535)
        return QStringLiteral("端口应在1到65535之间！");
    // The address must contain '@' and, once trimmed, no space inside.
    if (!s.fromAddress.contains(QLatin1Char('@')) || s.fromAddress.trimmed().contains(QLatin1Char(' ')))
        return QStringLiteral("请输入有效的发件人地址！");
    if (s.subject.trimmed().isEmpty())
        return QStringLiteral("请输入邮件主题！");
    return QString();
}

// Each placeholder is replaced at every occurrence, in the order shown; any other text in braces
// is left as it is.
QString FillTemplate(QString text, const QString& company, const QString& month, const QString& department,
                     const QString& name, const QString& passwordRule)
{
    text.replace(QStringLiteral("{公司}"), company);
    text.replace(QStringLiteral("{月度}"), month);
    text.replace(QStringLiteral("{部门}"), department);
    text.replace(QStringLiteral("{姓名}"), name);
    text.replace(QStringLiteral("{密码规则}"), passwordRule);
    return text;
}

// Plain ASCII passes unchanged. Other text becomes encoded words joined by CRLF and a space, which
// folds the header across lines.
QByteArray EncodedWords(const QString& text)
{
    if (plainAscii(text))
        return text.toUtf8();
    return encodedWordList(text).join("\r\n ");
}

// Per-sender state for curl: the easy handle, its error buffer, the kept server line and the abort
// flag the callbacks read.
struct MailSender::Handle {
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    QString lastReply; // the server's last refusal (a 4xx or 5xx line), else its last line
    // Atomic so abort() can set it while curl_easy_perform runs; onProgress reads it.
    std::atomic<bool> abort{false};
    // The server's lines as they come: its refusal is what it said to the failing command
    // (a QUIT's "221 Bye" may follow it).
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        if (type != CURLINFO_HEADER_IN)
            return 0;
        auto* h = static_cast<Handle*>(self);
        const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
        const bool refusal = line.startsWith(QLatin1Char('4')) || line.startsWith(QLatin1Char('5'));
        const bool keptRefusal = h->lastReply.startsWith(QLatin1Char('4')) || h->lastReply.startsWith(QLatin1Char('5'));
        // A refusal always replaces the kept line, while an ordinary reply replaces it only when
        // no refusal is kept. "550 no such user" followed by "221 Bye" keeps the 550 line.
        // Returning 0 is what curl expects from the debug function.
        if (refusal || !keptRefusal)
            h->lastReply = line;
        return 0;
    }
    // A nonzero return makes curl stop the transfer with CURLE_ABORTED_BY_CALLBACK.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Handle*>(self)->abort.load() ? 1 : 0;
    }
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

MailSender::MailSender(const MailSettings& settings, int silenceSeconds)
    : m_handle(std::make_unique<Handle>()), m_settings(settings), m_silence(silenceSeconds)
{
    // curl_global_init runs once for the whole program through the static local; its result is not
    // used further.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    slip::log::AddSecret(settings.password); // masked should any cause ever quote it
    m_handle->curl = curl_easy_init();
}

MailSender::~MailSender() = default;

// A missing curl handle or a malformed address ends the call before anything is sent. The
// recipient list, headers and MIME parts live only for this call. The handle keeps its connection
// for the next send.
SendResult MailSender::send(const OutgoingMail& mail)
{
    CURL* curl = m_handle->curl;
    if (!curl)
        return {false, QStringLiteral("邮件发送组件不能启动")};
    const MailSettings& s = m_settings;
    // Whatever brought them (the directory, a pay row, an import), only well-formed
    // addresses reach the server: a line end in one would add commands of its own.
    if (!payroll::ValidEmail(mail.to))
        return {false, QStringLiteral("收件人的电子邮件地址无效：%1").arg(QString(mail.to).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f]")), QStringLiteral("?")))};
    if (!payroll::ValidEmail(s.fromAddress.trimmed()))
        return {false, QStringLiteral("发件人的电子邮件地址无效，请在邮件设置中改正")};

    // The envelope recipient is the one address in angle brackets; the To header is built
    // separately with the display name.
    Slist recipients;
    append(recipients, '<' + mail.to.toUtf8() + '>');
    Slist headers;
    append(headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8());
    append(headers, "From: " + mailbox(s.fromName, s.fromAddress.trimmed()));
    append(headers, "To: " + mailbox(mail.toName, mail.to));
    append(headers, "Subject: " + EncodedWords(mail.subject));
    // The current milliseconds and a 64-bit random number in hex, at the sender's domain, make the
    // Message-ID unique.
    append(headers, QStringLiteral("Message-ID: <%1.%2@%3>")
                        .arg(QDateTime::currentMSecsSinceEpoch())
                        .arg(QRandomGenerator::system()->generate64(), 0, 16)
                        .arg(domainOf(s.fromAddress))
                        .toUtf8());

    std::unique_ptr<curl_mime, MimeFree> mime(curl_mime_init(curl));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    // Bare line feeds become CRLF as mail text requires; base64 encoding then carries the UTF-8
    // bytes.
    const QByteArray body = QString(mail.body).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8();
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "base64");
    if (!mail.attachmentName.isEmpty()) {
        curl_mimepart* file = curl_mime_addpart(mime.get());
        curl_mime_data(file, mail.attachment.constData(), size_t(mail.attachment.size()));
        curl_mime_type(file, "application/pdf");
        curl_mime_encoder(file, "base64");
        curl_slist* partHeaders = nullptr;
        // The file name is percent-encoded as UTF-8 so a Chinese name survives in the filename*
        // parameter.
        const QByteArray disposition = "Content-Disposition: attachment; filename*=UTF-8''"
                                       + QUrl::toPercentEncoding(mail.attachmentName);
        partHeaders = curl_slist_append(partHeaders, disposition.constData());
        // The last argument gives the header list to the MIME part, so it is freed with the MIME
        // structure rather than here.
        curl_mime_headers(file, partHeaders, 1);
    }

    const QByteArray url = urlOf(s).toUtf8();
    const QByteArray from = '<' + s.fromAddress.trimmed().toUtf8() + '>';
    const QByteArray user = s.account.toUtf8(), password = s.password.toUtf8();
    // All options are set on every attempt; fresh forces a new connection instead of reusing one
    // kept from the previous send.
    auto perform = [&](bool fresh) {
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(s.security == MailSettings::StartTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!s.account.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_handle->error);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(kConnectSeconds));
        // Fewer than 1 byte per second for m_silence seconds ends the transfer as a timeout.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_silence));
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(m_silence)); // a reply that never comes
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Handle::onDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, m_handle.get());
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // what the debug function hears; nothing is printed
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Handle::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_handle.get());
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        m_handle->error[0] = '\0';
        m_handle->lastReply.clear();
        return curl_easy_perform(curl);
    };
    m_handle->abort = false;
    // The abort flag is cleared before the first attempt, so an abort from an earlier send does
    // not cut this one.
    CURLcode code = perform(false);
    // A kept connection the server has closed meanwhile (nothing of this message was
    // accepted): once more on a new one.
    if ((code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) && m_handle->lastReply.isEmpty())
        code = perform(true);
    // The last SMTP reply code curl saw, such as 250 on success.
    long response = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        // A cut connection is not kept for the next message.
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
        // curl_easy_reset clears every option, including the callbacks and the error buffer;
        // perform sets them all again next time.
        curl_easy_reset(curl);
        SendResult cut{false, QStringLiteral("发送被中止，对方是否收到未知")};
        cut.cut = true;
        return cut;
    }
    // The reply text is built before the lists are detached, from the error buffer and the line
    // onDebug kept.
    const QString reply = replyOf(code, response, m_handle->error, m_handle->lastReply, m_silence);
    // The per-message lists go with this message.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    // Success reports the server's code, for example "250 已接收".
    if (code == CURLE_OK)
        return {true, QStringLiteral("%1 已接收").arg(response)};
    SendResult failed{false, reply};
    // A timeout is flagged separately so the caller can tell it from a refusal.
    failed.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    return failed;
}

void MailSender::abort()
{
    m_handle->abort = true;
}

// Rows are read in ID order and each later row overwrites the map entry of its person, so the
// newest line per person remains.
std::map<QString, MailLogLine> LatestMailLog(db::Connection& conn, const QString& month)
{
    db::Statement st(conn, QStringLiteral("Select DepartName,EmpName,State,At,EMail,Reply from TMailLog where GZMonth=? order by ID"));
    st.bind({month});
    std::map<QString, MailLogLine> out;
    while (st.step()) {
        MailLogLine line;
        line.state = MailState(st.columnValue(2).toInt());
        line.at = QDateTime::fromString(st.columnValue(3).toString(), Qt::ISODate);
        line.email = st.columnValue(4).toString();
        line.reply = st.columnValue(5).toString();
        out[payroll::EmployeeKey(st.columnValue(0).toString(), st.columnValue(1).toString())] = line;
    }
    return out;
}

// The row starts in state 2 with no reply; the returned ID is what LogOutcome and ForgetSending
// take.
qint64 LogSending(db::Connection& conn, const QString& month, const QString& department, const QString& name,
                  const QString& email, const QDateTime& at)
{
    conn.execute(QStringLiteral("Insert into TMailLog (GZMonth,DepartName,EmpName,EMail,State,At) values (?,?,?,?,2,?)"),
                 {month, department.trimmed(), name.trimmed(), email, at.toString(Qt::ISODate)});
    return conn.lastInsertId();
}

// Only a row still in state 2 is removed; one that already has an outcome stays.
void ForgetSending(db::Connection& conn, qint64 id)
{
    conn.execute(QStringLiteral("Delete from TMailLog where ID=? and State=2"), {id});
}

// The reply is cut to 500 characters; the time is overwritten with the outcome's time.
void LogOutcome(db::Connection& conn, qint64 id, const SendResult& result, const QDateTime& at)
{
    conn.execute(QStringLiteral("Update TMailLog set State=?, At=?, Reply=? where ID=?"),
                 {int(result.sent ? MailState::Sent : MailState::Failed), at.toString(Qt::ISODate), result.reply.left(500), id});
}

// A mail that was never made is logged in one step with state 1 and its reason, without going
// through LogSending.
void LogNotMade(db::Connection& conn, const QString& month, const QString& department, const QString& name,
                const QString& email, const QString& why, const QDateTime& at)
{
    conn.execute(QStringLiteral("Insert into TMailLog (GZMonth,DepartName,EmpName,EMail,State,At,Reply) values (?,?,?,?,1,?,?)"),
                 {month, department.trimmed(), name.trimmed(), email, at.toString(Qt::ISODate), why.left(500)});
}

// No log line gives "未发送". Sent shows month, day and time, and Failed shows the server's reply.
// Sending or any value not handled gives "状态未知".
QString MailStatusText(const std::optional<MailLogLine>& line)
{
    if (!line)
        return QStringLiteral("未发送");
    switch (line->state) {
    case MailState::Sent:
        return QStringLiteral("已发送 ") + line->at.toString(QStringLiteral("MM-dd hh:mm"));
    case MailState::Failed:
        return QStringLiteral("失败：") + line->reply;
    case MailState::Sending:
        break;
    }
    return QStringLiteral("状态未知");
}

} // namespace delivery
