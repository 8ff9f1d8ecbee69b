#pragma once
#include "payroll/AmountFormat.h"
#include "payroll/Employees.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace db {
class Connection;
}

namespace payroll {

// One person's line of the withholding return for a tax month: the month's own figures
// and the year's special additional deductions so far.
struct TaxReturnLine {
    QString department, name, idCard;
    Money income;                                 // 本期收入 (a bonus taxed as wages included)
    Money exempt;                                 // 本期免税收入
    Money pension, medical, unemployment, fund;   // 基本养老保险费 … 住房公积金
    Money other;                                  // 其他: the other before-tax deductions
    std::array<Money, kAdditionalKinds> additional; // 累计子女教育 … 累计个人养老金
    Money bonus;                                  // the annual bonus taxed apart
};

// The return of the tax month a pay month belongs to: every pay month of that tax month
// counted, each person once.
struct TaxReturn {
    int taxMonth = 0;
    QStringList months;                 // the pay months counted
    std::vector<TaxReturnLine> wages;   // 正常工资薪金收入
    std::vector<TaxReturnLine> bonuses; // 全年一次性奖金收入: those with a bonus taxed apart
    QStringList notInDirectory;         // "财务部 张三": no directory entry
    QStringList withoutIdCard;          // an entry without an ID card number
};

// Throws slip::Error when the month has no tax month, db::DbError.
TaxReturn ReadTaxReturn(db::Connection& conn, const QString& month, AmountFormat format);

} // namespace payroll
