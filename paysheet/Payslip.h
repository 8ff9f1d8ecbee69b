#pragma once
#include "payitems/ItemSet.h"

#include <QString>
#include <QVariant>

#include <vector>

namespace data {
struct ParameterRow;
}
namespace db {
class Connection;
}

namespace paysheet {

// One item line of a payslip: the item's caption and column, and the employee's amount
// (null when none is stored).
struct PayslipItem {
    QString field;   // "GZ1".."GZ20", "KK1".."KK10"
    QString caption;
    int type = 0;    // 0 earnings, 1 deductions
    bool enabled = true;
    QVariant amount;
};

// How a payslip's amounts read.
struct PayslipFormat {
    QString amount = QStringLiteral("0.00"); // the settings' amount format
    bool showDays = false;                    // days and day rate are printed
    bool hideZero = false;                    // items whose amount is 0 or empty are left out
};

// The format the parameters row sets: the amount format of its decimals choice, day
// printing and zero items.
PayslipFormat FormatOf(const data::ParameterRow& para);

// True for an empty amount and one that reads 0.00.
bool IsZeroAmount(const QVariant& amount);

// One employee's payslip for one month, as every per-employee output reads it.
struct Payslip {
    qint64 id = 0;
    QString month, department, name, position, email, remark;
    QVariant workDays, dayRate;
    std::vector<PayslipItem> items; // the items of the month's set, in the order given
    QVariant earningsTotal, deductionsTotal, netPay;
    PayslipFormat format;

    // A value by its pay row column name (letter case ignored): GZMonth, DepartName,
    // EmpName, ZWName, EMail, QM, WorkDays, OneDayMOney, an item's column, YFTotal,
    // KKTotal, GZTotal. Null for any other name and for an item not on the payslip.
    QVariant value(const QString& field) const;
    // An amount in the payslip's format; an empty amount reads 0.
    QString amountText(const QVariant& amount) const;
    // Whether the item is on this person's payslip: enabled, and not a zero amount when
    // zero items are left out.
    bool shows(const PayslipItem& item) const;
    // Whether the column is one of the payslip's items that it leaves out.
    bool hides(const QString& field) const;
    // The items on this person's payslip of one type (0 earnings, 1 deductions), in order.
    std::vector<const PayslipItem*> shownItems(int type) const;
};

// The payslips of a month's pay rows in department and name order (pinyin), each with
// the given items of the month's set and its amounts. Throws db::DbError.
std::vector<Payslip> MonthPayslips(db::Connection& conn, const QString& month, const std::vector<payitems::PayItem>& items,
                                   const PayslipFormat& format = {});

// The payslips in the order of the given IDs (a sheet's shown order); one whose ID is not
// given is left out.
std::vector<Payslip> InOrderOf(std::vector<Payslip> slips, const std::vector<qint64>& ids);

} // namespace paysheet
