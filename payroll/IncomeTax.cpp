/*
 * Computes income tax on wages and on an annual bonus from two bracket tables, plus the basic
 * deduction and the tax due for one pay. Both tables are searched the same way and taxed by taxBy,
 * which multiplies by the rate and subtracts the quick deduction. Rounding happens once, inside
 * Money::scaled. CumulativeWageTax chains the deduction, the taxable income, the annual-table tax
 * and the amount still due.
 */
#include "payroll/IncomeTax.h"

#include <algorithm>

namespace payroll {

namespace {

struct Bracket {
    // Bounds are whole yuan, compared after conversion to fen; the zero bound of the last row
    // matches any amount.
    qint64 upToYuan; // inclusive; 0 for the last
    int ratePercent;
    qint64 quickYuan;
};

constexpr Bracket kAnnual[] = {{36000, 3, 0},        {144000, 10, 2520},  {300000, 20, 16920}, {420000, 25, 31920},
                               {660000, 30, 52920},  {960000, 35, 85920}, {0, 45, 181920}};
constexpr Bracket kMonthly[] = {{3000, 3, 0},     {12000, 10, 210},  {25000, 20, 1410}, {35000, 25, 2660},
                                {55000, 30, 4410}, {80000, 35, 7160}, {0, 45, 15160}};

template <size_t N>
const Bracket& bracketOf(const Bracket (&table)[N], Money chooser)
{
    for (const Bracket& b : table)
        if (b.upToYuan == 0 || chooser <= Money::fromYuan(b.upToYuan))
            return b;
    // The last row's zero bound matches first, so the loop always returns before this line.
    return table[N - 1];
}

Money taxBy(const Bracket& b, Money amount)
{
    // Example: a taxable 50,000 falls in the 144,000 row, so the tax is 5,000 − 2,520 = 2,480.
    return amount.scaled(b.ratePercent, 100) - Money::fromYuan(b.quickYuan);
}

} // namespace

Money AnnualTableTax(Money taxable)
{
    if (taxable <= Money())
        return Money();
    return taxBy(bracketOf(kAnnual, taxable), taxable);
}

Money BonusTax(Money bonus)
{
    if (bonus <= Money())
        return Money();
    // bonus ÷ 12 against the monthly bounds: bonus ≤ 12 × bound, exactly.
    for (const Bracket& b : kMonthly)
        if (b.upToYuan == 0 || bonus <= Money::fromYuan(b.upToYuan * 12))
            return taxBy(b, bonus);
    // Like bracketOf, the last row's zero bound returns first.
    return Money();
}

Money BasicDeduction(int month, int firstMonth, bool prior60k)
{
    if (prior60k)
        return Money::fromYuan(60000);
    // Counted months run from firstMonth, with 0 or less read as 1, through month. Example:
    // firstMonth 3 and month 5 give 3 × 5,000 = 15,000. A month before firstMonth gives 0.
    return Money::fromYuan(5000 * std::max(0, month - std::max(firstMonth, 1) + 1));
}

WageTax CumulativeWageTax(const CumulativeWages& w)
{
    WageTax t;
    t.deduction = BasicDeduction(w.month, w.firstMonth, w.prior60k);
    t.taxable = std::max(Money(), w.income - w.exempt - t.deduction - w.special - w.additional - w.other);
    t.cumulative = AnnualTableTax(t.taxable);
    // Withholding already above the cumulative tax gives 0, not a refund.
    t.due = std::max(Money(), t.cumulative - w.withheld);
    return t;
}

} // namespace payroll
