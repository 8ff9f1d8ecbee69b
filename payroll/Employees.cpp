/*
 * Keeps the employee directory in the TEmployee table. A field table built once (caption, kind,
 * limit, getter, setter) drives text display, import merging and length checks. Entries travel
 * between the table and Employee through one fixed column list, which entryOf and valuesOf follow
 * by position. StoreDirectory rewrites the table from a full list of entries in one transaction.
 * Entries are matched everywhere by the department-and-name key.
 */
#include "payroll/Employees.h"

#include "common/Clock.h"
#include "common/Text.h"
#include "payroll/Order.h"
#include "payroll/PayRow.h"
#include "platform/db/Connection.h"

#include <QRegularExpression>
#include <QSet>

namespace payroll {

namespace {

using Kind = EmployeeField::Kind;

// A text member as a field.
template <QString Employee::*Member>
EmployeeField textField(const char* caption, int limit)
{
    // The setter trims and never fails; the length limit is checked only by DirectoryFaults.
    return {QString::fromUtf8(caption), Kind::Text, limit, [](const Employee& e) { return e.*Member; },
            [](Employee& e, const QString& t, QString&) {
                e.*Member = t.trimmed();
                return true;
            }};
}

// Empty text clears the amount. Text that fails to parse, or is negative, clears it, sets why and
// returns false.
bool setAmount(Amount& a, const QString& text, QString& why)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        a.reset();
        return true;
    }
    a = Money::parse(t);
    if (!a || *a < Money()) {
        why = QStringLiteral("“%1”不是金额").arg(t);
        a.reset();
        return false;
    }
    return true;
}

template <Amount Employee::*Member>
EmployeeField amountField(const char* caption)
{
    return {QString::fromUtf8(caption), Kind::Amount, 0,
            [](const Employee& e) { return (e.*Member) ? (e.*Member)->text(2) : QString(); },
            [](Employee& e, const QString& t, QString& why) { return setAmount(e.*Member, t, why); }};
}

template <int K>
EmployeeField additionalField()
{
    return {AdditionalCaptions()[K], Kind::Amount, 0,
            [](const Employee& e) { return e.additional[K] ? e.additional[K]->text(2) : QString(); },
            [](Employee& e, const QString& t, QString& why) { return setAmount(e.additional[K], t, why); }};
}

template <bool Employee::*Member>
EmployeeField yesNoField(const char* caption)
{
    // Empty text counts as no.
    return {QString::fromUtf8(caption), Kind::YesNo, 0,
            [](const Employee& e) { return e.*Member ? QStringLiteral("是") : QStringLiteral("否"); },
            [](Employee& e, const QString& t, QString& why) {
                const QString v = t.trimmed();
                if (v.isEmpty() || v == QStringLiteral("否") || v == QLatin1String("0") || v.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0) {
                    e.*Member = false;
                    return true;
                }
                if (v == QStringLiteral("是") || v == QLatin1String("1") || v.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0) {
                    e.*Member = true;
                    return true;
                }
                why = QStringLiteral("“%1”应为“是”或“否”").arg(v);
                return false;
            }};
}

// A percent as typed ("12", "7.5", "12%") in millionths.
std::optional<qint64> percentOf(const QString& text)
{
    // The percent is parsed as money, so it keeps two decimals. "7.5" gives 750 hundredths, which
    // is 75000 millionths. Values above 100 or below 0 give none.
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    const std::optional<Money> m = Money::parse(t); // to the hundredth of a percent
    if (!m || *m < Money() || m->cents() > 10000)
        return std::nullopt;
    return m->cents() * 100;
}

QString percentText(qint64 millionths)
{
    // 75000 millionths shows as "7.50" and then "7.5"; 120000 shows as "12.00" and then "12".
    QString t = Money::fromCents(millionths / 100).text(2);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

// ID comes first, and writes drop it. entryOf and valuesOf use this order by position, so all
// three must change together.
const QString kColumns = QStringLiteral(
    "ID,DepartName,EmpName,ZWName,Mobile,EMail,IDCard,SlipPass,Memo,SchemeName,SocialBase,FundBase,FundRate,HireDate,"
    "FirstIncome,Prior60k,BonusMerged,SA1,SA2,SA3,SA4,SA5,SA6,SA7");

Employee entryOf(db::Statement& st)
{
    Employee e;
    e.id = st.columnValue(0).toLongLong();
    QString* texts[] = {&e.department, &e.name, &e.position, &e.mobile, &e.email, &e.idCard, &e.slipPassword, &e.memo, &e.scheme};
    int c = 1;
    for (QString* t : texts)
        *t = st.columnValue(c++).toString();
    e.socialBase = AmountOf(st.columnValue(c++));
    e.fundBase = AmountOf(st.columnValue(c++));
    if (const QVariant rate = st.columnValue(c++); !rate.isNull())
        e.fundRate = std::llround(rate.toDouble() * 10000);
    e.hireDate = QDate::fromString(st.columnValue(c++).toString(), Qt::ISODate);
    // A flag is true only when stored as 1.
    e.firstIncome = st.columnValue(c++).toInt() == 1;
    e.prior60k = st.columnValue(c++).toInt() == 1;
    e.bonusMerged = st.columnValue(c++).toInt() == 1;
    for (Amount& a : e.additional)
        a = AmountOf(st.columnValue(c++));
    return e;
}

// Produces the values in kColumns order without ID. The ID card is upper-cased so that a trailing
// x is stored as X.
QVariantList valuesOf(const Employee& e)
{
    QVariantList v;
    for (const QString* t : {&e.department, &e.name, &e.position, &e.mobile, &e.email})
        v << t->trimmed();
    v << e.idCard.trimmed().toUpper() << e.slipPassword.trimmed() << e.memo.trimmed() << e.scheme.trimmed();
    v << StoredOf(e.socialBase) << StoredOf(e.fundBase)
      << (e.fundRate ? QVariant(double(*e.fundRate) / 10000.0) : QVariant())
      << (e.hireDate.isValid() ? QVariant(e.hireDate.toString(Qt::ISODate)) : QVariant()) << (e.firstIncome ? 1 : 0)
      << (e.prior60k ? 1 : 0) << (e.bonusMerged ? 1 : 0);
    for (const Amount& a : e.additional)
        v << StoredOf(a);
    return v;
}

QString rowFault(const QString& row, const QString& caption, const QString& what)
{
    return QStringLiteral("%1 %2：%3").arg(row, caption, what);
}

} // namespace

// Index K here is the index used by additionalField<K>.
const QStringList& AdditionalCaptions()
{
    static const QStringList captions{QStringLiteral("子女教育"), QStringLiteral("继续教育"), QStringLiteral("住房贷款利息"),
                                      QStringLiteral("住房租金"), QStringLiteral("赡养老人"),
                                      QStringLiteral("3岁以下婴幼儿照护"), QStringLiteral("个人养老金")};
    return captions;
}

const std::vector<EmployeeField>& EmployeeFields()
{
    // Built once on first use. The FieldMask bits that MergeEntries receives index this vector, so
    // reordering it changes their meaning.
    static const std::vector<EmployeeField> fields = [] {
        std::vector<EmployeeField> f{textField<&Employee::department>("部门", 50), textField<&Employee::name>("姓名", 50),
                                     textField<&Employee::position>("职务", 20),   textField<&Employee::mobile>("手机", 20),
                                     textField<&Employee::email>("电子邮箱", 100),  textField<&Employee::idCard>("身份证号", 18),
                                     textField<&Employee::slipPassword>("工资条密码", 50), textField<&Employee::memo>("备注", 100),
                                     textField<&Employee::scheme>("社保方案", 50),  amountField<&Employee::socialBase>("社保基数"),
                                     amountField<&Employee::fundBase>("公积金基数")};
        f.push_back({QStringLiteral("公积金比例"), Kind::Percent, 0,
                     [](const Employee& e) { return e.fundRate ? percentText(*e.fundRate) : QString(); },
                     [](Employee& e, const QString& t, QString& why) {
                         if (t.trimmed().isEmpty()) {
                             e.fundRate.reset();
                             return true;
                         }
                         e.fundRate = percentOf(t);
                         if (!e.fundRate)
                             why = QStringLiteral("“%1”不是0到100之间的百分比").arg(t.trimmed());
                         return e.fundRate.has_value();
                     }});
        f.push_back({QStringLiteral("任职受雇日期"), Kind::Date, 0,
                     [](const Employee& e) { return e.hireDate.isValid() ? e.hireDate.toString(Qt::ISODate) : QString(); },
                     [](Employee& e, const QString& t, QString& why) {
                         const QString v = t.trimmed();
                         e.hireDate = v.isEmpty() ? QDate() : QDate::fromString(v.left(10), Qt::ISODate);
                         if (!v.isEmpty() && !e.hireDate.isValid())
                             why = QStringLiteral("“%1”不是yyyy-MM-dd格式的日期").arg(v);
                         return v.isEmpty() || e.hireDate.isValid();
                     }});
        f.push_back(yesNoField<&Employee::firstIncome>("本年首次取得工资"));
        f.push_back(yesNoField<&Employee::prior60k>("上年各月均有申报且全年收入不超过6万元"));
        f.push_back(yesNoField<&Employee::bonusMerged>("年终奖并入综合所得"));
        f.push_back(additionalField<0>());
        f.push_back(additionalField<1>());
        f.push_back(additionalField<2>());
        f.push_back(additionalField<3>());
        f.push_back(additionalField<4>());
        f.push_back(additionalField<5>());
        f.push_back(additionalField<6>());
        return f;
    }();
    return fields;
}

QStringList DirectoryCaptions()
{
    QStringList captions;
    for (const EmployeeField& f : EmployeeFields())
        captions << f.caption;
    return captions;
}

QString EmployeeKey(const QString& department, const QString& name)
{
    // A control character separates the trimmed parts, so a department "A" with name "BC" never
    // collides with "AB" and "C".
    return department.trimmed() + QChar(0x1F) + name.trimmed();
}

bool ValidIdCard(const QString& id, QString* why)
{
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    // Checks run in order and stop at the first failure: the shape, then the first two digits
    // against a fixed set, then the birth date in digits 7–14 between 1900 and today, then the
    // check character.
    static const QRegularExpression form(QStringLiteral("^\\d{17}[\\dXx]$"));
    if (!form.match(id).hasMatch())
        return fail(QStringLiteral("“%1”不是18位身份证号").arg(id));
    static const QSet<int> provinces{11, 12, 13, 14, 15, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 41, 42, 43,
                                     44, 45, 46, 50, 51, 52, 53, 54, 61, 62, 63, 64, 65, 71, 81, 82, 83};
    if (!provinces.contains(id.left(2).toInt()))
        return fail(QStringLiteral("“%1”的前两位%2不是省级行政区的代码").arg(id, id.left(2)));
    const QDate born = QDate::fromString(id.mid(6, 8), QStringLiteral("yyyyMMdd"));
    if (!born.isValid())
        return fail(QStringLiteral("“%1”中的出生日期%2不是真实的日期").arg(id, id.mid(6, 8)));
    if (born > Clock::now().date() || born.year() < 1900)
        return fail(QStringLiteral("“%1”中的出生日期%2不可能").arg(id, born.toString(QStringLiteral("yyyy-MM-dd"))));
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    // The weighted sum of the first 17 digits, mod 11, picks the expected last character from a
    // fixed table. A lowercase x matches through toUpper.
    for (int i = 0; i < 17; ++i)
        sum += (id.at(i).unicode() - '0') * weights[i];
    if (QStringLiteral("10X98765432").at(sum % 11) != id.at(17).toUpper())
        return fail(QStringLiteral("“%1”的校验码不对（请核对每一位，尤其是最后一位）").arg(id));
    return true;
}

bool ValidMobile(const QString& mobile)
{
    static const QRegularExpression form(QStringLiteral("^1\\d{10}$"));
    return form.match(mobile).hasMatch();
}

bool ValidEmail(const QString& email)
{
    // Anchored at both ends: "$" alone would let a line end through after the address.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral(R"([^@\s"<>(),;:\\\[\]]+@[^@\s"<>(),;:\\\[\]]+\.[A-Za-z0-9-]{2,})")));
    // A double dot is rejected apart from the pattern.
    return form.match(email).hasMatch() && !email.contains(QStringLiteral(".."));
}

QStringList DirectoryFaults(const std::vector<Employee>& entries, const QStringList& rowNames)
{
    QStringList faults;
    QSet<QString> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Employee& e = entries[i];
        // Each entry is labelled with its given row name, or else with its 1-based position.
        const QString row = int(i) < rowNames.size() ? rowNames[int(i)] : QStringLiteral("第%1行").arg(i + 1);
        if (e.name.trimmed().isEmpty())
            faults << rowFault(row, QStringLiteral("姓名"), QStringLiteral("不能为空"));
        for (const EmployeeField& f : EmployeeFields())
            if (f.kind == Kind::Text && GbkLength(f.text(e)) > f.limit)
                faults << row + QLatin1Char(' ') + TooLongMessage(f.caption, f.limit);
        const QString k = EmployeeKey(e.department, e.name);
        // An empty name is not reported as a duplicate, though its key is still recorded.
        if (!e.name.trimmed().isEmpty() && seen.contains(k))
            faults << rowFault(row, QStringLiteral("姓名"), QStringLiteral("同一部门中“%1”出现了两次").arg(e.name.trimmed()));
        seen.insert(k);
        QString why;
        // An empty ID card, mobile or e-mail is not checked; only a non-empty one must be valid.
        if (!e.idCard.isEmpty() && !ValidIdCard(e.idCard, &why))
            faults << rowFault(row, QStringLiteral("身份证号"), why);
        if (!e.mobile.isEmpty() && !ValidMobile(e.mobile))
            faults << rowFault(row, QStringLiteral("手机"), QStringLiteral("“%1”不是以1开头的11位手机号").arg(e.mobile));
        if (!e.email.isEmpty() && !ValidEmail(e.email))
            faults << rowFault(row, QStringLiteral("电子邮箱"), QStringLiteral("“%1”不是有效的电子邮箱地址").arg(e.email));
    }
    return faults;
}

QString CheckDirectory(const std::vector<Employee>& entries)
{
    // Returns the first fault, or an empty string when there is none.
    return DirectoryFaults(entries).value(0);
}

std::vector<Employee> ReadDirectory(db::Connection& conn)
{
    db::Statement st(conn, QStringLiteral("Select %1 from TEmployee").arg(kColumns) + kPayRowOrder);
    std::vector<Employee> out;
    while (st.step())
        out.push_back(entryOf(st));
    return out;
}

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
    // The map orders the entries: the statement need not (its collation costs).
    db::Statement st(conn, QStringLiteral("Select %1 from TEmployee").arg(kColumns));
    std::map<QString, Employee> byKey;
    while (st.step()) {
        Employee e = entryOf(st);
        QString key = EmployeeKey(e.department, e.name);
        // emplace keeps the first entry when two share a key.
        byKey.emplace(std::move(key), std::move(e));
    }
    return byKey;
}

void StoreDirectory(db::Connection& conn, const std::vector<Employee>& entries)
{
    db::Transaction tx(conn);
    QStringList kept;
    for (const Employee& e : entries)
        if (e.id > 0)
            kept << QString::number(e.id);
    // Rows whose ID is not among the entries are deleted. With no kept IDs the list holds just 0.
    conn.execute(QStringLiteral("Delete from TEmployee where ID not in (%1)").arg(kept.isEmpty() ? QStringLiteral("0") : kept.join(QLatin1Char(','))));
    // Every column except ID, in kColumns order, matching valuesOf.
    const QStringList columns = kColumns.split(QLatin1Char(',')).mid(1);
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral("=?");
    db::Statement update(conn, QStringLiteral("Update TEmployee set %1 where ID=?").arg(sets.join(QLatin1Char(','))));
    db::Statement insert(conn, QStringLiteral("Insert into TEmployee (%1) values (%2)")
                                   .arg(columns.join(QLatin1Char(',')), QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))));
    for (const Employee& e : entries) {
        QVariantList values = valuesOf(e);
        // An entry with a positive ID updates its row, with the ID bound last; any other entry is
        // inserted.
        if (e.id > 0) {
            values << e.id;
            update.bind(values);
            while (update.step()) {
            }
        } else {
            insert.bind(values);
            while (insert.step()) {
            }
        }
    }
    tx.commit();
}

std::vector<Employee> MissingFromPayRows(db::Connection& conn, const std::vector<Employee>& entries)
{
    QSet<QString> known;
    for (const Employee& e : entries)
        known.insert(EmployeeKey(e.department, e.name));
    // The latest pay row of each department and name gives position and e-mail.
    db::Statement st(conn, QStringLiteral("Select DepartName,EmpName,ZWName,EMail from TGZ t where ID="
                                          "(Select max(ID) from TGZ where DepartName IS t.DepartName and EmpName=t.EmpName) "
                                          "and trim(ifnull(EmpName,''))<>''")
                               + kPayRowOrder);
    std::vector<Employee> out;
    while (st.step()) {
        Employee e;
        e.department = st.columnValue(0).toString().trimmed();
        e.name = st.columnValue(1).toString().trimmed();
        e.position = st.columnValue(2).toString().trimmed();
        e.email = st.columnValue(3).toString().trimmed();
        const QString k = EmployeeKey(e.department, e.name);
        // Names already in the directory or already returned are skipped, compared after trimming.
        if (known.contains(k))
            continue;
        known.insert(k);
        out.push_back(std::move(e));
    }
    return out;
}

std::pair<int, int> MergeEntries(std::vector<Employee>& entries, const std::vector<Employee>& more,
                                 const std::vector<FieldMask>& given)
{
    int added = 0, replaced = 0;
    const std::vector<EmployeeField>& fields = EmployeeFields();
    for (size_t m = 0; m < more.size(); ++m) {
        const Employee& entry = more[m];
        const QString k = EmployeeKey(entry.department, entry.name);
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Employee& e) { return EmployeeKey(e.department, e.name) == k; });
        // A new entry gets ID 0, so StoreDirectory inserts it.
        if (it == entries.end()) {
            entries.push_back(entry);
            entries.back().id = 0;
            ++added;
            continue;
        }
        QString why;
        for (size_t f = 0; f < fields.size(); ++f) {
            const QString text = fields[f].text(entry);
            // With a mask, the mask decides which fields apply. Without one, any non-empty text
            // applies, except that a yes/no field applies only when it is yes, so a no never
            // overwrites.
            const bool brought = m < given.size() ? given[m].test(f)
                                                  : !text.isEmpty() && (fields[f].kind != EmployeeField::Kind::YesNo || text == QStringLiteral("是"));
            if (brought)
                fields[f].set(*it, text, why);
        }
        ++replaced;
    }
    return {added, replaced};
}

} // namespace payroll
