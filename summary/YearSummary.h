#pragma once
#include "payroll/Money.h"
#include "payroll/Payslip.h"
#include "paysheet/ShownSheet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace db {
class Connection;
}
namespace payroll {
class Company;
}

namespace summary {

// The month names of the database in their order of names.
QStringList PayMonthNames(db::Connection& conn);
// Whether a month is named "yyyyMM" (a month 01 to 12).
bool IsYearMonthName(const QString& month);
// The years the "yyyyMM" names give, latest first.
QStringList YearsOfMonths(const QStringList& months);
// The months of a year, in order: names "<year>01" to "<year>12".
QStringList MonthsOfYear(const QStringList& months, const QString& year);

// A column of the summary: an item by its caption and type, whichever column it was kept
// in from month to month.
struct YearColumn {
    QString caption;
    int type = 0; // 0 earnings, 1 deductions
};

// Amounts of one person over one month or several: per column, and the three totals.
struct YearAmounts {
    std::vector<payroll::Money> items; // by column
    payroll::Money earnings, deductions, net;
    void add(const YearAmounts& other);
};

// One person (department and name) over the chosen months.
struct YearPerson {
    QString department, name;
    std::vector<std::pair<QString, YearAmounts>> months; // the months they have a pay row in, in order
    YearAmounts total;
};

struct YearSummary {
    QString company;
    QStringList months;                // chosen, in order
    std::vector<YearColumn> columns;   // earnings first, then deductions, as the months first show them
    std::vector<YearPerson> people;    // by department and name (pinyin)
    YearAmounts total;
    payroll::PayslipFormat format;
};

// Sums the payslips of the months per department and name (people in pinyin order), in
// exact fen: each enabled item in the column of its caption (an item moved to another
// column between months keeps one column; two items of one caption in one month keep
// two), and the stored totals. Throws db::DbError.
YearSummary SummarizeMonths(const payroll::Company& company, const QStringList& months);

// The summary as a sheet: 部门, 姓名, 月数, the item columns under 应发项目 and 扣款项目,
// 应发合计, 扣款合计, 实发工资, and the sums as its footer (合计); amounts in the format.
paysheet::ShownSheet SummarySheet(const YearSummary& summary);
// One person month by month as a sheet: 月度, the item columns, the totals, and the sums as
// its footer.
paysheet::ShownSheet PersonSheet(const YearSummary& summary, const YearPerson& person);

// One person's year statement as a PDF page (A4 landscape), in memory: company and period
// as title, department and name, a row per item and per total, a column per month and the
// year's sum; when zero items are left out, an item without an amount all period is. The
// Chinese font is embedded; no text is cut.
QByteArray PersonStatementPdf(const YearSummary& summary, const YearPerson& person, const QString& period);
// "<period>_<部门>_<姓名>_年度明细.pdf", characters a file name cannot hold replaced.
QString PersonStatementFileName(const YearPerson& person, const QString& period);

// The period a set of months is called by: "2026年度" when all are months of one year,
// else the first and the last month ("202601-202612"), or the one month.
QString PeriodName(const QStringList& months);

} // namespace summary
