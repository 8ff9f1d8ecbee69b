/*
 * Lays a PreviewTable out on paged paper and paints its pages. LayoutTable measures each visible
 * column with the device's own font metrics (ColumnNeeds, fed by widestCandidates) and picks a
 * font size. It then splits the columns into bands that repeat the fixed leading columns, sizes
 * each band with widthsIn and merges its header with MergeHeaders. Finally it grows the header
 * rows to fit their wrapped captions and cuts the rows into pages. PaintPage reads only that
 * PageLayout and the table, so a layout holds only for the table and device it was built from.
 * Page numbers run across row chunks and bands together.
 */
#include "platform/preview/PreviewTable.h"

#include "platform/paper/Paper.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace preview {

namespace {

constexpr double kScreenDpi = 96.0;
constexpr double kCellPointSize = 9.0;
constexpr double kFloorPointSize = 6.0; // below it the table goes across in bands instead
constexpr double kTitlePointSize = 14.0;
constexpr double kPaddingPoints = 2.5;  // each side of a cell's text
constexpr double kLinePadding = 1.35;   // a row's height over its font's line height
constexpr double kFar = 1e7;

// Turns the table's per-column alignment codes into Qt flags. Any code other than 1 or 2, negative
// ones included, falls back to left, and text is always centred vertically.
Qt::Alignment alignmentOf(int align)
{
    switch (align) {
    case 1:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Returns the columns with a positive width, in table order. Every index that a band or
// HeaderBlock holds as firstCol or lastCol points into this list, not into the table's columns.
std::vector<int> visibleColumns(const PreviewTable& t)
{
    std::vector<int> cols;
    for (int c = 0; c < t.columnCount(); ++c)
        if (t.widths[size_t(c)] > 0)
            cols.push_back(c);
    return cols;
}

// The texts of a column that may be its widest: a wide (CJK) character counts as two
// narrow ones, and only texts near the most are measured.
std::vector<QString> widestCandidates(const PreviewTable& t, int c)
{
    // Measuring every text with font metrics is costly, so a cheap character count picks the
    // candidates first. Every row is scanned, the footer row included.
    std::vector<int> estimate(t.rows.size());
    int most = 0;
    for (size_t r = 0; r < t.rows.size(); ++r) {
        int e = 0;
        for (const QChar ch : t.rows[r].value(c))
            e += ch.unicode() < 0x2E80 ? 1 : 2;
        estimate[r] = e;
        most = std::max(most, e);
    }
    std::vector<QString> out;
    // The slack of two units keeps texts whose glyphs might still turn out wider. With counts 10,
    // 9 and 7, the first two are measured and the third is not. Empty texts never count, and
    // duplicates are dropped after sorting.
    for (size_t r = 0; r < t.rows.size(); ++r)
        if (estimate[r] + 2 >= most && !t.rows[r].value(c).isEmpty())
            out.push_back(t.rows[r].value(c));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// What a column needs to show its texts whole at a font: its widest text, and a caption
// of its own (not shared with a neighbour) in at most two lines, each word whole.
class ColumnNeeds {
public:
    // Built once per layout, so at() can be called again at another font size without scanning the
    // table again.
    ColumnNeeds(const PreviewTable& t, const std::vector<int>& cols) : m_cols(cols)
    {
        for (size_t i = 0; i < cols.size(); ++i) {
            const int c = cols[i];
            m_texts.push_back(widestCandidates(t, c));
            QStringList own;
            for (const QStringList& header : t.headers) {
                // A caption equal to a visible neighbour's is drawn merged across both, so it
                // makes no demand on this column alone. The test uses visible neighbours, as
                // MergeHeaders does.
                const bool mergedLeft = i > 0 && header.value(cols[i - 1]) == header.value(c);
                const bool mergedRight = i + 1 < cols.size() && header.value(cols[i + 1]) == header.value(c);
                if (!mergedLeft && !mergedRight)
                    own << header.value(c);
            }
            m_captions.push_back(own);
        }
    }

    std::vector<double> at(const QFont& font, const QPaintDevice& device, double padding) const
    {
        const QFontMetricsF fm(font, &device);
        std::vector<double> need;
        for (size_t i = 0; i < m_cols.size(); ++i) {
            double w = 0;
            for (const QString& text : m_texts[i])
                w = std::max(w, fm.horizontalAdvance(text));
            for (const QString& caption : m_captions[i]) {
                // Two lines need about half the caption's advance, plus one wide character of
                // slack for where the break falls. Each word must also fit on a line whole.
                w = std::max(w, fm.horizontalAdvance(caption) / 2 + fm.horizontalAdvance(QStringLiteral("字")));
                for (const QString& word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    w = std::max(w, fm.horizontalAdvance(word));
            }
            // Padding on both sides, plus one device unit for the grid line.
            need.push_back(w + 2 * padding + 1);
        }
        return need;
    }

private:
    std::vector<int> m_cols;
    std::vector<std::vector<QString>> m_texts;
    std::vector<QStringList> m_captions;
};

double sum(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Widths of some columns in `room`: as on the screen where it fits, else squeezed toward
// what their texts need, never below it.
std::vector<double> widthsIn(const std::vector<double>& need, const std::vector<double>& preferred, double room)
{
    // Each column starts at the larger of its need and its screen width. When the total exceeds
    // room, only the part above need shrinks, all by one factor. Needs 50 and 50, preferred 100
    // and 60 and room 130 give wanted 160, least 100 and f = 0.5, so the widths are 75 and 55.
    // When the needs alone exceed room, f is 0 and the widths equal the needs.
    std::vector<double> w(need.size());
    double wanted = 0, least = 0;
    for (size_t i = 0; i < need.size(); ++i) {
        w[i] = std::max(need[i], preferred[i]);
        wanted += w[i];
        least += need[i];
    }
    if (wanted > room) {
        const double f = wanted > least ? std::max(0.0, (room - least) / (wanted - least)) : 0.0;
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = need[i] + (w[i] - need[i]) * f;
    }
    return w;
}

} // namespace

bool PreviewTable::hasFooterRow() const
{
    // The last entry of rows is the footer. It counts only when some cell holds text, so an empty
    // footer adds neither a row nor a page.
    if (rows.empty())
        return false;
    for (const QString& t : rows.back())
        if (!t.isEmpty())
            return true;
    return false;
}

std::vector<HeaderBlock> MergeHeaders(const PreviewTable& table, const std::vector<int>& cols)
{
    std::vector<HeaderBlock> blocks;
    const int rows = int(table.headers.size());
    const int n = int(cols.size());
    // Header rows are scanned top-down, so a block can only grow from the row just above it.
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < n;) {
            const QString text = table.headers[size_t(r)].value(cols[size_t(i)]);
            int j = i;
            // i and j index the visible columns, so a hidden column between two equal cells does
            // not split their run.
            while (j + 1 < n && table.headers[size_t(r)].value(cols[size_t(j + 1)]) == text)
                ++j;
            // A run equal to the block above it, over the same columns, grows that block.
            auto above = std::find_if(blocks.begin(), blocks.end(), [&](const HeaderBlock& b) {
                // Requiring lastRow == r - 1 and the exact same span keeps every block a
                // rectangle. With row 0 holding A, A, B and row 1 holding A, A, C, the block A
                // covers rows 0 to 1 over columns 0 to 1, while B and C stay single cells.
                return b.lastRow == r - 1 && b.firstCol == i && b.lastCol == j && b.text == text;
            });
            if (above != blocks.end())
                above->lastRow = r;
            else
                blocks.push_back({r, r, i, j, text});
            i = j + 1;
        }
    }
    return blocks;
}

bool WantsLandscape(const PreviewTable& table)
{
    // A4 across the paper holds about 1,000 screen pixels.
    int total = 0;
    // Hidden columns have width 0 and add nothing to the total.
    for (int w : table.widths)
        total += w;
    return total > 720;
}

PageLayout LayoutTable(const PreviewTable& table, const QRectF& printable, const QPaintDevice& device)
{
    PageLayout l;
    l.body = printable;
    // All lengths below are in device units: points convert at dpi/72, and screen pixels at
    // dpi/96.
    const double dpi = device.logicalDpiY();
    const double pointToDevice = dpi / 72.0;
    const double room = printable.width();
    const std::vector<int> cols = visibleColumns(table);
    const ColumnNeeds needs(table, cols);

    // The font: the usual size when the columns fit, else smaller, down to the floor.
    double size = kCellPointSize;
    std::vector<double> need = needs.at(paper::PrintFont(size), device, kPaddingPoints * pointToDevice);
    if (sum(need) > room) {
        // Shrinks the font in proportion to the overflow with 2% to spare, then measures again,
        // since text width does not scale exactly. Room 1000 against a need of 1250 gives 9 × 0.8
        // × 0.98 ≈ 7.06 points. Below the floor, the overflow is left to the bands.
        size = std::max(kFloorPointSize, kCellPointSize * room / sum(need) * 0.98);
        need = needs.at(paper::PrintFont(size), device, kPaddingPoints * pointToDevice * size / kCellPointSize);
    }
    const double scale = size / kCellPointSize;
    l.cellFont = paper::PrintFont(size);
    l.titleFont = paper::PrintFont(kTitlePointSize, true);
    l.padding = kPaddingPoints * pointToDevice * scale;
    std::vector<double> preferred;
    // Screen widths are converted to device units and shrunk with the font, so a smaller font
    // keeps the screen proportions.
    for (int c : cols)
        preferred.push_back(table.widths[size_t(c)] * dpi / kScreenDpi * scale);

    // Column bands: the fixed leading columns, then as many more as the paper holds.
    std::vector<size_t> fixed;
    double fixedWidth = 0;
    // The fixed columns are the leading visible ones whose table index is below fixedColumns.
    for (size_t i = 0; i < cols.size() && cols[i] < table.fixedColumns; ++i) {
        fixed.push_back(i);
        fixedWidth += need[i];
    }
    // Fixed columns are not repeated when they would take over half the paper, or when every
    // column fits in one band anyway.
    if (fixedWidth > room / 2 || sum(need) <= room)
        fixed.clear();
    // The test l.bands.empty() forces one band even with no visible columns. The break below then
    // ends the loop, because next never advances.
    for (size_t next = fixed.size(); next < cols.size() || l.bands.empty();) {
        std::vector<size_t> members = fixed;
        double used = fixed.empty() ? 0.0 : fixedWidth;
        const size_t bandStart = next;
        // At least one column a band, even one wider than the paper.
        while (next < cols.size() && (next == bandStart || used + need[next] <= room + 1e-6)) {
            used += need[next];
            members.push_back(next++);
        }
        ColumnBand band;
        std::vector<double> n, pref;
        for (size_t i : members) {
            band.columns.push_back(cols[i]);
            n.push_back(need[i]);
            pref.push_back(preferred[i]);
        }
        double x = printable.left();
        // Every band is spread over the full room, so the same fixed column may be wider in one
        // band than in another.
        for (double w : widthsIn(n, pref, room)) {
            band.x.push_back(x);
            x += w;
        }
        band.x.push_back(x);
        band.header = MergeHeaders(table, band.columns);
        l.bands.push_back(std::move(band));
        if (cols.empty())
            break;
    }

    // Rows: the body's from the font; a header row grows to hold its wrapped captions.
    const QFontMetricsF fm(l.cellFont, &device);
    // The row height never falls below the font's padded line height, so a small screen row height
    // cannot cut text.
    l.rowHeight = std::max(double(table.rowHeight) * dpi / kScreenDpi * scale, fm.height() * kLinePadding);
    l.headerRows.assign(table.headers.size(), l.rowHeight);
    // Wraps the caption within the block's width less its padding. kFar leaves the height
    // unbounded, so the result is the full wrapped height.
    auto captionHeight = [&](const ColumnBand& band, const HeaderBlock& b) {
        const double w = band.x[size_t(b.lastCol) + 1] - band.x[size_t(b.firstCol)] - 2 * l.padding;
        return fm.boundingRect(QRectF(0, 0, std::max(w, 1.0), kFar), Qt::AlignCenter | Qt::TextWordWrap, b.text).height() +
               (kLinePadding - 1) * fm.height();
    };
    // First pass: single-row blocks set their own row's height. It must run before the second
    // pass, which counts these grown heights when working out what spanning blocks still lack.
    for (const ColumnBand& band : l.bands)
        for (const HeaderBlock& b : band.header)
            if (b.firstRow == b.lastRow)
                l.headerRows[size_t(b.firstRow)] = std::max(l.headerRows[size_t(b.firstRow)], captionHeight(band, b));
    // A block spanning several rows adds any shortfall to its last row. Both passes cover every
    // band, so all bands share one header height and the body starts at the same place on each
    // page.
    for (const ColumnBand& band : l.bands)
        for (const HeaderBlock& b : band.header) {
            double have = 0;
            for (int r = b.firstRow; r <= b.lastRow; ++r)
                have += l.headerRows[size_t(r)];
            l.headerRows[size_t(b.lastRow)] += std::max(0.0, captionHeight(band, b) - have);
        }
    l.headerHeight = sum(l.headerRows);
    l.titleHeight = kTitlePointSize * pointToDevice * 2.2;
    l.pageNumberHeight = kCellPointSize * pointToDevice * 2.0;

    // A footer with text counts as one more row, laid out and paged like a body row.
    const int rowsInAll = table.dataRowCount() + (table.hasFooterRow() ? 1 : 0);
    const double height = printable.height() - l.titleHeight - l.headerHeight - l.pageNumberHeight;
    // At least one row per page, even when the header leaves no room.
    const int perPage = std::max(1, int(height / l.rowHeight));
    // Row chunks are the outer loop and bands the inner one, so each chunk appears in every band
    // before the next chunk starts. For example, 95 rows at 40 per page in 2 bands give 6 pages.
    // With no rows, each band still gets one empty page.
    for (int first = 0; first < rowsInAll || l.pages.empty(); first += perPage)
        for (int b = 0; b < int(l.bands.size()); ++b)
            l.pages.push_back({first, std::min(rowsInAll, first + perPage), b});
    return l;
}

void PaintPage(QPainter& p, const PreviewTable& table, const PageLayout& l, int page)
{
    // at() throws std::out_of_range for a page outside the layout instead of reading past it.
    const PageSlice& slice = l.pages.at(size_t(page));
    const ColumnBand& band = l.bands.at(size_t(slice.band));
    const QRectF& body = l.body;
    // The painter's state is saved here and restored at the end, so the caller keeps its pen and
    // font.
    p.save();
    // Width 0 gives a cosmetic pen, one device pixel wide at any resolution.
    p.setPen(QPen(Qt::black, 0));

    p.setFont(l.titleFont);
    p.drawText(QRectF(body.left(), body.top(), body.width(), l.titleHeight), Qt::AlignCenter | Qt::TextDontClip, table.caption);

    p.setFont(l.cellFont);
    const double pad = l.padding;
    const double headerTop = body.top() + l.titleHeight;
    // rowTop[k] is the top of header row k, and one extra entry marks the bottom of the last row.
    // A block over rows firstRow to lastRow therefore ends at rowTop[lastRow + 1].
    std::vector<double> rowTop{headerTop};
    for (double h : l.headerRows)
        rowTop.push_back(rowTop.back() + h);
    for (const HeaderBlock& b : band.header) {
        const QRectF cell(band.x[size_t(b.firstCol)], rowTop[size_t(b.firstRow)], band.x[size_t(b.lastCol) + 1] - band.x[size_t(b.firstCol)],
                          rowTop[size_t(b.lastRow) + 1] - rowTop[size_t(b.firstRow)]);
        p.drawRect(cell);
        p.drawText(cell.adjusted(pad, 0, -pad, 0), Qt::AlignCenter | Qt::TextWordWrap | Qt::TextDontClip, b.text);
    }

    double y = headerTop + l.headerHeight;
    // Slice rows index table.rows directly. The footer is the last of them, so a slice ending at
    // the row total reaches it.
    for (int r = slice.first; r < slice.last; ++r, y += l.rowHeight) {
        const QStringList& row = table.rows.at(size_t(r));
        for (size_t i = 0; i < band.columns.size(); ++i) {
            const int c = band.columns[i];
            const QRectF cell(band.x[i], y, band.x[i + 1] - band.x[i], l.rowHeight);
            p.drawRect(cell);
            // value() gives an empty string past the end of a short row, so missing cells are
            // drawn empty.
            p.drawText(cell.adjusted(pad, 0, -pad, 0), alignmentOf(table.aligns[size_t(c)]) | Qt::TextDontClip, row.value(c));
        }
    }
    const QRectF number(body.left(), body.bottom() - l.pageNumberHeight, body.width(), l.pageNumberHeight);
    // Pages count every slice, bands included, and are numbered from 1.
    p.drawText(number, Qt::AlignCenter, QStringLiteral("第 %1 页，共 %2 页").arg(page + 1).arg(l.pageCount()));
    p.restore();
}

} // namespace preview
