/*
 * Plays the spreadsheet application's part by keeping cell values, formats and merges in memory
 * and writing them as an .xls workbook when it is made visible. addWorkbook must come first,
 * because each setter calls requireWorkbook. Cells are keyed by 0-based (row, column).
 * setVisible(true) writes formatted blanks, then values (plain numbers as numbers), then merges
 * and, when asked, fitted widths. It saves to the chosen file or a fresh temporary one and has the
 * shell open it. CreateApplication makes this class unless SetFactory put another maker in force.
 */
#include "platform/sheetapp/SheetApp.h"

#include "platform/shell/Shell.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace sheetapp {

namespace {

Factory& factory()
{
    static Factory f;
    return f;
}

// 1-based column of letters ("AB" 28).
int columnNumber(const QString& letters)
{
    // Works as base 26 without a zero digit; lower case counts the same as upper case.
    int n = 0;
    for (const QChar c : letters)
        n = n * 26 + (c.toUpper().unicode() - 'A' + 1);
    return n;
}

xls::Format writerFormat(const CellFormat& f)
{
    xls::Format out;
    out.wrap = f.wrapText;
    // Only continuous lines give a border. Any horizontal alignment but center-across becomes
    // General, and any vertical one but center becomes Bottom.
    out.border = f.lineStyle == xlContinuous;
    out.bold = f.fontStyle.contains(QStringLiteral("加粗")) || f.fontStyle.contains(QLatin1String("Bold"), Qt::CaseInsensitive);
    out.halign = f.horizontalAlignment == xlCenterAcrossSelection ? xls::HAlign::CenterAcross : xls::HAlign::General;
    out.valign = f.verticalAlignment == xlCenter ? xls::VAlign::Center : xls::VAlign::Bottom;
    return out;
}

// A text that is a plain number goes in as a number, as the application would take it.
bool plainNumber(const QString& text, double& value)
{
    // -?(0|[1-9][0-9]{0,14})(.[0-9]+)? : no leading zeros, no exponent, no blanks
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype intStart = i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    const qsizetype intDigits = i - intStart;
    // "007", ".5" and "-" fail here, while "0.5" and "-12" pass. Fifteen digits keep the whole
    // part exact in a double.
    if (intDigits == 0 || intDigits > 15 || (intDigits > 1 && text[intStart] == QLatin1Char('0')))
        return false;
    if (i < text.size()) {
        // A dot must be followed by digits, so "12." fails, and so does "1e3".
        if (text[i] != QLatin1Char('.') || i + 1 == text.size())
            return false;
        for (++i; i < text.size(); ++i)
            if (!text[i].isDigit() || text[i].unicode() >= 128)
                return false;
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

} // namespace

std::unique_ptr<Application> CreateApplication()
{
    if (factory())
        return factory()();
    // The default constructor throws when the desktop has no spreadsheet program.
    return std::make_unique<WorkbookApplication>();
}

void SetFactory(Factory f)
{
    factory() = std::move(f);
}

QString ColumnName(int column)
{
    QString name;
    // For 28, (27 % 26) gives B, then n = 27 / 26 = 1 gives A, so the name is AB. Zero or less
    // gives an empty name.
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

xls::Range ParseRange(const QString& address)
{
    static const QRegularExpression a1(QStringLiteral("^([A-Za-z]{1,3})([1-9][0-9]{0,6}):([A-Za-z]{1,3})([1-9][0-9]{0,6})$"));
    const auto m = a1.match(address);
    if (!m.hasMatch())
        throw SheetAppError(QStringLiteral("'%1' is no range").arg(address));
    xls::Range r{m.captured(2).toInt() - 1, m.captured(4).toInt() - 1, columnNumber(m.captured(1)) - 1,
                 columnNumber(m.captured(3)) - 1};
    // "H1:AB1" gives row 0 and columns 7 to 27. A range written backwards, or one past column IV
    // (0-based 255), throws.
    if (r.lastRow < r.firstRow || r.lastCol < r.firstCol || r.lastCol > 255)
        throw SheetAppError(QStringLiteral("'%1' is no range of a sheet").arg(address));
    return r;
}

WorkbookApplication::WorkbookApplication()
{
    if (!shell::current().hasSpreadsheetProgram())
        throw SheetAppError(QStringLiteral("No spreadsheet program is installed"));
}

WorkbookApplication::WorkbookApplication(bool openWhenVisible)
    : m_open(openWhenVisible)
{
}

void WorkbookApplication::requireWorkbook() const
{
    if (!m_hasWorkbook)
        throw SheetAppError(QStringLiteral("No workbook is open"));
}

void WorkbookApplication::addWorkbook()
{
    // A second call drops the earlier cells; the file name, caption and auto-fit setting stay.
    m_hasWorkbook = true;
    m_values.clear();
    m_formats.clear();
    m_merges.clear();
}

void WorkbookApplication::setCellValue(int row, int column, const QString& text)
{
    requireWorkbook();
    // Columns run 1 to 256, as ParseRange allows, and a later value replaces an earlier one.
    if (row < 1 || column < 1 || column > 256)
        throw SheetAppError(QStringLiteral("Cell (%1, %2) is outside the sheet").arg(row).arg(column));
    m_values[{row - 1, column - 1}] = text;
}

void WorkbookApplication::mergeRange(const QString& address)
{
    requireWorkbook();
    m_merges.push_back(ParseRange(address));
}

void WorkbookApplication::setCellFormat(int row, int column, const CellFormat& format)
{
    requireWorkbook();
    if (row < 1 || column < 1 || column > 256)
        throw SheetAppError(QStringLiteral("Cell (%1, %2) is outside the sheet").arg(row).arg(column));
    m_formats[{row - 1, column - 1}] = format;
}

std::map<int, double> WorkbookApplication::fittedWidths() const
{
    // A cell merged across columns does not widen them.
    auto merged = [this](int row, int column) {
        // Only merges spanning more than one column are skipped; a merge down a single column
        // still widens it.
        for (const xls::Range& r : m_merges)
            if (row >= r.firstRow && row <= r.lastRow && column >= r.firstCol && column <= r.lastCol && r.firstCol != r.lastCol)
                return true;
        return false;
    };
    constexpr double kMost = 60;
    std::map<int, double> widths;
    for (const auto& [pos, text] : m_values) {
        if (merged(pos.first, pos.second))
            continue;
        double units = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            double lineUnits = 0;
            for (const QChar ch : line)
                lineUnits += ch.unicode() < 0x2E80 ? 1.0 : 2.0; // a wide character takes two
            units = std::max(units, lineUnits);
        }
        // For example, "合计\nAB" is 4 units wide, so 6 with padding. The widest cell of a column
        // wins, capped at kMost.
        widths[pos.second] = std::min(kMost, std::max(widths[pos.second], units + 2));
    }
    return widths;
}

void WorkbookApplication::setVisible(bool visible)
{
    // With false, the method returns at once and nothing is written.
    if (!visible)
        return;
    requireWorkbook();
    xls::WorkbookWriter w;
    const int sheet = w.addSheet(QStringLiteral("Sheet1"));
    // Cells share a few formats: each is converted once.
    CellFormat lastFormat;
    xls::Format lastWritten = writerFormat(lastFormat);
    auto converted = [&](const CellFormat& f) {
        // Only the last format is remembered. The maps run in row order, so neighbouring cells
        // often share it.
        if (!(f == lastFormat)) {
            lastFormat = f;
            lastWritten = writerFormat(f);
        }
        return lastWritten;
    };
    // Formatted cells with no value are written blank, so their borders and alignment still show.
    for (const auto& [pos, format] : m_formats)
        if (!m_values.count(pos))
            w.setBlank(sheet, pos.first, pos.second, converted(format));
    for (const auto& [pos, text] : m_values) {
        const auto f = m_formats.find(pos);
        const xls::Format format = f == m_formats.end() ? xls::Format{} : converted(f->second);
        double number = 0;
        if (plainNumber(text, number))
            w.setNumber(sheet, pos.first, pos.second, number, format);
        else
            w.setText(sheet, pos.first, pos.second, text, format);
    }
    for (const xls::Range& r : m_merges)
        w.merge(sheet, r);
    if (m_autoFit)
        for (const auto& [column, characters] : fittedWidths())
            w.setColumnWidth(sheet, column, characters);
    QString path = m_file;
    if (path.isEmpty()) {
        // No name given: a new file each time, so nothing the operator has is overwritten.
        QTemporaryFile file(QDir::temp().filePath(QStringLiteral("工资表-%1-XXXXXX.xls")
                                                      .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")))));
        // Without this, the file would be removed when the object leaves scope; it is opened only
        // to claim the name.
        file.setAutoRemove(false);
        if (!file.open())
            throw SheetAppError(QStringLiteral("Cannot make a file in %1: %2").arg(QDir::tempPath(), file.errorString()));
        path = file.fileName();
    }
    // A chosen path may name a folder that does not exist yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw SheetAppError(QStringLiteral("Cannot make the folder of '%1'").arg(path));
    w.save(path);
    // Stored so that writtenFile reports it and a later setVisible overwrites the same file,
    // temporary or not.
    m_file = path;
    if (m_open && !shell::current().runFile(path, QString()))
        throw SheetAppError(QStringLiteral("No program opens '%1'").arg(path));
}

} // namespace sheetapp
