#pragma once
#include "payroll/AmountFormat.h"
#include "payroll/ItemSet.h"
#include "payroll/Money.h"

#include <QString>

#include <optional>
#include <vector>

namespace data {
struct ParameterRow;
}
namespace db {
class Connection;
}

namespace payroll {

class Company;

// One item line of a payslip: the item's caption and column, and the employee's amount
// (none when nothing is stored).
struct PayslipItem {
    QString field;   // "GZ1".."GZ20", "KK1".."KK10"
    int slot = -1;   // its column's slot (PayRow.h)
    QString caption;
    int type = 0;    // 0 earnings, 1 deductions
    bool enabled = true;
    Amount amount;
};

// How a payslip's amounts read.
struct PayslipFormat {
    AmountFormat amount{2};
    bool showDays = false; // days and day rate are printed
    bool hideZero = false; // items whose amount is 0 or empty are left out
};

// The format the parameters row sets: its amount format, day printing and zero items.
PayslipFormat FormatOf(const data::ParameterRow& para);

// True for an empty amount and one of 0.00.
inline bool IsZeroAmount(const Amount& amount) { return !amount || amount->isZero(); }

// A field of a payslip resolved once, so that reading it for many payslips costs no
// lookup by name.
struct PayslipField {
    enum class Kind { None, Month, Department, Name, Position, Email, Remark, WorkDays, DayRate,
                      EarningsTotal, DeductionsTotal, NetPay, Item };
    Kind kind = Kind::None;
    int slot = -1; // for an item: GZ1..GZ20 0..19, KK1..KK10 20..29
    // A pay row column by name (letter case ignored): GZMonth, DepartName, EmpName, ZWName,
    // EMail, QM, WorkDays, OneDayMOney, an item's column, YFTotal, KKTotal, GZTotal; None
    // for any other.
    static PayslipField of(QStringView column);
    bool isAmount() const { return kind >= Kind::DayRate; }
};

// One employee's payslip for one month, as every per-employee output reads it.
struct Payslip {
    qint64 id = 0;
    QString month, department, name, position, email, remark;
    std::optional<double> workDays;
    Amount dayRate;
    std::vector<PayslipItem> items; // the month's items, earnings first, each side in its order
    Amount earningsTotal, deductionsTotal, netPay;
    PayslipFormat format;

    // The item of a column (GZ1..KK10); null when the month's set has none.
    const PayslipItem* item(int slot) const;
    // An amount in the payslip's format; an empty amount reads 0.
    QString amountText(const Amount& amount) const { return format.amount.text(amount); }
    // Days worked as shown: two decimals; empty when none are stored.
    QString daysText() const;
    // A field as the outputs print it: texts as stored, amounts in the payslip's format
    // (an empty one reads 0), days with two decimals; empty for None.
    QString text(const PayslipField& field) const;
    // The stored amount of an amount field; none for an empty one or a text field.
    Amount amount(const PayslipField& field) const;
    // Whether the item is on this person's payslip: enabled, and not a zero amount when
    // zero items are left out.
    bool shows(const PayslipItem& item) const { return item.enabled && !(format.hideZero && IsZeroAmount(item.amount)); }
    // Whether the field is one of the payslip's items that it leaves out.
    bool hides(const PayslipField& field) const;
    // The items on this person's payslip of one type (0 earnings, 1 deductions), in order.
    std::vector<const PayslipItem*> shownItems(int type) const;
};

// The payslips of a month's pay rows in department and name order (pinyin): each with
// every item of the month's set (enabled or not; earnings by SortIdx, deductions by ID,
// BASE's set when the month has none) and its amounts. Throws db::DbError.
std::vector<Payslip> MonthPayslips(db::Connection& conn, const QString& month, const PayslipFormat& format);
// The same with the company's format and its name kept beside them.
struct MonthSlips {
    QString company;
    std::vector<Payslip> slips;
};
MonthSlips ReadMonthSlips(const Company& company, const QString& month);

// The payslips in the order of the given IDs (a sheet's shown order); one whose ID is not
// given is left out.
std::vector<Payslip> InOrderOf(std::vector<Payslip> slips, const std::vector<qint64>& ids);

} // namespace payroll
