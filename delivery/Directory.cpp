/*
 * Keeps the employee directory (TEmployee): it checks entries, reads and stores them, collects
 * people from the pay rows that the directory lacks, and reads and merges entries from a workbook
 * sheet. The kFields table drives this. Its order gives the captions, the columns after ID in
 * kColumns, the bind order of StoreDirectory's statements and the limits CheckDirectory applies.
 * An entry is known by EmployeeKey (trimmed department and name). StoreDirectory treats a positive
 * id as a stored row and any other id as a new one.
 */
#include "delivery/Directory.h"

#include "common/Text.h"
#include "payroll/Order.h"
#include "platform/db/Connection.h"
#include "platform/xls/XlsTable.h"
#include "spreadsheet/Import.h"

#include <QRegularExpression>
#include <QSet>

namespace delivery {

namespace {

// The texts of an entry in the order of DirectoryCaptions, with their limits in GBK bytes.
struct Field {
    // The caption as UTF-8 bytes; each use converts it with QString::fromUtf8.
    const char* caption;
    // A pointer to the Employee member holding this text, so one loop can read or write every
    // field.
    QString Employee::*member;
    int limit;
};
// The order must match kColumns after ID and the column order of the Update and Insert in
// StoreDirectory, since all three are paired by position.
const Field kFields[] = {{"部门", &Employee::department, 50},   {"姓名", &Employee::name, 50},
                         {"职务", &Employee::position, 20},     {"手机", &Employee::mobile, 20},
                         {"电子邮箱", &Employee::email, 100},   {"身份证号", &Employee::idCard, 18},
                         {"工资条密码", &Employee::slipPassword, 50}, {"备注", &Employee::memo, 100}};

// For example row 3 and "姓名" give "第3行 姓名：" followed by the message.
QString rowFault(int row, const char* caption, const QString& what)
{
    return QStringLiteral("第%1行 %2：%3").arg(row).arg(QString::fromUtf8(caption), what);
}

QString key(const Employee& e)
{
    return EmployeeKey(e.department, e.name);
}

// Column 0 is the ID, and the fields follow from column 1 in kFields order, so the statement must
// select kColumns.
Employee entryOf(db::Statement& st)
{
    Employee e;
    e.id = st.columnValue(0).toLongLong();
    int c = 1;
    for (const Field& f : kFields)
        e.*(f.member) = st.columnValue(c++).toString();
    return e;
}

// ID first, then the columns of kFields in their order; entryOf reads them by position.
const QString kColumns = QStringLiteral("ID,DepartName,EmpName,ZWName,Mobile,EMail,IDCard,SlipPass,Memo");

} // namespace

// The 0x1F separator keeps the two parts apart: department "A" with name "BC" gives a different
// key from "AB" with "C".
QString EmployeeKey(const QString& department, const QString& name)
{
    return department.trimmed() + QChar(0x1F) + name.trimmed();
}

QStringList DirectoryCaptions()
{
    QStringList captions;
    for (const Field& f : kFields)
        captions << QString::fromUtf8(f.caption);
    return captions;
}

// Only the layout is checked, not whether the digits form a real date or region.
bool ValidIdCard(const QString& id)
{
    static const QRegularExpression form(QStringLiteral("^\\d{17}[\\dXx]$"));
    if (!form.match(id).hasMatch())
        return false;
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (id.at(i).unicode() - '0') * weights[i];
    // The weighted sum modulo 11 picks the expected check character: a remainder of 0 expects '1'
    // and a remainder of 2 expects 'X'. The given last character is upper-cased first, so 'x'
    // passes.
    return QStringLiteral("10X98765432").at(sum % 11) == id.at(17).toUpper();
}

bool ValidMobile(const QString& mobile)
{
    static const QRegularExpression form(QStringLiteral("^1\\d{10}$"));
    return form.match(mobile).hasMatch();
}

// Both parts exclude '@', blanks, quotes, brackets and the other listed specials. The domain must
// end in a dot and at least two letters, digits or hyphens.
bool ValidEmail(const QString& email)
{
    // Anchored at both ends: "$" alone would let a line end through after the address.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([^@\s"<>(),;:\\\[\]]+@[^@\s"<>(),;:\\\[\]]+\.[A-Za-z0-9-]{2,})")));
    // A doubled dot anywhere in the address rejects it, even when the pattern matched.
    return form.match(email).hasMatch() && !email.contains(QStringLiteral(".."));
}

// Rows are checked in order, and the first fault found ends the check. Within a row the order is:
// empty name, text lengths, duplicate, then ID card, mobile and e-mail. Only the second occurrence
// of a department and name is reported, because the key is recorded after its row passes the
// earlier checks.
QString CheckDirectory(const std::vector<Employee>& entries)
{
    QSet<QString> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Employee& e = entries[i];
        const int row = int(i) + 1;
        if (e.name.trimmed().isEmpty())
            return rowFault(row, "姓名", QStringLiteral("不能为空"));
        // Each text is measured in GBK bytes against its column's limit, so 25 Chinese characters
        // already fill a 50-byte name.
        for (const Field& f : kFields)
            if (GbkLength(e.*(f.member)) > f.limit)
                return QStringLiteral("第%1行 ").arg(row) + TooLongMessage(QString::fromUtf8(f.caption), f.limit);
        // Names and departments are compared after trimming, so " 张三" and "张三" in one department
        // count as the same person.
        if (seen.contains(key(e)))
            return rowFault(row, "姓名", QStringLiteral("同一部门中“%1”出现了两次").arg(e.name.trimmed()));
        seen.insert(key(e));
        if (!e.idCard.isEmpty() && !ValidIdCard(e.idCard))
            return rowFault(row, "身份证号", QStringLiteral("“%1”不是有效的18位身份证号（请核对最后一位校验码）").arg(e.idCard));
        if (!e.mobile.isEmpty() && !ValidMobile(e.mobile))
            return rowFault(row, "手机", QStringLiteral("“%1”不是以1开头的11位手机号").arg(e.mobile));
        if (!e.email.isEmpty() && !ValidEmail(e.email))
            return rowFault(row, "电子邮箱", QStringLiteral("“%1”不是有效的电子邮箱地址").arg(e.email));
    }
    return QString();
}

std::vector<Employee> ReadDirectory(db::Connection& conn)
{
    // The pay rows' ordering clause is appended, so the directory lists in the same order as the
    // pay rows.
    db::Statement st(conn, QStringLiteral("Select %1 from TEmployee").arg(kColumns) + payroll::kPayRowOrder);
    std::vector<Employee> out;
    while (st.step())
        out.push_back(entryOf(st));
    return out;
}

// The department and name are matched exactly as stored, without trimming here, and only the first
// row found is returned.
std::optional<Employee> FindEmployee(db::Connection& conn, const QString& department, const QString& name)
{
    db::Statement st(conn, QStringLiteral("Select %1 from TEmployee where DepartName=? and EmpName=?").arg(kColumns));
    st.bind({department, name});
    if (!st.step())
        return std::nullopt;
    return entryOf(st);
}

std::map<QString, Employee> DirectoryByKey(db::Connection& conn)
{
    std::map<QString, Employee> byKey;
    // std::map::emplace keeps the first entry for a key, so when two stored entries share one, the
    // earlier in ReadDirectory order wins.
    for (Employee& e : ReadDirectory(conn)) {
        const QString key = EmployeeKey(e.department, e.name);
        byKey.emplace(key, std::move(e));
    }
    return byKey;
}

// Deleting first, then updating stored IDs and inserting the rest, leaves the table equal to
// entries. Any throw before commit leaves the transaction uncommitted.
void StoreDirectory(db::Connection& conn, const std::vector<Employee>& entries)
{
    db::Transaction tx(conn);
    QStringList kept;
    for (const Employee& e : entries)
        if (e.id > 0)
            kept << QString::number(e.id);
    // When no entry has a stored ID the list is "0", and every row whose ID is not 0 is deleted.
    conn.execute(QStringLiteral("Delete from TEmployee where ID not in (%1)").arg(kept.isEmpty() ? QStringLiteral("0") : kept.join(QLatin1Char(','))));
    for (const Employee& e : entries) {
        QVariantList values;
        for (const Field& f : kFields) {
            QString text = (e.*(f.member)).trimmed();
            if (f.member == &Employee::idCard)
                text = text.toUpper();
            values << text;
        }
        // The ID is appended after the eight texts to fill the final placeholder of the Update.
        if (e.id > 0) {
            values << e.id;
            conn.execute(QStringLiteral("Update TEmployee set DepartName=?,EmpName=?,ZWName=?,Mobile=?,EMail=?,IDCard=?,"
                                        "SlipPass=?,Memo=? where ID=?"),
                         values);
        } else {
            conn.execute(QStringLiteral("Insert into TEmployee (DepartName,EmpName,ZWName,Mobile,EMail,IDCard,SlipPass,Memo) "
                                        "values (?,?,?,?,?,?,?,?)"),
                         values);
        }
    }
    tx.commit();
}

// The correlated subquery keeps one pay row per department and name, the one with the highest ID.
// "IS" lets rows with a null department pair with each other. Rows with a blank name are skipped.
// Adding each found key to known also drops later rows whose trimmed key repeats one already
// taken.
std::vector<Employee> MissingFromPayRows(db::Connection& conn, const std::vector<Employee>& entries)
{
    QSet<QString> known;
    for (const Employee& e : entries)
        known.insert(key(e));
    // The latest pay row of each department and name gives position and e-mail.
    db::Statement st(conn, QStringLiteral("Select DepartName,EmpName,ZWName,EMail from TGZ t where ID="
                                          "(Select max(ID) from TGZ where DepartName IS t.DepartName and EmpName=t.EmpName) "
                                          "and trim(ifnull(EmpName,''))<>''")
                               + payroll::kPayRowOrder);
    std::vector<Employee> out;
    while (st.step()) {
        Employee e;
        e.department = st.columnValue(0).toString().trimmed();
        e.name = st.columnValue(1).toString().trimmed();
        e.position = st.columnValue(2).toString().trimmed();
        e.email = st.columnValue(3).toString().trimmed();
        // Rows the given entries already cover by key are skipped.
        if (known.contains(key(e)))
            continue;
        known.insert(key(e));
        out.push_back(std::move(e));
    }
    return out;
}

// One mapping row is built per directory field and matched to the sheet's column titles. A field
// with no matching column stays -1 and is left empty in every entry. All entries come back with id
// 0.
std::vector<Employee> EntriesOfSheet(xls::Table& table)
{
    std::vector<spreadsheet::MappingRow> rows;
    for (const Field& f : kFields) {
        spreadsheet::MappingRow r;
        r.caption = QString::fromUtf8(f.caption);
        rows.push_back(r);
    }
    // MatchAutomatically fills each row's source with the sheet title it matched; an empty source
    // means no match.
    spreadsheet::MatchAutomatically(rows, table);
    std::vector<int> columns;
    for (const spreadsheet::MappingRow& r : rows)
        columns.push_back(r.source.isEmpty() ? -1 : spreadsheet::FindField(table, r.source));
    std::vector<Employee> out;
    for (table.first(); !table.eof(); table.next()) {
        Employee e;
        for (size_t i = 0; i < std::size(kFields); ++i)
            if (columns[i] >= 0)
                e.*(kFields[i].member) = table.value(columns[i]).trimmed();
        if (!e.name.isEmpty())
            out.push_back(std::move(e));
    }
    return out;
}

// Entries are found by key with a linear search. An unknown key is appended with id 0, so
// StoreDirectory inserts it. A known one takes only the non-empty texts of the newcomer and counts
// as replaced even if nothing changed. Two rows of `more` with one key give one added and one
// replaced.
std::pair<int, int> MergeEntries(std::vector<Employee>& entries, const std::vector<Employee>& more)
{
    int added = 0, replaced = 0;
    for (const Employee& m : more) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Employee& e) { return key(e) == key(m); });
        // Resetting the id keeps an id carried in from elsewhere from updating an unrelated stored
        // row.
        if (it == entries.end()) {
            entries.push_back(m);
            entries.back().id = 0;
            ++added;
            continue;
        }
        // An empty text in the newcomer never clears a value the entry already has.
        for (const Field& f : kFields)
            if (!(m.*(f.member)).isEmpty())
                (*it).*(f.member) = m.*(f.member);
        ++replaced;
    }
    return {added, replaced};
}

} // namespace delivery
