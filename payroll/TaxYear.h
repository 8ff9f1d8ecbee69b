#pragma once
#include "payroll/AmountFormat.h"
#include "payroll/Employees.h"
#include "payroll/ItemSet.h"
#include "payroll/PayRow.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <set>
#include <unordered_map>
#include <vector>

namespace db {
class Connection;
}

namespace payroll {

// Tax months are written as yyyyMM numbers: 202612.

// The tax month a pay month's name is (yyyyMM, a real month from 2000 to 2099); 0 when
// the name is none.
int TaxMonthOfName(const QString& month);
// A pay month's tax month: its name's, else the one stored for it (TGZMonth.TaxMonth);
// 0 when neither. Throws db::DbError.
int TaxMonthOf(db::Connection& conn, const QString& month);
// Stores the tax month of a pay month not named by one. Throws db::DbError.
void StoreTaxMonth(db::Connection& conn, const QString& month, int taxMonth);
// "2026年12月".
QString TaxMonthText(int taxMonth);

// What one pay row brings to its person's tax year, each amount at the format's precision.
struct TaxFigures {
    Money income;   // taxable earnings (计税), the annual bonus left out
    Money exempt;   // exempt earnings (免税)
    Money bonus;    // the annual one-time bonus items (全年一次性奖金)
    Money special;  // before-tax deductions (税前扣除, and every item a scheme fills)
    Money withheld; // the income tax item
    // By the tax client's columns: the special deductions whose captions name 养老, 医疗,
    // 失业 or 公积金, and the rest.
    Money pension, medical, unemployment, fund, otherSpecial;
};

// The tax roles of a month's counted items.
class TaxRoles {
public:
    // `schemeItems` are the captions the schemes' parts fill: they count as before-tax
    // deductions whatever their tax kind says.
    TaxRoles(const std::vector<PayItem>& items, const SlotSet& counted, const QSet<QString>& schemeItems, AmountFormat format);
    TaxFigures figures(const ItemAmounts& amounts) const;
    // Whether the column counts for the tax in any way.
    bool counts(int slot) const { return m_roles[size_t(slot)] != Role::None; }
    // The income tax item's slot; -1 when the month has none.
    int taxSlot() const { return m_taxSlot; }
    // More than one item is marked as the income tax: the first is used.
    bool severalTaxItems() const { return m_severalTax; }

private:
    enum class Role { None, Income, Exempt, Bonus, Special, Tax };
    std::array<Role, kItemSlots> m_roles{};
    std::array<int, kItemSlots> m_specialKind{}; // 0 pension, 1 medical, 2 unemployment, 3 fund, 4 other
    int m_taxSlot = -1;
    bool m_severalTax = false;
    AmountFormat m_format;
};

// Adds another row's figures.
TaxFigures& operator+=(TaxFigures& sum, const TaxFigures& row);

// A pay row with an annual bonus, for the once-a-year rule.
struct BonusRow {
    int taxMonth = 0;   // yyyyMM
    int monthOrder = 0; // the pay month's place among the months, for rows of one tax month
    Money bonus;
};

// One person's pay rows of a tax year up to a tax month, summed.
struct TaxYearPerson {
    int firstTaxMonth = 0;         // the earliest tax month the person has a row in
    TaxFigures sum;                // every row read
    bool paidInTaxMonth = false;   // a row of the tax month itself was read
    TaxFigures inTaxMonth;         // those rows alone
    std::vector<BonusRow> bonuses; // the rows with a bonus
};

// The pay rows of a tax year up to a tax month, by person (EmployeeKey).
struct TaxYearBook {
    std::unordered_map<QString, TaxYearPerson> people; // nodes: a person stays where it is
    std::set<int> taxMonths;    // the tax months some pay month of the year belongs to
    QHash<QString, int> months; // pay month → its tax month, for the months read
    QStringList unplaced;       // pay months with no tax month: not counted
    int skippedOrder = 0;       // the skipped pay month's place among the months
};

// Reads the year of `taxMonth` up to it, leaving out the pay month `skipped` (the one being
// computed); each pay month's items counted by its own set. Throws db::DbError.
TaxYearBook ReadTaxYear(db::Connection& conn, int taxMonth, const QString& skipped, const QSet<QString>& schemeItems,
                        AmountFormat format);

// The captions every scheme part fills. Throws db::DbError.
QSet<QString> SchemeItemCaptions(db::Connection& conn);

// The first month (1 to 12) of a person's employment in the tax year of `taxMonth` as the
// rules count it: the hire date's month (January when hired before the year), or without
// one the first tax month the person has pay in. 0 with why when the hire date is after
// the tax month.
int EmploymentStart(const Employee& person, int taxMonth, int firstPaidMonth, QString* why);

// Which of a year's bonuses is taxed apart: the first in tax month and pay month order,
// unless the person merges it into wages; -1 for none.
int BonusApart(const std::vector<BonusRow>& bonuses, bool merged);

// The tax months of the year of `taxMonth` from month `firstMonth` (1 to 12) to the one
// before `taxMonth` that no pay month belongs to: "2026年2月", a run as "2026年4月至6月".
QStringList MissingTaxMonths(const TaxYearBook& book, int firstMonth, int taxMonth);

} // namespace payroll
