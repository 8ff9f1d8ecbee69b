/*
 * Loads a query's whole result into memory and provides dataset-style browsing and editing over
 * it. open runs the statement once and types each column from its declared type or, for expression
 * columns, from its first non-null value. It converts values to that type, orders rows by
 * setOrder's fields and appends calculated fields. Rows are shared pointers held both in m_rows,
 * in load order, and in m_shown, in browsing order, so sort reorders only m_shown and an edit
 * through one is seen by the other. Field is a handle of a record set and a column index; edits
 * collect in m_buffer until post stores them into the in-memory rows and signals listeners.
 */
#include "platform/db/RecordSet.h"
#include "platform/db/TextOrder.h"
#include "platform/db/DisplayFormat.h"
#include "platform/db/JetSql.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <cmath>

namespace db {

namespace {

// The order of the tests decides: "INT" wins first, so "BIGINT" and "POINT" are Integer.
// "DATETIME" and "TIMESTAMP" are DateTime, "DECIMAL" is Float, and "VARCHAR" or an empty
// declaration is Text.
FieldType typeOfDecl(const QString& decl)
{
    const QString d = decl.toUpper();
    if (d.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME")))
        return FieldType::DateTime;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB"))
        || d.contains(QLatin1String("NUM")) || d.contains(QLatin1String("DEC")) || d.contains(QLatin1String("MONEY")))
        return FieldType::Float;
    return FieldType::Text;
}

// Date-times stay as their stored text ("yyyy-MM-dd hh:mm:ss") until someone reads them.
QDateTime toDateTime(const QVariant& v)
{
    // A QDateTime is returned as it is; anything else is read as text.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString();
    // Reads len digits starting at from; a non-digit gives -1, which makes the QDate or QTime
    // built from it invalid.
    auto num = [&s](int from, int len) {
        int n = 0;
        for (int i = from; i < from + len; ++i) {
            const char16_t c = s.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    // Fast path for the stored form: the separators are checked at 4, 7, 13 and 16, while position
    // 10 may hold any character.
    if (s.size() == 19 && s.at(4) == u'-' && s.at(7) == u'-' && s.at(13) == u':' && s.at(16) == u':') {
        const QDate d(num(0, 4), num(5, 2), num(8, 2));
        const QTime t(num(11, 2), num(14, 2), num(17, 2));
        if (d.isValid() && t.isValid())
            return QDateTime(d, t);
    }
    // A ten-character date alone becomes midnight of that day; its separators are not checked.
    if (s.size() == 10) {
        const QDate d(num(0, 4), num(5, 2), num(8, 2));
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    // Falls back to Qt's parsers; if neither matches, an invalid QDateTime is returned.
    QDateTime dt = QDateTime::fromString(s, QLatin1String(kStoredDateTimeFormat));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

// A value read from the file that already has the field's type needs no conversion.
bool storedAsType(const QVariant& v, FieldType t)
{
    // The types Statement::columnValue produces: LongLong for integers, Double for floats and
    // QString for text. Text counts for DateTime because date-times stay text. A NULL (invalid)
    // value suits any type.
    switch (v.typeId()) {
    case QMetaType::Double:
        return t == FieldType::Float;
    case QMetaType::LongLong:
        return t == FieldType::Integer;
    case QMetaType::QString:
        return t == FieldType::Text || t == FieldType::DateTime;
    default:
        return !v.isValid();
    }
}

bool isNumeric(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Float;
}

// Orders two values of one field: null first, numbers by value, text without regard to case.
int compareValues(const QVariant& a, const QVariant& b, FieldType t)
{
    // Nulls first: a null a against a non-null b gives 0 - 1 = -1, and two nulls are equal.
    if (a.isNull() || b.isNull())
        return int(!a.isNull()) - int(!b.isNull());
    if (isNumeric(t)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (t == FieldType::DateTime) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compareChinese(a.toString(), b.toString());
}

// Puts rows in order of the fields, each in turn, keeping the order of equal rows.
template <typename Rows, typename Fields>
void orderRows(Rows& rows, const Fields& fields, const QStringList& order)
{
    // Text keys are built once per row before sorting, so comparisons do not rebuild them; other
    // types are compared straight from the values.
    struct Key {
        int field;
        FieldType type;
        std::vector<std::optional<ChineseKey>> text; // by row, for a text field
    };
    std::vector<Key> keys;
    for (const QString& name : order) {
        const auto f = std::find_if(fields.begin(), fields.end(),
                                    [&](const auto& d) { return d.name.compare(name, Qt::CaseInsensitive) == 0; });
        // Names match without regard to case; an unknown name throws before any row moves.
        if (f == fields.end())
            throw DbError(QStringLiteral("Field '%1' not found").arg(name));
        Key k{int(f - fields.begin()), f->type, {}};
        if (k.type == FieldType::Text) {
            k.text.reserve(rows.size());
            for (const auto& r : rows) {
                const QVariant& v = r->values[size_t(k.field)];
                k.text.push_back(v.isNull() ? std::nullopt : std::optional(ChineseKey(v.toString())));
            }
        }
        keys.push_back(std::move(k));
    }
    // Sorts a permutation of indexes, because the keys are indexed by original row; the rows are
    // then moved into that order.
    std::vector<size_t> at(rows.size());
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = i;
    std::stable_sort(at.begin(), at.end(), [&](size_t a, size_t b) {
        for (const Key& k : keys) {
            int c = 0;
            if (k.type == FieldType::Text) {
                const auto& x = k.text[a];
                const auto& y = k.text[b];
                // A missing key is a null value and sorts before any text.
                c = !x || !y ? int(bool(x)) - int(bool(y)) : x->compare(*y);
            } else {
                c = compareValues(rows[a]->values[size_t(k.field)], rows[b]->values[size_t(k.field)], k.type);
            }
            if (c != 0)
                return c < 0;
        }
        // Rows equal on every field compare false, so the stable sort keeps their load order.
        return false;
    });
    Rows ordered;
    ordered.reserve(rows.size());
    for (size_t i : at)
        ordered.push_back(std::move(rows[i]));
    rows = std::move(ordered);
}

} // namespace

// ---- Field

QString Field::name() const { return m_rs.fieldName(m_index); }
FieldType Field::type() const { return m_rs.fieldType(m_index); }
QVariant Field::value() const { return m_rs.currentValue(m_index); }
bool Field::isNull() const { return value().isNull(); }

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return QString();
    switch (type()) {
    case FieldType::Float:
        // Floats use the general number text; a DateTime still held as text is returned as stored.
        return generalNumberText(v.toDouble());
    case FieldType::Integer:
        return QString::number(v.toLongLong());
    case FieldType::DateTime:
        return v.typeId() == QMetaType::QString ? v.toString()
                                                 : v.toDateTime().toString(QLatin1String(kStoredDateTimeFormat));
    case FieldType::Text:
        break;
    }
    return v.toString();
}

// Null gives 0, and floats round half away from zero through llround: 2.5 gives 3 and -2.5 gives
// -3. Text that is not an integer throws.
qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    if (type() == FieldType::Float)
        return qint64(std::llround(v.toDouble()));
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
    return n;
}

// Null gives 0, and numeric fields convert directly. Text is trimmed and parsed, so " 1.5 " gives
// 1.5 and "abc" throws.
double Field::asFloat() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (isNumeric(type()))
        return v.toDouble();
    if (!ok)
        throw DbError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
    return d;
}

QDateTime Field::asDateTime() const
{
    return toDateTime(value());
}

QString Field::displayText() const
{
    // During edit or insert the buffered value is shown with the field's format. In browse mode
    // the current row's cached display text is used, after requireCurrent rejects BOF, EOF and
    // deleted positions.
    const int shown = m_rs.m_pos;
    if (m_rs.state() == RecordSet::State::Edit || m_rs.state() == RecordSet::State::Insert) {
        const QVariant v = value();
        const QString fmt = m_rs.displayFormat(m_index);
        if (v.isNull() || fmt.isEmpty())
            return asString();
        return type() == FieldType::DateTime ? formatDateTime(toDateTime(v), fmt) : formatFloat(v.toDouble(), fmt);
    }
    m_rs.requireCurrent();
    return m_rs.displayTextAt(shown, m_index);
}

void Field::setValue(const QVariant& v) { m_rs.setCurrentValue(m_index, v); }
void Field::setAsString(const QString& text) { m_rs.setCurrentValue(m_index, QVariant(text)); }
void Field::clear() { m_rs.setCurrentValue(m_index, QVariant()); }

// ---- RecordSet

RecordSet::RecordSet(Connection& conn, QObject* parent)
    : QObject(parent), m_conn(conn)
{
}

RecordSet::~RecordSet()
{
    // Closing also detaches the record set from the connection.
    if (isOpen())
        close();
}

void RecordSet::setSql(const QString& sql, const QVariantList& params)
{
    if (isOpen())
        throw DbError(QStringLiteral("Operation is not allowed when the object is open."));
    m_sql = sql;
    m_params = params;
    // Ordering fields belong to the previous query and are dropped with it.
    m_order.clear();
}

void RecordSet::setOrder(const QStringList& fields)
{
    if (isOpen())
        throw DbError(QStringLiteral("Operation is not allowed when the object is open."));
    m_order = fields;
}

void RecordSet::addCalculatedField(const QString& name, FieldType type, CalcFn fn)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.calc = std::move(fn);
    // Takes effect at the next open, which appends these definitions after the stored columns.
    m_calcFields.push_back(std::move(def));
}

// Turns a value into the field's type; null or invalid input gives null. Examples for Integer:
// "12" gives 12, "12.6" gives 13, empty text gives null and "x" throws. Text fields get doubles as
// general number text.
QVariant RecordSet::convert(const QVariant& v, FieldType t, const QString& name) const
{
    if (v.isNull() || !v.isValid())
        return QVariant();
    const bool isText = v.typeId() == QMetaType::QString;
    switch (t) {
    case FieldType::Integer: {
        if (!isText && v.typeId() == QMetaType::Double)
            return QVariant(qlonglong(std::llround(v.toDouble())));
        bool ok = false;
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        const qlonglong n = s.toLongLong(&ok);
        if (ok)
            return QVariant(n);
        const double d = s.toDouble(&ok);
        if (ok)
            return QVariant(qlonglong(std::llround(d)));
        throw DbError(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(s, name));
    }
    case FieldType::Float: {
        if (!isText)
            return QVariant(v.toDouble());
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok)
            throw DbError(QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(s, name));
        return QVariant(d);
    }
    case FieldType::DateTime: {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        const QString s = v.toString().trimmed();
        const QDateTime dt = toDateTime(QVariant(s));
        if (!dt.isValid())
            throw DbError(QStringLiteral("'%1' is not a valid date and time for field '%2'").arg(s, name));
        return QVariant(dt);
    }
    case FieldType::Text:
        if (v.typeId() == QMetaType::Double)
            return QVariant(generalNumberText(v.toDouble()));
        return QVariant(v.toString());
    }
    return v;
}

void RecordSet::open()
{
    // Opening an open record set does nothing; setSql and setOrder refuse changes while it is
    // open.
    if (isOpen())
        return;
    Statement st(m_conn, translateJetSql(m_sql));
    st.bind(m_params);

    std::vector<FieldDef> fields;
    std::vector<bool> typed;
    for (int i = 0; i < st.columnCount(); ++i) {
        FieldDef def;
        def.name = st.columnName(i);
        const QString decl = st.columnDeclType(i);
        def.type = typeOfDecl(decl);
        // An empty declared type marks an expression column, whose type is settled after all rows
        // are read.
        typed.push_back(!decl.isEmpty());
        fields.push_back(std::move(def));
    }
    // A declared column's values take its type as they are read; an expression column's
    // when all are read.
    const size_t width = fields.size() + m_calcFields.size();
    std::vector<std::shared_ptr<Row>> rows;
    while (st.step()) {
        auto row = std::make_shared<Row>();
        row->values.reserve(width);
        for (int i = 0; i < int(fields.size()); ++i) {
            QVariant v = st.columnValue(i);
            if (typed[size_t(i)] && !storedAsType(v, fields[size_t(i)].type))
                v = convert(v, fields[size_t(i)].type, fields[size_t(i)].name);
            row->values.push_back(std::move(v));
        }
        row->values.resize(width);
        rows.push_back(std::move(row));
    }
    // Expression columns take the type of their first value.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (typed[i])
            continue;
        for (const auto& r : rows) {
            const QVariant& v = r->values[i];
            if (v.isNull())
                continue;
            fields[i].type = v.typeId() == QMetaType::LongLong ? FieldType::Integer
                             : v.typeId() == QMetaType::Double ? FieldType::Float
                                                               : FieldType::Text;
            break;
        }
        for (auto& r : rows)
            if (!storedAsType(r->values[i], fields[i].type))
                r->values[i] = convert(r->values[i], fields[i].type, fields[i].name);
    }
    // Ordering runs before calculated fields are appended, so naming one in setOrder throws "not
    // found".
    if (!m_order.isEmpty())
        orderRows(rows, fields, m_order);
    for (const FieldDef& c : m_calcFields)
        fields.push_back(c);
    // Formats are kept by lower-case name in m_formats, so they survive a close and a reopen.
    for (FieldDef& f : fields)
        f.format = m_formats.value(f.name.toLower());

    m_fields = std::move(fields);
    m_rows = std::move(rows);
    // m_shown copies the pointers, not the rows, so both vectors share each row.
    m_shown = m_rows;
    m_pos = 0;
    m_bof = true;
    m_state = State::Browse;
    // Registered so that closing the connection also closes this record set.
    m_conn.attach(this);
    emit reset();
    emit currentChanged();
}

void RecordSet::close()
{
    if (!isOpen())
        return;
    m_conn.detach(this);
    m_state = State::Closed;
    m_rows.clear();
    m_shown.clear();
    m_fields.clear();
    m_buffer.clear();
    m_pos = 0;
    emit reset();
}

void RecordSet::requireOpen() const
{
    if (!isOpen())
        throw DbError(QStringLiteral("Operation is not allowed when the object is closed."));
}

void RecordSet::requireCurrent() const
{
    requireOpen();
    // m_pos equal to the row count is the EOF position.
    if (m_pos < 0 || m_pos >= int(m_shown.size()))
        throw DbError(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
}

void RecordSet::moveTo(int pos)
{
    requireOpen();
    // A pending edit or insert is posted before moving. The position is clamped to [0, count]:
    // with 3 rows, moveTo(5) lands on 3, which is EOF.
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    m_pos = std::clamp(pos, 0, int(m_shown.size()));
    emit currentChanged();
}

// m_bof is set after the move, because moveTo leaves it as it was.
void RecordSet::first() { moveTo(0); m_bof = true; }
// An empty set lands on position 0 with m_bof true.
void RecordSet::last() { moveTo(std::max(0, int(m_shown.size()) - 1)); m_bof = m_shown.empty(); }

void RecordSet::next()
{
    requireOpen();
    if (eof())
        return;
    m_bof = false;
    moveTo(m_pos + 1);
}

void RecordSet::prior()
{
    requireOpen();
    // At the first row, prior only marks BOF and stays on the row.
    if (m_pos == 0) {
        m_bof = true;
        return;
    }
    moveTo(m_pos - 1);
}

bool RecordSet::eof() const { return !isOpen() || m_pos >= int(m_shown.size()); }
// An open, non-empty set is at BOF only when m_bof was set (by open, first, last on an empty set,
// or prior at row 0) and the position is still 0; next clears it.
bool RecordSet::bof() const { return !isOpen() || m_shown.empty() || (m_bof && m_pos == 0); }
bool RecordSet::isEmpty() const { return !isOpen() || m_shown.empty(); }
int RecordSet::recordCount() const { return int(m_shown.size()); }
// One-based, and 0 at EOF.
int RecordSet::recNo() const { return eof() ? 0 : m_pos + 1; }
void RecordSet::setRecNo(int recNo) { moveTo(recNo - 1); }

int RecordSet::fieldCount() const { return int(m_fields.size()); }

int RecordSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < int(m_fields.size()); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field RecordSet::field(int index)
{
    requireOpen();
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("Field index %1 out of range").arg(index));
    return Field(*this, index);
}

Field RecordSet::fieldByName(const QString& name)
{
    requireOpen();
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(*this, i);
}

QString RecordSet::fieldName(int index) const { return m_fields.at(index).name; }
FieldType RecordSet::fieldType(int index) const { return m_fields.at(index).type; }
QString RecordSet::displayFormat(int index) const { return m_fields.at(index).format; }

void RecordSet::setDisplayFormat(const QString& fieldName, const QString& format)
{
    setDisplayFormat(QStringList{fieldName}, format);
}

void RecordSet::setDisplayFormat(const QStringList& fieldNames, const QString& format)
{
    bool changed = false;
    for (const QString& fieldName : fieldNames) {
        // Stored even for a field the current result lacks, so it applies at the next open; the
        // signal fires only if a present field changed.
        m_formats.insert(fieldName.toLower(), format);
        const int i = fieldIndex(fieldName);
        if (i < 0)
            continue;
        m_fields[i].format = format;
        changed = true;
    }
    if (changed)
        emit displayFormatChanged();
}

QVariant RecordSet::valueAt(int shownRow, int field) const
{
    const FieldDef& def = m_fields.at(field);
    // A calculated field is computed on every read; its stored slot is never used.
    if (def.calc)
        return def.calc(*this, shownRow);
    return m_shown.at(shownRow)->values.at(field);
}

bool RecordSet::isCalculated(int field) const
{
    return bool(m_fields.at(field).calc);
}

void RecordSet::forEachStoredRow(const std::function<void(const std::vector<QVariant>& values)>& visit) const
{
    // Visits rows in browsing order; calculated fields' slots are null.
    for (const auto& row : m_shown)
        visit(row->values);
}

QString RecordSet::displayTextAt(int shownRow, int field) const
{
    const QVariant v = valueAt(shownRow, field);
    if (v.isNull())
        return QString();
    const FieldDef& def = m_fields.at(field);
    switch (def.type) {
    case FieldType::Float:
    case FieldType::Integer:
        // A formatted integer goes through formatFloat as a double.
        return def.format.isEmpty() ? (def.type == FieldType::Float ? generalNumberText(v.toDouble()) : v.toString())
                                    : formatFloat(v.toDouble(), def.format);
    case FieldType::DateTime:
        if (def.format.isEmpty())
            return v.typeId() == QMetaType::QString ? v.toString()
                                                     : v.toDateTime().toString(QLatin1String(kStoredDateTimeFormat));
        return formatDateTime(toDateTime(v), def.format);
    case FieldType::Text:
        break;
    }
    return v.toString();
}

QVariant RecordSet::currentValue(int field) const
{
    requireOpen();
    // During edit or insert, stored fields read the buffer while calculated ones are computed for
    // the current position.
    if (m_state == State::Edit || m_state == State::Insert) {
        const FieldDef& def = m_fields.at(field);
        if (def.calc)
            return def.calc(*this, m_pos);
        return m_buffer.at(field);
    }
    requireCurrent();
    return valueAt(m_pos, field);
}

void RecordSet::setCurrentValue(int field, const QVariant& v)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("Dataset not in edit or insert mode"));
    const FieldDef& def = m_fields.at(field);
    if (def.calc)
        throw DbError(QStringLiteral("Field '%1' cannot be modified").arg(def.name));
    // The value is converted at once, so bad text throws and leaves the buffer unchanged.
    m_buffer[field] = convert(v, def.type, def.name);
}

void RecordSet::edit()
{
    requireCurrent();
    if (m_state == State::Edit)
        return;
    // A pending insert is posted first, which moves to the new row; edit then works on that row.
    if (m_state == State::Insert)
        post();
    // The buffer starts as a copy of the row's values, calculated slots included.
    m_buffer = m_shown[m_pos]->values;
    m_state = State::Edit;
}

void RecordSet::append()
{
    requireOpen();
    if (m_state == State::Edit || m_state == State::Insert)
        post();
    m_buffer.assign(m_fields.size(), QVariant());
    m_state = State::Insert;
}

void RecordSet::post()
{
    requireOpen();
    if (m_state == State::Edit) {
        // The buffer is moved into the shared row, so the change is seen through both m_shown and
        // m_rows.
        m_shown[m_pos]->values = std::move(m_buffer);
        m_state = State::Browse;
        m_buffer.clear();
        emit rowChanged(m_pos);
    } else if (m_state == State::Insert) {
        auto row = std::make_shared<Row>();
        row->values = std::move(m_buffer);
        // The new row goes to the end of both vectors whatever the current sort, and it becomes
        // current. The about-to-be signal is sent before the push so listeners see the old count.
        emit rowAboutToBeInserted(int(m_shown.size()));
        m_rows.push_back(row);
        m_shown.push_back(row);
        m_pos = int(m_shown.size()) - 1;
        m_state = State::Browse;
        m_buffer.clear();
        emit rowInserted(m_pos);
        emit currentChanged();
    }
}

void RecordSet::cancel()
{
    // Discards the buffer; the shown rows are untouched.
    if (m_state == State::Edit || m_state == State::Insert) {
        m_state = State::Browse;
        m_buffer.clear();
    }
}

void RecordSet::deleteRow()
{
    // An unposted insert is only discarded; no stored row is removed.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // A pending edit is discarded, not posted, before the current row is removed from both
    // vectors.
    cancel();
    requireCurrent();
    const auto row = m_shown[m_pos];
    m_rows.erase(std::find(m_rows.begin(), m_rows.end(), row));
    const int removed = m_pos;
    emit rowAboutToBeRemoved(removed);
    m_shown.erase(m_shown.begin() + removed);
    // The next row takes the deleted one's place, whatever listeners did meanwhile.
    m_pos = std::min(removed, std::max(0, int(m_shown.size()) - 1));
    emit rowRemoved(removed);
    emit currentChanged();
}

bool RecordSet::locate(const QString& fieldName, const QVariant& value, bool caseInsensitive)
{
    requireOpen();
    const int f = fieldIndex(fieldName);
    if (f < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(fieldName));
    const FieldType t = m_fields[f].type;
    // Searches in browsing order and stops at the first match; calculated fields are read through
    // valueAt. Numbers compare as doubles, and null matches only null. moveTo posts any pending
    // edit.
    for (int i = 0; i < int(m_shown.size()); ++i) {
        const QVariant v = valueAt(i, f);
        bool match;
        if (v.isNull() || value.isNull())
            match = v.isNull() && value.isNull();
        else if (isNumeric(t))
            match = v.toDouble() == value.toDouble();
        else
            match = v.toString().compare(value.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        if (match) {
            moveTo(i);
            return true;
        }
    }
    return false;
}

void RecordSet::sort(const QString& fieldName, bool ascending)
{
    requireOpen();
    const int f = fieldIndex(fieldName);
    if (f < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(fieldName));
    if (m_fields[f].calc)
        throw DbError(QStringLiteral("Cannot sort on the calculated field '%1'").arg(fieldName));
    // A pending edit or insert is discarded, not posted. The current row is followed by its
    // pointer so the position moves with it.
    cancel();
    const std::shared_ptr<Row> current = eof() ? nullptr : m_shown[m_pos];
    const FieldType t = m_fields[f].type;
    if (t == FieldType::Text) {
        // Texts in the order a Chinese operator expects, through one key per row.
        std::vector<std::pair<std::optional<ChineseKey>, std::shared_ptr<Row>>> keyed;
        keyed.reserve(m_shown.size());
        for (const auto& row : m_shown) {
            const QVariant& v = row->values[f];
            keyed.emplace_back(v.isNull() ? std::nullopt : std::optional(ChineseKey(v.toString())), row);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
            const int c = !a.first || !b.first ? int(bool(a.first)) - int(bool(b.first)) : a.first->compare(*b.first);
            // Descending reverses every comparison, so nulls go last; rows equal on the field keep
            // their previous shown order.
            return ascending ? c < 0 : c > 0;
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            m_shown[i] = std::move(keyed[i].second);
    } else {
        std::stable_sort(m_shown.begin(), m_shown.end(), [&](const auto& a, const auto& b) {
            const int c = compareValues(a->values[f], b->values[f], t);
            return ascending ? c < 0 : c > 0;
        });
    }
    // Only m_shown is reordered; m_rows keeps load and insert order, and a set that was at EOF
    // stays there.
    if (current)
        m_pos = int(std::find(m_shown.begin(), m_shown.end(), current) - m_shown.begin());
    emit reset();
    emit currentChanged();
}

} // namespace db
