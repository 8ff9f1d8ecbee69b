/*
 * Lets a Session seed and read its database through the TDM's ADOLocal connection. It can copy the
 * BASE item set into a new month, insert pay rows with chosen amounts and fill a month up to
 * thirty items. It can also turn tables or query columns into comparable text and store the
 * decimals setting or a month's totals. Every helper goes straight through SQL on the same
 * connection, and the two setters reload or reuse the Company so it sees what was written.
 */
#include "tests/support/Session.h"

#include "payroll/PayRow.h"
#include "platform/db/RecordSet.h"

qint64 Session::addMonth(const QString& name)
{
    dm.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values (?)"), {name});
    // Read right after the month insert; the item copy below runs another insert that would change
    // the last inserted ID.
    const qint64 id = dm.ADOLocal.lastInsertId();
    // Copies every BASE item row in ID order, so the new month gets the same fields, captions,
    // types, order and formulas.
    dm.ADOLocal.execute(QStringLiteral("insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu,Formula,TaxKind) "
                                       "select ?,GZField1,GZName,GZType,SortIdx,ShowStu,Formula,TaxKind from TGZSet "
                                       "where GZMonth='BASE' order by ID"),
                        {name});
    return id;
}

qint64 Session::addRow(const QString& month, const QString& depart, const QString& name,
                       const QList<QPair<QString, double>>& amounts)
{
    QString cols = QStringLiteral("GZMonth,DepartName,EmpName,LOGTime");
    // Every row gets the same fixed LOGTime, so rows inserted by different runs dump the same.
    QString marks = QStringLiteral("?,?,?,'2026-12-01 08:00:00'");
    QVariantList values{month, depart, name};
    for (const auto& a : amounts) {
        // Only the values are bound through placeholders; the column names are pasted into the SQL
        // text, so each one must be a real TGZ column.
        cols += QLatin1Char(',') + a.first;
        marks += QStringLiteral(",?");
        values << a.second;
    }
    dm.ADOLocal.execute(QStringLiteral("insert into TGZ (%1) values (%2)").arg(cols, marks), values);
    return dm.ADOLocal.lastInsertId();
}

void Session::completeItemSet(const QString& month)
{
    // Numbers 1–20 become earnings GZ1–GZ20 (type 0, SortIdx 1–20) and 21–30 become deductions
    // KK1–KK10 (type 1, SortIdx 1–10); for n = 23 the field is KK3 with type 1 and SortIdx 3.
    for (int n = 1; n <= 30; ++n) {
        const bool earning = n <= 20;
        const QString field = earning ? QStringLiteral("GZ%1").arg(n) : QStringLiteral("KK%1").arg(n - 20);
        // The "not exists" guard skips fields the month already has, so existing items keep their
        // captions and the call can be repeated.
        dm.ADOLocal.execute(QStringLiteral("insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu) "
                                           "select ?,?,'项目',?,?,1 where not exists "
                                           "(select 1 from TGZSet where GZMonth=? and GZField1=?)"),
                            {month, field, earning ? 0 : 1, earning ? n : n - 20, month, field});
    }
}

QStringList Session::dump(const QString& table, const QString& where)
{
    db::RecordSet rs(dm.ADOLocal);
    // `where` is pasted as text after the table name, e.g. "where GZMonth='202612'". Ordering by
    // rowid keeps insertion order, so two dumps of an unchanged table compare equal.
    rs.setSql(QStringLiteral("select * from %1 %2 order by rowid").arg(table, where));
    rs.open();
    QStringList rows;
    for (; !rs.eof(); rs.next()) {
        QStringList cells;
        for (int i = 0; i < rs.fieldCount(); ++i)
            cells << (rs.field(i).isNull() ? QStringLiteral("<null>") : rs.field(i).asString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList Session::column(const QString& sql, const QVariantList& params)
{
    db::RecordSet rs(dm.ADOLocal);
    rs.setSql(sql, params);
    rs.open();
    QStringList out;
    for (; !rs.eof(); rs.next())
        out << rs.field(0).asString();
    return out;
}

void Session::setShowFloat(int showFloat)
{
    dm.ADOLocal.execute(QStringLiteral("update TPara set ShowFloat=?"), {showFloat});
    // Reloads so the Company's parameters pick up the new ShowFloat value.
    company.reload();
}

void Session::storeTotals(const QString& month)
{
    std::vector<qint64> ids;
    // column() hands back text, so each ID is turned back into a number.
    for (const QString& id : column(QStringLiteral("select ID from TGZ where GZMonth=?"), {month}))
        ids.push_back(id.toLongLong());
    // One rule is built for the month, using the company's amount format, and applied to all of
    // the month's rows together.
    payroll::StoreRuleTotals(dm.ADOLocal, ids, payroll::TotalsRule::ofMonth(dm.ADOLocal, month, company.amountFormat()));
}
