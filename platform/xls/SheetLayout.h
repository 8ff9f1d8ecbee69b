#pragma once
#include "platform/xls/XlsWriter.h"

#include <QString>

#include <map>
#include <vector>

namespace xls {

// One sheet to write whole, whatever the file format: cells, merged ranges, column
// widths, frozen panes and page setup. Rows and columns are 0-based.
struct SheetLayout {
    struct Cell {
        bool isNumber = false;
        QString text;
        double number = 0;
        QString numberFormat; // for a number: "0.00", "0", ...; empty for General
        Format format;
    };
    QString name = QStringLiteral("Sheet1");
    std::map<std::pair<int, int>, Cell> cells;
    std::vector<Range> merges;
    std::map<int, double> widths; // in characters
    PageSetup page;

    void setText(int row, int col, const QString& text, const Format& format = {});
    void setNumber(int row, int col, double value, const QString& numberFormat, const Format& format = {});
};

// Writes the sheet as an .xlsx workbook, atomically: a failed write leaves whatever was at
// path before. Throws XlsError.
void SaveXlsx(const QString& path, const SheetLayout& sheet);
// The same with several sheets, in their order.
void SaveXlsx(const QString& path, const std::vector<SheetLayout>& sheets);

// Writes the sheet as an .xls workbook (number formats as the nearest built-in one),
// atomically. Throws XlsError.
void SaveXls(const QString& path, const SheetLayout& sheet);

} // namespace xls
