#pragma once
#include <QByteArray>
#include <QString>

namespace payroll {
struct Payslip;
}

namespace delivery {

// One employee's payslip as a PDF page (A5 landscape), in memory: company and month as
// title, department, name, position, days and day rate when the payslip shows them, the
// earnings and deductions side by side with their amounts, the three totals and the
// remark. The Chinese font is embedded and the text selectable; no text is cut.
QByteArray PayslipPdf(const payroll::Payslip& slip, const QString& company);

} // namespace delivery
