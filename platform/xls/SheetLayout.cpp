/*
 * Builds sheet layouts cell by cell and saves them either as .xlsx through libxlsxwriter or as a
 * one-sheet .xls through WorkbookWriter. The .xlsx path writes to a hidden temporary file beside
 * the target, then renames it over the target, so the target changes only after a complete write;
 * any failure deletes the temporary file and rethrows. Cell looks are turned into workbook formats
 * once each, keyed by style and number format, with the last look cached. Per sheet, widths come
 * first, then cells, then merges, then page setup.
 */
#include "platform/xls/SheetLayout.h"
#include "platform/xls/XlsError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

namespace xls {

void SheetLayout::setText(int row, int col, const QString& text, const Format& format)
{
    // operator[] may return an existing cell, so it is reset first; otherwise a number or format
    // from an earlier set would survive.
    Cell& c = cells[{row, col}];
    c = {};
    c.text = text;
    c.format = format;
}

void SheetLayout::setNumber(int row, int col, double value, const QString& numberFormat, const Format& format)
{
    Cell& c = cells[{row, col}];
    c = {};
    c.isNumber = true;
    c.number = value;
    c.numberFormat = numberFormat;
    c.format = format;
}

namespace {

// This closes a workbook that is still open when an exception leaves SaveXlsx. The normal path
// releases it first so close runs once and its result is checked.
struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const
    {
        if (wb)
            workbook_close(wb);
    }
};

// General maps to no alignment, leaving the writer's default in place.
uint8_t horizontal(HAlign a)
{
    switch (a) {
    case HAlign::Left: return LXW_ALIGN_LEFT;
    case HAlign::Center: return LXW_ALIGN_CENTER;
    case HAlign::Right: return LXW_ALIGN_RIGHT;
    case HAlign::Fill: return LXW_ALIGN_FILL;
    case HAlign::Justify: return LXW_ALIGN_JUSTIFY;
    case HAlign::CenterAcross: return LXW_ALIGN_CENTER_ACROSS;
    case HAlign::General: break;
    }
    return LXW_ALIGN_NONE;
}

// Bottom is returned explicitly, since format_set_align is always called with the vertical value.
uint8_t vertical(VAlign a)
{
    switch (a) {
    case VAlign::Top: return LXW_ALIGN_VERTICAL_TOP;
    case VAlign::Center: return LXW_ALIGN_VERTICAL_CENTER;
    case VAlign::Justify: return LXW_ALIGN_VERTICAL_JUSTIFY;
    case VAlign::Bottom: break;
    }
    return LXW_ALIGN_VERTICAL_BOTTOM;
}

// Any libxlsxwriter error becomes an XlsError naming the step and the library's message.
void check(lxw_error e, const char* what)
{
    if (e != LXW_NO_ERROR)
        throw XlsError(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(e))));
}

// A file name in the target folder to write first, then to rename over the target.
QString siblingTempName(const QString& path)
{
    const QFileInfo target(path);
    // The ".name-XXXXXX" pattern sits in the target's own folder, so the later rename stays on one
    // filesystem. Auto-removal is off, so the reserved file survives this scope and its name is
    // handed on for the writer to overwrite.
    QTemporaryFile reserve(target.absoluteDir().filePath(QStringLiteral(".%1-XXXXXX").arg(target.fileName())));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        throw XlsError(QStringLiteral("Cannot write in \"%1\": %2").arg(target.absolutePath(), reserve.errorString()));
    return reserve.fileName();
}

// The mode open(2) gives a new file: 0666 less the process's umask, read from /proc so that
// no other thread ever sees the mask changed.
mode_t newFileMode()
{
    // The Umask line is octal: "Umask: 0022" gives 0666 & ~022 = 0644. With no readable line, 0644
    // is used.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return 0666 & ~mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 0644;
}

void replaceWith(const QString& written, const QString& path)
{
    // The temporary name was made owner-only; the file takes what any new file would.
    ::chmod(QFile::encodeName(written).constData(), newFileMode());
    // rename replaces the target in one step. On failure the error text is taken from errno before
    // QFile::remove can change it, and the temporary file is deleted.
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(written);
        throw XlsError(QStringLiteral("Cannot write \"%1\": %2").arg(path, why));
    }
}

} // namespace

void SaveXlsx(const QString& path, const std::vector<SheetLayout>& sheets)
{
    const QString temp = siblingTempName(path);
    try {
        lxw_workbook_options options{};
        // Constant-memory mode is off, so cells may be written in any row order. The merge step
        // depends on that when it writes a number back into a cell already written.
        options.constant_memory = LXW_FALSE;
        std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new_opt(QFile::encodeName(temp).constData(), &options));
        if (!wb)
            throw XlsError(QStringLiteral("Cannot start a workbook at \"%1\"").arg(temp));
        // Each look is one format of the workbook.
        std::map<std::tuple<bool, bool, bool, bool, int, int, QString>, lxw_format*> formats;
        // Neighbouring cells mostly look alike: the last look is kept at hand.
        Format lastLook;
        QString lastNumberFormat;
        lxw_format* lastFormat = nullptr;
        auto formatOf = [&](const SheetLayout::Cell& c) {
            const Format& f = c.format;
            // Two looks match when neither sorts before the other, and the number formats are
            // equal.
            if (lastFormat && !(f < lastLook) && !(lastLook < f) && c.numberFormat == lastNumberFormat)
                return lastFormat;
            lastLook = f;
            lastNumberFormat = c.numberFormat;
            const auto key = std::make_tuple(f.bold, f.wrap, f.border, f.shrink, int(f.halign), int(f.valign), c.numberFormat);
            auto it = formats.find(key);
            if (it != formats.end())
                return lastFormat = it->second;
            // Formats belong to the workbook and are freed when it closes; the map only holds
            // pointers.
            lxw_format* lf = workbook_add_format(wb.get());
            if (f.bold)
                format_set_bold(lf);
            if (f.wrap)
                format_set_text_wrap(lf);
            if (f.shrink)
                format_set_shrink(lf);
            if (f.border)
                format_set_border(lf, LXW_BORDER_THIN);
            if (f.halign != HAlign::General)
                format_set_align(lf, horizontal(f.halign));
            format_set_align(lf, vertical(f.valign));
            if (!c.numberFormat.isEmpty())
                format_set_num_format(lf, c.numberFormat.toUtf8().constData());
            formats.emplace(key, lf);
            return lastFormat = lf;
        };
        for (const SheetLayout& sheet : sheets) {
            lxw_worksheet* ws = workbook_add_worksheet(wb.get(), sheet.name.toUtf8().constData());
            if (!ws)
                throw XlsError(QStringLiteral("The sheet name \"%1\" is refused").arg(sheet.name));
            // Widths apply to single columns, first to last equal to col.
            for (const auto& [col, width] : sheet.widths)
                check(worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), width, nullptr), "column width");
            for (const auto& [pos, cell] : sheet.cells) {
                const lxw_row_t row = lxw_row_t(pos.first);
                const lxw_col_t col = lxw_col_t(pos.second);
                lxw_format* f = formatOf(cell);
                if (cell.isNumber)
                    check(worksheet_write_number(ws, row, col, cell.number, f), "number");
                else if (cell.text.isEmpty())
                    check(worksheet_write_blank(ws, row, col, f), "blank");
                else
                    check(worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), f), "text");
            }
            for (const Range& r : sheet.merges) {
                // The merge carries the first cell's text and look. A missing first cell merges as
                // a blank default cell.
                const auto first = sheet.cells.find({r.firstRow, r.firstCol});
                const SheetLayout::Cell cell = first == sheet.cells.end() ? SheetLayout::Cell{} : first->second;
                check(worksheet_merge_range(ws, lxw_row_t(r.firstRow), lxw_col_t(r.firstCol), lxw_row_t(r.lastRow),
                                            lxw_col_t(r.lastCol), cell.isNumber ? "" : cell.text.toUtf8().constData(),
                                            formatOf(cell)),
                      "merge");
                // worksheet_merge_range takes only a string, so a number is merged as "" and then
                // written into the first cell.
                if (cell.isNumber)
                    check(worksheet_write_number(ws, lxw_row_t(r.firstRow), lxw_col_t(r.firstCol), cell.number, formatOf(cell)), "number");
            }
            const PageSetup& page = sheet.page;
            if (page.frozenRows > 0 || page.frozenColumns > 0)
                worksheet_freeze_panes(ws, lxw_row_t(page.frozenRows), lxw_col_t(page.frozenColumns));
            if (page.landscape)
                worksheet_set_landscape(ws);
            // One page wide, any number of pages tall.
            if (page.fitToWidth)
                worksheet_fit_to_pages(ws, 1, 0);
            // repeatedRows n repeats rows 0 to n-1: 2 gives rows 0 and 1.
            if (page.repeatedRows > 0)
                check(worksheet_repeat_rows(ws, 0, lxw_row_t(page.repeatedRows - 1)), "repeated rows");
            if (const std::optional<Range>& area = page.printArea)
                check(worksheet_print_area(ws, lxw_row_t(area->firstRow), lxw_col_t(area->firstCol), lxw_row_t(area->lastRow),
                                           lxw_col_t(area->lastCol)),
                      "print area");
            if (!page.header.isEmpty()) {
                QString header = page.header;
                // '&' starts a control code in headers, so it is doubled to print as itself; "&C"
                // centres the text.
                header.replace(QLatin1Char('&'), QStringLiteral("&&"));
                check(worksheet_set_header(ws, (QStringLiteral("&C") + header).toUtf8().constData()), "page header");
            }
        }
        // Releasing first stops the deleter from closing twice. workbook_close is where the file
        // is actually written, so its error is checked.
        lxw_workbook* closing = wb.release();
        check(workbook_close(closing), "write");
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // The target is replaced only after the workbook closed without error.
    replaceWith(temp, path);
}

void SaveXlsx(const QString& path, const SheetLayout& sheet)
{
    SaveXlsx(path, std::vector<SheetLayout>{sheet});
}

void SaveXls(const QString& path, const SheetLayout& sheet)
{
    // Number formats are turned into built-in ids by BuiltInNumberFormat; text cells and blanks
    // keep their look as given.
    WorkbookWriter w;
    const int s = w.addSheet(sheet.name);
    for (const auto& [pos, cell] : sheet.cells) {
        Format f = cell.format;
        if (cell.isNumber) {
            f.numberFormat = BuiltInNumberFormat(cell.numberFormat);
            w.setNumber(s, pos.first, pos.second, cell.number, f);
        } else if (cell.text.isEmpty()) {
            w.setBlank(s, pos.first, pos.second, f);
        } else {
            w.setText(s, pos.first, pos.second, cell.text, f);
        }
    }
    for (const Range& r : sheet.merges)
        w.merge(s, r);
    for (const auto& [col, width] : sheet.widths)
        w.setColumnWidth(s, col, width);
    w.setPageSetup(s, sheet.page);
    w.save(path);
}

} // namespace xls
