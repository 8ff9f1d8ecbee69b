#pragma once
#include "payitems/ItemSet.h"

#include <QString>
#include <QVariant>

#include <vector>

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

// One employee's payslip for one month, as every per-employee output reads it.
struct Payslip {
    qint64 id = 0;
    QString month, department, name, position, email, remark;
    QVariant workDays, dayRate;
    std::vector<PayslipItem> items; // the items of the month's set, in the order given
    QVariant earningsTotal, deductionsTotal, netPay;
};

// The payslips of a month's pay rows in department and name order (pinyin), each with
// the given items of the month's set and its amounts. Throws db::DbError.
std::vector<Payslip> MonthPayslips(db::Connection& conn, const QString& month, const std::vector<payitems::PayItem>& items);

} // namespace paysheet
