#pragma once
#include "payroll/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <map>
#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace payroll {

// The special additional deductions a person declares (专项附加扣除), monthly amounts.
inline constexpr int kAdditionalKinds = 7;
// 子女教育, 继续教育, 住房贷款利息, 住房租金, 赡养老人, 3岁以下婴幼儿照护, 个人养老金.
const QStringList& AdditionalCaptions();

// One entry of the employee directory (TEmployee).
struct Employee {
    qint64 id = 0; // 0 for an entry not stored yet
    QString department, name, position, mobile, email, idCard, slipPassword, memo;
    // What computing the pay reads.
    QString scheme;                // the social insurance scheme's name (社保方案); empty: none
    Amount socialBase, fundBase;   // 社保基数, 公积金基数
    std::optional<qint64> fundRate; // 公积金比例 in millionths (12% is 120000); none: the scheme's
    QDate hireDate;                // 任职受雇日期
    bool firstIncome = false;      // 本年首次取得工资: 减除费用 counted from January
    bool prior60k = false;         // 上年各月均有申报且全年收入不超过6万元: 60,000 deducted from January
    bool bonusMerged = false;      // 全年一次性奖金并入综合所得
    std::array<Amount, kAdditionalKinds> additional; // monthly, as declared
};

// What tells employees apart: their department and name, trimmed.
QString EmployeeKey(const QString& department, const QString& name);

// A column of the directory as the dialog and an imported workbook title it: its caption,
// and its value as the operator types it and reads it.
struct EmployeeField {
    enum class Kind { Text, Amount, Percent, Date, YesNo };
    QString caption;
    Kind kind = Kind::Text;
    int limit = 0; // GBK bytes, for a text
    QString (*text)(const Employee&) = nullptr;
    // Sets the value from a typed text (blanks around ignored); false and why, in the
    // operator's words, when the text is no value of its kind.
    bool (*set)(Employee&, const QString& text, QString& why) = nullptr;
};
// The directory's columns in order: 部门, 姓名, 职务, 手机, 电子邮箱, 身份证号, 工资条密码, 备注,
// then what computing the pay reads.
const std::vector<EmployeeField>& EmployeeFields();
// Their captions.
QStringList DirectoryCaptions();

// An 18-character ID card number (GB 11643): a province that exists, a birth date that is a
// real day and not in the future (today by the program's clock), and the check character
// (weights 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2 on the first 17 digits, "10X98765432"[sum %
// 11]); a lower-case x counts as X. Why not, in the operator's words, when asked.
bool ValidIdCard(const QString& id, QString* why = nullptr);
// A mainland mobile number: 11 digits starting with 1.
bool ValidMobile(const QString& mobile);
// An e-mail address of the form local@domain.tld, without blanks or line ends.
bool ValidEmail(const QString& email);

// Every fault of the entries as the operator is told it, each naming the row (1-based, or
// as rowNames gives it: "Excel表中第5行") and the field: an empty name, a department and
// name twice, a bad ID card, mobile or e-mail, a text longer than its column in GBK bytes.
// Empty when all are sound.
QStringList DirectoryFaults(const std::vector<Employee>& entries, const QStringList& rowNames = {});
// The first of them; empty when all are sound.
QString CheckDirectory(const std::vector<Employee>& entries);

// The directory in department and name order (pinyin). Throws db::DbError.
std::vector<Employee> ReadDirectory(db::Connection& conn);

// The entry of a department and name; none when the directory has no such entry.
// Throws db::DbError.
std::optional<Employee> FindEmployee(db::Connection& conn, const QString& department, const QString& name);

// The whole directory by EmployeeKey, for looking up many people at once. Throws
// db::DbError.
std::map<QString, Employee> DirectoryByKey(db::Connection& conn);

// Makes the directory hold exactly these entries (by ID: updated, added, the others
// deleted), in one transaction; an ID card's x is stored as X. Throws db::DbError; on
// failure nothing has changed.
void StoreDirectory(db::Connection& conn, const std::vector<Employee>& entries);

// Entries for every department and name of the pay rows that the given entries lack,
// with the position and e-mail of its latest pay row. Throws db::DbError.
std::vector<Employee> MissingFromPayRows(db::Connection& conn, const std::vector<Employee>& entries);

// Which of the directory's fields (by their place in EmployeeFields) an entry brings.
using FieldMask = std::bitset<64>;

// Adds each of `more` to `entries`, or replaces the values it brings of an entry with its
// department and name: the fields given[i] marks for more[i] (an imported cell that was
// not blank, so "否" clears a flag), or without marks its texts that are not empty and
// the flags it sets. Returns how many were added and replaced.
std::pair<int, int> MergeEntries(std::vector<Employee>& entries, const std::vector<Employee>& more,
                                 const std::vector<FieldMask>& given = {});

} // namespace payroll
