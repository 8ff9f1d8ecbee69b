/*
 * Opens one table of a workbook, lets callers walk its records and read cells, and queues edits
 * until they are written back. A table is either a worksheet named "Name$" or a defined name.
 * XlsTable holds a shared LoadedWorkbook (path, raw bytes, parsed book), and open() fixes its
 * header row, last record row, first column and column names. value() and the setters map the
 * current record to the cell at header row + 1 + record. Queued texts and numbers sit in two maps
 * until post() rewrites the file through ReplaceCellTexts and swaps in a freshly parsed
 * LoadedWorkbook, or takeEditedCopy() hands back the edited bytes. XlsConnection parses a
 * connection string and picks the CSV, package or .xls reader; only the .xls path yields an
 * XlsTable.
 */
#include "platform/xls/XlsTable.h"
#include "platform/xls/TextBook.h"
#include "platform/xls/XlsEdit.h"
#include "platform/xls/XlsWriter.h"

#include <QFile>

namespace xls {

namespace {

// The area of a sheet holding values: header row, last row, first and last column.
Range usedRange(const SheetData& s)
{
    // Starts from extremes so the first cell with a value sets all four bounds and later cells
    // only widen them; cells without hasValue are skipped and never widen the range.
    Range r{0x7FFFFFFF, -1, 0x7FFFFFFF, -1};
    for (const auto& [pos, cell] : s.cells) {
        if (!cell.hasValue)
            continue;
        r.firstRow = std::min(r.firstRow, pos.first);
        r.lastRow = std::max(r.lastRow, pos.first);
        r.firstCol = std::min(r.firstCol, pos.second);
        r.lastCol = std::max(r.lastCol, pos.second);
    }
    // With no value anywhere, the result is header row 0 with lastCol -1 below firstCol 0, so
    // open() reads no header texts and gets no columns.
    if (r.lastRow < 0)
        r = {0, 0, 0, -1};
    return r;
}

} // namespace

// Worksheets come first, each with "$" appended, and then the defined names exactly as stored.
QStringList TableNames(const Workbook& book)
{
    QStringList names;
    for (int i = 0; i < book.sheetCount(); ++i)
        names << book.sheet(i).name + QLatin1Char('$');
    for (const DefinedName& n : book.names())
        names << n.name;
    return names;
}

// The bytes are kept beside the parse because post() and takeEditedCopy() edit those loaded bytes,
// not the parsed book.
std::shared_ptr<const LoadedWorkbook> LoadedWorkbook::read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(path, f.errorString()));
    auto data = std::make_shared<LoadedWorkbook>();
    data->path = path;
    data->file = f.readAll();
    data->book = Workbook::fromFile(data->file);
    return data;
}

XlsTable XlsTable::open(const QString& path, const QString& tableName)
{
    return open(LoadedWorkbook::read(path), tableName);
}

XlsTable XlsTable::open(std::shared_ptr<const LoadedWorkbook> workbook, const QString& tableName)
{
    XlsTable t;
    t.m_data = std::move(workbook);
    const Workbook& book = t.book();
    Range r{0, 0, 0, -1};
    t.m_sheet = -1;
    // A trailing "$" tries a worksheet first; if no sheet has that name, the whole name, "$"
    // included, is then looked up among the defined names without regard to letter case.
    if (tableName.endsWith(QLatin1Char('$'))) {
        t.m_sheet = book.sheetIndex(tableName.chopped(1));
        if (t.m_sheet >= 0)
            r = usedRange(book.sheet(t.m_sheet));
    }
    if (t.m_sheet < 0) {
        for (const DefinedName& n : book.names()) {
            if (n.name.compare(tableName, Qt::CaseInsensitive) == 0) {
                t.m_sheet = n.sheet;
                r = n.range;
                break;
            }
        }
    }
    if (t.m_sheet < 0)
        throw XlsError(QStringLiteral("The workbook has no table '%1'").arg(tableName));
    RefuseUsedRange(r.firstRow, std::max(r.firstRow, r.lastRow), r.firstCol, r.lastCol);
    t.m_firstRow = r.firstRow;
    // The last row is raised to at least the header row, so recordCount() is never negative; a
    // header on row 3 and a last row of 10 give 7 records, rows 4 to 10.
    t.m_lastRow = std::max(r.firstRow, r.lastRow);
    t.m_firstCol = r.firstCol;
    QStringList header;
    // Header texts run from the first to the last column of the range, and DriverColumnNames turns
    // them into the column names.
    for (int c = r.firstCol; c <= r.lastCol; ++c)
        header << book.text(t.m_sheet, r.firstRow, c);
    t.m_columns = DriverColumnNames(header);
    return t;
}

int XlsTable::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString XlsTable::value(int column) const
{
    if (eof() || column < 0 || column >= columnCount())
        return QString();
    // Record 0 is the row just below the header: with header row 3, first column 2, record 2 and
    // column 1, the cell is (6, 3). Pending texts shadow the file's text, but pending numbers are
    // not consulted here.
    const std::pair<int, int> cell{m_firstRow + 1 + m_record, m_firstCol + column};
    const auto it = m_pending.find(cell);
    return it != m_pending.end() ? it->second : book().text(m_sheet, cell.first, cell.second);
}

void XlsTable::setValue(int column, const QString& text)
{
    if (eof() || column < 0 || column >= columnCount())
        throw XlsError(QStringLiteral("No current record or no such column"));
    // A second setValue on the same cell replaces the first; the file is untouched until post().
    m_pending[{m_firstRow + 1 + m_record, m_firstCol + column}] = text;
}

void XlsTable::setNumber(int column, double value, int numberFormat)
{
    if (eof() || column < 0 || column >= columnCount())
        throw XlsError(QStringLiteral("No current record or no such column"));
    m_pendingNumbers[{m_firstRow + 1 + m_record, m_firstCol + column}] = {value, numberFormat};
}

void XlsTable::post()
{
    // With nothing queued, nothing is written or parsed again.
    if (m_pending.empty() && m_pendingNumbers.empty())
        return;
    // Edits apply to the bytes as they were loaded, not to whatever is on disk now.
    const QByteArray edited = ReplaceCellTexts(m_data->file, book().sheet(m_sheet).name, m_pending, m_pendingNumbers);
    // The file is saved before any in-memory state changes, so if saving throws, m_data and both
    // pending maps stay as they were.
    SaveFileAtomically(m_data->path, edited);
    // A new LoadedWorkbook replaces the pointer rather than changing the shared const object, so
    // other holders of the old one keep the bytes they read.
    auto data = std::make_shared<LoadedWorkbook>();
    data->path = m_data->path;
    data->file = edited;
    data->book = Workbook::fromFile(edited);
    m_data = std::move(data);
    m_pending.clear();
    m_pendingNumbers.clear();
}

QByteArray XlsTable::takeEditedCopy()
{
    // With no queued changes, the loaded bytes are returned unchanged.
    QByteArray edited = m_pending.empty() && m_pendingNumbers.empty()
                            ? m_data->file
                            : ReplaceCellTexts(m_data->file, book().sheet(m_sheet).name, m_pending, m_pendingNumbers);
    // The queues are cleared while m_data stays as loaded, so later value() calls return the
    // file's original texts again.
    m_pending.clear();
    m_pendingNumbers.clear();
    return edited;
}

void XlsConnection::open(const QString& connectionString)
{
    // The previous file is dropped first, so a failed open leaves the connection closed.
    close();
    QString source, extended, characterSet;
    // "key=value;" pairs; a value in double quotes may hold ";" and "=", and "" stands for
    // one quote in it.
    const QString& cs = connectionString;
    // For example, `Data Source="a;b.xls";Extended Properties="Excel 8.0;HDR=YES"` gives the
    // source a;b.xls and the extended value Excel 8.0;HDR=YES.
    for (qsizetype i = 0; i < cs.size();) {
        const qsizetype eq = cs.indexOf(QLatin1Char('='), i);
        const qsizetype semi = cs.indexOf(QLatin1Char(';'), i);
        // A segment with no "=" before its ";" is skipped whole.
        if (eq < 0 || (semi >= 0 && semi < eq)) { // a part without a value
            i = semi < 0 ? cs.size() : semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        while (j < cs.size() && cs.at(j) == QLatin1Char(' '))
            ++j;
        QString value;
        if (j < cs.size() && cs.at(j) == QLatin1Char('"')) {
            for (++j; j < cs.size(); ++j) {
                if (cs.at(j) == QLatin1Char('"')) {
                    if (j + 1 < cs.size() && cs.at(j + 1) == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += cs.at(j);
            }
            // Anything after the closing quote, up to the next ";", is dropped.
            const qsizetype end = cs.indexOf(QLatin1Char(';'), j);
            i = end < 0 ? cs.size() : end + 1;
        } else {
            const qsizetype end = cs.indexOf(QLatin1Char(';'), j);
            value = cs.mid(j, (end < 0 ? cs.size() : end) - j).trimmed();
            i = end < 0 ? cs.size() : end + 1;
        }
        // Keys are matched without letter case, unknown keys are ignored, and a repeated key keeps
        // its last value.
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            source = value;
        else if (key.compare(QLatin1String("Extended Properties"), Qt::CaseInsensitive) == 0)
            extended = value;
        else if (key.compare(QLatin1String("CharacterSet"), Qt::CaseInsensitive) == 0)
            characterSet = value;
    }
    if (source.isEmpty())
        throw XlsError(QStringLiteral("The connection names no data source"));
    // A missing Extended Properties is accepted; a present one only has to mention "Excel 8.0"
    // somewhere.
    if (!extended.isEmpty() && !extended.contains(QLatin1String("Excel 8.0"), Qt::CaseInsensitive))
        throw XlsError(QStringLiteral("Only Excel 8.0 workbooks are read, not '%1'").arg(extended));
    // A .csv is recognised by its name alone, before the file is opened.
    if (source.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        m_text = std::make_shared<const TextBook>(ReadCsv(source, nullptr, characterSet));
        return;
    }
    QFile f(source);
    if (!f.open(QIODevice::ReadOnly))
        throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(source, f.errorString()));
    // Eight bytes are enough to tell a package; any other file goes to LoadedWorkbook::read.
    const QByteArray head = f.read(8);
    f.close();
    if (KindOfFile(head) == FileKind::Package) {
        m_text = std::make_shared<const TextBook>(ReadXlsx(source));
        return;
    }
    m_data = LoadedWorkbook::read(source);
}

void XlsConnection::close()
{
    m_data.reset();
    m_text.reset();
}

QStringList XlsConnection::tableNames() const
{
    // Text books list only their sheets, with no defined names.
    if (m_text) {
        QStringList names;
        for (const TextSheet& s : m_text->sheets)
            names << s.name + QLatin1Char('$');
        return names;
    }
    return m_data ? TableNames(m_data->book) : QStringList();
}

std::unique_ptr<Table> XlsConnection::openTable(const QString& name) const
{
    if (m_text) {
        const int sheet = name.endsWith(QLatin1Char('$')) ? m_text->sheetIndex(name.chopped(1)) : -1;
        if (sheet < 0)
            throw XlsError(QStringLiteral("The workbook has no table '%1'").arg(name));
        return std::make_unique<TextTable>(m_text, sheet);
    }
    if (!m_data)
        throw XlsError(QStringLiteral("No workbook is open"));
    // Tables share m_data, and posting through a table swaps only that table's pointer, so the
    // connection keeps the bytes it read.
    return std::make_unique<XlsTable>(XlsTable::open(m_data, name));
}

} // namespace xls
