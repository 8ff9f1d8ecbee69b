#pragma once
#include <QByteArray>
#include <QStringList>

#include <vector>

namespace payroll {
struct Payslip;
struct ViewColumn;
}

namespace printing {

// What a receipt payslip holds: a line per shown column of the sheet (the first and last
// column left out), captioned by the lower line of its title, captions padded to the
// widest title of those columns (at least 10 GBK bytes).
struct PosLayout {
    struct Line {
        QString field;
        QString caption;
    };
    int captionWidth = 10;
    std::vector<Line> lines;
};
PosLayout PosLayoutOf(const std::vector<payroll::ViewColumn>& columns);

// The receipt payslips in the given order: a heading, a line of caption, tab and value for
// each line of the layout, a dash line after each of the two sides' totals (合计), and a
// closing rule. Amounts (days and rate too) in the payslip's format, an empty amount
// printing 0; 序号 numbers the slips. An item the payslip leaves out (a zero amount, when
// zero items are left out) has no line.
QStringList BuildPosLines(const std::vector<payroll::Payslip>& slips, const PosLayout& layout);

// The lines as the file holds them: GBK, each ended by CR LF.
QByteArray PosFileBytes(const QStringList& lines);

// Writes the file anew (atomically). Throws FileError.
void WritePosFile(const QString& path, const QStringList& lines);

inline const QString kPosFile = QStringLiteral("tmp.Txt");

} // namespace printing
