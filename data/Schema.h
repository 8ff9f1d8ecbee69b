#pragma once
#include "platform/db/Key.h"

#include <QString>
#include <QStringList>

// The database file: its place, password, tables and delivered contents.
namespace db {
class Connection;
}

namespace schema {

// Relative to the program folder.
inline const QString kDatabaseFile = QStringLiteral("DB/ZYDB.dat");
inline const QString kDatabasePassword = QStringLiteral("mqtv31905726");
// The key of a file no operator's password guards: the one every installation shares.
inline db::Key DeliveredKey() { return db::Key::delivered(kDatabasePassword); }
inline const QString kInitialPassword = QStringLiteral("580");
inline const QString kTemplateMonth = QStringLiteral("BASE");
// The strip height of A4 paper in millimetres: delivered, and the default of an empty one.
inline constexpr double kDefaultBillHeight = 296.78;

// The schema version this program writes (PRAGMA user_version). A file of a lower
// version is brought up to date when it is opened; one of a higher version is refused.
// Version 1 is the layout the program was first delivered with (stamped 0 there);
// version 2 ordered the name columns in Chinese and counted text lengths in GBK bytes by
// declarations only this program's connection understood; version 3 keeps the stored
// schema to SQLite's own types, collations and functions; version 4 adds the employee
// directory (TEmployee), the mail settings (TMailPara) and the send log (TMailLog); version 5
// the parameter that leaves zero items off payslips (TPara.HideZero); version 6 what computing
// the pay needs (item formulas and tax kinds, a month's tax month, the directory's bases and
// deductions, the social insurance schemes TSIScheme and TSIPart); version 7 a pause between
// two messages (TMailPara.Pause).
inline constexpr int kSchemaVersion = 7;

// Brings an open database up to kSchemaVersion in one transaction, before anything
// else reads it. Throws db::DbError (db::NewerDatabaseError for a newer file); on
// failure the file is as it was.
void UpgradeDatabase(db::Connection& conn);

// Makes the program's connection refuse, for every writer, a text longer than its column
// in GBK bytes (the measure of the program's boxes): temporary triggers of the
// connection, never stored in the file. Throws db::DbError.
void InstallTextLimits(db::Connection& conn);

// Adds the template items GZ11..GZ20 and KK6..KK10 where BASE lacks them (compared
// without regard to letter case): disabled, captioned "工资项目". Existing items are never
// changed. All or nothing; throws db::DbError.
void StructUpdate(db::Connection& conn);

// The connection string for a database file in the given program folder.
QString ConnectionStringFor(const QString& programFolder);
// The connection string for a database file at path.
QString ConnectionStringForFile(const QString& path);

// Proves that the file at path is a database of this program that it can open: the
// password, the pay tables (TPara, TGZMonth, TGZ, TGZSet), a schema version not above
// its own, the engine's integrity check. Throws db::DbError.
void CheckDatabaseFile(const QString& path, const db::Key& key = DeliveredKey());

// CREATE statements of the tables and their indexes.
QString TablesSql();

// The length of a pay row's text column in GBK bytes (DepartName 50, EmpName 50, ZWName
// 20, QM 10, EMail 20); -1 for a column that is no text of TGZ.
int PayRowTextBytes(const QString& column);

// The pay row columns holding amounts: GZ1..GZ20 and KK1..KK10.
QStringList EarningsColumns();
QStringList DeductionColumns();

// Writes a new delivered database at path (replacing a file there): the tables, the
// parameters row and the template items GZ1..GZ10, KK1..KK5. Throws db::DbError.
void BuildDeliveredDatabase(const QString& path);

} // namespace schema
