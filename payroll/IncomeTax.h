#pragma once
#include "payroll/Money.h"

namespace payroll {

// Income tax on wages of residents, withheld by the cumulative method, and the annual
// one-time bonus taxed apart. Amounts are exact fen; each tax is rounded once, to the fen,
// half away from zero.

// The annual table on a cumulative taxable income: income × rate − quick deduction, with
// the bracket chosen by the income (upper bounds inclusive); 0 for no income.
Money AnnualTableTax(Money taxable);

// The tax of an annual one-time bonus taxed apart: the bracket of the monthly table chosen
// by bonus ÷ 12, then bonus × rate − quick deduction.
Money BonusTax(Money bonus);

// One person's wages in a tax year up to and including the tax month computed.
struct CumulativeWages {
    int month = 1;           // the tax month, 1 to 12
    int firstMonth = 1;      // the first month 减除费用 counts for (the month of employment, 1 when the
                             // first wage income of the year)
    bool prior60k = false;   // 60,000 deducted from January
    Money income;            // 累计收入: taxable earnings
    Money exempt;            // 累计免税收入
    Money special;           // 累计专项扣除: social insurance and housing fund
    Money additional;        // 累计专项附加扣除
    Money other;             // 累计其他扣除
    Money withheld;          // 累计已预扣预缴税额: before this pay
};

struct WageTax {
    Money deduction;  // 累计减除费用
    Money taxable;    // 累计应纳税所得额 (0 when the deductions exceed the income)
    Money cumulative; // the tax on it by the annual table
    Money due;        // 本期应预扣预缴税额: cumulative − withheld, never below 0
};

WageTax CumulativeWageTax(const CumulativeWages& w);

// The months 减除费用 counts in a year up to `month` for a person employed from
// `firstMonth`: 5,000 each; 60,000 from January for a person under the 60,000 rule.
Money BasicDeduction(int month, int firstMonth, bool prior60k);

} // namespace payroll
