/*
 * Maps pay rows of TGZ to PayRow and back. Item amounts live in numbered slots, GZ earnings first
 * and then KK deductions, and pass through Money on every read and write. A TotalsRule, built from
 * a month's enabled items, decides which slots sum into YFTotal and KKTotal, with GZTotal as their
 * difference. StorePayRow writes changed fields plus freshly computed totals. The copy functions
 * add rows inside the database and then recompute their totals.
 */
#include "payroll/PayRow.h"

#include "data/Schema.h"
#include "payroll/ItemSet.h"
#include "platform/db/Connection.h"

namespace payroll {

namespace {

// Same order as totalValues, earnings, deductions, then net, so index k pairs a column with its
// value.
const QString kTotalFields[] = {QStringLiteral("YFTotal"), QStringLiteral("KKTotal"), QStringLiteral("GZTotal")};

QVariantList totalValues(const RowTotals& t)
{
    return {t.earnings.toStored(), t.deductions.toStored(), t.net.toStored()};
}

// Every field of a pay row but ID, in the table's order of the statement below.
const QString kRowSelect = QStringLiteral(
    "Select ID,GZMonth,DepartName,EmpName,ZWName,QM,EMail,WorkDays,OneDayMOney,YFTotal,KKTotal,GZTotal,LOGTime");

// Columns 0 to 12 follow kRowSelect. Slot amounts start at 13 in slot order, matching what
// rowSelect appends.
PayRow rowOf(db::Statement& st)
{
    PayRow row;
    row.id = st.columnValue(0).toLongLong();
    row.month = st.columnValue(1).toString();
    row.department = st.columnValue(2).toString();
    row.name = st.columnValue(3).toString();
    row.position = st.columnValue(4).toString();
    row.remark = st.columnValue(5).toString();
    row.email = st.columnValue(6).toString();
    const QVariant days = st.columnValue(7);
    // A NULL WorkDays leaves workDays unset rather than 0.
    if (!days.isNull())
        row.workDays = days.toDouble();
    row.dayRate = AmountOf(st.columnValue(8));
    // Missing totals read as zero, while the item amounts keep their empty state.
    row.totals = {AmountOf(st.columnValue(9)).value_or(Money()), AmountOf(st.columnValue(10)).value_or(Money()),
                  AmountOf(st.columnValue(11)).value_or(Money())};
    row.logTime = st.columnValue(12).toDateTime();
    for (int s = 0; s < kItemSlots; ++s)
        row.amounts[size_t(s)] = AmountAt(st, 13 + s);
    return row;
}

QString rowSelect()
{
    QStringList items;
    for (int s = 0; s < kItemSlots; ++s)
        items << SlotField(s);
    return kRowSelect + QLatin1Char(',') + items.join(QLatin1Char(',')) + QStringLiteral(" from TGZ");
}

} // namespace

int ItemSlot(QStringView field)
{
    // Accepts "GZ" or "KK" in either case, followed by one or two digits. Example: "kk3" gives
    // kEarningsSlots + 2.
    if (field.size() < 3 || field.size() > 4)
        return -1;
    const QStringView prefix = field.left(2);
    const bool earning = prefix.compare(QLatin1String("GZ"), Qt::CaseInsensitive) == 0;
    if (!earning && prefix.compare(QLatin1String("KK"), Qt::CaseInsensitive) != 0)
        return -1;
    int n = 0;
    for (QChar c : field.mid(2)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    // A leading zero is rejected, so "GZ07" is no slot and each slot has exactly one name.
    if (field.at(2) == QLatin1Char('0') || n < 1 || n > (earning ? kEarningsSlots : kDeductionSlots))
        return -1;
    return earning ? n - 1 : kEarningsSlots + n - 1;
}

QString SlotField(int slot)
{
    // The inverse of ItemSlot: always uppercase, with no leading zero.
    return IsDeductionSlot(slot) ? QStringLiteral("KK%1").arg(slot - kEarningsSlots + 1) : QStringLiteral("GZ%1").arg(slot + 1);
}

Amount AmountOf(const QVariant& stored)
{
    if (stored.isNull())
        return std::nullopt;
    // A text value that does not parse as an amount gives no amount.
    if (stored.typeId() == QMetaType::QString)
        return Money::parse(stored.toString()); // a text another tool stored
    return Money::fromStored(stored.toDouble());
}

Amount AmountAt(const db::Statement& st, int column)
{
    double number = 0;
    switch (st.columnNumber(column, number)) {
    case db::Statement::Kind::Null: return std::nullopt;
    case db::Statement::Kind::Text: return Money::parse(QString::fromUtf8(st.columnUtf8(column))); // another tool's text
    // A blob holds no amount and reads as empty.
    case db::Statement::Kind::Blob: return std::nullopt;
    default: return Money::fromStored(number);
    }
}

QVariant StoredOf(const Amount& amount)
{
    return amount ? QVariant(amount->toStored()) : QVariant();
}

TotalsRule TotalsRule::ofMonth(db::Connection& conn, const QString& month, AmountFormat format)
{
    SlotSet counted;
    for (ItemType type : {ItemType::Earnings, ItemType::Deductions})
        for (const PayItem& item : MonthItems(conn, month, type, Reader::EntrySlots).items)
            if (const int slot = ItemSlot(item.field); slot >= 0)
                counted.set(size_t(slot));
    return TotalsRule(counted, format);
}

RowTotals TotalsRule::totals(const ItemAmounts& amounts) const
{
    RowTotals t;
    for (int s = 0; s < kItemSlots; ++s) {
        // Slots that are not counted, and empty amounts, are skipped. Each amount is kept to the
        // format before summing. Example: earnings 3,000 and 500 and a deduction of 200 give
        // 3,500, 200 and 3,300.
        if (!counts(s) || !amounts[size_t(s)])
            continue;
        (IsDeductionSlot(s) ? t.deductions : t.earnings) += m_format.kept(*amounts[size_t(s)]);
    }
    t.net = t.earnings - t.deductions;
    return t;
}

std::optional<PayRow> ReadPayRow(db::Connection& conn, qint64 id)
{
    db::Statement st(conn, rowSelect() + QStringLiteral(" where ID=?"));
    st.bind({id});
    if (!st.step())
        return std::nullopt;
    return rowOf(st);
}

std::vector<PayRow> ReadMonthRows(db::Connection& conn, const QString& month)
{
    db::Statement st(conn, rowSelect() + QStringLiteral(" where GZMonth=? order by ID"));
    st.bind({month});
    std::vector<PayRow> rows;
    while (st.step())
        rows.push_back(rowOf(st));
    return rows;
}

qint64 StorePayRow(db::Connection& conn, const PayRow& row, const TotalsRule& rule, const PayRow* before)
{
    QStringList columns;
    QVariantList values;
    auto put = [&](const QString& column, const QVariant& value) {
        columns << column;
        values << value;
    };
    // A negative id or a missing before means a new row; every field is then written.
    const bool added = row.id < 0 || !before;
    auto changed = [added](const auto& now, const auto& was) { return added || now != was; };
    if (added)
        put(QStringLiteral("GZMonth"), row.month);
    const std::pair<QString, QString PayRow::*> texts[] = {
        {QStringLiteral("DepartName"), &PayRow::department}, {QStringLiteral("EmpName"), &PayRow::name},
        {QStringLiteral("ZWName"), &PayRow::position},       {QStringLiteral("QM"), &PayRow::remark},
        {QStringLiteral("EMail"), &PayRow::email}};
    for (const auto& [column, member] : texts)
        if (added || row.*member != before->*member)
            put(column, row.*member);
    if (changed(row.workDays, added ? std::nullopt : before->workDays))
        put(QStringLiteral("WorkDays"), row.workDays ? QVariant(*row.workDays) : QVariant());
    if (changed(row.dayRate, added ? Amount() : before->dayRate))
        put(QStringLiteral("OneDayMOney"), StoredOf(row.dayRate));
    for (int s = 0; s < kItemSlots; ++s)
        if (changed(row.amounts[size_t(s)], added ? Amount() : before->amounts[size_t(s)]))
            put(SlotField(s), StoredOf(row.amounts[size_t(s)]));
    const RowTotals totals = rule.totals(row.amounts);
    // Totals are written on every store, because the rule can change without any amount changing.
    for (int k = 0; k < 3; ++k)
        put(kTotalFields[k], totalValues(totals)[k]);
    if (added) {
        put(QStringLiteral("LOGTime"), row.logTime);
        // One placeholder per collected column, in the same order as values.
        const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
        conn.execute(QStringLiteral("Insert into TGZ (%1) values (%2)").arg(columns.join(QLatin1Char(',')), marks), values);
        return conn.lastInsertId();
    }
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral("=?");
    // The id goes last to bind the trailing ID=?.
    values << row.id;
    // Exactly one row must be updated; otherwise the row has been deleted in the meantime.
    if (conn.execute(QStringLiteral("Update TGZ Set %1 where ID=?").arg(sets.join(QLatin1Char(','))), values) != 1)
        throw db::DbError(QStringLiteral("The pay row %1 is gone.").arg(row.id));
    return row.id;
}

void StoreRuleTotals(db::Connection& conn, const std::vector<qint64>& ids, const TotalsRule& rule)
{
    // Both statements are prepared once and rebound for each id.
    db::Statement read(conn, rowSelect() + QStringLiteral(" where ID=?"));
    db::Statement write(conn, QStringLiteral("Update TGZ Set YFTotal=?,KKTotal=?,GZTotal=? where ID=?"));
    for (qint64 id : ids) {
        read.bind({id});
        // An id with no row is skipped.
        if (!read.step())
            continue;
        QVariantList values = totalValues(rule.totals(rowOf(read).amounts));
        values << id;
        write.bind(values);
        write.step();
    }
}

namespace {

QStringList copiedAmountFields()
{
    // The same list is used for both the insert and the select, so only its order must be the same
    // on both sides.
    QStringList f = schema::EarningsColumns();
    f << QStringLiteral("YFTotal") << schema::DeductionColumns() << QStringLiteral("KKTotal") << QStringLiteral("GZTotal");
    return f;
}

} // namespace

void CopyMonthData(db::Connection& conn, const QString& source, const QString& target, const QDateTime& now,
                   AmountFormat format)
{
    // One statement copies the rows inside the database; days and rate stay empty.
    const QStringList copied = QStringList{QStringLiteral("EmpName"), QStringLiteral("DepartName"), QStringLiteral("EMail"),
                                           QStringLiteral("QM")}
                               + copiedAmountFields();
    const QString list = copied.join(QLatin1Char(','));
    db::Transaction tx(conn);
    // The maximum ID from before the insert lets the new copies be found afterwards as the
    // target's rows above it.
    qint64 last = 0;
    {
        db::Statement st(conn, QStringLiteral("Select ifnull(max(ID),0) from TGZ"));
        if (st.step())
            last = st.columnValue(0).toLongLong();
    }
    // Stored totals are copied too, then replaced below. An empty or NULL ZWName becomes a single
    // space.
    conn.execute(QStringLiteral("Insert into TGZ (GZMonth,ZWName,LOGTime,%1) "
                                "Select ?,CASE WHEN ZWName IS NULL OR ZWName='' THEN ' ' ELSE ZWName END,?,%1 "
                                "from TGZ where GZMonth=? order by ID")
                     .arg(list),
                 {target, now, source});
    // The item set is copied before the rule is built, so the totals follow the items the target
    // now has.
    CopyItemSet(conn, target, source);
    std::vector<qint64> copies;
    {
        db::Statement st(conn, QStringLiteral("Select ID from TGZ where ID>? and GZMonth=?"));
        st.bind({last, target});
        while (st.step())
            copies.push_back(st.columnValue(0).toLongLong());
    }
    // Totals are recomputed only for the new copies; rows the target already had keep theirs.
    StoreRuleTotals(conn, copies, TotalsRule::ofMonth(conn, target, format));
    tx.commit();
}

void CopyPayRow(db::Connection& conn, qint64 id, const QDateTime& now)
{
    QStringList copied{QStringLiteral("GZMonth"), QStringLiteral("DepartName"), QStringLiteral("EmpName"),
                       QStringLiteral("ZWName"), QStringLiteral("WorkDays"), QStringLiteral("OneDayMOney")};
    copied << copiedAmountFields() << QStringLiteral("QM") << QStringLiteral("EMail");
    const QString list = copied.join(QLatin1Char(','));
    // The copy stays in the same month under a new ID, with LOGTime set to now. Zero rows inserted
    // means the source is gone.
    if (conn.execute(QStringLiteral("Insert into TGZ (LOGTime,%1) Select ?,%1 from TGZ where ID=?").arg(list), {now, id}) != 1)
        throw db::DbError(QStringLiteral("pay row %1 to copy is gone").arg(id));
}

void DeletePayRow(db::Connection& conn, qint64 id)
{
    // Deleting anything other than exactly one row throws.
    if (conn.execute(QStringLiteral("Delete from TGZ where ID=?"), {id}) != 1)
        throw db::DbError(QStringLiteral("pay row %1 to delete is gone").arg(id));
}

} // namespace payroll
