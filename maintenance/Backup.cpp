/*
 * Provides the maintenance steps run at start and for backup: removing work leftovers, building
 * the backup folder and proposed archive paths, writing DB/ into a ZIP archive, and restricting
 * the data folders to their owner. A backup first copies the open database into a temporary
 * working folder through the connection. It then updates the archive from that copy and the other
 * files of DB/. Every path is built by appending to programFolder, which therefore must end with a
 * separator.
 */
#include "maintenance/Backup.h"

#include "data/DatabaseLock.h"
#include "data/Schema.h"
#include "maintenance/Archive.h"
#include "platform/db/Connection.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace maintenance {

namespace {

// The engine's journal files beside the database: its copy has everything in them.
bool isJournalOf(const QString& name, const QString& database)
{
    // Matches the database name plus one suffix exactly, ignoring case, so another file that
    // merely starts with the name is still backed up.
    for (const char* tail : {"-wal", "-shm", "-journal"})
        if (name.compare(database + QLatin1String(tail), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A member's stored time keeps two-second steps.
bool newerThanMember(const QFileInfo& file, const ZipArchive& archive, const std::vector<ArchiveMember>& members)
{
    const qint64 index = archive.find(file.fileName());
    if (index < 0)
        return true;
    const ArchiveMember& m = members.at(size_t(index)); // members are listed by index
    // A member time up to one second behind counts as equal. A file at second 7 is newer than a
    // member stamped 5 but not than one stamped 6. A member with no time is always replaced.
    return !m.modified.isValid() || file.lastModified().toSecsSinceEpoch() > m.modified.toSecsSinceEpoch() + 1;
}

} // namespace

int RemoveLeftovers(const QString& programFolder)
{
    // QTemporaryDir and libzip both end their names with six letters or digits.
    const QRegularExpression work(QStringLiteral("^(backup|restore)-[A-Za-z0-9]{6}$"));
    // Matches only names ending in ".GZBK", a dot and six letters or digits, so finished backups
    // in Bak/ are not removed.
    const QRegularExpression part(QStringLiteral("^.+\\.GZBK\\.[A-Za-z0-9]{6}$"), QRegularExpression::CaseInsensitiveOption);
    int removed = 0;
    // Symbolic links are skipped, so removeRecursively never works through a link. A restore
    // folder is removed here even when it holds a swap list, so RollBackInterruptedRestore has to
    // run before this.
    for (const QFileInfo& f : QDir(programFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        if (work.match(f.fileName()).hasMatch() && QDir(f.absoluteFilePath()).removeRecursively())
            ++removed;
    for (const QFileInfo& f : QDir(BackupFolder(programFolder)).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (part.match(f.fileName()).hasMatch() && QFile::remove(f.absoluteFilePath()))
            ++removed;
    return removed;
}

QString BackupFolder(const QString& programFolder)
{
    return programFolder + QStringLiteral("Bak");
}

QString ProposedBackupPath(const QString& programFolder, const QDate& day)
{
    return BackupFolder(programFolder) + QLatin1Char('/') + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".GZBK");
}

void BackupDatabaseFolder(const db::Connection& conn, const QString& programFolder, const QString& path)
{
    const QFileInfo database(programFolder + schema::kDatabaseFile);
    const QDir folder = database.absoluteDir();
    QTemporaryDir work(programFolder + kBackupWorkPattern); // in the program folder: a leftover is found at start
    if (!work.isValid())
        throw ArchiveError(QStringLiteral("Cannot make a working folder: %1").arg(work.errorString()));
    const QString snapshot = work.filePath(database.fileName());
    // The snapshot stands in for the database member, so the live file itself is never added.
    conn.backupTo(snapshot);

    // Declared after work, the archive is destroyed first. An exception before close therefore
    // discards it while the snapshot still exists, leaving an existing archive as it was.
    ZipArchive archive(path, ZipArchive::Mode::Update);
    // Listed once before any putFile, so newerThanMember compares against the members as they were
    // on disk.
    const std::vector<ArchiveMember> members = archive.members();
    // Subfolders are not listed, so only files directly in DB/ go in.
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        if (isJournalOf(file.fileName(), database.fileName()))
            continue;
        if (file.fileName() == database.fileName())
            archive.putFile(file.fileName(), snapshot, QDateTime::currentDateTime());
        else if (newerThanMember(file, archive, members))
            archive.putFile(file.fileName(), file.absoluteFilePath(), file.lastModified());
    }
    // The snapshot and the other files are read and the archive written only here, while work
    // still exists.
    archive.close();
}

} // namespace maintenance

namespace maintenance {

void KeepToOwner(const QString& programFolder)
{
    // Any of these bits on an entry causes its mode to be rewritten.
    constexpr QFileDevice::Permissions kOthersAndGroup = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                         | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QDir program(programFolder);
    if (!program.exists())
        return;
    for (const char* name : {"DB", "Bak", "Log", "PDF", "Export"}) {
        const QString folder = programFolder + QLatin1String(name);
        // A name that exists but is no folder, or that cannot be made, is skipped.
        if (!QFileInfo(folder).isDir() && !program.mkdir(QLatin1String(name)))
            continue;
        // The folder itself is set on every run, to owner read, write and search only.
        QFile::setPermissions(folder, ownerOnly | QFile::ExeOwner);
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            // Written only where it is not so already: the walk reads, it rarely writes.
            const QFileInfo& entry = entries.fileInfo();
            // Folders keep owner search permission so they can still be entered, while files get
            // owner read and write.
            const auto wanted = entry.isDir() ? ownerOnly | QFile::ExeOwner : ownerOnly;
            // A file at 0644 becomes 0600, while one already at 0600 is left alone.
            if ((entry.permissions() & kOthersAndGroup) != 0 || (entry.permissions() & ownerOnly) != ownerOnly)
                QFile::setPermissions(path, wanted);
        }
    }
    // The recovery file gets owner read and write only when it exists; nothing is created.
    const QString recovery = data::RecoveryFilePath(programFolder + schema::kDatabaseFile);
    if (QFileInfo::exists(recovery))
        QFile::setPermissions(recovery, ownerOnly);
}

} // namespace maintenance
