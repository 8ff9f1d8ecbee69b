#pragma once
#include "payroll/OutputScope.h"
#include "payroll/Payslip.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace payroll {
class Company;
}

namespace spreadsheet {

struct Replacement {
    QString placeholder;
    QString text;
    bool blank = false; // replaced by nothing at all (not by "-")
};

// What an electronic payslip replaces, in order: company, name, month, days, day rate,
// sequence number, the three totals, then each item's caption and amount ("-" and "-" for
// a disabled item); the placeholders of item columns the month's set lacks are emptied, so
// no placeholder reaches a payslip. Amounts in the payslip's format; an empty amount counts 0.
// A payslip that leaves zero items out closes up: its shown items of each type take the
// template's first places of that type, in order, and the places after them stay empty.
std::vector<Replacement> PayslipReplacements(const payroll::Payslip& slip, const QString& company, int sequence);

// Applies the replacements to cell texts, one pass each in order: the first occurrence in
// each cell is replaced; an empty or blank text becomes "-".
void ApplyReplacements(QStringList& cells, const std::vector<Replacement>& replacements);

// "0001_Name.xls": the sequence number in four digits and the name, with characters that
// cannot stand in a file name ("/", NUL) as "_".
QString PayslipFileName(int sequence, const QString& name);

struct PayslipRun {
    int written = 0;
    QStringList failed; // file names that could not be written
    QString reason;     // why the first of them was not, in the operator's words
};

// The end message of a run: at most 20 names of the files not written, "等N个文件" for
// more, and the reason.
QString PayslipRunSummary(const PayslipRun& run);

// Writes one workbook per pay row of the month, in department and name order, from the
// template's Sheet1 read once, with the company's name, amount format and zero items.
// Progress is told after each file. Throws db::DbError when the payslips cannot be read
// (nothing is written then). A pay row whose file cannot be written (the template
// unreadable included) is counted in `failed` and the next one follows.
PayslipRun WritePayslips(const payroll::Company& company, const QString& month, const QString& templatePath,
                         const QString& folder, const std::function<void(int done, int total)>& progress = {},
                         const payroll::OutputScope& scope = {});

inline const QString kPayslipSheet = QStringLiteral("Sheet1$");

} // namespace spreadsheet
