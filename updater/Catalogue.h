#pragma once
#include "platform/error/SlipError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace db {
class Connection;
}

namespace updater {

// A catalogue refused before anything is fetched or applied; the message is the reason
// in the operator's words.
class CatalogueError : public slip::Error {
public:
    using slip::Error::Error;
};

// An entry split: "[CLIENT]a\b.dll<TAB>b.dll<TAB>1234<TAB>sha256" gives "CLIENT", "a\b.dll",
// "b.dll", 1234 and the 32 bytes of the hash. An entry of the older form without size
// and hash has size -1.
struct Entry {
    QString tag;
    QString localName;
    QString remoteName;
    qint64 size = -1;
    QByteArray sha256;
    // "[TAG]local<TAB>remote": what names the entry, size and hash left out.
    QString text() const;
};
Entry SplitEntry(const QString& entry);

// One line of the catalogue: the version it belongs to and its entry (empty for a line
// that only names a version).
struct CatalogueLine {
    QString version; // ten digits
    QString entry;
};

// The largest catalogue read: a catalogue is a few hundred lines; past this it is refused
// before it is parsed.
inline constexpr qint64 kMaxCatalogueBytes = 1 << 20;

// The lines of a catalogue as its bytes hold them: GBK text (a UTF-8 byte order mark
// tolerated), CR LF or LF, blank lines skipped; each line starts with its version, ten
// ASCII digits. Throws CatalogueError naming the first line whose version is anything
// else, or when the catalogue is larger than kMaxCatalogueBytes.
std::vector<CatalogueLine> ParseCatalogue(const QByteArray& bytes);

// The catalogue entries newer than the installed version and the version they lead to.
struct Selection {
    std::vector<Entry> entries; // each once, last line first
    QString targetVersion;      // the greatest version met, or the installed one
    QString newestVersion;      // the greatest version the catalogue names
};

// Walks the lines from last to first: a line whose version is above the installed one
// selects its entry once (each line looked at once, whatever the catalogue's length);
// every line's version may raise the target.
Selection SelectEntries(const std::vector<CatalogueLine>& lines, const QString& installedVersion);

// Whether the catalogue's bytes carry a valid Ed25519 signature (64 bytes, in base64,
// blanks around ignored) by the public key (32 bytes, in base64).
bool SignatureValid(const QByteArray& catalogue, const QByteArray& signatureBase64, const QByteArray& publicKeyBase64);

// Refuses an update before anything is copied or run: a catalogue whose signature does not
// verify, one older than the installed version (a replay), one whose selected files lack
// a size and hash. Throws CatalogueError.
void CheckCatalogue(const QByteArray& catalogue, const QByteArray& signatureBase64, const QByteArray& publicKeyBase64,
                    const Selection& selection, const QString& installedVersion);

// Whether a file holds exactly the bytes an entry states (its size and SHA-256).
bool FileMatches(const QString& path, const Entry& entry);

// A local name that stays inside the folder it is put in: relative, without "..".
bool IsSafeLocalName(const QString& localName);

// A text file's lines as GBK text; false when it cannot be read.
bool ReadGbkLines(const QString& path, QStringList& lines);

// Whether a script line separates batches: "GO" in any case, blanks around allowed.
bool IsBatchSeparator(const QString& line);
// The batches of a script's lines, each line followed by CR LF; blank ones dropped.
QStringList SplitBatches(const QStringList& lines);
// Runs a script's batches in order; a failing batch is skipped and the next one runs, an
// unreadable file is skipped. Returns the number of batches that failed.
int ExeASQLFile(db::Connection& conn, const QString& path);

// What applying an update did.
struct ApplyResult {
    QStringList notReplaced; // client files that could not be copied
    QStringList refused;     // entries whose local name would leave the folders
    bool versionWritten = false;
};

// Runs the selected scripts, reconnects, copies the selected client files into the
// program folder and, when every file was replaced, records the target version.
// `reconnect` opens the connection again (its failure is ignored).
ApplyResult ApplyUpdates(db::Connection& conn, const std::vector<Entry>& entries, const QString& updateFolder,
                         const QString& programFolder, const QString& targetVersion,
                         const std::function<void()>& reconnect, const std::function<void(const QString&)>& status = {});

} // namespace updater
