/*
 * Orders two people by department and then by name under the Chinese text comparison; the name
 * decides only on equal departments.
 */
#include "payroll/Order.h"

#include "platform/db/TextOrder.h"

namespace payroll {

bool PersonBefore(const QString& departmentA, const QString& nameA, const QString& departmentB, const QString& nameB)
{
    if (const int d = db::compareChinese(departmentA, departmentB))
        return d < 0;
    return db::compareChinese(nameA, nameB) < 0;
}

} // namespace payroll
