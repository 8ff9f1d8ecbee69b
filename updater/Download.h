#pragma once
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QIODevice;
class QNetworkAccessManager;

namespace updater {

// Fetches HTTP response bodies into a device, bounded in size.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    using Progress = std::function<void(qint64 received, qint64 total)>;
    // Writes the body into `out`; false on any failure (look-up, connection, an error
    // status, a body over maxBytes, the time given up), with why for the log.
    virtual bool get(const QUrl& url, QIODevice& out, qint64 maxBytes, const Progress& progress, QString& why) = 0;
};

// Qt Network: GET with the headers of the original client and cookies kept; a redirect is
// followed only to the same scheme, host and port as the address asked for; a transfer
// that receives nothing for `silenceMs` fails, and so does any once the client's whole
// time (from its making) is up. Waits in a local event loop so the window keeps
// repainting.
class QtHttpClient : public HttpClient {
public:
    static constexpr int kSilenceMs = 30000;
    static constexpr int kWholeRunSeconds = 600;
    explicit QtHttpClient(int silenceMs = kSilenceMs, int wholeRunSeconds = kWholeRunSeconds);
    ~QtHttpClient() override;
    bool get(const QUrl& url, QIODevice& out, qint64 maxBytes, const Progress& progress, QString& why) override;

private:
    QNetworkAccessManager* m_manager;
    int m_silenceMs;
    QDeadlineTimer m_deadline;
};

// A body fetched whole into memory, at most maxBytes; none on failure.
std::optional<QByteArray> Fetch(HttpClient& http, const QUrl& url, qint64 maxBytes, QString& why);

enum class DownloadResult { Stored, NotFetched, FolderNotMade, FileNotWritten, WrongFile };

// Fetches a URL into `file` (whole, atomically, replacing it; streamed, never held in
// memory): the file's folder is made when its parent exists. With a stated size and
// SHA-256, a body of any other length or hash is never stored (WrongFile); without, the
// body must be no larger than maxBytes.
DownloadResult DownLoadFile(HttpClient& http, const QUrl& url, const QString& file, qint64 statedSize,
                            const QByteArray& sha256, const HttpClient::Progress& progress, QString& why);

// The first IPv4 address of a host as "a.b.c.d"; empty when it does not resolve.
QString ResolveHostAddress(const QString& host);

} // namespace updater
