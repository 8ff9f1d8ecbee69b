#pragma once
#include <QByteArray>
#include <QString>

#include <map>

namespace xls {

// A number put where a text cell was, shown in a built-in number format (1 "0", 2 "0.00")
// with the rest of the cell's look kept.
struct CellNumber {
    double value = 0;
    int numberFormat = 2;
};

// A copy of the .xls file with new texts, and numbers, in cells of one sheet ((row, col) ->
// value). Every other stream and sheet keeps its bytes, except the stream positions that
// must move with the grown string table and the cell formats a number adds (a copy of the
// cell's format with the number format). The cells must hold text already. Throws XlsError.
QByteArray ReplaceCellTexts(const QByteArray& file, const QString& sheetName,
                            const std::map<std::pair<int, int>, QString>& texts,
                            const std::map<std::pair<int, int>, CellNumber>& numbers = {});

} // namespace xls
