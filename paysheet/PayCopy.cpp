/*
 * Copies pay rows from one month to another or within a month, and deletes single rows, each with
 * one SQL statement on TGZ through the given connection. The month copy and its item set share one
 * transaction that is committed only after both have succeeded. The single-row functions check the
 * affected-row count to tell when the row with that ID no longer exists.
 */
#include "paysheet/PayCopy.h"

#include "payitems/GZSet.h"
#include "data/Schema.h"
#include "platform/db/Connection.h"

namespace paysheet {

namespace {

QStringList amountFields()
{
    // Earnings columns, YFTotal, deduction columns, KKTotal, GZTotal: both copy statements use
    // this list, so they carry the same amounts.
    QStringList f = schema::EarningsColumns();
    f << QStringLiteral("YFTotal") << schema::DeductionColumns() << QStringLiteral("KKTotal")
      << QStringLiteral("GZTotal");
    return f;
}

} // namespace

void CopyMonthData(db::Connection& conn, const QString& source, const QString& target, const QDateTime& now)
{
    // One statement copies the rows inside the database; days and rate stay empty.
    const QStringList copied = QStringList{QStringLiteral("EmpName"), QStringLiteral("DepartName"),
                                           QStringLiteral("EMail"), QStringLiteral("QM")}
                               + amountFields();
    const QString list = copied.join(QLatin1Char(','));
    // The commit comes only after both the insert and CopyItemSet, so an exception from either
    // leaves the transaction uncommitted.
    db::Transaction tx(conn);
    // Binds the target month, now and the source month in that order. WorkDays and OneDayMOney are
    // not in the column list, so the new rows leave them empty. Ordering by ID gives the copies
    // the source's row order.
    conn.execute(QStringLiteral("Insert into TGZ (GZMonth,ZWName,LOGTime,%1) "
                                "Select ?,CASE WHEN ZWName IS NULL OR ZWName='' THEN ' ' ELSE ZWName END,?,%1 "
                                "from TGZ where GZMonth=? order by ID")
                     .arg(list),
                 {target, now, source});
    CopyItemSet(conn, target, source);
    tx.commit();
}

void CopyPayRow(db::Connection& conn, qint64 id, const QDateTime& now)
{
    QStringList copied{QStringLiteral("GZMonth"), QStringLiteral("DepartName"), QStringLiteral("EmpName"),
                       QStringLiteral("ZWName"), QStringLiteral("WorkDays"), QStringLiteral("OneDayMOney")};
    copied << amountFields() << QStringLiteral("QM") << QStringLiteral("EMail");
    const QString list = copied.join(QLatin1Char(','));
    // GZMonth is among the copied fields, so the copy stays in the row's own month; zero affected
    // rows means no row has that ID.
    if (conn.execute(QStringLiteral("Insert into TGZ (LOGTime,%1) Select ?,%1 from TGZ where ID=?").arg(list), {now, id}) != 1)
        throw db::DbError(QStringLiteral("pay row %1 to copy is gone").arg(id));
}

void DeletePayRow(db::Connection& conn, qint64 id)
{
    // One deleted row is expected; zero means the ID is already gone.
    if (conn.execute(QStringLiteral("Delete from TGZ where ID=?"), {id}) != 1)
        throw db::DbError(QStringLiteral("pay row %1 to delete is gone").arg(id));
}

} // namespace paysheet
