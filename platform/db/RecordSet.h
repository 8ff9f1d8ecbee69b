#pragma once
#include "platform/db/Connection.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace db {

enum class FieldType { Integer, Float, Text, DateTime };

class RecordSet;

// One field of a record set's current row (or of the row being edited).
class Field {
public:
    Field(RecordSet& rs, int index) : m_rs(rs), m_index(index) {}

    QString name() const;
    FieldType type() const;
    bool isNull() const;
    QVariant value() const;
    // Null gives empty text; numbers in general format; date-times as stored.
    QString asString() const;
    // Null gives 0; text that is not a number fails with DbError.
    qint64 asInteger() const;
    double asFloat() const;
    QDateTime asDateTime() const;
    // The value through the field's display format (numbers and date-times).
    QString displayText() const;

    // Need the record set in edit or insert state; converted to the field's type.
    void setValue(const QVariant& v);
    void setAsString(const QString& text);
    void clear();

private:
    RecordSet& m_rs;
    int m_index;
};

// A static, client-side snapshot of a statement's rows, for reading. Edits, appends and
// deletions change the snapshot only (a dialog's working copy); the file is written by the
// data layer's own storage functions, never through a record set.
class RecordSet : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Browse, Edit, Insert };
    using CalcFn = std::function<QVariant(const RecordSet&, int shownRow)>;

    explicit RecordSet(Connection& conn, QObject* parent = nullptr);
    ~RecordSet() override;

    // Statement and its "?" values (and no order of rows in memory); only while closed.
    void setSql(const QString& sql, const QVariantList& params = {});
    QString sql() const { return m_sql; }
    // Fields the rows are put in order of once read, each in turn (texts in Chinese order,
    // nulls first; equal rows as read), as ORDER BY ... COLLATE CHINESE would order them but
    // with one key per row instead of a collation call per comparison. Only while closed.
    void setOrder(const QStringList& fields);
    // A field computed per shown row, added after the statement's columns at open.
    void addCalculatedField(const QString& name, FieldType type, CalcFn fn);

    void open();
    void close();
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }

    // Navigation over the shown order.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recordCount() const;
    int recNo() const;           // 1-based; 0 when empty
    void setRecNo(int recNo);    // 1-based

    int fieldCount() const;
    int fieldIndex(const QString& name) const; // -1 when unknown; letter case ignored
    Field field(int index);
    Field fieldByName(const QString& name);
    QString fieldName(int index) const;
    FieldType fieldType(int index) const;
    // Kept by field name across close and open, like a persistent field's format.
    void setDisplayFormat(const QString& fieldName, const QString& format);
    // Several fields at once, with one displayFormatChanged.
    void setDisplayFormat(const QStringList& fieldNames, const QString& format);
    QString displayFormat(int index) const;

    // Whether a field is computed per row (not stored).
    bool isCalculated(int field) const;
    // Direct access to a shown row, for views.
    QVariant valueAt(int shownRow, int field) const;
    QString displayTextAt(int shownRow, int field) const;
    // Visits the stored values of each shown row in the shown order, by field index (the
    // calculated fields' places hold nothing): one pass over the rows for many fields.
    void forEachStoredRow(const std::function<void(const std::vector<QVariant>& values)>& visit) const;

    void edit();
    void append();
    void post();
    void cancel();
    // Takes the current row out of the snapshot; the next row becomes current.
    void deleteRow();

    bool locate(const QString& fieldName, const QVariant& value, bool caseInsensitive);
    // Orders the shown rows by one field; nulls sort first when ascending.
    void sort(const QString& fieldName, bool ascending);

signals:
    // The whole content changed (open, close, sort).
    void reset();
    // A field's display format changed: the values read differently, they are the same.
    void displayFormatChanged();
    void rowAboutToBeRemoved(int shownRow);
    void rowRemoved(int shownRow);
    void rowAboutToBeInserted(int shownRow);
    void rowInserted(int shownRow);
    void rowChanged(int shownRow);
    void currentChanged();

private:
    friend class Field;
    struct Row {
        std::vector<QVariant> values;
    };
    struct FieldDef {
        QString name;
        FieldType type = FieldType::Text;
        QString format;
        CalcFn calc;
    };

    void requireOpen() const;
    void requireCurrent() const;
    QVariant currentValue(int field) const;
    void setCurrentValue(int field, const QVariant& v);
    void moveTo(int pos);
    QVariant convert(const QVariant& v, FieldType t, const QString& name) const;

    Connection& m_conn;
    QString m_sql;
    QVariantList m_params;
    QStringList m_order;
    State m_state = State::Closed;
    std::vector<FieldDef> m_fields;
    std::vector<FieldDef> m_calcFields;
    QHash<QString, QString> m_formats; // lower-case field name -> display format
    std::vector<std::shared_ptr<Row>> m_rows;  // storage order
    std::vector<std::shared_ptr<Row>> m_shown; // the shown order
    int m_pos = 0;                             // index into m_shown; == size at eof
    bool m_bof = true;
    std::vector<QVariant> m_buffer;            // the row being edited or inserted
};

} // namespace db
