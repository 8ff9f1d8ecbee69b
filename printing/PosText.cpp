#include "printing/PosText.h"

#include "common/Text.h"
#include "common/uCommon.h"
#include "data/ParameterRow.h"
#include "data/Schema.h"
#include "paysheet/PaySheet.h"
#include "paysheet/Payslip.h"
#include "paysheet/ShownSheet.h"

#include <QFile>
#include <QSaveFile>

namespace printing {

namespace {

constexpr int kMinCaptionWidth = 10;
const QString kTotalRule = QStringLiteral("-----------");
const QString kSlipRule = QString(39, QLatin1Char('-'));
const QString kSequenceField = QStringLiteral("SortIdx");

} // namespace

PosLayout PosLayoutOf(const paysheet::ShownSheet& sheet)
{
    PosLayout layout;
    layout.captionWidth = kMinCaptionWidth;
    const int firstCol = 1, lastCol = sheet.columnCount() - 2; // without the ID and the registration time
    for (int c = firstCol; c <= lastCol; ++c)
        layout.captionWidth = std::max(layout.captionWidth, GbkLength(sheet.columns[size_t(c)].title));
    for (int c = firstCol; c <= lastCol; ++c) {
        const paysheet::ShownColumn& col = sheet.columns[size_t(c)];
        if (col.visible)
            layout.lines.push_back({col.field, col.caption});
    }
    return layout;
}

QStringList BuildPosLines(const std::vector<paysheet::Payslip>& slips, const PosLayout& layout)
{
    const QStringList amounts = paysheet::FloatFields();
    std::vector<std::pair<QString, bool>> lines; // padded caption, is an amount
    for (const PosLayout::Line& line : layout.lines)
        lines.push_back({PadRightSpaces(line.caption, layout.captionWidth), amounts.contains(line.field, Qt::CaseInsensitive)});
    const QString heading = QString((layout.captionWidth - 3) / 2, QLatin1Char(' ')) + QStringLiteral("   工资条");
    QStringList out;
    int sequence = 0;
    for (const paysheet::Payslip& slip : slips) {
        ++sequence;
        out << heading;
        for (size_t i = 0; i < lines.size(); ++i) {
            const QString& field = layout.lines[i].field;
            if (slip.hides(field))
                continue;
            const auto& [caption, amount] = lines[i];
            const QString value = field.compare(kSequenceField, Qt::CaseInsensitive) == 0 ? QString::number(sequence)
                                  : amount ? slip.amountText(slip.value(field))
                                           : slip.value(field).toString();
            out << caption + QLatin1Char('\t') + value;
            if (caption.contains(QStringLiteral("合计")))
                out << kTotalRule;
        }
        out << QString() << kSlipRule << QString();
    }
    return out;
}

QStringList SheetPosLines(db::Connection& conn, const QString& month, const paysheet::ShownSheet& sheet, int showFloat)
{
    const PosLayout layout = PosLayoutOf(sheet);
    // The items the slip shows, captioned as the sheet shows them.
    const QStringList earnings = schema::EarningsColumns(), deductions = schema::DeductionColumns();
    std::vector<payitems::PayItem> items;
    for (const PosLayout::Line& line : layout.lines) {
        const bool earning = earnings.contains(line.field, Qt::CaseInsensitive);
        if (!earning && !deductions.contains(line.field, Qt::CaseInsensitive))
            continue;
        payitems::PayItem item;
        item.field = line.field;
        item.name = line.caption;
        item.type = earning ? int(payitems::ItemType::Earnings) : int(payitems::ItemType::Deductions);
        items.push_back(std::move(item));
    }
    std::vector<qint64> ids;
    if (const int idColumn = sheet.columnOfField(QStringLiteral("ID")); idColumn >= 0)
        for (const auto& row : sheet.values)
            ids.push_back(row[size_t(idColumn)].toLongLong());
    paysheet::PayslipFormat format = paysheet::FormatOf(data::ReadParameterRow(conn));
    format.amount = AmountFormatFor(showFloat); // as the sheet shows them
    const std::vector<paysheet::Payslip> slips = paysheet::InOrderOf(paysheet::MonthPayslips(conn, month, items, format), ids);
    return BuildPosLines(slips, layout);
}

QByteArray PosFileBytes(const QStringList& lines)
{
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
