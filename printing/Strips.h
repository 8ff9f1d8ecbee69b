#pragma once
#include "platform/report/Report.h"

#include <QString>

#include <memory>
#include <vector>

namespace payroll {
class Company;
struct Payslip;
}

namespace printing {

inline constexpr double kMmToInch = 0.0394;
inline constexpr double kColumnsLeft = 0.7;
inline constexpr double kEarningsWidth = 6.0;
inline constexpr double kDeductionsWidth = 3.0;
inline constexpr double kRegionTop = 0.2;
inline constexpr double kRegionShortfall = 0.01;
inline constexpr int kCaptionBytes = 8;
inline constexpr double kSmallFont = 8.0;

// Edits of the loaded template's page "Report1.Page1"; a missing page or component
// leaves that edit undone.
// Page height from millimetres (custom paper) and the region from 0.2 in down.
void SetPageHeight(report::Project& project, double millimetres);
void SetRavTextOnly(report::Project& project, const QString& name, const QString& text);
// A caption: its text; in the fitted layout centred in its column by its width; at 8 pt
// when longer than 8 GBK bytes.
void SetRavText(report::Project& project, const QString& name, const QString& text, int column, double width, bool fit);
// An amount cell: its field; in the fitted layout right-aligned to its column's edge.
void SetRavDataText(report::Project& project, const QString& name, const QString& field, int column, double width, bool fit);
// A column frame: in the fitted layout placed over its column; shown or hidden.
void SetRavRectangle(report::Project& project, const QString& name, int column, double width, bool visible, bool fit);

// Loads the month's template from the company's RPT/ and edits it for the month's items:
// page height, title, captions, amount fields and frames. Throws report::ReportError
// (template missing or damaged) and db::DbError (the items cannot be read).
void PrepareStrips(report::Project& project, const payroll::Company& company, const QString& month);

// What the strips of payslips print from, in their order: the payslips and the parameters
// row and, when zero items are left out, for each payslip that has one, a band of its own
// made from the same template with only its non-zero items: its columns close up, and a
// line of ten that empties gives its height back, so the page holds more strips. Throws
// report::ReportError and db::DbError as PrepareStrips does.
class StripRows {
public:
    StripRows(const payroll::Company& company, const QString& month, const std::vector<payroll::Payslip>& slips);
    report::Sources sources() const;

private:
    report::TableSource m_sheet, m_para;
    std::vector<std::unique_ptr<report::Project>> m_variants;
    std::vector<const report::Component*> m_rowBand; // by row; null: the template's band
};

// The payslips as the strips' rows, in their order: every pay row field by its column name,
// amounts in the payslip's format (an empty amount prints nothing), days with two
// decimals, SortIdx numbering them.
report::TableSource PayslipSource(const std::vector<payroll::Payslip>& slips);
// The parameters row as the company last read it.
report::TableSource ParameterSource(const payroll::Company& company);

inline const QString kSheetSourceName = QStringLiteral("RvDataSetConnection1");
inline const QString kParameterSourceName = QStringLiteral("RvDataSetConnection2");
inline const QString kStripPage = QStringLiteral("Report1.Page1");

} // namespace printing
