#pragma once
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace maintenance {

struct ArchiveMember;

inline const QString kRestoreFilter = QStringLiteral("工资条数据备份(*.GZBK)|*.GZBK");

// Refuses, before anything is unpacked, an archive whose members would not fit in
// `freeBytes` (with room to spare), exceed a sane total for a payroll database, or inflate
// at an absurd ratio. Throws ArchiveError.
void CheckArchiveSizes(const std::vector<ArchiveMember>& members, qint64 freeBytes);
inline constexpr qint64 kMostUnpacked = qint64(2) << 30;  // 2 GiB in all
inline constexpr qint64 kMostRatio = 1000;                // unpacked : packed, for a member over 1 MiB

// Where the database folder is kept before a restore replaces it:
// "Bak/yyyyMMddhhmmss-before-restore.GZBK" in the program folder.
QString BeforeRestorePath(const QString& programFolder, const QDateTime& now);

// Puts the files of a backup archive into the program folder's DB/, replacing those of
// the same names; other files stay. The archive must hold exactly what a backup writes:
// files at its top level, ZYDB.dat among them, no journal of the engine (-journal, -wal,
// -shm); anything else (folders, links, absolute or escaping paths) is refused before a
// byte is unpacked. The archive is read whole into a staging folder and its database
// checked (the program's password, the pay tables, the schema version, the engine's
// integrity check); only then is the current database folder kept at BeforeRestorePath,
// the connection closed and the files moved in, the moves listed first so that a restore
// killed among them is rolled back at the next start. Throws slip::Error; DB/ is then as
// it was (the connection stays open when nothing was moved).
// A backup keyed by a password that is not today's asks it (again: the one before was
// wrong); nothing means the operator cancelled. The restored file then takes today's key,
// so today's password and recovery code open it.
using ArchivePasswordPrompt = std::function<std::optional<QString>(bool again)>;
void RestoreDatabaseFolder(db::Connection& conn, const QString& programFolder, const QString& archivePath,
                           const QDateTime& now, const ArchivePasswordPrompt& askArchivePassword = {});

// Puts back what a restore killed while moving files into DB/ left there: each file it
// had replaced comes back from the restore's working folder, each one it had added goes.
// True when one was rolled back (the operator is told at start). Run before the database
// is opened; the working folder is then removed with the other leftovers.
bool RollBackInterruptedRestore(const QString& programFolder);
inline const QString kRestoreRolledBack =
    QStringLiteral("上次的数据还原没有完成（程序被中断），数据已恢复为还原之前的样子。需要时请重新还原。");

} // namespace maintenance
