#include "maintenance/Restore.h"
#include "maintenance/Archive.h"
#include "maintenance/Backup.h"

#include "data/DatabaseLock.h"
#include "data/Schema.h"
#include "platform/db/Connection.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

namespace maintenance {

namespace {

// The member's path below DB/, folders split by "/"; refused when it could leave DB/.
QString safeRelativePath(const ArchiveMember& member)
{
    if (member.isLink)
        throw ArchiveError(QStringLiteral("The archive member '%1' is a link").arg(member.name));
    const QString name = QString(member.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = name.startsWith(QLatin1Char('/'))
                          || (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter());
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            throw ArchiveError(QStringLiteral("The archive member '%1' leaves its folder").arg(member.name));
        if (part != QLatin1String("."))
            parts << part;
    }
    if (absolute)
        throw ArchiveError(QStringLiteral("The archive member '%1' has an absolute path").arg(member.name));
    return parts.join(QLatin1Char('/'));
}

// What a backup writes is the files directly in DB/, under their bare names, never the
// engine's journals: a member of any other kind is refused, and the database must be there.
void checkMembers(const std::vector<ArchiveMember>& members, const QString& dbName)
{
    QSet<QString> names;
    bool hasDatabase = false;
    for (const ArchiveMember& m : members) {
        const QString rel = safeRelativePath(m);
        if (m.isFolder || rel.contains(QLatin1Char('/')))
            throw ArchiveError(QStringLiteral("The archive member '%1' is in a folder: no backup writes one").arg(m.name));
        if (rel.isEmpty())
            throw ArchiveError(QStringLiteral("The archive has a member without a name"));
        for (const char* tail : {"-journal", "-wal", "-shm"})
            if (rel.endsWith(QLatin1String(tail), Qt::CaseInsensitive))
                throw ArchiveError(QStringLiteral("The archive member '%1' is a journal of the engine: no backup holds one").arg(m.name));
        if (names.contains(rel.toLower()))
            throw ArchiveError(QStringLiteral("The archive holds '%1' twice").arg(m.name));
        names.insert(rel.toLower());
        hasDatabase = hasDatabase || rel == dbName;
    }
    if (!hasDatabase)
        throw ArchiveError(QStringLiteral("The archive holds no %1 at its top: it is no backup of this program").arg(dbName));
}

// The file listing a swap under way, in the restore's working folder: each file moved into
// DB/ and whether it replaced one there (kept in old/). It exists from before the first move
// to after the last, so a restore killed in between is rolled back at the next start.
const QString kSwapList = QStringLiteral("swapping.txt");

void writeSwapList(const QString& path, const QStringList& files, const QString& target)
{
    QString text;
    for (const QString& rel : files)
        text += rel + QLatin1Char('\t') + (QFileInfo::exists(target + rel) ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('\n');
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw ArchiveError(QStringLiteral("Cannot write '%1': %2").arg(path, f.errorString()));
}

// Replaces `to` in one step, as rename(2) does.
std::error_code tryRename(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), ec);
    return ec;
}

void rename(const QString& from, const QString& to)
{
    if (const std::error_code ec = tryRename(from, to))
        throw ArchiveError(QStringLiteral("Cannot move '%1' to '%2': %3")
                               .arg(from, to, QString::fromLocal8Bit(ec.message().c_str())));
}

// Files of a staged tree, relative to its root.
QStringList stagedFiles(const QString& root)
{
    QStringList out;
    const QDir dir(root);
    const std::filesystem::path base(QFile::encodeName(root).constData());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base))
        if (entry.is_regular_file())
            out << dir.relativeFilePath(QFile::decodeName(entry.path().c_str()));
    return out;
}

// Moves staged files over their places in DB/; the replaced ones wait in `kept` and go
// back when a move fails.
class Replacement {
public:
    Replacement(QString stage, QString target, QString kept)
        : m_stage(std::move(stage)), m_target(std::move(target)), m_kept(std::move(kept))
    {
    }

    void moveIn(const QStringList& files)
    {
        try {
            for (const QString& rel : files)
                moveOne(rel);
        } catch (const slip::Error&) {
            undo();
            throw;
        }
    }

private:
    void moveOne(const QString& rel)
    {
        const QString target = m_target + rel;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw ArchiveError(QStringLiteral("Cannot make the folder of '%1'").arg(target));
        const bool existed = QFileInfo::exists(target);
        if (existed) {
            QDir().mkpath(QFileInfo(m_kept + rel).absolutePath());
            rename(target, m_kept + rel);
        }
        m_done.push_back({rel, existed});
        rename(m_stage + rel, target);
    }

    void undo()
    {
        // Best effort: a file that cannot go back stays in the staging folder's copy.
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it) {
            const QString target = m_target + it->first;
            if (it->second)
                tryRename(m_kept + it->first, target);
            else
                QFile::remove(target);
        }
    }

    QString m_stage, m_target, m_kept;
    std::vector<std::pair<QString, bool>> m_done;
};

} // namespace

void CheckArchiveSizes(const std::vector<ArchiveMember>& members, qint64 freeBytes)
{
    constexpr qint64 kBig = qint64(1) << 20;
    constexpr qint64 kSpare = qint64(64) << 20;
    qint64 total = 0;
    for (const ArchiveMember& m : members) {
        if (m.size < 0 || m.size > kMostUnpacked)
            throw ArchiveError(QStringLiteral("The archive member '%1' claims %2 bytes").arg(m.name).arg(m.size));
        if (m.size > kBig && m.size / std::max<qint64>(m.packed, 1) > kMostRatio)
            throw ArchiveError(QStringLiteral("The archive member '%1' inflates %2 bytes to %3").arg(m.name).arg(m.packed).arg(m.size));
        total += m.size;
    }
    if (total > kMostUnpacked)
        throw ArchiveError(QStringLiteral("The archive unpacks to %1 bytes, more than a payroll database holds").arg(total));
    // Unpacked once to the staging folder, and the current database kept beside it.
    if (freeBytes >= 0 && total + total / 10 + kSpare > freeBytes)
        throw ArchiveError(QStringLiteral("The archive unpacks to %1 bytes; the disk has %2 free").arg(total).arg(freeBytes));
}

QString BeforeRestorePath(const QString& programFolder, const QDateTime& now)
{
    return BackupFolder(programFolder) + QLatin1Char('/') + now.toString(QStringLiteral("yyyyMMddhhmmss"))
           + QStringLiteral("-before-restore.GZBK");
}

// The key that opens the restored file: today's, the shared one, or a password the
// operator gives for it (asked until it opens or the operator cancels).
db::Key keyOfArchive(const QString& staged, const db::Key& today, const ArchivePasswordPrompt& ask)
{
    if (db::Connection::opensWith(staged, today))
        return today;
    if (db::Connection::opensWith(staged, schema::DeliveredKey()))
        return schema::DeliveredKey();
    for (bool again = false; ask; again = true) {
        const std::optional<QString> password = ask(again);
        if (!password)
            throw ArchiveError(QStringLiteral("The backup's password was not given."));
        const db::Key key = data::DatabaseKeyFor(*password);
        if (db::Connection::opensWith(staged, key))
            return key;
    }
    throw ArchiveError(QStringLiteral("Not a valid password or database file '%1': it opens with neither "
                                      "today's key nor the shared one").arg(staged));
}

void RestoreDatabaseFolder(db::Connection& conn, const QString& programFolder, const QString& archivePath,
                           const QDateTime& now, const ArchivePasswordPrompt& askArchivePassword)
{
    const QString dbFolder = QFileInfo(programFolder + schema::kDatabaseFile).absolutePath() + QLatin1Char('/');
    const QString dbName = QFileInfo(schema::kDatabaseFile).fileName();
    // Members and sizes are checked before anything is written.
    ZipArchive archive(archivePath, ZipArchive::Mode::Read);
    const std::vector<ArchiveMember> members = archive.members();
    checkMembers(members, dbName);
    CheckArchiveSizes(members, QStorageInfo(programFolder).bytesAvailable());
    QTemporaryDir work(programFolder + kRestoreWorkPattern); // same disk as DB/: moves are renames
    if (!work.isValid())
        throw ArchiveError(QStringLiteral("Cannot make a staging folder: %1").arg(work.errorString()));
    const QString stage = work.filePath(QStringLiteral("new")) + QLatin1Char('/');
    const QString kept = work.filePath(QStringLiteral("old")) + QLatin1Char('/');
    if (!QDir().mkpath(stage))
        throw ArchiveError(QStringLiteral("Cannot make the folder '%1'").arg(stage));
    for (const ArchiveMember& m : members)
        archive.extract(m, stage + safeRelativePath(m));
    archive.close();
    // The restored file opens with its key (today's, the shared one, or the password of
    // the day it was saved, asked), holds the pay tables, is of a version this program
    // reads and passes the engine's integrity check; no journal was unpacked beside it, so
    // what is checked is what goes in. It then takes today's key.
    const QString staged = stage + dbName;
    const db::Key archiveKey = keyOfArchive(staged, conn.key(), askArchivePassword);
    schema::CheckDatabaseFile(staged, archiveKey);
    if (!(archiveKey == conn.key()))
        data::AdoptKey(staged, archiveKey, conn);
    for (const char* tail : {"-journal", "-wal", "-shm"})
        QFile::remove(stage + dbName + QLatin1String(tail));

    QDir().mkpath(BackupFolder(programFolder));
    BackupDatabaseFolder(conn, programFolder, BeforeRestorePath(programFolder, now));
    conn.close();
    // A journal left beside the old database must not be applied to the restored one.
    for (const char* tail : {"-journal", "-wal", "-shm"})
        QFile::remove(dbFolder + dbName + QLatin1String(tail));
    const QStringList files = stagedFiles(stage);
    const QString swapList = work.filePath(kSwapList);
    writeSwapList(swapList, files, dbFolder);
    Replacement(stage, dbFolder, kept).moveIn(files);
    QFile::remove(swapList); // whole: nothing to roll back from here on
}

bool RollBackInterruptedRestore(const QString& programFolder)
{
    const QString dbFolder = QFileInfo(programFolder + schema::kDatabaseFile).absolutePath() + QLatin1Char('/');
    const QRegularExpression work(QStringLiteral("^restore-[A-Za-z0-9]{6}$"));
    bool rolledBack = false;
    for (const QFileInfo& folder : QDir(programFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        if (!work.match(folder.fileName()).hasMatch())
            continue;
        QFile list(folder.absoluteFilePath() + QLatin1Char('/') + kSwapList);
        if (!list.open(QIODevice::ReadOnly))
            continue; // no swap began: the leftover goes with the others
        const QString kept = folder.absoluteFilePath() + QStringLiteral("/old/");
        const QString staged = folder.absoluteFilePath() + QStringLiteral("/new/");
        for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString rel = line.section(QLatin1Char('\t'), 0, 0);
            const bool replaced = line.section(QLatin1Char('\t'), 1, 1) == QLatin1String("1");
            if (rel.isEmpty() || rel.contains(QLatin1Char('/')) || rel.contains(QLatin1String("..")))
                continue; // not what a restore writes
            if (replaced && QFileInfo::exists(kept + rel))
                tryRename(kept + rel, dbFolder + rel); // the file from before goes back
            else if (!replaced && !QFileInfo::exists(staged + rel))
                QFile::remove(dbFolder + rel); // it came with the restore
        }
        list.close();
        QFile::remove(list.fileName());
        rolledBack = true;
    }
    return rolledBack;
}

} // namespace maintenance
