#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace db {
class Connection;
}
namespace paysheet {
struct ShownSheet;
}
namespace payroll {
struct AmountFormat;
class TotalsRule;
}
namespace xls {
class Table;
}

namespace spreadsheet {

// One row of the import's mapping: a pay sheet column and the sheet column feeding it.
struct MappingRow {
    QString caption;  // the pay sheet title, "应发工资|岗位工资" for an item
    QString field;    // the TGZ field
    QString type;     // "CHAR"
    QString unique;   // "N", carried only
    QString required; // "N", carried only
    QString source;   // the sheet column's name; empty: not imported
};

// The importable columns of the pay sheet as shown, one line each
// ("caption field CHAR N N" and CR LF): department to e-mail, visible ones only, never
// the totals or the remark.
QString ImportFieldList(const paysheet::ShownSheet& sheet);

// The mapping rows of a field list; each line's texts are split at blanks, so a caption
// with a blank in it shifts the later texts of its line.
std::vector<MappingRow> ParseFieldList(const QString& list);

// The connection string that opens a workbook file with the spreadsheet driver; a
// character set ("UTF-8", "GBK") is given for a .csv whose encoding the operator chose.
QString SourceConnectionString(const QString& path, const QString& characterSet = {});

// A sheet whose titles take two rows, as the pay sheet's export writes them (a group's title
// merged across its items in the first row, the items in the second; a title merged down
// leaves the second row empty), read with one title per column, "应发工资|基本工资", and
// without the second row as a record. Any other sheet is given back as it is.
std::unique_ptr<xls::Table> WithTwoRowTitles(std::unique_ptr<xls::Table> table);

// The index of the first sheet column named `name`, letter case ignored; -1 when none.
int FindField(const xls::Table& table, const QString& name);

// Maps each row whose caption names a sheet column to that column, or else whose lower
// line ("基本工资" of "应发工资|基本工资") names the lower line of exactly one sheet column;
// other rows keep their mapping.
void MatchAutomatically(std::vector<MappingRow>& rows, const xls::Table& table);

struct ImportResult {
    int imported = 0;
    int skipped = 0;
    QList<int> skippedRows;  // sheet row numbers as the spreadsheet shows them (header = 1)
    QStringList skippedWhy;  // for each of them, why in the operator's words (empty for a total row)
    QList<int> totalRows;    // of those, the sheet's own total rows (合计, 总计, 小计)
    int rounded = 0;         // amounts kept at the amount format's precision on the way in
};

// Called every so many rows with the rows done and the rows in all.
using ImportProgress = std::function<void(int done, int total)>;

// Adds one pay row of the month per sheet record, from the mapped columns, with its totals
// by the month's rule, all in one transaction; the month's other rows are not touched.
// Texts are taken without the blanks around them; amounts are kept at the amount format's
// precision (half away from zero), and those that had more decimals are counted. A record
// that cannot be stored (text in an amount, a mapped column the sheet lacks, a text longer
// than its column, a field the table lacks) is skipped with why, the others are kept. A
// record whose mapped name and amounts are all empty is skipped; so is the sheet's own
// total row (its name or its first cell 合计, 总计 or 小计, or no name while it holds
// amounts), counted and named apart. Throws db::DbError only when nothing could be stored
// at all; nothing is then stored.
ImportResult ImportRows(db::Connection& conn, xls::Table& table, const std::vector<MappingRow>& rows,
                        const QString& month, const QDateTime& now, const payroll::AmountFormat& format,
                        const ImportProgress& progress = {});

// A row whose own total in the sheet differs from the total of its mapped amounts.
struct TotalsMismatch {
    int sheetRow = 0; // as the spreadsheet shows it (header = 1)
    QString name;
    QString caption;  // of the program's total: 应发合计, 扣款合计 or 实发工资
    QString inSheet;  // as the amount format shows it
    QString computed;
};

// Compares, for each record that would be imported, the sheet's own total columns (titled
// 应发合计 or 应发工资合计, 扣款合计 or 应扣合计, 实发工资 or 实发合计) with the totals the
// month's rule gives its mapped amounts, as they would be stored; lists those that differ.
// A total cell that is empty or no number is not compared.
std::vector<TotalsMismatch> CheckSheetTotals(xls::Table& table, const std::vector<MappingRow>& rows,
                                             const payroll::TotalsRule& rule);

// The question that lists the mismatches (at most 20 lines) before an import.
QString TotalsQuestion(const std::vector<TotalsMismatch>& mismatches);

// What the operator is told after an import.
QString ImportSummary(const ImportResult& result);

// The pay rows a month holds already. Throws db::DbError.
int MonthRowCount(db::Connection& conn, const QString& month);
// The question before rows are added to a month that has some.
QString AppendQuestion(int rows);

// Why a file cannot be read as a workbook, in the operator's words, from the file itself
// and the reader's own message.
QString UnreadableReason(const QString& path, const QString& readerMessage);

} // namespace spreadsheet
