#pragma once
#include "platform/xls/SheetLayout.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace paysheet {
struct ShownSheet;
}

namespace spreadsheet {

// The kinds of file the pay sheet is exported to, told by the file's suffix (.xlsx when it
// has neither .xls nor .csv).
enum class SheetFileKind { Xlsx, Xls, Csv };
SheetFileKind SheetFileKindOf(const QString& path);

// The pay sheet as shown, as one sheet: the visible columns, the two-level titles in two
// rows (a one-line title merged down, each group merged across), a row per pay row with
// amounts as numbers in their display format, the footer as a 合计 row, columns as wide as
// their texts, the title rows and the columns through 姓名 frozen, landscape and one page
// wide with the titles on every page and the sheet's title as page header.
xls::SheetLayout PaySheetLayout(const QString& title, const paysheet::ShownSheet& sheet);

// The pay sheet as shown as .csv text: UTF-8 with BOM, CR LF, a title line per column
// ("应发工资|基本工资" for a two-level title, as the import matches it), the texts as shown
// (an amount shown rounded as stored), the footer as a 合计 line; fields quoted when they
// must be.
QByteArray PaySheetCsv(const paysheet::ShownSheet& sheet);

// The one 合计 rule of a sheet written to a file: a summed column's total is the sum (in
// fen) of the values written above it, so that it adds up in the spreadsheet even where
// the display rounds them; nothing for a column without a sum.
std::optional<double> WrittenTotal(const paysheet::ShownSheet& sheet, int column);
// The footer's text of a column as a text file or the spreadsheet program takes it: the
// footer as shown when it says the written total, else that total in full.
QString WrittenFooterText(const paysheet::ShownSheet& sheet, int column);

// Writes the pay sheet to path in the kind its suffix names, atomically. Throws slip::Error.
void SavePaySheetFile(const QString& path, const QString& title, const paysheet::ShownSheet& sheet);

// Saves a sheet where the operator chooses, as an action: the save chooser (.xlsx, .xls,
// .csv) proposing `fileName` in the documents folder (the home folder without one), the
// file written, then "<doneText>\n<path>" or "保存文件发生错误！\n<path>". False when
// cancelled or not written.
bool ExportSheetAs(const QString& fileName, const QString& title, const paysheet::ShownSheet& sheet, const QString& doneText);

// The name proposed for a month's export: "工资表_<月度>.xlsx", characters a file name
// cannot hold replaced.
QString ProposedExportName(const QString& month);

inline const QString kExportFileCaption = QStringLiteral("导出Excel文件");
inline const QString kExportFileFilter = QStringLiteral(
    "Excel工作簿 (*.xlsx)|*.xlsx|Excel 97-2003工作簿 (*.xls)|*.xls|CSV文件 (*.csv)|*.csv");

} // namespace spreadsheet
