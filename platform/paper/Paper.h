#pragma once
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>

class QPageLayout;
class QPaintDevice;
class QPainter;

namespace paper {

// The smallest font a printed text shrinks to before it is let out of its box.
inline constexpr double kFloorPoints = 5.0;

// The font everything printed uses: a CJK font the project installs, at that size.
QFont PrintFont(double points, bool bold = false);

// A text sized for its box: the font to draw with and the drawText flags.
struct FittedText {
    QFont font;
    int flags = 0;
};

// The size a text is drawn at and whether it is wrapped, by the rule FitText describes,
// over any way of measuring: `fitsOneLine(points)` and `fitsWrapped(points)`.
struct FitChoice {
    double points = 0;
    bool wrapped = false;
};
FitChoice ChooseFit(double start, bool wrap, const std::function<bool(double)>& fitsOneLine,
                    const std::function<bool(double)>& fitsWrapped);

// Sizes a text into a box (device units of `device`): at its own font when it fits on one
// line, else wrapped inside the box when `wrap`, else at a smaller font down to
// kFloorPoints. Drawing never clips: a text that cannot fit even then is drawn whole,
// past its box, which is the only way a printed text leaves its frame.
FittedText FitText(const QPaintDevice* device, QFont font, const QRectF& box, const QString& text, bool wrap);

// Draws a text into its box sized as FitText sizes it; never clipped.
void DrawFitted(QPainter& p, const QRectF& box, const QString& text, const QFont& font, int align, bool wrap = false);

// One page drawn into a PDF in memory: the page layout as given, `dpi` device units per
// inch, the title and the program in the document's properties. The fonts drawn with are
// embedded and the text stays selectable.
QByteArray PdfPage(const QPageLayout& layout, int dpi, const QString& title, const std::function<void(QPainter&)>& draw);

} // namespace paper
