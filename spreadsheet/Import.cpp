/*
 * Reads a worksheet through xls::Table and inserts its records into TGZ for one month.
 * ImportFieldList writes the visible pay-sheet columns as text lines, ParseFieldList turns such
 * lines into MappingRow entries, and MatchAutomatically fills each row's source from the sheet's
 * column names. WithTwoRowTitles may first wrap the table so that a two-row heading yields
 * "group|item" names. CheckSheetTotals compares the sheet's own total columns with a TotalsRule,
 * and ImportRows inserts the records in one transaction, recording skipped rows and reasons for
 * ImportSummary.
 */
#include "spreadsheet/Import.h"

#include "common/Text.h"
#include "data/Schema.h"
#include "payroll/PayRow.h"
#include "paysheet/ShownSheet.h"
#include "platform/db/Connection.h"
#include "platform/xls/TextBook.h"
#include "platform/xls/XlsTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace spreadsheet {

namespace {

// Fields left out of ImportFieldList; ImportRows computes the three total fields itself rather
// than reading them from the sheet.
const QStringList kNeverImported{QStringLiteral("YFTotal"), QStringLiteral("KKTotal"), QStringLiteral("GZTotal"),
                                 QStringLiteral("QM")};

bool isNumberField(const QString& field)
{
    // Built once, on the first call, from the earnings and deduction columns plus WorkDays and
    // OneDayMoney, all upper-cased so the lookup ignores case.
    static const QSet<QString> numbers = [] {
        QSet<QString> s{QStringLiteral("WORKDAYS"), QStringLiteral("ONEDAYMONEY")};
        for (const QString& c : schema::EarningsColumns() + schema::DeductionColumns())
            s.insert(c.toUpper());
        return s;
    }();
    return numbers.contains(field.toUpper());
}

// The text before the first blank, taken off the line with that blank.
QString takeWord(QString& line)
{
    // A line without a blank is cleared and gives an empty word, e.g. "A B" gives "A" and leaves
    // "B", and a second call then gives "" and clears the line; so the last word must be read by
    // the caller, as ParseFieldList does.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        line.clear();
        return QString();
    }
    const QString word = line.left(blank);
    line.remove(0, blank + 1);
    return word;
}

// A cell's text as the value of a field: null when empty; texts without the blanks
// around them; amounts to the fen (thousands separators allowed), kept at the format's
// precision; days as a number. Why not, in the operator's words, when it cannot be
// stored; `rounded` tells that an amount had more decimals than the format keeps.
struct FieldValue {
    QVariant value;
    payroll::Amount amount; // for an amount
    QString why;
    bool rounded = false;
};

FieldValue fieldValue(const QString& field, const QString& caption, const QString& cell, const payroll::AmountFormat& format)
{
    FieldValue v;
    const QString text = cell.trimmed();
    if (text.isEmpty())
        return v;
    // Too long a text is still kept as the value; its why only marks the record to be skipped by
    // ImportRows. A 20-byte limit is reported as 10 Chinese characters, two bytes each in GBK.
    if (!isNumberField(field)) {
        const int limit = schema::PayRowTextBytes(field);
        if (limit > 0 && GbkLength(text) > limit)
            v.why = QStringLiteral("%1超过%2个汉字（%3个字节）").arg(caption).arg(limit / 2).arg(limit);
        v.value = text;
        return v;
    }
    const std::optional<payroll::Money> read = payroll::Money::parse(text);
    if (!read) {
        v.why = QStringLiteral("%1“%2”不是数字").arg(caption, text);
        return v;
    }
    // Work days keep the parsed value without the amount format and get no amount, so they never
    // feed the totals.
    if (field.compare(QLatin1String("WorkDays"), Qt::CaseInsensitive) == 0) {
        v.value = read->toStored();
        return v;
    }
    // rounded records only that kept() changed the parsed value; ImportRows adds these up per
    // record for the summary.
    v.amount = format.kept(*read);
    v.rounded = *v.amount != *read;
    v.value = v.amount->toStored();
    return v;
}

// The lower line of a mapping row's caption: what the operator calls the column.
QString captionOf(const MappingRow& r)
{
    // The part after the last '|', e.g. "应发|基本" gives "基本"; a caption without '|' comes back
    // whole.
    return r.caption.section(QLatin1Char('|'), -1);
}

// A record the sheet itself holds as a total, by its name.
bool isTotalName(const QString& name)
{
    static const QStringList names{QStringLiteral("合计"), QStringLiteral("总计"), QStringLiteral("小计")};
    // Collapsing and then removing blanks lets " 合 计 " match as well as "合计".
    return names.contains(name.simplified().remove(QLatin1Char(' ')));
}

// A value as a connection string holds it: in double quotes (and its quotes doubled)
// when it has a ";", "=" or quote in it, else as it is.
QString connectionValue(const QString& value)
{
    // e.g. a path with a ';' in it is put in double quotes, and each quote inside it becomes two.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('=')) && !value.contains(QLatin1Char('"')))
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

constexpr int kProgressEvery = 200;
constexpr int kSkippedListed = 20;

} // namespace

QString ImportFieldList(const paysheet::ShownSheet& sheet)
{
    // The list spans the columns from DepartName through EMail in display order; when either field
    // is absent, from or to is -1 and the loop adds nothing.
    const int from = sheet.columnOfField(QStringLiteral("DepartName"));
    const int to = sheet.columnOfField(QStringLiteral("EMail"));
    QString list;
    for (int c = from; from >= 0 && c <= to; ++c) {
        const paysheet::ShownColumn& col = sheet.columns.at(size_t(c));
        if (!col.visible || kNeverImported.contains(col.field, Qt::CaseInsensitive))
            continue;
        // Each line is "title field CHAR N N" ended by CRLF, the shape ParseFieldList reads back.
        list += col.title + QLatin1Char(' ') + col.field + QStringLiteral(" CHAR N N\r\n");
    }
    return list;
}

std::vector<MappingRow> ParseFieldList(const QString& list)
{
    std::vector<MappingRow> rows;
    // Words are split at single blanks in the order caption, field, type, unique, required, so a
    // caption holding a blank shifts every later word.
    for (QString line : list.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        MappingRow r;
        r.caption = takeWord(line);
        r.field = takeWord(line);
        r.type = takeWord(line);
        r.unique = takeWord(line);
        // The fifth word ends at a blank if there is one, otherwise it is the rest of the line.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        r.required = blank < 0 ? line : line.left(blank);
        rows.push_back(r);
    }
    return rows;
}

QString SourceConnectionString(const QString& path, const QString& characterSet)
{
    // These properties get the literal two quote characters as their value rather than being left
    // out.
    const QString empty = QStringLiteral("\"\"");
    const std::pair<QString, QString> props[] = {
        {QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0")},
        {QStringLiteral("User ID"), QStringLiteral("Admin")},
        {QStringLiteral("Data Source"), connectionValue(path)},
        {QStringLiteral("Mode"), QStringLiteral("Share Deny None")},
        {QStringLiteral("Extended Properties"), QStringLiteral("Excel 8.0")},
        {QStringLiteral("Persist Security Info"), QStringLiteral("False")},
        {QStringLiteral("Jet OLEDB:System database"), empty},
        {QStringLiteral("Jet OLEDB:Registry Path"), empty},
        {QStringLiteral("Jet OLEDB:Database Password"), empty},
        {QStringLiteral("Jet OLEDB:Engine Type"), QStringLiteral("35")},
        {QStringLiteral("Jet OLEDB:Database Locking Mode"), QStringLiteral("0")},
        {QStringLiteral("Jet OLEDB:Global Partial Bulk Ops"), QStringLiteral("2")},
        {QStringLiteral("Jet OLEDB:Global Bulk Transactions"), QStringLiteral("1")},
        {QStringLiteral("Jet OLEDB:New Database Password"), empty},
        {QStringLiteral("Jet OLEDB:Create System Database"), QStringLiteral("False")},
        {QStringLiteral("Jet OLEDB:Encrypt Database"), QStringLiteral("False")},
        {QStringLiteral("Jet OLEDB:Don't Copy Locale on Compact"), QStringLiteral("False")},
        {QStringLiteral("Jet OLEDB:Compact Without Replica Repair"), QStringLiteral("False")},
        {QStringLiteral("Jet OLEDB:SFP"), QStringLiteral("False")}};
    QStringList parts;
    for (const auto& [name, value] : props)
        parts << name + QLatin1Char('=') + value;
    // CharacterSet is appended only when one is given, after all fixed properties.
    if (!characterSet.isEmpty())
        parts << QStringLiteral("CharacterSet=") + characterSet;
    return parts.join(QLatin1Char(';'));
}

int FindField(const xls::Table& table, const QString& name)
{
    // Both sides are upper-cased, so the match ignores case; the first matching column wins and -1
    // means none.
    const QStringList names = table.columnNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].toUpper() == name.toUpper())
            return i;
    return -1;
}

void MatchAutomatically(std::vector<MappingRow>& rows, const xls::Table& table)
{
    const QStringList names = table.columnNames();
    for (MappingRow& r : rows) {
        // A column named exactly as the whole caption wins; otherwise the caption's lower line is
        // compared with the part after the last '|' of each column name, and used only when
        // exactly one column matches.
        if (const int i = FindField(table, r.caption); i >= 0) {
            r.source = names.at(i);
            continue;
        }
        const QString lower = captionOf(r);
        int found = -1;
        for (int c = 0; c < names.size(); ++c) {
            if (names.at(c).section(QLatin1Char('|'), -1).compare(lower, Qt::CaseInsensitive) != 0)
                continue;
            // e.g. columns "甲|基本" and "乙|基本" both match "基本": found becomes -2, the loop stops,
            // and source keeps whatever it held before.
            found = found < 0 ? c : -2; // a second one: not unique
            if (found == -2)
                break;
        }
        if (found >= 0)
            r.source = names.at(found);
    }
}

namespace {

// A table read with the titles of its first two rows and its records from the third.
class TwoRowTitledTable : public xls::Table {
public:
    // Wraps the inner table with new column names and hides the record that held the second title
    // row: first() steps past it, and recordCount is one less, never below zero.
    TwoRowTitledTable(std::unique_ptr<xls::Table> inner, QStringList names)
        : m_inner(std::move(inner)), m_names(std::move(names))
    {
    }
    QStringList columnNames() const override { return m_names; }
    int titleRows() const override { return 2; }
    int recordCount() const override { return std::max(0, m_inner->recordCount() - 1); }
    void first() override
    {
        m_inner->first();
        m_inner->next();
    }
    void next() override { m_inner->next(); }
    bool eof() const override { return m_inner->eof(); }
    QString value(int column) const override { return m_inner->value(column); }
    void appendUtf8(int column, std::string& out) const override { m_inner->appendUtf8(column, out); }

private:
    std::unique_ptr<xls::Table> m_inner;
    QStringList m_names;
};

bool isNumberText(const QString& text)
{
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

std::unique_ptr<xls::Table> WithTwoRowTitles(std::unique_ptr<xls::Table> table)
{
    // The table comes back unchanged when it has no record, when any second-row cell reads as a
    // number, when a nameless column after a named one has an empty second cell, or when no
    // nameless column carries a second-row text.
    if (!table || table->recordCount() < 1)
        return table;
    const QStringList names = table->columnNames();
    table->first();
    QStringList second;
    for (int c = 0; c < names.size(); ++c)
        second << table->value(c).trimmed();
    // A nameless title (the driver calls it F<n>) after a named one, with a text under it, and
    // no number anywhere in the second row: a group's items.
    bool groupSeen = false, spanned = false;
    for (int c = 0; c < names.size(); ++c) {
        if (isNumberText(second.at(c)))
            return table;
        // c + 1 gives the one-based name of an untitled column, e.g. an untitled third column is
        // F3.
        const bool nameless = names.at(c) == QStringLiteral("F%1").arg(c + 1);
        if (nameless && groupSeen && !second.at(c).isEmpty())
            spanned = true;
        if (nameless && second.at(c).isEmpty() && groupSeen)
            return table; // a column without any title: not a two-row heading
        if (!nameless)
            groupSeen = true;
    }
    if (!spanned)
        return table;
    QStringList titles;
    QString group;
    // e.g. names 姓名, 应发, F3 over a second row "", 基本, 津贴: 姓名 keeps its name, 应发 becomes "应发|基本"
    // and F3 takes the group before it, "应发|津贴".
    for (int c = 0; c < names.size(); ++c) {
        const bool nameless = names.at(c) == QStringLiteral("F%1").arg(c + 1);
        if (!nameless)
            group = names.at(c);
        if (second.at(c).isEmpty())
            titles << names.at(c);
        else
            titles << group + QLatin1Char('|') + second.at(c);
    }
    // Rewinds the cursor moved by reading the second row; the wrapper's first() then skips that
    // row.
    table->first();
    return std::make_unique<TwoRowTitledTable>(std::move(table), titles);
}

ImportResult ImportRows(db::Connection& conn, xls::Table& table, const std::vector<MappingRow>& rows,
                        const QString& month, const QDateTime& now, const payroll::AmountFormat& format,
                        const ImportProgress& progress)
{
    // The five leading values are fixed: month, logging time, then three total slots filled later
    // from the rule; mapped fields follow in the order of rows.
    QStringList fields{QStringLiteral("GZMonth"), QStringLiteral("LOGTime"), QStringLiteral("YFTotal"),
                       QStringLiteral("KKTotal"), QStringLiteral("GZTotal")};
    std::vector<int> sourceColumns; // per mapped row; -1: the sheet lacks it
    std::vector<const MappingRow*> mapped;
    int nameAt = -1; // among the mapped rows
    // Rows without a source are left out of the insert, so sourceColumns, mapped and the values
    // added per record stay aligned by index.
    for (const MappingRow& r : rows) {
        if (r.source.isEmpty())
            continue;
        fields << r.field;
        if (r.field.compare(QLatin1String("EmpName"), Qt::CaseInsensitive) == 0)
            nameAt = int(mapped.size());
        mapped.push_back(&r);
        // A source the table does not name gives -1 here, which gives each record a missing-column
        // reason below.
        sourceColumns.push_back(FindField(table, r.source));
    }
    const QString sql = QStringLiteral("Insert into TGZ (%1) values (%2)")
                            .arg(fields.join(QLatin1Char(',')), QStringList(fields.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    ImportResult result;
    const int total = table.recordCount();
    // One transaction spans the import; each record runs in its own nested transaction, and
    // nothing is kept unless tx.commit() at the end is reached.
    db::Transaction tx(conn);
    const payroll::TotalsRule rule = payroll::TotalsRule::ofMonth(conn, month, format);
    std::unique_ptr<db::Statement> insert;
    QString insertFault;
    try {
        insert = std::make_unique<db::Statement>(conn, sql);
    } catch (const db::DbError& e) {
        insertFault = e.message(); // a field the table lacks: every record is skipped below
    }
    // e.g. with one title row the first record is spreadsheet row 2; with a two-row heading it is
    // row 3.
    int sheetRow = table.titleRows() + 1; // the first record's row as the spreadsheet shows it
    for (table.first(); !table.eof(); table.next(), ++sheetRow) {
        QVariantList values{month, now.toString(QString::fromLatin1(db::kStoredDateTimeFormat)), {}, {}, {}};
        payroll::ItemAmounts amounts;
        QString why;
        bool anyAmount = false;
        int rounded = 0;
        for (size_t i = 0; i < sourceColumns.size(); ++i) {
            if (sourceColumns[i] < 0) {
                // Only the first reason found for a record is kept; later fields do not replace
                // it.
                why = why.isEmpty() ? QStringLiteral("表中没有“%1”列").arg(mapped[i]->source) : why;
                values << QVariant();
                continue;
            }
            const FieldValue v = fieldValue(mapped[i]->field, captionOf(*mapped[i]), table.value(sourceColumns[i]), format);
            if (why.isEmpty())
                why = v.why;
            // Any mapped number field holding a value counts, work days included.
            anyAmount = anyAmount || (isNumberField(mapped[i]->field) && !v.value.isNull());
            if (const int slot = payroll::ItemSlot(mapped[i]->field); slot >= 0)
                amounts[size_t(slot)] = v.amount;
            rounded += v.rounded ? 1 : 0;
            values << v.value;
        }
        const QString name = nameAt >= 0 && sourceColumns[size_t(nameAt)] >= 0 ? table.value(sourceColumns[size_t(nameAt)]).trimmed() : QString();
        // The sheet's own total: by its name, by a first cell reading 合计 (a count may stand
        // in the name column), or amounts without a name.
        const bool totalRow = isTotalName(name) || isTotalName(table.value(0)) || (name.isEmpty() && anyAmount);
        // A total row replaces any earlier reason, so it is listed apart in the summary rather
        // than by its field faults.
        if (totalRow)
            why = QStringLiteral("表中的合计行");
        else if (name.isEmpty() && !anyAmount)
            why = QStringLiteral("没有姓名和金额");
        else if (!insert)
            why = QStringLiteral("工资表中没有此列（%1）").arg(insertFault);
        if (why.isEmpty()) {
            // Totals come only from the amounts of mapped fields that have an item slot.
            const payroll::RowTotals t = rule.totals(amounts);
            values[2] = t.earnings.toStored();
            values[3] = t.deductions.toStored();
            values[4] = t.net.toStored();
            try {
                db::Transaction row(conn); // a savepoint: a refused row leaves nothing
                insert->bind(values);
                while (insert->step()) {
                }
                row.commit();
            } catch (const db::DbError& e) {
                // A refused row is skipped with the database message; the import goes on with the
                // next record.
                why = QStringLiteral("不能存储（%1）").arg(e.message());
            }
        }
        if (why.isEmpty()) {
            ++result.imported;
            result.rounded += rounded;
        } else {
            ++result.skipped;
            result.skippedRows << sheetRow;
            // Total rows keep an empty reason and are also listed in totalRows, which
            // ImportSummary names separately.
            result.skippedWhy << (totalRow ? QString() : why);
            if (totalRow)
                result.totalRows << sheetRow;
        }
        // done counts records passed, so progress is reported after records 200, 400 and so on,
        // and once more with total at the end.
        if (const int done = sheetRow - table.titleRows(); progress && done % kProgressEvery == 0)
            progress(done, total);
    }
    insert.reset();
    if (progress)
        progress(total, total);
    tx.commit();
    return result;
}

std::vector<TotalsMismatch> CheckSheetTotals(xls::Table& table, const std::vector<MappingRow>& rows,
                                             const payroll::TotalsRule& rule)
{
    struct Total {
        QString caption;
        QStringList titles;
        int column = -1;
    };
    Total totals[] = {{QStringLiteral("应发合计"), {QStringLiteral("应发合计"), QStringLiteral("应发工资合计")}},
                      {QStringLiteral("扣款合计"), {QStringLiteral("扣款合计"), QStringLiteral("应扣合计")}},
                      {QStringLiteral("实发工资"), {QStringLiteral("实发工资"), QStringLiteral("实发合计")}}};
    bool any = false;
    // Each total uses the first of its accepted titles found in the sheet; when none of the three
    // is found, nothing is compared.
    for (Total& t : totals) {
        for (const QString& title : t.titles)
            if (t.column < 0)
                t.column = FindField(table, title);
        any = any || t.column >= 0;
    }
    std::vector<TotalsMismatch> found;
    if (!any)
        return found;
    std::vector<std::pair<int, int>> amounts; // sheet column, slot
    int nameColumn = -1;
    for (const MappingRow& r : rows) {
        if (r.source.isEmpty())
            continue;
        const int column = FindField(table, r.source);
        if (r.field.compare(QLatin1String("EmpName"), Qt::CaseInsensitive) == 0)
            nameColumn = column;
        if (const int slot = payroll::ItemSlot(r.field); column >= 0 && slot >= 0)
            amounts.push_back({column, slot});
    }
    const payroll::AmountFormat& format = rule.format();
    int sheetRow = table.titleRows() + 1;
    for (table.first(); !table.eof(); table.next(), ++sheetRow) {
        const QString name = nameColumn >= 0 ? table.value(nameColumn).trimmed() : QString();
        // Skips the rows ImportRows never imports: those without a name and the total rows.
        if (name.isEmpty() || isTotalName(name) || isTotalName(table.value(0)))
            continue; // not imported: nothing to compare
        payroll::ItemAmounts row;
        for (const auto& [column, slot] : amounts)
            if (const std::optional<payroll::Money> v = payroll::Money::parse(table.value(column)))
                row[size_t(slot)] = format.kept(*v);
        const payroll::RowTotals t = rule.totals(row);
        const payroll::Money computed[] = {t.earnings, t.deductions, t.net};
        for (int k = 0; k < 3; ++k) {
            if (totals[k].column < 0)
                continue;
            const std::optional<payroll::Money> inSheet = payroll::Money::parse(table.value(totals[k].column));
            // Both sides are compared after kept(), so a difference below the format's precision
            // is no mismatch; a total cell that does not parse is not compared.
            if (inSheet && format.kept(*inSheet) != computed[k])
                found.push_back({sheetRow, name, totals[k].caption, format.text(*inSheet), format.text(computed[k])});
        }
    }
    return found;
}

QString TotalsQuestion(const std::vector<TotalsMismatch>& mismatches)
{
    constexpr size_t kListed = 20;
    QString text = QStringLiteral("以下%1处合计与按项目计算的结果不符：\n").arg(mismatches.size());
    // At most 20 mismatches are listed; e.g. with 25, the first 20 appear and a last line gives
    // the count of 25.
    for (size_t i = 0; i < mismatches.size() && i < kListed; ++i) {
        const TotalsMismatch& m = mismatches[i];
        text += QStringLiteral("第%1行 %2：%3 表中为%4，按项目计算为%5\n").arg(m.sheetRow).arg(m.name, m.caption, m.inSheet, m.computed);
    }
    if (mismatches.size() > kListed)
        text += QStringLiteral("等%1处\n").arg(mismatches.size());
    return text + QStringLiteral("是否仍然导入？");
}

QString ImportSummary(const ImportResult& result)
{
    QString text = QStringLiteral("导入数据结束！\n共导入%1条，跳过%2条").arg(result.imported).arg(result.skipped);
    if (result.skipped == 0) {
        text += QStringLiteral("。");
    } else {
        // Each skipped row with why, by its row of the file; the total rows named apart.
        QStringList lines;
        // Total rows are left out of these lines, so up to 20 lines list other skipped rows; a row
        // with no reason shows its number alone.
        for (int i = 0; i < result.skippedRows.size() && lines.size() < kSkippedListed; ++i) {
            const QString why = i < result.skippedWhy.size() ? result.skippedWhy[i] : QString();
            if (!result.totalRows.contains(result.skippedRows[i]))
                lines << QStringLiteral("Excel表中第%1行").arg(result.skippedRows[i]) + (why.isEmpty() ? QString() : QStringLiteral("：") + why);
        }
        // e.g. 30 skipped rows of which 2 are total rows gives 28, more than 20, so a line with 28
        // follows the listed rows.
        const int others = result.skipped - int(result.totalRows.size());
        if (others > kSkippedListed)
            lines << QStringLiteral("…等%1条").arg(others);
        text += lines.isEmpty() ? QStringLiteral("。") : QStringLiteral("：\n") + lines.join(QLatin1Char('\n'));
        if (!result.totalRows.isEmpty()) {
            QStringList totals;
            // The total rows named here are also capped at 20.
            for (int i = 0; i < result.totalRows.size() && i < kSkippedListed; ++i)
                totals << QString::number(result.totalRows[i]);
            text += QStringLiteral("\n其中第%1行是表中的合计行，没有导入。").arg(totals.join(QStringLiteral("、")));
        }
    }
    if (result.rounded > 0)
        text += QStringLiteral("\n有%1个金额的小数位多于金额格式，已按金额格式四舍五入。").arg(result.rounded);
    return text;
}

int MonthRowCount(db::Connection& conn, const QString& month)
{
    db::Statement st(conn, QStringLiteral("Select Count(*) from TGZ where GZMonth=?"));
    st.bind({month});
    // A query that yields no row counts as 0.
    return st.step() ? st.columnValue(0).toInt() : 0;
}

QString AppendQuestion(int rows)
{
    return QStringLiteral("本月已有%1条工资数据，导入的数据将追加到本月。是否继续？").arg(rows);
}

QString UnreadableReason(const QString& path, const QString& readerMessage)
{
    QFile f(path);
    // Checks run from the most specific: access to the file, an empty file, the reader's message,
    // then the file's leading bytes.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("文件不能打开：%1").arg(f.errorString());
    // Only the first 8 bytes are read; xls::KindOfFile decides the kind from them.
    const QByteArray head = f.read(8);
    if (head.isEmpty())
        return QStringLiteral("文件是空的");
    static const QRegularExpression usedRange(QStringLiteral("used range ([A-Z]+[0-9]+:[A-Z]+[0-9]+)"));
    // The range the reader reported is quoted in the message so the operator can see how far the
    // sheet's used area reaches.
    if (const QRegularExpressionMatch m = usedRange.match(readerMessage); m.hasMatch())
        return QStringLiteral("工作表的使用范围（%1）大得不合常理，请在Excel中删除有内容的最后一行或最后一列之外的单元格后再导入")
            .arg(m.captured(1));
    if (readerMessage.contains(QLatin1String("cell texts are too large")))
        return QStringLiteral("工作簿中单元格的文字合计超过%1 MB，为安全起见不予读取").arg(xls::kMaxTextBytes >> 20);
    if (readerMessage.contains(QLatin1String("encrypted"), Qt::CaseInsensitive))
        return QStringLiteral("工作簿已加密（设有打开密码），请先在Excel中取消密码");
    // Tested after the cell-text case, whose phrase also contains "too large", so that case keeps
    // its own message.
    if (readerMessage.contains(QLatin1String("too large"), Qt::CaseInsensitive)
        || readerMessage.contains(QLatin1String("zip bomb"), Qt::CaseInsensitive))
        return QStringLiteral("工作簿中的内容大得不合常理，为安全起见不予读取");
    // A .csv that reaches this point is reported as not being a text file, without looking at its
    // bytes.
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return QStringLiteral("文件不是文本格式的CSV文件");
    switch (xls::KindOfFile(head)) {
    case xls::FileKind::Package:
        return QStringLiteral("工作簿(.xlsx)已损坏或不是Excel工作簿");
    // Only a compound file goes on to the BIFF5 test; the other kinds return their own message.
    case xls::FileKind::CompoundFile:
        break;
    case xls::FileKind::Other:
        return QStringLiteral("文件不是Excel工作簿(.xls/.xlsx)或CSV文件");
    }
    if (readerMessage.contains(QLatin1String("BIFF5")))
        return QStringLiteral("这是Excel 5.0/95工作簿，请在Excel中另存为Excel 97-2003工作簿(.xls)后再导入");
    return QStringLiteral("工作簿已损坏或不是Excel 97-2003工作簿(.xls)");
}

} // namespace spreadsheet
