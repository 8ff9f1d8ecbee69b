#include "spreadsheet/Import.h"

#include "data/Schema.h"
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

const QStringList kNeverImported{QStringLiteral("YFTotal"), QStringLiteral("KKTotal"), QStringLiteral("GZTotal"),
                                 QStringLiteral("QM")};

bool isNumberField(const QString& field)
{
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
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        line.clear();
        return QString();
    }
    const QString word = line.left(blank);
    line.remove(0, blank + 1);
    return word;
}

// A number as a sheet holds it, blanks around it and thousands separators ("4,500.50")
// allowed; ok is false when it is no number.
double amountOfText(const QString& text, bool& ok)
{
    static const QRegularExpression grouped(QStringLiteral(R"(^[-+]?\d{1,3}(,\d{3})+(\.\d*)?$)"));
    QString t = text.trimmed();
    if (grouped.match(t).hasMatch())
        t.remove(QLatin1Char(','));
    return t.toDouble(&ok);
}

// A cell's text as the value of a field: null when empty; false when it is no number.
bool fieldValue(const QString& field, const QString& text, QVariant& value)
{
    if (text.isEmpty()) {
        value = QVariant();
        return true;
    }
    if (!isNumberField(field)) {
        value = text;
        return true;
    }
    bool ok = false;
    value = amountOfText(text, ok);
    return ok;
}

// A record the sheet itself holds as a total, by its name.
bool isTotalName(const QString& name)
{
    static const QStringList names{QStringLiteral("合计"), QStringLiteral("总计"), QStringLiteral("小计")};
    return names.contains(name.simplified().remove(QLatin1Char(' ')));
}

// A value as a connection string holds it: in double quotes (and its quotes doubled)
// when it has a ";", "=" or quote in it, else as it is.
QString connectionValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('=')) && !value.contains(QLatin1Char('"')))
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

constexpr int kProgressEvery = 200;
constexpr int kSkippedListed = 20;

} // namespace

QString ImportFieldList(const paysheet::ShownSheet& sheet)
{
    const int from = sheet.columnOfField(QStringLiteral("DepartName"));
    const int to = sheet.columnOfField(QStringLiteral("EMail"));
    QString list;
    for (int c = from; from >= 0 && c <= to; ++c) {
        const paysheet::ShownColumn& col = sheet.columns.at(size_t(c));
        if (!col.visible || kNeverImported.contains(col.field, Qt::CaseInsensitive))
            continue;
        list += col.title + QLatin1Char(' ') + col.field + QStringLiteral(" CHAR N N\r\n");
    }
    return list;
}

std::vector<MappingRow> ParseFieldList(const QString& list)
{
    std::vector<MappingRow> rows;
    for (QString line : list.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        MappingRow r;
        r.caption = takeWord(line);
        r.field = takeWord(line);
        r.type = takeWord(line);
        r.unique = takeWord(line);
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        r.required = blank < 0 ? line : line.left(blank);
        rows.push_back(r);
    }
    return rows;
}

QString SourceConnectionString(const QString& path, const QString& characterSet)
{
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
    if (!characterSet.isEmpty())
        parts << QStringLiteral("CharacterSet=") + characterSet;
    return parts.join(QLatin1Char(';'));
}

int FindField(const xls::Table& table, const QString& name)
{
    const QStringList names = table.columnNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].toUpper() == name.toUpper())
            return i;
    return -1;
}

void MatchAutomatically(std::vector<MappingRow>& rows, const xls::Table& table)
{
    const QStringList names = table.columnNames();
    for (MappingRow& r : rows)
        if (const int i = FindField(table, r.caption); i >= 0)
            r.source = names.at(i);
}

ImportResult ImportRows(db::Connection& conn, xls::Table& table, const std::vector<MappingRow>& rows,
                        const QString& month, const QDateTime& now, const ImportProgress& progress)
{
    QStringList fields{QStringLiteral("GZMonth"), QStringLiteral("LOGTime")};
    std::vector<int> sourceColumns; // per mapped row; -1: the sheet lacks it
    std::vector<QString> mappedFields;
    int nameAt = -1; // among the mapped fields
    for (const MappingRow& r : rows) {
        if (r.source.isEmpty())
            continue;
        fields << r.field;
        if (r.field.compare(QLatin1String("EmpName"), Qt::CaseInsensitive) == 0)
            nameAt = int(mappedFields.size());
        mappedFields.push_back(r.field);
        sourceColumns.push_back(FindField(table, r.source));
    }
    const QString sql = QStringLiteral("Insert into TGZ (%1) values (%2)")
                            .arg(fields.join(QLatin1Char(',')), QStringList(fields.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    ImportResult result;
    const int total = table.recordCount();
    db::Transaction tx(conn);
    std::unique_ptr<db::Statement> insert;
    try {
        insert = std::make_unique<db::Statement>(conn, sql);
    } catch (const db::DbError&) {
        // A field the table lacks: every record is skipped below.
    }
    int sheetRow = 2; // the header is row 1
    for (table.first(); !table.eof(); table.next(), ++sheetRow) {
        QVariantList values{month, now.toString(QString::fromLatin1(db::kStoredDateTimeFormat))};
        bool ok = insert != nullptr;
        bool anyAmount = false;
        for (size_t i = 0; ok && i < sourceColumns.size(); ++i) {
            QVariant v;
            ok = sourceColumns[i] >= 0 && fieldValue(mappedFields[i], table.value(sourceColumns[i]), v);
            anyAmount = anyAmount || (isNumberField(mappedFields[i]) && !v.isNull());
            values << v;
        }
        const QString name = nameAt >= 0 && sourceColumns[size_t(nameAt)] >= 0 ? table.value(sourceColumns[size_t(nameAt)]).trimmed() : QString();
        // The sheet's own total: by its name, by a first cell reading 合计 (a count may stand
        // in the name column), or amounts without a name.
        const bool totalRow = isTotalName(name) || isTotalName(table.value(0)) || (name.isEmpty() && anyAmount);
        if (ok && (totalRow || (name.isEmpty() && !anyAmount)))
            ok = false; // the sheet's own total, or a record with nothing to store
        if (totalRow)
            result.totalRows << sheetRow;
        if (ok) {
            try {
                db::Transaction row(conn); // a savepoint: a refused row leaves nothing
                insert->bind(values);
                while (insert->step()) {
                }
                row.commit();
            } catch (const db::DbError&) {
                ok = false;
            }
        }
        if (ok) {
            ++result.imported;
        } else {
            ++result.skipped;
            result.skippedRows << sheetRow;
        }
        if (progress && (sheetRow - 1) % kProgressEvery == 0)
            progress(sheetRow - 1, total);
    }
    insert.reset();
    if (progress)
        progress(total, total);
    // The totals follow the stored amounts of every row of the month, with the rows.
    RecomputeMonthTotals(conn, month);
    tx.commit();
    return result;
}

std::vector<TotalsMismatch> CheckSheetTotals(xls::Table& table, const std::vector<MappingRow>& rows)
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
    for (Total& t : totals) {
        for (const QString& title : t.titles)
            if (t.column < 0)
                t.column = FindField(table, title);
        any = any || t.column >= 0;
    }
    std::vector<TotalsMismatch> found;
    if (!any)
        return found;
    const QStringList earnings = schema::EarningsColumns(), deductions = schema::DeductionColumns();
    std::vector<std::pair<int, int>> amounts; // sheet column, +1 earning / -1 deduction
    int nameColumn = -1;
    for (const MappingRow& r : rows) {
        if (r.source.isEmpty())
            continue;
        const int column = FindField(table, r.source);
        if (r.field.compare(QLatin1String("EmpName"), Qt::CaseInsensitive) == 0)
            nameColumn = column;
        if (column < 0)
            continue;
        if (earnings.contains(r.field, Qt::CaseInsensitive))
            amounts.push_back({column, 1});
        else if (deductions.contains(r.field, Qt::CaseInsensitive))
            amounts.push_back({column, -1});
    }
    int sheetRow = 2;
    for (table.first(); !table.eof(); table.next(), ++sheetRow) {
        const QString name = nameColumn >= 0 ? table.value(nameColumn).trimmed() : QString();
        if (name.isEmpty() || isTotalName(name) || isTotalName(table.value(0)))
            continue; // not imported: nothing to compare
        double earned = 0, deducted = 0;
        for (const auto& [column, sign] : amounts) {
            bool ok = false;
            const double v = amountOfText(table.value(column), ok);
            if (ok)
                (sign > 0 ? earned : deducted) += v;
        }
        const double computed[] = {earned, deducted, earned - deducted};
        for (int k = 0; k < 3; ++k) {
            if (totals[k].column < 0)
                continue;
            bool ok = false;
            const double inSheet = amountOfText(table.value(totals[k].column), ok);
            if (ok && std::abs(inSheet - computed[k]) > 0.005)
                found.push_back({sheetRow, name, totals[k].caption, inSheet, computed[k]});
        }
    }
    return found;
}

QString TotalsQuestion(const std::vector<TotalsMismatch>& mismatches)
{
    constexpr size_t kListed = 20;
    QString text = QStringLiteral("以下%1处合计与按项目计算的结果不符：\n").arg(mismatches.size());
    for (size_t i = 0; i < mismatches.size() && i < kListed; ++i) {
        const TotalsMismatch& m = mismatches[i];
        text += QStringLiteral("第%1行 %2：%3 表中为%4，按项目计算为%5\n")
                    .arg(m.sheetRow)
                    .arg(m.name, m.caption, QString::number(m.inSheet, 'f', 2), QString::number(m.computed, 'f', 2));
    }
    if (mismatches.size() > kListed)
        text += QStringLiteral("等%1处\n").arg(mismatches.size());
    return text + QStringLiteral("是否仍然导入？");
}

void RecomputeMonthTotals(db::Connection& conn, const QString& month)
{
    QStringList earnings, deductions;
    for (const QString& c : schema::EarningsColumns())
        earnings << QStringLiteral("IFNULL(%1,0)").arg(c);
    for (const QString& c : schema::DeductionColumns())
        deductions << QStringLiteral("IFNULL(%1,0)").arg(c);
    const QString yf = earnings.join(QLatin1Char('+'));
    const QString kk = deductions.join(QLatin1Char('+'));
    conn.execute(QStringLiteral("Update TGZ Set YFTotal=%1,KKTotal=%2,GZTotal=%1-(%2) where GZMonth=?").arg(yf, kk), {month});
}

QString ImportSummary(const ImportResult& result)
{
    QString text = QStringLiteral("导入数据结束！\n共导入%1条，跳过%2条").arg(result.imported).arg(result.skipped);
    if (result.skipped == 0)
        return text + QStringLiteral("。");
    QStringList rows;
    for (int i = 0; i < result.skippedRows.size() && i < kSkippedListed; ++i)
        rows << QString::number(result.skippedRows[i]);
    text += QStringLiteral("（Excel表中第%1行").arg(rows.join(QStringLiteral("、")));
    if (result.skippedRows.size() > kSkippedListed)
        text += QStringLiteral("…");
    text += QStringLiteral("）。");
    if (!result.totalRows.isEmpty()) {
        QStringList totals;
        for (int i = 0; i < result.totalRows.size() && i < kSkippedListed; ++i)
            totals << QString::number(result.totalRows[i]);
        text += QStringLiteral("\n其中第%1行是表中的合计行，没有导入。").arg(totals.join(QStringLiteral("、")));
    }
    return text;
}

int MonthRowCount(db::Connection& conn, const QString& month)
{
    db::Statement st(conn, QStringLiteral("Select Count(*) from TGZ where GZMonth=?"));
    st.bind({month});
    return st.step() ? st.columnValue(0).toInt() : 0;
}

QString AppendQuestion(int rows)
{
    return QStringLiteral("本月已有%1条工资数据，导入的数据将追加到本月。是否继续？").arg(rows);
}

QString UnreadableReason(const QString& path, const QString& readerMessage)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("文件不能打开：%1").arg(f.errorString());
    const QByteArray head = f.read(8);
    if (head.isEmpty())
        return QStringLiteral("文件是空的");
    if (readerMessage.contains(QLatin1String("encrypted"), Qt::CaseInsensitive))
        return QStringLiteral("工作簿已加密（设有打开密码），请先在Excel中取消密码");
    if (readerMessage.contains(QLatin1String("too large"), Qt::CaseInsensitive)
        || readerMessage.contains(QLatin1String("zip bomb"), Qt::CaseInsensitive))
        return QStringLiteral("工作簿中的内容大得不合常理，为安全起见不予读取");
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return QStringLiteral("文件不是文本格式的CSV文件");
    switch (xls::KindOfFile(head)) {
    case xls::FileKind::Package:
        return QStringLiteral("工作簿(.xlsx)已损坏或不是Excel工作簿");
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
