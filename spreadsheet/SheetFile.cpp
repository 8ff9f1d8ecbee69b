/*
 * Turns the pay sheet as shown on screen into a file: an xlsx or xls workbook described by a
 * SheetLayout, or CSV text. PaySheetLayout and PaySheetCsv both take only the visible columns in
 * their shown order. They write each row from the shown texts or, for amounts, from the stored
 * values, and end with the footer when the sheet has one. They use WrittenTotal so that a written
 * total equals the sum of the amounts actually written. SavePaySheetFile picks the writer from the
 * file's extension, and ExportSheetAs asks the operator for the path and reports the outcome.
 */
#include "spreadsheet/SheetFile.h"

#include "common/Text.h"
#include "paysheet/ShownSheet.h"
#include "payroll/Money.h"
#include "platform/ui/Ui.h"
#include "platform/xls/XlsError.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace spreadsheet {

namespace {

// Column widths in characters: a column is as wide as its widest caption or cell text, but at
// least 4, plus 2 of margin, and capped at 60. A caption of four CJK characters counts 8 and gives
// 10; an empty column gives 6.
constexpr double kMinWidth = 4, kMaxWidth = 60;

// The columns that are shown, in order.
std::vector<int> visibleColumns(const paysheet::ShownSheet& sheet)
{
    std::vector<int> out;
    for (int c = 0; c < sheet.columnCount(); ++c)
        if (sheet.columns[size_t(c)].visible)
            out.push_back(c);
    return out;
}

bool isNumberColumn(const paysheet::ShownColumn& col)
{
    return col.type == db::FieldType::Float || col.type == db::FieldType::Integer;
}

// A text's width in characters as a spreadsheet measures it: a CJK character counts two.
double textWidth(const QString& text)
{
    double widest = 0;
    // Only the widest line counts, so a caption wrapped over two lines needs only its longer
    // line's width.
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, double(GbkLength(line)));
    return widest;
}

QString csvField(const QString& text)
{
    // A field is quoted only when it holds a comma, a quote, CR or LF, or has blanks at either
    // end; inside the quotes each quote is doubled, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')) && text.trimmed() == text)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

SheetFileKind SheetFileKindOf(const QString& path)
{
    // Anything that is not .csv or .xls, a name without an extension included, is written as xlsx;
    // ".xlsx" does not end in ".xls", so it lands here too.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return SheetFileKind::Csv;
    if (path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return SheetFileKind::Xls;
    return SheetFileKind::Xlsx;
}

xls::SheetLayout PaySheetLayout(const QString& title, const paysheet::ShownSheet& sheet)
{
    xls::SheetLayout out;
    out.name = QStringLiteral("工资表");
    const std::vector<int> shown = visibleColumns(sheet);
    xls::Format heading;
    heading.bold = heading.border = heading.wrap = true;
    heading.halign = xls::HAlign::Center;
    heading.valign = xls::VAlign::Center;
    xls::Format body;
    body.border = true;
    body.valign = xls::VAlign::Center;
    xls::Format total = body;
    total.bold = true;

    std::vector<double> widths(shown.size(), kMinWidth);
    // Titles: a one-line title over both rows, a group across its columns.
    for (size_t i = 0; i < shown.size(); ++i) {
        const paysheet::ShownColumn& col = sheet.columns[size_t(shown[i])];
        const int c = int(i);
        // An ungrouped column's caption is merged over both title rows; a grouped column has its
        // group above and its caption below.
        if (col.group.isEmpty()) {
            out.setText(0, c, col.caption, heading);
            out.setText(1, c, QString(), heading);
            out.merges.push_back({0, 1, c, c});
        } else {
            out.setText(0, c, col.group, heading);
            out.setText(1, c, col.caption, heading);
            // A group's merge is added at the first column of each run of adjacent visible columns
            // with the same group. Hidden columns are already left out, so they do not split a
            // run, and a run of one column gets no merge.
            const bool startsGroup = i == 0 || sheet.columns[size_t(shown[i - 1])].group != col.group;
            if (startsGroup) {
                size_t last = i;
                while (last + 1 < shown.size() && sheet.columns[size_t(shown[last + 1])].group == col.group)
                    ++last;
                if (last > i)
                    out.merges.push_back({0, 0, c, int(last)});
            }
        }
        // Widths come from the captions only, never from a group title spread over several
        // columns.
        widths[i] = std::max(widths[i], textWidth(col.caption));
    }
    // A row per pay row, amounts as numbers.
    int row = 2;
    for (int r = 0; r < sheet.rowCount(); ++r, ++row) {
        for (size_t i = 0; i < shown.size(); ++i) {
            const int c = shown[i];
            const paysheet::ShownColumn& col = sheet.columns[size_t(c)];
            const QVariant& v = sheet.values[size_t(r)][size_t(c)];
            const QString& text = sheet.texts[size_t(r)][c];
            // An amount is written as a number only when it has a stored value and the screen
            // shows text for it; a cell shown empty stays empty, and WrittenTotal skips the same
            // cells.
            if (isNumberColumn(col) && !v.isNull() && !text.isEmpty())
                out.setNumber(row, int(i), v.toDouble(), col.format, body);
            else
                out.setText(row, int(i), text, body);
            widths[i] = std::max(widths[i], textWidth(text));
        }
    }
    if (sheet.hasFooter()) {
        for (size_t i = 0; i < shown.size(); ++i) {
            const int c = shown[i];
            const paysheet::ShownColumn& col = sheet.columns[size_t(c)];
            // The first visible column carries "合计" when its own footer text is empty; a column
            // with a written total gets the number, and any other column gets the footer text.
            const QString text = i == 0 && sheet.footerTexts.value(c).isEmpty() ? QStringLiteral("合计") : sheet.footerTexts.value(c);
            if (const std::optional<double> sum = WrittenTotal(sheet, c))
                out.setNumber(row, int(i), *sum, col.footerFormat.isEmpty() ? col.format : col.footerFormat, total);
            else
                out.setText(row, int(i), text, total);
            widths[i] = std::max(widths[i], textWidth(text));
        }
    }
    for (size_t i = 0; i < widths.size(); ++i)
        out.widths[int(i)] = std::min(kMaxWidth, widths[i] + 2);
    out.page.frozenRows = 2;
    // The visible columns up to and including the name column stay frozen: with department, a
    // hidden code and the name in that order, two columns are frozen.
    const int name = sheet.columnOfField(QStringLiteral("EmpName"));
    for (int c : shown)
        if (c <= name)
            ++out.page.frozenColumns;
    // Both title rows repeat at the top of every printed page.
    out.page.repeatedRows = 2;
    out.page.landscape = true;
    out.page.fitToWidth = true;
    out.page.header = title;
    return out;
}

std::optional<double> WrittenTotal(const paysheet::ShownSheet& sheet, int column)
{
    const paysheet::ShownColumn& col = sheet.columns.at(size_t(column));
    // Only a Sum footer whose footer value exists and is not null gets a total; the callers fall
    // back to the footer text otherwise.
    if (col.footer != grid::FooterKind::Sum || column >= int(sheet.footerValues.size()) || sheet.footerValues[size_t(column)].isNull())
        return std::nullopt;
    // The total is summed again as Money from the stored values of the rows that show text, not
    // taken from the footer, so it matches the numbers PaySheetLayout writes.
    payroll::Money sum;
    for (int r = 0; r < sheet.rowCount(); ++r)
        if (const QVariant& v = sheet.values[size_t(r)][size_t(column)]; !v.isNull() && !sheet.texts[size_t(r)][column].isEmpty())
            sum += payroll::Money::fromStored(v.toDouble());
    return sum.toStored();
}

QString WrittenFooterText(const paysheet::ShownSheet& sheet, int column)
{
    const QString shown = sheet.footerTexts.value(column);
    const std::optional<double> sum = WrittenTotal(sheet, column);
    bool isNumber = false;
    const double said = shown.toDouble(&isNumber);
    // The footer text stays when there is no written total or when it reads as the same amount;
    // otherwise the total is written with 15 significant digits. For example, a footer shown as
    // "1,234.50" does not parse and becomes "1234.5".
    if (!sum || (isNumber && payroll::Money::fromStored(said) == payroll::Money::fromStored(*sum)))
        return shown;
    return QString::number(*sum, 'g', 15);
}

QByteArray PaySheetCsv(const paysheet::ShownSheet& sheet)
{
    const std::vector<int> shown = visibleColumns(sheet);
    QStringList lines;
    QStringList fields;
    for (int c : shown)
        fields << csvField(sheet.columns[size_t(c)].title);
    lines << fields.join(QLatin1Char(','));
    for (int r = 0; r < sheet.rowCount(); ++r) {
        fields.clear();
        for (int c : shown) {
            // An amount shown rounded (decimals off) travels as stored, so no cent is lost.
            const QString& text = sheet.texts[size_t(r)][c];
            const QVariant& v = sheet.values[size_t(r)][size_t(c)];
            // For example, a stored 1234.56 shown as "1235" differs and is written as "1234.56"; a
            // text that does not parse, such as "1,234.56", reads as 0 and also yields the stored
            // value.
            const bool rounded = isNumberColumn(sheet.columns[size_t(c)]) && !v.isNull() && text.toDouble() != v.toDouble();
            fields << csvField(rounded ? QString::number(v.toDouble(), 'g', 15) : text);
        }
        lines << fields.join(QLatin1Char(','));
    }
    if (sheet.hasFooter()) {
        fields.clear();
        for (size_t i = 0; i < shown.size(); ++i) {
            const QString text = WrittenFooterText(sheet, shown[i]);
            fields << csvField(i == 0 && text.isEmpty() ? QStringLiteral("合计") : text);
        }
        lines << fields.join(QLatin1Char(','));
    }
    // The text starts with the UTF-8 byte order mark, and lines end in CR LF, the last one
    // included.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + QByteArray("\r\n");
}

void SavePaySheetFile(const QString& path, const QString& title, const paysheet::ShownSheet& sheet)
{
    switch (SheetFileKindOf(path)) {
    case SheetFileKind::Xlsx:
        xls::SaveXlsx(path, PaySheetLayout(title, sheet));
        return;
    case SheetFileKind::Xls:
        xls::SaveXls(path, PaySheetLayout(title, sheet));
        return;
    case SheetFileKind::Csv: {
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
        // in place; the failure is thrown as xls::XlsError with the device's message.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(PaySheetCsv(sheet)) < 0 || !f.commit())
            throw xls::XlsError(QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString()));
        return;
    }
    }
}

bool ExportSheetAs(const QString& fileName, const QString& title, const paysheet::ShownSheet& sheet, const QString& doneText)
{
    // The dialog opens in the Documents folder, or in the home folder when there is none.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString file = ui::current().saveFileName(kExportFileCaption, QDir(folder).filePath(fileName), kExportFileFilter);
    // An empty name means the operator cancelled, and nothing is written.
    if (file.isEmpty())
        return false;
    const QString shown = QDir::toNativeSeparators(file);
    // The error message carries the path with native separators; the done message is shown only
    // after the save step succeeds, and false is returned otherwise.
    if (!ui::RunStep(QStringLiteral("保存文件发生错误！\n") + shown, [&] { SavePaySheetFile(file, title, sheet); }))
        return false;
    ui::ShowMessage(doneText + QLatin1Char('\n') + shown);
    return true;
}

QString ProposedExportName(const QString& month)
{
    // The proposed name ends in .xlsx, so SavePaySheetFile writes an xlsx workbook unless the
    // operator picks another extension.
    return SafeFileName(QStringLiteral("工资表_%1.xlsx").arg(month));
}

} // namespace spreadsheet
