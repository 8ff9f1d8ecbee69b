/*
 * Builds sheets of cell text in two phases and reads them back as tables. While building, put and
 * putAll append each text to one UTF-8 buffer, record an entry of row, column, offset and length,
 * widen a per-row width that feeds the dense measure, and track whether entries still arrive
 * strictly in row-then-column order. finish() sorts and dedupes the entries when needed, builds
 * the per-row start index and drops the widths, so reading must come after it. TextTable reads a
 * finished sheet through a shared TextBook, and its first row with a value names the columns.
 */
#include "platform/xls/TextBook.h"

#include <QSet>

#include <algorithm>

namespace xls {

// Each row newly reached adds one to the dense measure, and a row then adds what its width rises
// by: a first put at (2, 3) adds 3 for rows 0 to 2 and 4 for row 2's width, so denseCells() is 7.
void TextSheet::widen(int row, int width)
{
    if (size_t(row) >= m_width.size()) {
        m_dense += qint64(row) + 1 - qint64(m_width.size());
        m_width.resize(size_t(row) + 1);
    }
    int& had = m_width[size_t(row)];
    if (had < width) {
        m_dense += width - had;
        had = width;
    }
}

// A cell at or before the last entry, including the same cell put again, clears m_inOrder so that
// finish() sorts; only finish() sets it again.
void TextSheet::followLast(int row, int column)
{
    if (!m_cells.empty() && (row < m_cells.back().row || (row == m_cells.back().row && column <= m_cells.back().column)))
        m_inOrder = false;
}

void TextSheet::put(int row, int column, std::string_view utf8)
{
    // An empty text leaves no entry and does not widen its row, so it neither replaces an earlier
    // text for that cell nor counts in the dense measure.
    if (utf8.empty())
        return;
    widen(row, column + 1);
    followLast(row, column);
    // The entry's offset is the buffer size before the append, which is where this text begins.
    m_cells.push_back({row, column, quint32(m_text.size()), quint32(utf8.size())});
    m_text.append(utf8);
}

void TextSheet::put(int row, int column, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    put(row, column, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void TextSheet::putAll(const TextSheet& later)
{
    // As if each were put: a row's width and the dense measure do not depend on the order.
    if (later.m_cells.empty())
        return;
    // Rows of later with width zero still pass through widen, so they count in the dense measure
    // here as they did in later.
    for (size_t r = 0; r < later.m_width.size(); ++r)
        widen(int(r), later.m_width[r]);
    // Only later's first cell is checked against this sheet's last; the order within later is
    // already summed up in its own flag.
    followLast(later.m_cells.front().row, later.m_cells.front().column);
    if (!later.m_inOrder)
        m_inOrder = false;
    // Later's offsets are relative to its own buffer, so each copied entry is moved by the length
    // of text already held here.
    const quint32 shift = quint32(m_text.size());
    m_text.append(later.m_text);
    m_cells.reserve(m_cells.size() + later.m_cells.size());
    for (Cell c : later.m_cells) {
        c.at += shift;
        m_cells.push_back(c);
    }
}

void TextSheet::reserve(size_t cells, size_t textBytes)
{
    // The cell reservation is capped at kMaxTextCells, so an overstated estimate cannot reserve
    // more entries than that; the text reservation is not capped.
    m_cells.reserve(std::min<size_t>(cells, size_t(kMaxTextCells)));
    m_text.reserve(textBytes);
}

void TextSheet::finish()
{
    if (!m_inOrder) {
        // Cells written out of order, or twice: in order, the last text of each cell kept.
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        // The sort is stable, so one cell's entries stay in put order and the loop overwrites with
        // each later one: a cell put as "a" then "b" keeps "b".
        std::vector<Cell> kept;
        kept.reserve(m_cells.size());
        for (const Cell& c : m_cells) {
            if (!kept.empty() && kept.back().row == c.row && kept.back().column == c.column)
                kept.back() = c;
            else
                kept.push_back(c);
        }
        m_cells = std::move(kept);
        m_inOrder = true;
    }
    // One slot per row plus a closing slot; a row with no entries gets the same start as the next,
    // so its range is empty. The walk relies on sorted entries whose rows are all below
    // m_width.size(), which widen ensures.
    m_rowStart.assign(m_width.size() + 1, 0);
    size_t i = 0;
    for (size_t r = 0; r < m_width.size(); ++r) {
        m_rowStart[r] = quint32(i);
        while (i < m_cells.size() && size_t(m_cells[i].row) == r)
            ++i;
    }
    m_rowStart[m_width.size()] = quint32(i);
    // The widths serve only building; a finished sheet has none, so putAll has nothing to widen
    // from.
    m_width = {};
}

std::string_view TextSheet::cellUtf8(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    const quint32 begin = m_rowStart[size_t(row)], end = m_rowStart[size_t(row) + 1];
    // Rows are mostly full: the cell of a column is then at that place in its row.
    if (begin + quint32(column) < end && m_cells[begin + quint32(column)].column == column)
        return textOf(m_cells[begin + quint32(column)]);
    // Otherwise a binary search within the row: for a row holding columns 2 and 5, column 1 finds
    // column 5 at place 1, then the search lands on column 2, which also differs, so the text is
    // empty.
    const auto first = m_cells.begin() + qsizetype(begin), last = m_cells.begin() + qsizetype(end);
    const auto it = std::lower_bound(first, last, column, [](const Cell& c, int col) { return c.column < col; });
    return it != last && it->column == column ? textOf(*it) : std::string_view();
}

QString TextSheet::cell(int row, int column) const
{
    const std::string_view text = cellUtf8(row, column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int TextBook::sheetIndex(const QString& name) const
{
    // A linear scan returning the first match, so of two names that differ only in case the
    // earlier sheet wins.
    for (int i = 0; i < int(sheets.size()); ++i)
        if (sheets[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

FileKind KindOfFile(const QByteArray& head)
{
    if (head.startsWith("PK\x03\x04"))
        return FileKind::Package;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return FileKind::CompoundFile;
    return FileKind::Other;
}

QStringList DriverColumnNames(const QStringList& headerTexts)
{
    QStringList columns;
    QSet<QString> taken; // case-folded, so that a wide header takes no longer than its width
    for (int c = 0; c < headerTexts.size(); ++c) {
        QString name = headerTexts[c].trimmed();
        // The number is the header's 1-based place in headerTexts, not its spreadsheet column.
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(c + 1); // the driver's name for a nameless column
        QString unique = name;
        // Suffixes count from 1, are added to the base name and are checked case-folded: headers
        // "A", "a", "A1" become "A", "a1", "A11".
        for (int k = 1; taken.contains(unique.toCaseFolded()); ++k)
            unique = name + QString::number(k);
        taken.insert(unique.toCaseFolded());
        columns << unique;
    }
    return columns;
}

QString CellName(int row, int column)
{
    QString letters;
    // Bijective base 26, built from the last letter: column 27 gives c = 28, letter B, then c = 1,
    // letter A, so "AB", and row 0 makes "AB1".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

void RefuseUsedRange(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    // Widened to 64 bits before multiplying, since rows times columns can overflow int. Rows 0 to
    // 999999 by columns 0 to 9 make 10,000,000 cells and throw.
    const qint64 cells = (qint64(lastRow) - firstRow + 1) * (qint64(lastColumn) - firstColumn + 1);
    if (lastColumn >= firstColumn && cells > kMaxTextCells)
        throw XlsError(QStringLiteral("The sheet's used range %1:%2 is too large to be read (%3 cells, over %4)")
                           .arg(CellName(firstRow, firstColumn), CellName(lastRow, lastColumn))
                           .arg(cells)
                           .arg(kMaxTextCells));
}

// The shared_ptr keeps the book alive while m_sheet points into it; a sheet index outside the book
// throws from at().
TextTable::TextTable(std::shared_ptr<const TextBook> book, int sheet)
    : m_book(std::move(book)), m_sheet(&m_book->sheets.at(size_t(sheet)))
{
    // The sheet must be finished: its first and last entries then hold the first and last rows
    // with a value. Columns are unordered across rows, so their bounds need a full scan.
    const std::vector<TextSheet::Cell>& cells = m_sheet->cells();
    if (cells.empty())
        return; // an empty sheet: no columns, no records
    int firstCol = cells.front().column, lastCol = firstCol;
    for (const TextSheet::Cell& c : cells) {
        firstCol = std::min(firstCol, c.column);
        lastCol = std::max(lastCol, c.column);
    }
    RefuseUsedRange(cells.front().row, cells.back().row, firstCol, lastCol);
    m_firstRow = cells.front().row;
    m_lastRow = cells.back().row;
    m_firstCol = firstCol;
    QStringList texts;
    // The header spans every used column, so a column with no header text gets an F name counted
    // from the first used column.
    for (int c = firstCol; c <= lastCol; ++c)
        texts << m_sheet->cell(m_firstRow, c);
    m_columns = DriverColumnNames(texts);
    m_columnCount = int(m_columns.size());
}

QString TextTable::value(int column) const
{
    if (eof() || column < 0 || column >= m_columnCount)
        return QString();
    // Record 0 is the row after the header; an empty row in between still counts as a record and
    // reads as empty texts.
    return m_sheet->cell(m_firstRow + 1 + m_record, m_firstCol + column);
}

void TextTable::appendUtf8(int column, std::string& out) const
{
    if (eof() || column < 0 || column >= m_columnCount)
        return;
    // ASCII bytes come through the QString round trip unchanged, so they are appended directly
    // without converting.
    const std::string_view text = m_sheet->cellUtf8(m_firstRow + 1 + m_record, m_firstCol + column);
    // Stored bytes that are not all ASCII go the way value() takes them, so the same text
    // comes out, a malformed sequence included.
    if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }))
        out.append(text);
    else
        out += value(column).toStdString();
}

} // namespace xls
