#pragma once
#include <QDate>
#include <QString>

namespace db {
class Connection;
}

namespace maintenance {

// Backup archives: ZIP files of every file directly in DB/, under their bare names.
inline const QString kBackupFilter = QStringLiteral("工资条数据库备份(*.GZBK)|*.GZBK");

// The working folders a backup and a restore make in the program folder while they run.
inline const QString kBackupWorkPattern = QStringLiteral("backup-XXXXXX");
inline const QString kRestoreWorkPattern = QStringLiteral("restore-XXXXXX");

// Removes what a backup or restore that was killed left behind: its working folders in
// the program folder and the archive library's part files ("*.GZBK.xxxxxx") in Bak/ —
// only those, by their exact pattern. Returns how many were removed.
int RemoveLeftovers(const QString& programFolder);

// The folders that hold pay data, payslips and logs (DB/, Bak/, Log/, PDF/, Export/) are
// made (when missing) and kept the owner's alone, so that nothing written into them can be
// reached by another user whatever its own mode; files in them made before are made
// owner-only too, and so is the recovery file. Files written where the operator chose
// keep the operator's umask. Run at start.
void KeepToOwner(const QString& programFolder);

// The folder offered for backups and the name proposed for one taken on `day`:
// "Bak/yyyyMMdd.GZBK" in the program folder.
QString BackupFolder(const QString& programFolder);
QString ProposedBackupPath(const QString& programFolder, const QDate& day);

// Writes the files directly in the program folder's DB/ into the archive at path. The
// open database goes in as a consistent copy of everything committed; the engine's own
// journal files stay out. An existing archive is brought up to date: the database always and
// other files newer than their member are replaced, new files added, other members kept.
// Throws slip::Error (archive or database); an existing archive is then unchanged.
void BackupDatabaseFolder(const db::Connection& conn, const QString& programFolder, const QString& path);

} // namespace maintenance
