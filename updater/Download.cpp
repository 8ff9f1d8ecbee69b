/*
 * Fetches update files over HTTP with limits on size and time. QtHttpClient::get runs one GET in a
 * local event loop and streams each chunk into the caller's device. It follows only same-origin
 * redirects and aborts on a body over maxBytes, a silent transfer or the client's overall
 * deadline. Fetch collects a body in memory through a QBuffer. DownLoadFile streams into a
 * QSaveFile through HashingWriter and commits only when the byte count and SHA-256 match the
 * catalogue.
 */
#include "updater/Download.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <optional>

namespace updater {

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Writes into a file while it hashes what it writes.
class HashingWriter : public QIODevice {
public:
    // Opened at construction so writes are accepted at once. The file is held by reference and
    // must outlive the writer.
    explicit HashingWriter(QSaveFile& file) : m_file(file) { open(QIODevice::WriteOnly); }
    QByteArray sha256() const { return m_hash.result(); }
    qint64 written() const { return m_written; }

protected:
    // Only bytes the file accepted are hashed and counted, so written() and sha256() describe what
    // is in the file.
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 n = m_file.write(data, size);
        if (n > 0) {
            m_hash.addData(QByteArrayView(data, n));
            m_written += n;
        }
        if (n < 0)
            setErrorString(m_file.errorString());
        return n;
    }
    // The device is write-only, so any read fails.
    qint64 readData(char*, qint64) override { return -1; }

private:
    QSaveFile& m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_written = 0;
};

} // namespace

// The deadline starts counting when the client is made and is shared by every get; the silence
// limit applies to each transfer.
QtHttpClient::QtHttpClient(int silenceMs, int wholeRunSeconds)
    : m_manager(new QNetworkAccessManager), m_silenceMs(silenceMs), m_deadline(qint64(wholeRunSeconds) * 1000)
{
    // The jar is parented to the manager and is deleted with it in the destructor.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    // Under this policy a redirect waits until redirectAllowed is emitted, which the handler below
    // does only for the same origin.
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    // Any system proxy setting is ignored.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

QtHttpClient::~QtHttpClient()
{
    delete m_manager;
}

bool QtHttpClient::get(const QUrl& url, QIODevice& out, qint64 maxBytes, const Progress& progress, QString& why)
{
    // why must be empty on entry: failure is read from whether it was filled.
    if (m_deadline.hasExpired()) {
        why = QStringLiteral("the update's time is up");
        return false;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/html"));
    request.setTransferTimeout(m_silenceMs); // no data for that long: the transfer fails
    QNetworkReply* reply = m_manager->get(request);
    QEventLoop loop;
    qint64 received = 0;
    // The first reason wins. abort() finishes the reply, which ends the loop, and the cancel error
    // it sets does not replace the reason.
    auto fail = [&](const QString& reason) {
        if (why.isEmpty())
            why = reason;
        reply->abort();
    };
    // Every handler uses the loop as its context, so all of them disconnect when the loop is
    // destroyed on return, before the reply is deleted.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        if (sameOrigin(url, to))
            emit reply->redirectAllowed();
        else
            fail(QStringLiteral("redirected to another host: %1").arg(to.toString()));
    });
    // The running total is checked before writing. With maxBytes 1000, chunks of 600 and then 500
    // bytes give 1100, so the second chunk is not written.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > maxBytes)
            fail(QStringLiteral("the body is larger than %1 bytes").arg(maxBytes));
        else if (out.write(chunk) != chunk.size())
            fail(QStringLiteral("cannot write what arrives: %1").arg(out.errorString()));
    });
    if (progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                         [&progress](qint64 got, qint64 total) { progress(got, total); });
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &loop, [&] { fail(QStringLiteral("the update's time is up")); });
    // The remaining time is clamped at zero, so an expired deadline fires the timer at once.
    whole.start(std::chrono::milliseconds(std::max<qint64>(0, m_deadline.remainingTime())));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A loop that returned early (the program is ending) leaves the transfer unfinished.
    if (!reply->isFinished())
        fail(QStringLiteral("the transfer did not end"));
    if (why.isEmpty() && reply->error() != QNetworkReply::NoError)
        why = reply->errorString();
    // Bytes can still be buffered when finished arrives; they get the same size and write checks.
    if (why.isEmpty() && reply->bytesAvailable() > 0) { // what arrived with the end
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > maxBytes)
            why = QStringLiteral("the body is larger than %1 bytes").arg(maxBytes);
        else if (out.write(rest) != rest.size())
            why = QStringLiteral("cannot write what arrives: %1").arg(out.errorString());
    }
    // Deleted once control returns to an event loop rather than here.
    reply->deleteLater();
    return why.isEmpty();
}

std::optional<QByteArray> Fetch(HttpClient& http, const QUrl& url, qint64 maxBytes, QString& why)
{
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    // The body grows in memory up to maxBytes, since the buffer writes into it.
    if (!http.get(url, buffer, maxBytes, {}, why))
        return std::nullopt;
    return body;
}

DownloadResult DownLoadFile(HttpClient& http, const QUrl& url, const QString& file, qint64 statedSize,
                            const QByteArray& sha256, const HttpClient::Progress& progress, QString& why)
{
    // Reports zero of an unknown total before any folder or network work.
    if (progress)
        progress(0, 0);
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) // one level, as a download folder is made
        return DownloadResult::FolderNotMade;
    // Written beside its place, whole or not at all, hashed as it arrives.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return DownloadResult::FileNotWritten;
    HashingWriter writer(out);
    // The stated size doubles as maxBytes, so a longer body is aborted mid-transfer. It is told
    // apart as WrongFile by the start of the message get sets.
    if (!http.get(url, writer, statedSize, progress, why)) {
        out.cancelWriting();
        return why.startsWith(QLatin1String("the body is larger")) ? DownloadResult::WrongFile : DownloadResult::NotFetched;
    }
    // A shorter body only shows here: if 1000 of 1234 stated bytes arrive, why reads "1000 bytes
    // arrived, the catalogue states 1234".
    if (writer.written() != statedSize) {
        why = QStringLiteral("%1 bytes arrived, the catalogue states %2").arg(writer.written()).arg(statedSize);
        out.cancelWriting();
        return DownloadResult::WrongFile;
    }
    if (writer.sha256() != sha256) {
        why = QStringLiteral("its SHA-256 is not the catalogue's");
        out.cancelWriting();
        return DownloadResult::WrongFile;
    }
    // Up to the commit the existing file is untouched; cancelWriting above discards the partial
    // copy.
    if (!out.commit())
        return DownloadResult::FileNotWritten;
    return DownloadResult::Stored;
}

QString ResolveHostAddress(const QString& host)
{
    // The lookup blocks until it resolves or fails; a host with only IPv6 addresses gives an empty
    // string.
    const QHostInfo info = QHostInfo::fromName(host);
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    return QString();
}

} // namespace updater
