/*
 * Sends a layout's drawing to one of two PDF writers. SheetPdf first draws the page into a
 * PdfSheet when this thread's print font loaded. If a character had no glyph, it drops that page
 * and calls `draw` again through Qt's writer, so a drawing callback may run twice. PainterSheet
 * scales the layout's points to the 300-dpi painter.
 */
#include "platform/paper/Sheet.h"

#include "platform/paper/Paper.h"
#include "platform/paper/PdfSheet.h"

#include <QPageLayout>
#include <QPainter>

namespace paper {

namespace {

constexpr int kDpi = 300;

// A sheet drawn through a QPainter whose device has kDpi units per inch.
class PainterSheet : public Sheet {
public:
    explicit PainterSheet(QPainter& painter) : m_p(painter) {}

    void fill(const QRectF& box, const QColor& color) override { m_p.fillRect(device(box), color); }
    void frame(const QRectF& box, double lineWidth, const QColor& color) override
    {
        m_p.setPen(QPen(color, lineWidth * kScale));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(device(box));
    }
    void text(const QRectF& box, const QString& text, double points, bool bold, int align, bool wrap, const QColor& color) override
    {
        m_p.setPen(color);
        DrawFitted(m_p, device(box), text, PrintFont(points, bold), align, wrap);
    }

private:
    // 300 / 72 ≈ 4.167 device units per point: a 72-point box becomes 300 units.
    static constexpr double kScale = kDpi / 72.0;
    static QRectF device(const QRectF& r) { return QRectF(r.x() * kScale, r.y() * kScale, r.width() * kScale, r.height() * kScale); }
    QPainter& m_p;
};

} // namespace

void Sheet::cell(const QRectF& box, const QString& text, double points, bool bold, int align, double lineWidth,
                 const QColor& lineColor, double inset, bool shaded)
{
    if (shaded)
        fill(box, QColor(0xEE, 0xEE, 0xEE));
    frame(box, lineWidth, lineColor);
    // The inset narrows the box only at left and right; the alignment gains AlignVCenter, and the
    // text never wraps.
    this->text(box.adjusted(inset, 0, -inset, 0), text, points, bold, align | Qt::AlignVCenter);
}

QByteArray SheetPdf(const QSizeF& size, const QString& title, const SheetDrawing& draw)
{
    if (const auto font = PdfSheet::PrintTrueType()) {
        PdfSheet sheet(font, size);
        draw(sheet);
        if (sheet.complete())
            return sheet.finish(title);
    }
    return PainterSheetPdf(size, title, draw);
}

QByteArray PainterSheetPdf(const QSizeF& size, const QString& title, const SheetDrawing& draw)
{
    const bool across = size.width() > size.height();
    // QPageSize takes the upright size and the orientation separately: an 842 × 595 sheet becomes
    // a 595 × 842 page set to landscape. Zero margins keep the drawing's origin at the paper's
    // corner.
    const QPageLayout layout(QPageSize(across ? size.transposed() : size, QPageSize::Point),
                             across ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    return PdfPage(layout, kDpi, title, [&](QPainter& p) {
        PainterSheet sheet(p);
        draw(sheet);
    });
}

} // namespace paper
