/*
 * Turns a record set's shown rows into a table model, with one model column per grid Column, and
 * works out each column's footer values and its widest candidate texts. setRecordSet wires the
 * record set's row signals to the model's begin/end notifications. Every reset, row change or cell
 * change marks the cached footers stale through footerChanged, except while columnsChanged runs.
 * computeFooters refills sums, counts and min/max/longest ranges lazily, on the first footerValue
 * or widestTexts call after a change. Cell texts are read through m_fieldIndex, which
 * refreshFieldIndexes keeps matched to the columns and the open record set.
 */
#include "platform/grid/RecordSetModel.h"

#include <QScopedValueRollback>

#include "platform/db/DisplayFormat.h"

namespace grid {

// The text before the first '|': "Total|Net" gives "Total", and a title without '|' gives an empty
// group.
QString Column::group() const
{
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : title.left(bar);
}

// "Total|Net" gives "Net". A title without '|' is its own caption, and with several bars
// everything after the first one stays in the caption.
QString Column::caption() const
{
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    return bar < 0 ? title : title.mid(bar + 1);
}

RecordSetModel::RecordSetModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    // Any change of rows or cells changes the sums.
    connect(this, &QAbstractItemModel::modelReset, this, &RecordSetModel::footerChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RecordSetModel::footerChanged);
    connect(this, &QAbstractItemModel::rowsInserted, this, &RecordSetModel::footerChanged);
    connect(this, &QAbstractItemModel::dataChanged, this, &RecordSetModel::footerChanged);
}

// This is skipped while m_onlyFormats is set, so the dataChanged that columnsChanged emits keeps
// the cached sums. Any other change leaves them to be recomputed on the next read.
void RecordSetModel::footerChanged()
{
    if (!m_onlyFormats)
        m_footerValid = false;
}

void RecordSetModel::computeFooters() const
{
    // Sums and ranges of the numeric columns and the longest texts of plain text columns,
    // in one pass over the rows (row by row, as they lie in memory).
    m_footerValues.assign(m_columns.size(), QVariant());
    // Both caches are rebuilt with one entry per column, so they match the current column set.
    m_ranges.assign(m_columns.size(), Range());
    const int rows = rowCount();
    struct Numeric {
        size_t column;
        int field;
        double sum = 0;
    };
    struct Text {
        size_t column;
        int field;
        int most = -1;
    };
    std::vector<Numeric> numerics;
    std::vector<Text> texts;
    // A column joins the sums only when its field exists, is Float or Integer, and has no textOf.
    // It joins the longest-text search only as a Text field with neither textOf nor a
    // displayFormat. Other columns keep an invalid footer value and an empty range.
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const Column& col = m_columns[c];
        const int f = m_fieldIndex.at(c);
        const bool numeric = f >= 0 && (m_rs->fieldType(f) == db::FieldType::Float
                                        || m_rs->fieldType(f) == db::FieldType::Integer);
        if (numeric && !col.textOf)
            numerics.push_back({c, f});
        else if (f >= 0 && m_rs->fieldType(f) == db::FieldType::Text && !col.textOf && col.displayFormat.isEmpty())
            texts.push_back({c, f});
    }
    // Non-numbers add nothing, and the first number seeds both min and max through range.any. For
    // example, the values 5, empty and -2 give sum 3, min -2 and max 5.
    auto takeNumber = [this](Numeric& n, const QVariant& v) {
        bool number = false; // false for an empty value
        const double d = v.toDouble(&number);
        if (!number)
            return;
        Range& range = m_ranges[n.column];
        n.sum += d;
        range.min = range.any ? std::min(range.min, d) : d;
        range.max = range.any ? std::max(range.max, d) : d;
        range.any = true;
    };
    // Characters below code point 0x2E80 count one unit and others two, so "ab" plus one other
    // character counts 4. Only a strictly larger count replaces the kept text, so the first of
    // equal widths stays. Since most starts at -1, even an empty first text is taken.
    auto takeText = [this](Text& t, const QVariant& v) {
        const QString text = v.toString();
        int units = 0;
        for (const QChar ch : text)
            units += ch.unicode() < 0x2E80 ? 1 : 2;
        if (units > t.most) {
            t.most = units;
            m_ranges[t.column].longest = text;
        }
    };
    // Stored fields from the rows themselves; a calculated one by its own value per row.
    if (!numerics.empty() || !texts.empty())
        m_rs->forEachStoredRow([&](const std::vector<QVariant>& values) {
        // Stored values are read by field index from each row's vector; calculated fields are left
        // to the loops below.
        for (Numeric& n : numerics)
            if (!m_rs->isCalculated(n.field))
                takeNumber(n, values[size_t(n.field)]);
        for (Text& t : texts)
            if (!m_rs->isCalculated(t.field))
                takeText(t, values[size_t(t.field)]);
    });
    // Calculated fields are read through valueAt, row 0 to rows - 1.
    for (Numeric& n : numerics)
        if (m_rs->isCalculated(n.field))
            for (int r = 0; r < rows; ++r)
                takeNumber(n, m_rs->valueAt(r, n.field));
    for (Text& t : texts)
        if (m_rs->isCalculated(t.field))
            for (int r = 0; r < rows; ++r)
                takeText(t, m_rs->valueAt(r, t.field));
    // Only Sum columns store their sum, but min and max are kept for every numeric column, for
    // width fitting.
    for (const Numeric& n : numerics)
        if (m_columns[n.column].footer == FooterKind::Sum)
            m_footerValues[n.column] = n.sum;
    // A Sum footer on a column outside the sums shows 0. A Count footer shows the row count,
    // whatever the field's type.
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].footer == FooterKind::Sum && !m_footerValues[c].isValid())
            m_footerValues[c] = 0.0;
        if (m_columns[c].footer == FooterKind::Count)
            m_footerValues[c] = rows;
    }
    m_footerValid = true;
}

// Min and max are both offered because either may print wider; for example, -1000 is wider than 5.
QStringList RecordSetModel::widestTexts(int column) const
{
    if (!m_footerValid)
        computeFooters();
    const Range& range = m_ranges.at(column);
    QStringList texts;
    if (!range.longest.isEmpty())
        texts << range.longest;
    const QString& format = m_columns.at(column).displayFormat;
    if (range.any)
        for (double v : {range.min, range.max})
            texts << (format.isEmpty() ? db::generalNumberText(v) : db::formatFloat(v, format));
    // A numeric column adds its footer text even without a footer, which is then an empty string.
    if (range.any || m_columns.at(column).footer != FooterKind::None)
        texts << footerText(column);
    return texts;
}

// A stale cache is recomputed for all columns at once.
QVariant RecordSetModel::footerValue(int column) const
{
    if (!m_footerValid)
        computeFooters();
    return m_footerValues.at(column);
}

// Count falls back to the format "0", so 12 rows show as a whole number. Sum without a format uses
// the general number text.
QString RecordSetModel::footerText(int column) const
{
    const Column& col = m_columns.at(column);
    switch (col.footer) {
    case FooterKind::None:
        return QString();
    case FooterKind::Text:
        return col.footerText;
    case FooterKind::Count:
        return db::formatFloat(footerValue(column).toDouble(),
                               col.footerFormat.isEmpty() ? QStringLiteral("0") : col.footerFormat);
    case FooterKind::Sum: {
        const double sum = footerValue(column).toDouble();
        return col.footerFormat.isEmpty() ? db::generalNumberText(sum) : db::formatFloat(sum, col.footerFormat);
    }
    }
    return QString();
}

// The reset brackets the whole swap, disconnecting the old set and connecting the new one. The
// connections are kept so the next call drops exactly these.
void RecordSetModel::setRecordSet(db::RecordSet* rs)
{
    beginResetModel();
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_rs = rs;
    if (rs) {
        m_connections.push_back(connect(rs, &db::RecordSet::reset, this, &RecordSetModel::resetFromRecordSet));
        m_connections.push_back(connect(rs, &db::RecordSet::displayFormatChanged, this, [this] {
            columnsChanged();
            emit formatsChanged();
        }));
        // Rows are forwarded one at a time. Each AboutToBe signal opens a begin call that its
        // matching done signal closes, so the record set must send them in pairs.
        m_connections.push_back(connect(rs, &db::RecordSet::rowAboutToBeRemoved, this,
                                        [this](int row) { beginRemoveRows({}, row, row); }));
        m_connections.push_back(connect(rs, &db::RecordSet::rowRemoved, this, [this] { endRemoveRows(); }));
        m_connections.push_back(connect(rs, &db::RecordSet::rowAboutToBeInserted, this,
                                        [this](int row) { beginInsertRows({}, row, row); }));
        m_connections.push_back(connect(rs, &db::RecordSet::rowInserted, this, [this] { endInsertRows(); }));
        // A changed row is reported from column 0 to the last column, which also marks the footers
        // stale.
        m_connections.push_back(connect(rs, &db::RecordSet::rowChanged, this, [this](int row) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        }));
        // On destruction the model resets to no rows, so views stop reading from the record set.
        m_connections.push_back(connect(rs, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rs = nullptr;
            endResetModel();
        }));
    }
    // Fields are matched before endResetModel, so views reading on the reset see the new fields.
    refreshFieldIndexes();
    endResetModel();
}

// A new column set drops the cached footers and rematches the fields; the reset makes views
// re-read headers and cells.
void RecordSetModel::setColumns(std::vector<Column> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_footerValid = false;
    refreshFieldIndexes();
    endResetModel();
}

// Names are compared ignoring case. With duplicate names the first column wins, and -1 means no
// match.
int RecordSetModel::columnOfField(const QString& fieldName) const
{
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The rollback restores m_onlyFormats on return, so only the signals emitted here skip the
// invalidation.
void RecordSetModel::columnsChanged()
{
    // The cells read anew, the values (and so the sums) are the same.
    const QScopedValueRollback<bool> keep(m_onlyFormats, true);
    // The guards skip a range whose last index would be -1.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void RecordSetModel::resetFromRecordSet()
{
    beginResetModel();
    refreshFieldIndexes();
    endResetModel();
}

// Each column starts at -1 and stays so without an open record set; cellText then returns empty
// text.
void RecordSetModel::refreshFieldIndexes()
{
    m_fieldIndex.assign(m_columns.size(), -1);
    if (!m_rs || !m_rs->isOpen())
        return;
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_fieldIndex[i] = m_rs->fieldIndex(m_columns[i].fieldName);
}

// textOf wins over any format. A displayFormat applies only to numeric and DateTime fields, and
// turns a null value into empty text. Everything else uses the record set's own display text.
QString RecordSetModel::cellText(int row, int column) const
{
    const int f = m_fieldIndex.at(column);
    if (!m_rs || !m_rs->isOpen() || f < 0)
        return QString();
    const Column& c = m_columns.at(column);
    if (c.textOf)
        return c.textOf(m_rs->valueAt(row, f));
    if (!c.displayFormat.isEmpty()) {
        const QVariant v = m_rs->valueAt(row, f);
        if (v.isNull())
            return QString();
        const db::FieldType t = m_rs->fieldType(f);
        if (t == db::FieldType::Float || t == db::FieldType::Integer)
            return db::formatFloat(v.toDouble(), c.displayFormat);
        if (t == db::FieldType::DateTime)
            return db::formatDateTime(v.toDateTime(), c.displayFormat);
    }
    return m_rs->displayTextAt(row, f);
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    // A closed or absent record set shows no rows, even with columns set.
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->recordCount();
}

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // A tooltip appears only for textTip columns and repeats the cell text.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && m_columns.at(index.column()).textTip))
        return cellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns.at(index.column()).alignment);
    return {};
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    // The full title is returned, bar included.
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    return {};
}

} // namespace grid
