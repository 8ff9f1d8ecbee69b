/*
 * Turns a sheet's columns into a receipt layout, then turns that layout and a list of payslips
 * into text lines, then turns the lines into the bytes of a file. PosLayoutOf picks the captions
 * and their common width. BuildPosLines reads only that layout, so one layout serves any set of
 * slips. PosFileBytes and WritePosFile take the lines it returns.
 */
#include "printing/PosText.h"

#include "common/Text.h"
#include "common/uCommon.h"
#include "payroll/Payslip.h"
#include "payroll/SheetView.h"

#include <QFile>
#include <QSaveFile>

namespace printing {

namespace {

constexpr int kMinCaptionWidth = 10;
const QString kTotalRule = QStringLiteral("-----------");
const QString kSlipRule = QString(39, QLatin1Char('-'));
const QString kSequenceField = QStringLiteral("SortIdx");

} // namespace

PosLayout PosLayoutOf(const std::vector<payroll::ViewColumn>& columns)
{
    PosLayout layout;
    layout.captionWidth = kMinCaptionWidth;
    // With fewer than two columns lastCol falls below firstCol, so both loops run no times and the
    // layout keeps width 10 and no lines.
    const int firstCol = 1, lastCol = int(columns.size()) - 2; // without the ID and the registration time
    for (int c = firstCol; c <= lastCol; ++c)
        layout.captionWidth = std::max(layout.captionWidth, GbkLength(columns[size_t(c)].title));
    for (int c = firstCol; c <= lastCol; ++c) {
        const payroll::ViewColumn& col = columns[size_t(c)];
        if (col.visible)
            layout.lines.push_back({col.field, col.caption()});
    }
    return layout;
}

QStringList BuildPosLines(const std::vector<payroll::Payslip>& slips, const PosLayout& layout)
{
    // Each layout line is resolved once here, so the field lookup and the sequence test are not
    // redone for every slip.
    struct Line {
        QString caption; // padded
        payroll::PayslipField field;
        bool sequence = false;
        bool ruled = false; // a side's total: a dash line follows
    };
    std::vector<Line> lines;
    for (const PosLayout::Line& line : layout.lines) {
        const payroll::PayslipField field = payroll::PayslipField::of(line.field);
        const bool total = field.kind == payroll::PayslipField::Kind::EarningsTotal
                           || field.kind == payroll::PayslipField::Kind::DeductionsTotal;
        lines.push_back({PadRightSpaces(line.caption, layout.captionWidth), field,
                         line.field.compare(kSequenceField, Qt::CaseInsensitive) == 0, total});
    }
    // The heading is roughly centred over the caption column: a width of 20 puts (20 - 3) / 2 = 8
    // spaces before it.
    const QString heading = QString((layout.captionWidth - 3) / 2, QLatin1Char(' ')) + QStringLiteral("   工资条");
    QStringList out;
    int sequence = 0;
    for (const payroll::Payslip& slip : slips) {
        // The number is counted per slip passed in, before any line is hidden, so the third slip
        // always prints 3.
        ++sequence;
        out << heading;
        for (const Line& line : lines) {
            // A hidden total also drops the dash line that would follow it.
            if (slip.hides(line.field))
                continue;
            // Days print like the amounts, in the payslip's format, none reading 0.
            const QString value = line.sequence ? QString::number(sequence)
                                  : line.field.kind == payroll::PayslipField::Kind::WorkDays
                                      ? slip.format.amount.text(payroll::Money::fromStored(slip.workDays.value_or(0.0)))
                                      : slip.text(line.field);
            out << line.caption + QLatin1Char('\t') + value;
            if (line.ruled)
                out << kTotalRule;
        }
        // Each slip ends with a blank line, the rule and another blank line.
        out << QString() << kSlipRule << QString();
    }
    return out;
}

QByteArray PosFileBytes(const QStringList& lines)
{
    // An empty list gives no bytes at all, rather than a lone CR LF.
    if (lines.isEmpty())
        return {};
    return ToGbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

void WritePosFile(const QString& path, const QStringList& lines)
{
    QFile::remove(path); // a file that cannot be deleted is replaced below
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(PosFileBytes(lines)) < 0 || !f.commit())
        throw FileError(QStringLiteral("Cannot write '%1': %2").arg(path, f.errorString()));
}

} // namespace printing
