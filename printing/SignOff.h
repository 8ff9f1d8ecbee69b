#pragma once
#include "paysheet/ShownSheet.h"

#include <QString>

namespace payroll {
class Company;
}

namespace printing {

// 工资签收单 of a month: 序号, 部门, 姓名, 实发工资, 签字, 日期, a row per pay row in department
// and name order, a subtotal row after each department and a total row at the end; rows
// tall enough to sign in. Its title is "<公司> <月度> 工资签收单". Throws db::DbError.
paysheet::ShownSheet MonthSignOffSheet(const payroll::Company& company, const QString& month, QString& title);

} // namespace printing
