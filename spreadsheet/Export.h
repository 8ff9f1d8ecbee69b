#pragma once
#include <QDateTime>
#include <QString>

namespace paysheet {
struct ShownSheet;
}
namespace sheetapp {
class Application;
}

// Sends the pay sheet as shown to a new workbook of the spreadsheet application: the
// visible columns, the two-level headings as two merged heading rows with the earnings and
// deduction groups merged, one row per pay row from row 3 and the footer as a 合计 row,
// every cell formatted, columns fitted to their texts; saves it as `file` and shows it.
// Reports its own failures by message, naming the file when it was saved but cannot be
// opened; other errors raise slip::Error and leave the application hidden.
void SendGridToExcel(const QString& title, const paysheet::ShownSheet& sheet, const QString& file);

// Where an export of a month goes: "Export/工资表_<月度>_<yyyyMMddhhmmss>.xls" in the
// program folder, characters a file name cannot hold replaced.
QString ExportFilePath(const QString& programFolder, const QString& month, const QDateTime& now);

// Bold, bordered, wrapped and vertically centred; centred across the selection in the
// heading rows.
void FormatExcelCell(sheetapp::Application& app, int row, int column);

inline const QString kNoSpreadsheetProgram = QStringLiteral("系统不能连接到Excel,请确认Excel是否安装！");
