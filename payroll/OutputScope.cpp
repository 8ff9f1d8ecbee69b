/*
 * Picks which of a month's payslips an output holds, by all rows, selected IDs or one department,
 * and lists a month's departments to choose from.
 */
#include "payroll/OutputScope.h"

#include "platform/db/Connection.h"

namespace payroll {

bool OutputScope::includes(qint64 id, const QString& rowDepartment) const
{
    switch (kind) {
    case Kind::All:
        return true;
    case Kind::Selected:
        return ids.contains(id);
    case Kind::Department:
        // Only the row's department is trimmed. MonthDepartments gives trimmed names, with NULL
        // read as empty.
        return rowDepartment.trimmed() == department;
    }
    return false;
}

std::vector<Payslip> InScope(std::vector<Payslip> slips, const OutputScope& scope)
{
    // The All scope hands back the vector unchanged.
    if (scope.kind == OutputScope::Kind::All)
        return slips;
    std::vector<Payslip> out;
    for (Payslip& s : slips)
        if (scope.includes(s.id, s.department))
            out.push_back(std::move(s));
    return out;
}

QStringList MonthDepartments(db::Connection& conn, const QString& month)
{
    db::Statement st(conn, QStringLiteral("Select distinct trim(ifnull(DepartName,'')) COLLATE CHINESE from TGZ where GZMonth=? order by 1"));
    st.bind({month});
    QStringList out;
    while (st.step())
        out << st.columnValue(0).toString();
    return out;
}

} // namespace payroll
