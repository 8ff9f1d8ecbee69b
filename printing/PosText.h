#pragma once
#include <QByteArray>
#include <QStringList>

#include <vector>

namespace db {
class Connection;
}

namespace paysheet {
struct Payslip;
struct ShownSheet;
}

namespace printing {

// What a receipt payslip holds: a line per visible column of the sheet (the first and last
// column left out), captioned by the lower line of its title, captions padded to the widest
// title of those columns (at least 10 GBK bytes).
struct PosLayout {
    struct Line {
        QString field;
        QString caption;
    };
    int captionWidth = 10;
    std::vector<Line> lines;
};
PosLayout PosLayoutOf(const paysheet::ShownSheet& sheet);

// The receipt payslips in the given order: a heading, a line of caption, tab and value for
// each line of the layout, a dash line after each "合计", and a closing rule. Amounts (days
// and rate too) in the payslip's format, an empty amount printing 0; 序号 numbers the slips.
// An item the payslip leaves out (a zero amount, when zero items are left out) has no line.
QStringList BuildPosLines(const std::vector<paysheet::Payslip>& slips, const PosLayout& layout);

// The receipt payslips of the sheet's rows in its shown order, read from the month's pay
// rows; amounts use "0.00" when showFloat is on, else "0"; zero items as the parameters
// say. Throws db::DbError.
QStringList SheetPosLines(db::Connection& conn, const QString& month, const paysheet::ShownSheet& sheet, int showFloat);

// The lines as the file holds them: GBK, each ended by CR LF.
QByteArray PosFileBytes(const QStringList& lines);

// Writes the file anew (atomically). Throws FileError.
void WritePosFile(const QString& path, const QStringList& lines);

inline const QString kPosFile = QStringLiteral("tmp.Txt");

} // namespace printing
