#pragma once
#include "payroll/Employees.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace delivery {

// How an employee's payslip password is made from the directory.
enum class PasswordRule { IdCardLast6 = 0, MobileLast6 = 1, SlipPassword = 2 };
// The rules as the operator chooses them, in the order of PasswordRule.
QStringList PasswordRuleCaptions();
// The rule told to the employee (in a message's body), never the password itself.
QString PasswordRuleHint(PasswordRule rule);

// The password of an employee under a rule; none, and why in the operator's words, when
// the directory cannot give one (no entry, no or an invalid ID card, no mobile, no slip
// password).
std::optional<QString> PasswordFor(const std::optional<payroll::Employee>& entry, PasswordRule rule, QString& why);

} // namespace delivery
