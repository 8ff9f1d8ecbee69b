/*
 * Builds a data grid widget over a record set: a table view with a two-level header, a footer bar
 * of per-column texts, and a model that adapts the record set. DBGrid owns the model and keeps the
 * current row in step both ways. The view's row is pushed to the record set with setRecNo, and the
 * record set's row is pulled back in followRecordSet. m_syncing breaks that loop and holds the
 * view still while rows come and go or the model resets. Column widths come from fitting the
 * widest texts and from widths the operator drags; m_layingOut marks resizes the code makes
 * itself, so they are not taken as drags.
 */
#include "platform/grid/DBGrid.h"

#include "platform/db/DisplayFormat.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

namespace grid {

// ---- TwoLevelHeader

TwoLevelHeader::TwoLevelHeader(RecordSetModel& model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_model(model)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize TwoLevelHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // Two text rows, each the font height plus 6 pixels: one for the group caption, one for the
    // column caption.
    s.setHeight(2 * (fontMetrics().height() + 6));
    return s;
}

void TwoLevelHeader::drawCell(QPainter* painter, const QRect& rect, const QString& text, int logicalIndex,
                              SortMarker marker) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logicalIndex;
    opt.text = text;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;
    opt.sortIndicator = marker == SortMarker::Down ? QStyleOptionHeader::SortDown
                        : marker == SortMarker::Up ? QStyleOptionHeader::SortUp
                                                   : QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
}

// Widens a section to the run of sections next to it in visual order that share its group,
// skipping hidden ones and stopping at the first visible one of another group; with A, B, C in
// group "Pay" and D in none, B's span runs from A's left to C's right.
QRect TwoLevelHeader::groupRect(int section, const QRect& sectionRect) const
{
    const QString group = m_model.columns().at(section).group();
    int left = sectionRect.left(), right = sectionRect.right();
    const int visual = visualIndex(section);
    auto sameGroup = [&](int v) {
        const int l = logicalIndex(v);
        // Logical indexes past the model's columns count as another group, so the span stops
        // there.
        return l >= 0 && l < int(m_model.columns().size()) && m_model.columns().at(l).group() == group;
    };
    for (int v = visual - 1; v >= 0; --v) {
        if (isSectionHidden(logicalIndex(v)))
            continue;
        if (!sameGroup(v))
            break;
        left = sectionViewportPosition(logicalIndex(v));
    }
    for (int v = visual + 1; v < count(); ++v) {
        if (isSectionHidden(logicalIndex(v)))
            continue;
        if (!sameGroup(v))
            break;
        right = sectionViewportPosition(logicalIndex(v)) + sectionSize(logicalIndex(v)) - 1;
    }
    return QRect(QPoint(left, sectionRect.top()), QPoint(right, sectionRect.top() + sectionRect.height() / 2 - 1));
}

void TwoLevelHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Header sections beyond the model's columns paint nothing.
    if (logicalIndex < 0 || logicalIndex >= int(m_model.columns().size()))
        return;
    const Column& c = m_model.columns().at(logicalIndex);
    const QString group = c.group();
    if (group.isEmpty()) {
        drawCell(painter, rect, c.caption(), logicalIndex, c.marker);
        return;
    }
    // Every section of a group paints the same shared upper cell, so any order of
    // painting leaves it whole.
    painter->save();
    painter->setClipRect(rect.adjusted(0, 0, 0, -rect.height() / 2)); // keep to this section
    // The shared group cell never shows a sort marker; the marker belongs to the column's own
    // lower cell.
    drawCell(painter, groupRect(logicalIndex, rect), group, logicalIndex, SortMarker::None);
    painter->restore();
    // The lower cell starts half the height down and takes the rest, so an odd height is not lost:
    // height 37 gives a lower cell 18 rows down and 19 tall.
    const QRect lower(rect.left(), rect.top() + rect.height() / 2, rect.width(), rect.height() - rect.height() / 2);
    drawCell(painter, lower, c.caption(), logicalIndex, c.marker);
}

// ---- GridView

GridView::GridView(RecordSetModel& model, QWidget* parent)
    : QTableView(parent)
{
    setModel(&model);
    // Rows are never edited in the grid; selection takes whole rows.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // DBGrid::rowHeight reads this value back, so the footer starts at the same height as a row.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter never reach QTableView's own handling; the grid re-emits them as
    // enterPressed.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit enterPressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- FooterBar

FooterBar::FooterBar(DBGrid& grid, QHeaderView& header, QWidget* parent)
    : QWidget(parent), m_grid(grid), m_header(header)
{
    setAutoFillBackground(true);
    // The footer has no layout of its own: it repaints whenever header sections change width, move
    // or are laid out again.
    connect(&header, &QHeaderView::sectionResized, this, [this] { update(); });
    connect(&header, &QHeaderView::sectionMoved, this, [this] { update(); });
    connect(&header, &QHeaderView::geometriesChanged, this, [this] { update(); });
}

QSize FooterBar::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_grid.rowHeight());
}

void FooterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Cells sit under their titles, whatever the horizontal scroll.
    const int offset = m_header.viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    // Clipping to the header viewport's width keeps cells scrolled past either edge from drawing
    // outside the part under the titles.
    p.setClipRect(QRect(offset, 0, m_header.viewport()->width(), height()));
    for (int c = 0; c < m_grid.columnCount(); ++c) {
        if (m_header.isSectionHidden(c))
            continue;
        // sectionViewportPosition already includes the horizontal scroll, so a scrolled column can
        // start at a negative x.
        const QRect cell(offset + m_header.sectionViewportPosition(c), 0, m_header.sectionSize(c), height());
        if (cell.right() < 0 || cell.left() > width())
            continue;
        p.setPen(palette().mid().color());
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        const QString text = m_grid.footerText(c);
        // Each shown column gets a bordered cell even when its text is empty.
        if (text.isEmpty())
            continue;
        p.setPen(palette().windowText().color());
        p.drawText(cell.adjusted(3, 0, -3, 0), int(m_grid.column(c).footerAlignment), text);
    }
}

// ---- DBGrid

DBGrid::DBGrid(QWidget* parent)
    : QWidget(parent)
{
    m_view = new GridView(m_model, this);
    m_header = new TwoLevelHeader(m_model, m_view);
    m_view->setHorizontalHeader(m_header);
    m_footer = new FooterBar(*this, *m_header, this);
    m_footer->setFixedHeight(rowHeight());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    // Scrolling neither resizes nor moves sections, so the footer's header signals miss it; this
    // repaint keeps cells under their titles.
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, [this] { m_footer->update(); });

    connect(m_view, &GridView::enterPressed, this, &DBGrid::enterPressed);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowDoubleClicked();
    });
    connect(m_header, &QHeaderView::sectionClicked, this, &DBGrid::titleClicked);
    // A width the operator drags is the column's width from then on.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Resizes made by the code, sizes of 0 and hidden columns are ignored, so hiding a column
        // does not wipe its stored width.
        if (!m_layingOut && size > 0 && section < columnCount() && !m_view->isColumnHidden(section))
            m_model.column(section).width = size;
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_syncing = false;
        applyColumnLayout();
        footerChanged();
        followRecordSet();
    });
    // While rows come and go the view moves its current row on its own; the record set
    // decides which row is current, so the view follows it afterwards.
    auto hold = [this] { m_syncing = true; };
    auto release = [this] {
        m_syncing = false;
        footerChanged();
        followRecordSet();
    };
    // Kept so setRecordSet can connect the same hold to the record set's own about-to signals.
    m_hold = hold;
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, release);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, release);
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &DBGrid::footerChanged);
    // Formats change the text, not the values: widths are refitted and the footer repainted
    // without recomputing footers.
    connect(&m_model, &RecordSetModel::formatsChanged, this, [this] {
        fitColumns();
        m_footer->update();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                db::RecordSet* rs = recordSet();
                // m_syncing is set while the code moves the view itself or rows change, so only
                // the operator's moves reach the record set.
                if (m_syncing || !current.isValid() || !rs || !rs->isOpen())
                    return;
                m_syncing = true;
                // View rows are 0-based and recNo is 1-based: view row 0 is record 1.
                rs->setRecNo(current.row() + 1);
                m_syncing = false;
            });
}

void DBGrid::setRecordSet(db::RecordSet* rs)
{
    if (db::RecordSet* old = recordSet())
        disconnect(old, nullptr, this, nullptr);
    // Held before the model hears of the change: the selection model moves the view's
    // current row as soon as the model announces it.
    if (rs) {
        connect(rs, &db::RecordSet::rowAboutToBeRemoved, this, m_hold);
        connect(rs, &db::RecordSet::rowAboutToBeInserted, this, m_hold);
    }
    m_model.setRecordSet(rs);
    if (rs)
        connect(rs, &db::RecordSet::currentChanged, this, &DBGrid::followRecordSet);
    followRecordSet();
}

void DBGrid::followRecordSet()
{
    db::RecordSet* rs = recordSet();
    // At eof there is no current row to show, so the view keeps its row.
    if (m_syncing || !rs || !rs->isOpen() || rs->eof())
        return;
    const int row = rs->recNo() - 1;
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    m_syncing = true;
    // The column is kept but clamped into range: column 5 with 3 columns becomes 2; with no
    // columns, max(0, -1) keeps the range 0..0, as std::clamp needs low ≤ high.
    const int col = current.isValid() ? current.column() : 0;
    m_view->setCurrentIndex(m_model.index(row, std::clamp(col, 0, std::max(0, columnCount() - 1))));
    m_syncing = false;
}

void DBGrid::setColumns(std::vector<Column> columns)
{
    m_model.setColumns(std::move(columns));
    applyColumnLayout();
    footerChanged();
}

void DBGrid::applyColumnLayout()
{
    // Marks resizes made here so the sectionResized handler does not store them as operator
    // widths; the old flag value returns on leaving the scope.
    const QScopedValueRollback<bool> laying(m_layingOut, true);
    for (int c = 0; c < columnCount(); ++c) {
        m_view->setColumnHidden(c, !column(c).visible);
        if (column(c).visible && m_header->sectionSize(c) != column(c).shownWidth())
            m_header->resizeSection(c, column(c).shownWidth());
    }
}

void DBGrid::setColumnTitle(int index, const QString& title)
{
    m_model.column(index).title = title;
    m_header->viewport()->update();
}

void DBGrid::setColumnVisible(int index, bool visible)
{
    m_model.column(index).visible = visible;
    const QScopedValueRollback<bool> laying(m_layingOut, true);
    m_view->setColumnHidden(index, !visible);
    // A column shown again gets its shown width back.
    if (visible)
        m_header->resizeSection(index, column(index).shownWidth());
    m_header->viewport()->update();
    m_footer->update();
}

// A format changes how values read, not the values: the sums stay, one column is refitted.
void DBGrid::setColumnFormat(int index, const QString& format)
{
    m_model.column(index).displayFormat = format;
    m_model.columnsChanged();
    // Only this column is refitted; footer texts are not recomputed.
    fitColumn(index);
    m_footer->update();
}

void DBGrid::setFooterFormat(int index, const QString& format)
{
    m_model.column(index).footerFormat = format;
    fitColumn(index);
    m_footer->update();
}

void DBGrid::setSortMarker(int index, SortMarker marker)
{
    m_model.column(index).marker = marker;
    m_header->viewport()->update();
}

void DBGrid::setRowHeight(int pixels)
{
    m_ownRowHeight = pixels;
    m_view->verticalHeader()->setDefaultSectionSize(pixels);
    m_footer->setFixedHeight(pixels);
}

void DBGrid::setFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

int DBGrid::rowHeight() const
{
    // The view's default row height is the one source: the font-based size from GridView or the
    // caller's setRowHeight.
    return m_view->verticalHeader()->defaultSectionSize();
}

int DBGrid::columnWidth(int index) const
{
    // A hidden column's header section has no width of its own, so the column's shown width is
    // returned instead.
    return m_view->isColumnHidden(index) ? column(index).shownWidth() : m_header->sectionSize(index);
}

void DBGrid::footerChanged()
{
    if (m_model.onlyFormatsChanging())
        return; // the caller refits what the new format changed
    m_model.footerChanged();
    // All columns are refitted, since new rows or values may widen any of them.
    fitColumns();
    m_footer->update();
}

void DBGrid::fitColumns()
{
    for (int c = 0; c < columnCount(); ++c)
        fitColumn(c);
}

void DBGrid::fitColumn(int c)
{
    // Cell and footer texts keep 3 pixels each side; a little more for the grid lines.
    constexpr int kPadding = 12;
    constexpr int kMostForText = 320; // a long remark does not take the whole sheet
    const QFontMetrics cells(m_view->font()), footer(m_footer->font());
    int need = 0;
    // Each text is measured in both the cell and the footer font, as it may be drawn in either.
    for (const QString& t : m_model.widestTexts(c))
        need = std::max({need, cells.horizontalAdvance(t), footer.horizontalAdvance(t)});
    Column& col = m_model.column(c);
    const bool number = col.alignment & Qt::AlignRight;
    // Right-aligned columns are treated as numbers and never capped; others stop at 320. A need of
    // 400 gives 412 for a number and 320 for text; no texts gives 0.
    col.fitWidth = need > 0 ? (number ? need + kPadding : std::min(need + kPadding, kMostForText)) : 0;
    // Fitting only widens: a section already at least its shown width, such as one the operator
    // widened, keeps its size.
    if (col.visible && m_header->sectionSize(c) < col.shownWidth()) {
        const QScopedValueRollback<bool> laying(m_layingOut, true);
        m_header->resizeSection(c, col.shownWidth());
    }
}

QString DBGrid::footerText(int index) const
{
    return m_model.footerText(index);
}

} // namespace grid
