#pragma once
#include "platform/paper/Sheet.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace paper {

class TrueTypeFont;

// A one-page PDF written by the program itself: filled and framed rectangles, and texts in
// the print font, whose glyph outlines are embedded as a TrueType subset of the glyphs the
// page uses, with a map back to the characters so the text can be selected and searched.
// Texts are measured with the widths the PDF states, so what is fitted is what is shown.
class PdfSheet : public Sheet {
public:
    // The print font as this thread has it loaded; null when it has no TrueType outlines.
    static std::shared_ptr<const TrueTypeFont> PrintTrueType();

    PdfSheet(std::shared_ptr<const TrueTypeFont> font, const QSizeF& size);
    ~PdfSheet() override;

    void fill(const QRectF& box, const QColor& color) override;
    void frame(const QRectF& box, double lineWidth, const QColor& color) override;
    void text(const QRectF& box, const QString& text, double points, bool bold, int align, bool wrap = false,
              const QColor& color = Qt::black) override;

    // False once a text had a character the font has no glyph for: the page would show a
    // blank box where Qt's writer takes the glyph from another font.
    bool complete() const { return m_complete; }

    // The whole file.
    QByteArray finish(const QString& title) const;

private:
    struct Run;
    struct Piece;
    std::vector<Piece> pieces(const QString& text, bool wrap);
    QList<Run> lines(const std::vector<Piece>& pieces, double points, double width, bool wrap) const;
    quint16 glyphOf(uint codePoint);
    double widthOf(const QList<quint16>& glyphs, double points) const;

    std::shared_ptr<const TrueTypeFont> m_font;
    QSizeF m_size;
    QByteArray m_content;
    QMap<quint16, uint> m_used; // glyph of the font -> the character it was drawn for
    bool m_complete = true;
};

} // namespace paper
