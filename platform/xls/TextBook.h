#pragma once
#include "platform/xls/XlsTable.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// A sheet read as cell texts (what an .xlsx sheet or a .csv file gives the importer). The
// texts are kept as UTF-8 in one buffer with a small entry per cell that holds one, so a
// sheet of a few hundred thousand cells is a handful of allocations, not one per cell.
class TextSheet {
public:
    QString name;

    // Building: cells in any order, empty texts ignored; a later text for the same cell
    // replaces the earlier one. finish() orders them for reading.
    void put(int row, int column, std::string_view utf8);
    void put(int row, int column, const QString& text);
    // Every cell of `later` (built, not finished) put after these, in its order.
    void putAll(const TextSheet& later);
    void finish();
    // Room for about that many cells and bytes of text, so a large sheet is not moved as it grows.
    void reserve(size_t cells, size_t textBytes);
    // Rows and cells as a table of full rows would hold them (a row as wide as its last
    // text), the measure a hostile file is bounded by.
    qint64 denseCells() const { return m_dense; }
    // The bytes of text the sheet holds.
    qint64 textBytes() const { return qint64(m_text.size()); }

    // Reading, after finish(): 0-based rows and columns; an empty text where none is.
    int rowCount() const { return m_rowStart.empty() ? 0 : int(m_rowStart.size()) - 1; }
    std::string_view cellUtf8(int row, int column) const;
    QString cell(int row, int column) const;
    // The cells holding a text, row by row and left to right.
    struct Cell {
        int row = 0, column = 0;
        quint32 at = 0, size = 0;
    };
    const std::vector<Cell>& cells() const { return m_cells; }
    std::string_view textOf(const Cell& c) const { return std::string_view(m_text).substr(c.at, c.size); }

private:
    void widen(int row, int width);       // the row at least that wide, in the dense measure
    void followLast(int row, int column); // a cell put after the last: still in order?

    std::string m_text;
    std::vector<Cell> m_cells;
    std::vector<quint32> m_rowStart; // each row's first entry in m_cells, then one past the last
    std::vector<int> m_width;        // while building: each row's columns up to its last text
    qint64 m_dense = 0;
    bool m_inOrder = true;
};

// The most cells (empty ones within a row included) a sheet read as texts may hold: far
// beyond any pay sheet, and a bound on what a hostile file can make the reader allocate.
inline constexpr qint64 kMaxTextCells = 8'000'000;

// The most bytes of cell text the sheets of one workbook may expand to (a shared string is
// counted at every cell that names it): a bound on what a small hostile file can make the
// reader allocate, far beyond any pay sheet.
inline constexpr qint64 kMaxTextBytes = qint64(256) << 20;

// A cell's name as a spreadsheet shows it ("A1", "XFD1048576"); row and column from 0.
QString CellName(int row, int column);

// Refuses, naming it, a table whose used range (first to last row and column holding a
// value) holds more cells than kMaxTextCells: reading it as rows would take memory and
// time by its far corner, not by the cells it has. Throws XlsError.
void RefuseUsedRange(int firstRow, int lastRow, int firstColumn, int lastColumn);

// The sheets of a workbook read as texts, in the workbook's order.
struct TextBook {
    std::vector<TextSheet> sheets;
    int sheetIndex(const QString& name) const; // letter case ignored; -1 when none
};

// Whether the first bytes of a file belong to an .xlsx package, a compound file (.xls or an
// encrypted .xlsx), or neither.
enum class FileKind { Package, CompoundFile, Other };
FileKind KindOfFile(const QByteArray& head);

// Reads every sheet of an .xlsx workbook as the importer sees it: shared and inline
// strings, numbers in general format, dates by their number format as the .xls reader
// writes them, TRUE/FALSE, a formula's cached result, the value of a merged area in its
// first cell only. Members are checked for size before they are inflated. Throws XlsError.
TextBook ReadXlsx(const QString& path);

// How a .csv file was read.
struct CsvReading {
    QString encoding;  // "UTF-8" or "GBK"
    QChar separator;   // ',', ';' or '\t'
};

// Reads a .csv file as one sheet named after the file: UTF-8 with or without BOM, or GBK
// when the bytes are not UTF-8 (or as `encoding` says, "UTF-8" or "GBK", when the operator
// chose); the separator is the one of comma, semicolon and tab seen most in the first
// line; quoted fields may hold separators, doubled quotes and line breaks. Throws
// XlsError (an unreadable, binary or oversized file).
TextBook ReadCsv(const QString& path, CsvReading* how = nullptr, const QString& encoding = {});

// One sheet of a text book as a table: the first row holding a value names the columns,
// each later row is a record, columns run from the first to the last holding a value.
class TextTable : public Table {
public:
    TextTable(std::shared_ptr<const TextBook> book, int sheet);

    QStringList columnNames() const override { return m_columns; }
    int recordCount() const override { return m_lastRow - m_firstRow; }
    void first() override { m_record = 0; }
    void next() override { if (!eof()) ++m_record; }
    bool eof() const override { return m_record >= recordCount(); }
    QString value(int column) const override;
    void appendUtf8(int column, std::string& out) const override;

private:
    std::shared_ptr<const TextBook> m_book;
    const TextSheet* m_sheet = nullptr;
    int m_firstRow = 0, m_lastRow = 0, m_firstCol = 0;
    int m_columnCount = 0;
    QStringList m_columns;
    int m_record = 0;
};

// Column names as the spreadsheet driver makes them: trimmed, "F<n>" for a nameless
// column, a number added to a repeated name.
QStringList DriverColumnNames(const QStringList& headerTexts);

} // namespace xls
