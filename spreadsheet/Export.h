#pragma once
#include <QDateTime>
#include <QString>

namespace paysheet {
struct ShownSheet;
}

// Sends the pay sheet as shown to the desktop's spreadsheet program: written by the one
// sheet writer of 导出Excel文件 (PaySheetLayout) as an .xls workbook at `file`, owner-only
// as everything in the program's folder, then opened. Reports its own failures by message,
// naming the file when it was written but cannot be opened; other errors raise slip::Error
// and leave no file.
void SendGridToExcel(const QString& title, const paysheet::ShownSheet& sheet, const QString& file);

// Where an export of a month goes: "Export/工资表_<月度>_<yyyyMMddhhmmss>.xls" in the
// program folder, characters a file name cannot hold replaced.
QString ExportFilePath(const QString& programFolder, const QString& month, const QDateTime& now);

inline const QString kNoSpreadsheetProgram = QStringLiteral("系统不能连接到Excel,请确认Excel是否安装！");
