#pragma once
#include "payroll/ItemSet.h"
#include "payroll/OutputScope.h"
#include "payroll/Payslip.h"

#include <QString>

#include <vector>

namespace payroll {

class Company;

inline const QString kEarningsGroup = QStringLiteral("应发工资");
inline const QString kDeductionsGroup = QStringLiteral("应扣/代扣工资");

// How a month's item set titles the sheet: per side, the k-th item heads the k-th column
// (BASE's items when the month has none of that side).
struct ItemTitles {
    ItemList earnings;
    ItemList deductions;
    bool anyDeductionEnabled() const { return deductions.enabledCount() > 0; }
};
ItemTitles ReadItemTitles(db::Connection& conn, const QString& month); // throws db::DbError

// One column of the pay sheet as the operator sees it.
struct ViewColumn {
    QString field;
    QString title; // "Group|Caption" for two lines
    bool visible = true;
    // The lower line of the title, or the whole title.
    QString caption() const { return title.section(QLatin1Char('|'), -1); }
    QString group() const { return title.contains(QLatin1Char('|')) ? title.section(QLatin1Char('|'), 0, 0) : QString(); }
};

// The 44 columns of the pay sheet in order, titled and shown as a month's item set and the
// day setting (printDays == 1 shows days and rate) have them: an item column titled by its
// item and shown when the item is enabled; one without an item is titled by its column
// and hidden; the deductions' total shown when a deduction is enabled.
std::vector<ViewColumn> SheetColumnsOf(const ItemTitles& titles, int printDays);

// What an output takes of the pay sheet as the operator arranged it: the pay rows in the
// order shown (after sorting by a title) and the columns with their titles and whether
// they are shown. A plain value: outputs never read the grid.
struct SheetView {
    std::vector<qint64> order; // the pay rows' IDs
    std::vector<ViewColumn> columns;
};

// The month's payslips within the scope, in the view's order: what the per-employee
// outputs of the sheet (strips, receipt slips) print. Throws db::DbError.
std::vector<Payslip> PayslipsAsShown(const Company& company, const QString& month, const SheetView& view,
                                     const OutputScope& scope);

// The view a month's sheet opens with: rows by department and name, columns as
// SheetColumnsOf gives them. Throws db::DbError.
SheetView DefaultView(const Company& company, const QString& month);

} // namespace payroll
