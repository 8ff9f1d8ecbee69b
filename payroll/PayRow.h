#pragma once
#include "payroll/AmountFormat.h"
#include "payroll/Money.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <bitset>
#include <optional>
#include <vector>

namespace db {
class Connection;
class Statement;
} // namespace db

namespace payroll {

// The thirty amount columns of a pay row as slots: GZ1..GZ20 are 0..19, KK1..KK10 20..29.
inline constexpr int kEarningsSlots = 20;
inline constexpr int kDeductionSlots = 10;
inline constexpr int kItemSlots = kEarningsSlots + kDeductionSlots;
// The slot of an item column (letter case ignored); -1 for any other name.
int ItemSlot(QStringView field);
// "GZ1" .. "KK10".
QString SlotField(int slot);
inline bool IsDeductionSlot(int slot) { return slot >= kEarningsSlots; }

using ItemAmounts = std::array<Amount, kItemSlots>;
using SlotSet = std::bitset<kItemSlots>;

// The three totals of a pay row.
struct RowTotals {
    Money earnings;   // YFTotal
    Money deductions; // KKTotal
    Money net;        // GZTotal
    bool operator==(const RowTotals&) const = default;
};

// The one rule of a row's totals in a month: the month's counted items (its enabled
// items, BASE's for a side where the month enables none, as the entry dialog lays them
// out), each kept at the amount format's precision and added exactly; the net pay is
// the difference. A disabled item's stored amount is kept in its column and counted
// nowhere. Entry, import, copy and computation all store totals through it.
class TotalsRule {
public:
    TotalsRule(SlotSet counted, AmountFormat format) : m_counted(counted), m_format(format) {}
    // The month's rule. Throws db::DbError.
    static TotalsRule ofMonth(db::Connection& conn, const QString& month, AmountFormat format);

    RowTotals totals(const ItemAmounts& amounts) const;
    bool counts(int slot) const { return m_counted.test(size_t(slot)); }
    const SlotSet& counted() const { return m_counted; }
    const AmountFormat& format() const { return m_format; }

private:
    SlotSet m_counted;
    AmountFormat m_format;
};

// One pay row as it is stored.
struct PayRow {
    qint64 id = -1; // -1 until stored
    QString month, department, name, position, remark, email;
    std::optional<double> workDays;
    Amount dayRate;
    ItemAmounts amounts;
    RowTotals totals;  // as stored; StorePayRow writes the rule's
    QDateTime logTime; // written for new rows only
};

// The row of an ID; nullopt when no row has it. Throws db::DbError.
std::optional<PayRow> ReadPayRow(db::Connection& conn, qint64 id);

// Every row of a month in ID order. Throws db::DbError.
std::vector<PayRow> ReadMonthRows(db::Connection& conn, const QString& month);

// Stores a row with the rule's totals. A new row (id -1) is appended with everything it
// holds; an existing one is updated in the columns whose values differ from `before`
// (the row as it was read), so a value nobody changed keeps its stored bytes. Returns the
// row's ID. Throws db::DbError (also when the row to update is gone).
qint64 StorePayRow(db::Connection& conn, const PayRow& row, const TotalsRule& rule, const PayRow* before = nullptr);

// Stores the rule's totals in the rows of these IDs, read as stored. Throws db::DbError.
void StoreRuleTotals(db::Connection& conn, const std::vector<qint64>& ids, const TotalsRule& rule);

// Appends a copy of every pay row of source to target (days and rate left empty, an empty
// position as one blank, LOGTime = now), gives target the source's item set and stores the
// copies' totals by target's rule, all in one transaction: on failure (db::DbError) nothing
// has changed.
void CopyMonthData(db::Connection& conn, const QString& source, const QString& target, const QDateTime& now,
                   AmountFormat format);

// Stores a copy of the pay row with this ID as a new row of its month; every field but ID
// is kept, LOGTime = now. Throws db::DbError (also when the row is gone).
void CopyPayRow(db::Connection& conn, qint64 id, const QDateTime& now);

// Deletes the pay row with this ID. Throws db::DbError (also when the row is gone).
void DeletePayRow(db::Connection& conn, qint64 id);

// The amount of a stored value: null stays none.
Amount AmountOf(const QVariant& stored);
// The same read straight from a column of a statement's row.
Amount AmountAt(const db::Statement& st, int column);
// An amount as stored: none is null.
QVariant StoredOf(const Amount& amount);

} // namespace payroll
