#pragma once
#include <QDateTime>
#include <QString>

namespace db {
class Connection;
}

namespace paysheet {

// Appends a copy of every pay row of source to target (days and rate left empty, an empty
// position as one blank, LOGTime = now) and gives target the source's item set, all in
// one transaction: on failure (db::DbError) nothing has changed.
void CopyMonthData(db::Connection& conn, const QString& source, const QString& target, const QDateTime& now);

// Stores a copy of the pay row with this ID as a new row of its month; every field but ID
// is kept, LOGTime = now. Throws db::DbError (also when the row is gone).
void CopyPayRow(db::Connection& conn, qint64 id, const QDateTime& now);

// Deletes the pay row with this ID. Throws db::DbError (also when the row is gone).
void DeletePayRow(db::Connection& conn, qint64 id);

} // namespace paysheet
