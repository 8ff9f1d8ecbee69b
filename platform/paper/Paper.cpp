#include "platform/paper/Paper.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace paper {

namespace {

constexpr double kStep = 0.25; // points between tried sizes
constexpr double kLimit = 1e6;
constexpr double kOneLineShare = 0.8; // of its own size a text may shrink to before it wraps

} // namespace

QFont PrintFont(double points, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimSun")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

namespace {

// The largest size start - k * kStep, not below `lowest`, for which fits holds, found by
// bisection (a larger size never fits where a smaller one does not); nothing when none.
std::optional<double> largestFitting(double start, double lowest, const std::function<bool(double)>& fits)
{
    const int steps = std::max(0, int(std::floor((start - lowest) / kStep + 1e-9)));
    auto sizeAt = [&](int k) { return start - k * kStep; };
    if (fits(sizeAt(0)))
        return sizeAt(0);
    if (!fits(sizeAt(steps)))
        return std::nullopt;
    int tooLarge = 0, fitting = steps; // fits(sizeAt(tooLarge)) fails, fits(sizeAt(fitting)) holds
    while (fitting - tooLarge > 1) {
        const int middle = tooLarge + (fitting - tooLarge) / 2;
        (fits(sizeAt(middle)) ? fitting : tooLarge) = middle;
    }
    return sizeAt(fitting);
}

} // namespace

FitChoice ChooseFit(double start, bool wrap, const std::function<bool(double)>& fitsOneLine,
                    const std::function<bool(double)>& fitsWrapped)
{
    // One line at a slightly smaller font reads better than a caption broken in two.
    if (const auto oneLine = largestFitting(start, std::max(kFloorPoints, start * kOneLineShare), fitsOneLine))
        return {*oneLine, false};
    // Then the largest size at which it fits on one line or, when it may, wrapped.
    const auto either = largestFitting(start, kFloorPoints, [&](double size) {
        return fitsOneLine(size) || (wrap && fitsWrapped(size));
    });
    if (either)
        return {*either, !fitsOneLine(*either)};
    return {std::min(start, kFloorPoints), wrap};
}

FittedText FitText(const QPaintDevice* device, QFont font, const QRectF& box, const QString& text, bool wrap)
{
    if (text.isEmpty())
        return {font, Qt::TextDontClip};
    auto metrics = [&](double points) {
        font.setPointSizeF(points);
        return QFontMetricsF(font, device);
    };
    const FitChoice choice = ChooseFit(
        font.pointSizeF(), wrap,
        [&](double points) {
            const QFontMetricsF fm = metrics(points);
            return fm.horizontalAdvance(text) <= box.width() && fm.height() <= box.height() + 1e-6;
        },
        [&](double points) {
            const QRectF need = metrics(points).boundingRect(QRectF(0, 0, box.width(), kLimit), Qt::TextWordWrap, text);
            return need.width() <= box.width() + 1e-6 && need.height() <= box.height() + 1e-6;
        });
    font.setPointSizeF(choice.points);
    return {font, (choice.wrapped ? int(Qt::TextWordWrap) : 0) | Qt::TextDontClip};
}

void DrawFitted(QPainter& p, const QRectF& box, const QString& text, const QFont& font, int align, bool wrap)
{
    const FittedText fitted = FitText(p.device(), font, box, text, wrap);
    p.setFont(fitted.font);
    p.drawText(box, fitted.flags | align, text);
}

QByteArray PdfPage(const QPageLayout& layout, int dpi, const QString& title, const std::function<void(QPainter&)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setResolution(dpi);
        pdf.setPageLayout(layout);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("SlipDesk"));
        QPainter p(&pdf);
        draw(p);
    }
    return bytes;
}

} // namespace paper
