#pragma once
#include "payroll/TaxReturn.h"

#include <QString>
#include <QStringList>

class QWidget;
namespace payroll {
class Company;
}

namespace compute {

// The tax client's import titles, in their order: the one place a change of its template
// is made.
const QStringList& WageReturnTitles();  // sheet 正常工资薪金收入
const QStringList& BonusReturnTitles(); // sheet 全年一次性奖金收入

// Writes the return as an .xlsx workbook, atomically: the sheet 正常工资薪金收入 and, when
// the month has a bonus taxed apart, 全年一次性奖金收入; the certificate type 居民身份证,
// numbers as numbers to the fen, the ID card as text. Throws xls::XlsError.
void WriteTaxClientFile(const QString& path, const payroll::TaxReturn& taxReturn);

// Where the return of a tax month goes: "Export/个税申报_<yyyyMM>.xlsx".
QString ProposedTaxClientPath(const QString& programFolder, int taxMonth);

// 导出个税申报表: reads the return of the month's tax month, refuses it naming everybody
// without a directory entry or an ID card, asks where to save, writes it and says what it
// holds.
void ExportTaxClientFile(payroll::Company& company, const QString& month);

} // namespace compute
