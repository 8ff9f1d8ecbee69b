#pragma once
#include <QString>

#include <vector>

namespace db {
class Connection;
class RecordSet;
} // namespace db

namespace payroll {

// One row of TGZSet: the caption and state of one pay row column in one month.
struct PayItem {
    qint64 id = 0;
    QString field;   // GZField1: "GZ1".."GZ20", "KK1".."KK10"
    QString name;    // GZName, the caption
    int type = 0;    // 0 earnings, 1 deductions
    int sortIdx = 0;
    int showStu = 0; // 0 enabled, 1 disabled
    QString formula; // 计算公式; empty: the amount is typed
    // How the item counts for income tax. Earnings: 0 taxable (计税), 1 exempt (免税),
    // 2 the annual one-time bonus (全年一次性奖金). Deductions: 0 after tax, 1 before tax
    // (税前扣除: social insurance and the housing fund), 2 the income tax withheld (个人所得税).
    int taxKind = 0;
    bool enabled() const { return showStu == 0; }
};

// The tax kinds as the operator chooses them, for earnings and for deductions, in the
// order of their values.
QStringList TaxKindCaptions(int type);

enum class ItemType { Earnings = 0, Deductions = 1, Both = -1 };

// Who reads a month's items: each reader has its own selection, order and rule for
// falling back to the template set "BASE".
enum class Reader {
    // The pay sheet's columns: all items of the type by SortIdx; BASE when the month has
    // no items of that type.
    SheetColumns,
    // The entry dialog's slots: enabled items of the type by SortIdx; BASE when the month
    // has no enabled items of that type.
    EntrySlots,
    // The item set dialog: items of the type by ID; BASE (for both types) when the month
    // has no earnings items.
    ItemDialog,
    // Payslips, printed and electronic: enabled items of the type, earnings by SortIdx and
    // deductions by ID; BASE when the month has no items at all.
    Payslips,
    // Copying a set: all items of both types by ID; BASE when the month has none.
    CopySource,
    // The payslip value: all items, enabled or not, earnings by SortIdx then deductions
    // by ID; BASE when the month has no items at all.
    PayslipItems,
    // Electronic payslips' placeholders: all items, earnings then deductions, each by
    // SortIdx; BASE when the month has no items at all.
    WorkbookPayslips,
};

// The items a reader gets and the set they come from (the month, or "BASE").
struct ItemList {
    QString owner;
    std::vector<PayItem> items;
    int enabledCount() const;
};

// A month's items for one reader, with that reader's fallback to BASE. Throws db::DbError.
ItemList MonthItems(db::Connection& conn, const QString& month, ItemType type, Reader reader);

// The captions of the enabled deduction items of every set (the template's and each month's),
// each once, in the order first used. Throws db::DbError.
QStringList DeductionCaptions(db::Connection& conn);

// Opens rs on the items of one type of a set in ID order, for editing in the item dialog.
void OpenItemList(db::RecordSet& rs, ItemType type, const QString& owner);

// The item dialog's working copies, in order: each row's ID, GZField1, GZName, GZType,
// ShowStu, Formula and TaxKind.
std::vector<PayItem> EditedItems(db::RecordSet& list);

// Stores the caption, state, formula and tax kind of each item by its ID, all in one
// transaction: on failure (db::DbError, also for an item that is gone) nothing has changed.
void StoreItemCaptions(db::Connection& conn, const std::vector<PayItem>& items);

// Replaces the item set of newMonth by a copy of sourceMonth's items (BASE's when the
// source has none), in ID order, in one transaction: on failure (db::DbError) the month
// keeps the items it had. Copying a month onto itself keeps its set.
void CopyItemSet(db::Connection& conn, const QString& newMonth, const QString& sourceMonth);

} // namespace payroll
