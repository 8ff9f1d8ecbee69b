#pragma once
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

namespace paper {

// A page a layout draws on: positions and sizes in points from the page's top left. Every
// text is sized into its box as FitText sizes it and never clipped.
class Sheet {
public:
    virtual ~Sheet() = default;
    virtual void fill(const QRectF& box, const QColor& color) = 0;
    virtual void frame(const QRectF& box, double lineWidth, const QColor& color) = 0;
    virtual void text(const QRectF& box, const QString& text, double points, bool bold, int align, bool wrap = false,
                      const QColor& color = Qt::black) = 0;

    // A table cell: grey when shaded, framed, its text `inset` inside the frame on the left
    // and right, centred up and down.
    void cell(const QRectF& box, const QString& text, double points, bool bold, int align, double lineWidth,
              const QColor& lineColor, double inset, bool shaded);
};

using SheetDrawing = std::function<void(Sheet&)>;

// One page of `size` points drawn into a PDF in memory, with the title and the program in
// its properties, the print font embedded (the glyphs used) and the text selectable. Our
// own writer when the print font has TrueType outlines and every character drawn, else
// Qt's PDF writer.
QByteArray SheetPdf(const QSizeF& size, const QString& title, const SheetDrawing& draw);

// The same page always through Qt's PDF writer.
QByteArray PainterSheetPdf(const QSizeF& size, const QString& title, const SheetDrawing& draw);

} // namespace paper
