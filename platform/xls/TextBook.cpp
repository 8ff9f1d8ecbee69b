#include "platform/xls/TextBook.h"

namespace xls {

int TextBook::sheetIndex(const QString& name) const
{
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
    for (int c = 0; c < headerTexts.size(); ++c) {
        QString name = headerTexts[c].trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(c + 1); // the driver's name for a nameless column
        QString unique = name;
        for (int k = 1; columns.contains(unique, Qt::CaseInsensitive); ++k)
            unique = name + QString::number(k);
        columns << unique;
    }
    return columns;
}

TextTable::TextTable(std::shared_ptr<const TextBook> book, int sheet)
    : m_book(std::move(book)), m_sheet(&m_book->sheets.at(size_t(sheet)))
{
    int firstRow = -1, lastRow = -1, firstCol = 0x7FFFFFFF, lastCol = -1;
    for (int r = 0; r < int(m_sheet->rows.size()); ++r) {
        const QStringList& row = m_sheet->rows[size_t(r)];
        for (int c = 0; c < row.size(); ++c) {
            if (row[c].isEmpty())
                continue;
            if (firstRow < 0)
                firstRow = r;
            lastRow = r;
            firstCol = std::min(firstCol, c);
            lastCol = std::max(lastCol, c);
        }
    }
    if (firstRow < 0)
        return; // an empty sheet: no columns, no records
    m_firstRow = firstRow;
    m_lastRow = lastRow;
    m_firstCol = firstCol;
    const QStringList& header = m_sheet->rows[size_t(firstRow)];
    QStringList texts;
    for (int c = firstCol; c <= lastCol; ++c)
        texts << header.value(c);
    m_columns = DriverColumnNames(texts);
}

QString TextTable::value(int column) const
{
    if (eof() || column < 0 || column >= m_columns.size())
        return QString();
    return m_sheet->rows[size_t(m_firstRow + 1 + m_record)].value(m_firstCol + column);
}

} // namespace xls
