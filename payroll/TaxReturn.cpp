/*
 * Assembles a pay month's withholding return from the tax year that ReadTaxYear reads. It resolves
 * the pay month to its tax month and gathers every pay month placed there. Each person with a row
 * in that tax month gets one line, joined to the employee directory for the ID card and the
 * additional deductions. People missing from the directory, or without an ID card, are listed for
 * the operator. A bonus taxed apart also yields a bonus line.
 */
#include "payroll/TaxReturn.h"

#include "payroll/Order.h"
#include "payroll/TaxYear.h"
#include "platform/error/SlipError.h"

#include <algorithm>

namespace payroll {

TaxReturn ReadTaxReturn(db::Connection& conn, const QString& month, AmountFormat format)
{
    TaxReturn r;
    r.taxMonth = TaxMonthOf(conn, month);
    if (r.taxMonth == 0)
        throw slip::Error(QStringLiteral("工资月度“%1”还没有纳税月份：请先计算该月工资并指定纳税月份。").arg(month));
    const TaxYearBook book = ReadTaxYear(conn, r.taxMonth, QString(), SchemeItemCaptions(conn), format);
    for (auto it = book.months.constBegin(); it != book.months.constEnd(); ++it)
        if (it.value() == r.taxMonth)
            r.months << it.key();
    r.months.sort();
    const std::map<QString, Employee> directory = DirectoryByKey(conn);
    for (const auto& [key, p] : book.people) {
        if (!p.paidInTaxMonth)
            continue;
        // The key is split at its 0x1F character into department and name.
        const int split = int(key.indexOf(QChar(0x1F)));
        TaxReturnLine line;
        line.department = key.left(split);
        line.name = key.mid(split + 1);
        const auto entry = directory.find(key);
        const QString who = line.department.isEmpty() ? line.name : line.department + QLatin1Char(' ') + line.name;
        if (entry == directory.end()) {
            r.notInDirectory << who;
            continue;
        }
        const Employee& person = entry->second;
        line.idCard = person.idCard.trimmed().toUpper();
        if (line.idCard.isEmpty())
            r.withoutIdCard << who;
        const int apart = BonusApart(p.bonuses, person.bonusMerged);
        // Only a bonus taxed apart whose row falls in this tax month leaves income; a merged or
        // other bonus stays in wages. E.g. income 8000 and bonus 5000 taxed apart give income
        // 8000, bonus 5000; merged they give income 13000, bonus 0.
        const Money apartHere = apart >= 0 && p.bonuses[size_t(apart)].taxMonth == r.taxMonth ? p.bonuses[size_t(apart)].bonus : Money();
        const TaxFigures& f = p.inTaxMonth;
        line.income = f.income + f.bonus - apartHere;
        line.exempt = f.exempt;
        line.pension = f.pension;
        line.medical = f.medical;
        line.unemployment = f.unemployment;
        line.fund = f.fund;
        line.other = f.otherSpecial;
        line.bonus = apartHere;
        const int start = EmploymentStart(person, r.taxMonth, p.firstTaxMonth, nullptr);
        // Months employed in the year so far: tax month 202606 with start 3 gives 4, so 1000 a
        // month becomes 4000; a start of 0 gives nothing.
        const int months = start > 0 ? r.taxMonth % 100 - start + 1 : 0;
        for (int k = 0; k < kAdditionalKinds; ++k)
            line.additional[size_t(k)] = Money::fromCents(person.additional[size_t(k)].value_or(Money()).cents() * months);
        // The bonus list takes its copy before the line is moved into wages.
        if (line.bonus > Money())
            r.bonuses.push_back(line);
        r.wages.push_back(std::move(line));
    }
    SortByPerson(r.wages, [](const TaxReturnLine& l) { return l.department; }, [](const TaxReturnLine& l) { return l.name; });
    SortByPerson(r.bonuses, [](const TaxReturnLine& l) { return l.department; }, [](const TaxReturnLine& l) { return l.name; });
    std::sort(r.notInDirectory.begin(), r.notInDirectory.end());
    std::sort(r.withoutIdCard.begin(), r.withoutIdCard.end());
    return r;
}

} // namespace payroll
