#pragma once
#include "payroll/Payslip.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace db {
class Connection;
}

namespace payroll {

// Which pay rows of a month an output holds: all, the rows selected on the sheet, or one
// department.
struct OutputScope {
    enum class Kind { All, Selected, Department };
    Kind kind = Kind::All;
    QSet<qint64> ids;   // Selected: the pay rows' IDs
    QString department; // Department
    bool includes(qint64 id, const QString& rowDepartment) const;
};

// The payslips within the scope, in their order.
std::vector<Payslip> InScope(std::vector<Payslip> slips, const OutputScope& scope);

// The departments of a month's pay rows, in pinyin order. Throws db::DbError.
QStringList MonthDepartments(db::Connection& conn, const QString& month);

} // namespace payroll
