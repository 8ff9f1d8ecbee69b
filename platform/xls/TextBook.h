#pragma once
#include "platform/xls/XlsTable.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace xls {

// A sheet read as cell texts (what an .xlsx sheet or a .csv file gives the importer):
// rows[r][c] is the text of 0-based row r, column c; rows may be shorter than others.
struct TextSheet {
    QString name;
    std::vector<QStringList> rows;
};

// The most cells (empty ones within a row included) a sheet read as texts may hold: far
// beyond any pay sheet, and a bound on what a hostile file can make the reader allocate.
inline constexpr qint64 kMaxTextCells = 8'000'000;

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

private:
    std::shared_ptr<const TextBook> m_book;
    const TextSheet* m_sheet = nullptr;
    int m_firstRow = 0, m_lastRow = 0, m_firstCol = 0;
    QStringList m_columns;
    int m_record = 0;
};

// Column names as the spreadsheet driver makes them: trimmed, "F<n>" for a nameless
// column, a number added to a repeated name.
QStringList DriverColumnNames(const QStringList& headerTexts);

} // namespace xls
