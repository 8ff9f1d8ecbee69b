/*
 * Reads directory entries from a workbook sheet using the fields payroll::EmployeeFields
 * describes. Titles are matched to columns as the pay import matches them. Each cell passes
 * through its field's set, which fills the entry or gives a reason. Rows with a name keep four
 * parallel records: the entry, its row name, the mask of non-blank cells and its faults.
 */
#include "delivery/DirectorySheet.h"

#include "platform/xls/XlsTable.h"
#include "spreadsheet/Import.h"

namespace delivery {

SheetEntries EntriesOfSheet(xls::Table& table)
{
    const std::vector<payroll::EmployeeField>& fields = payroll::EmployeeFields();
    std::vector<spreadsheet::MappingRow> rows;
    for (const payroll::EmployeeField& f : fields) {
        spreadsheet::MappingRow r;
        r.caption = f.caption;
        rows.push_back(r);
    }
    spreadsheet::MatchAutomatically(rows, table);
    std::vector<int> columns;
    for (const spreadsheet::MappingRow& r : rows)
        columns.push_back(r.source.isEmpty() ? -1 : spreadsheet::FindField(table, r.source));
    SheetEntries out;
    // The counter advances with each data row, so every row name gives the row as the file numbers
    // it.
    int sheetRow = 2; // the titles are row 1
    for (table.first(); !table.eof(); table.next(), ++sheetRow) {
        payroll::Employee e;
        const QString rowName = QStringLiteral("Excel表中第%1行").arg(sheetRow);
        QStringList faults;
        payroll::FieldMask given;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (columns[i] < 0)
                continue;
            const QString text = table.value(columns[i]);
            // A cell of only blanks counts as not given, even if set accepts it.
            given.set(i, !text.trimmed().isEmpty());
            QString why;
            // A rejected value adds a fault naming the row and caption but does not stop the row;
            // its other fields are still read.
            if (!fields[i].set(e, text, why))
                faults << QStringLiteral("%1 %2：%3").arg(rowName, fields[i].caption, why);
        }
        // A row without a name is dropped along with any faults found in it.
        if (e.name.isEmpty())
            continue;
        out.entries.push_back(std::move(e));
        out.rowNames << rowName;
        out.given.push_back(given);
        out.faults << faults;
    }
    return out;
}

} // namespace delivery
