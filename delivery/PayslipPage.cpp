/*
 * Draws one payslip as a single landscape A5 PDF page through paper::SheetPdf. The page has a
 * centred title, a row of label and value cells for the person, a two-column table of earnings and
 * deductions with totals and net pay, an optional remark, and a footer. Everything but the footer
 * is laid out top-down along a running `y`. The item rows shrink to fit the height left.
 */
#include "delivery/PayslipPage.h"

#include "payroll/Payslip.h"
#include "platform/paper/Sheet.h"

#include <algorithm>
#include <vector>

namespace delivery {

namespace {

// Millimetres in points.
double mm(double millimetres)
{
    // There are 25.4 mm and 72 points to the inch, so mm(210) is about 595.3 points.
    return millimetres / 25.4 * 72;
}

} // namespace

QByteArray PayslipPdf(const payroll::Payslip& slip, const QString& company)
{
    // A5 is 148 by 210 mm. Putting the long side first makes the page landscape.
    const QSizeF a5Across(mm(210), mm(148));
    return paper::SheetPdf(a5Across, QStringLiteral("%1 %2 工资条").arg(company, slip.month), [&](paper::Sheet& sheet) {
        // Margins of 12 mm at the sides and 10 mm top and bottom leave an area of 186 by 128 mm.
        const QRectF area = QRectF(QPointF(0, 0), a5Across).adjusted(mm(12), mm(10), -mm(12), -mm(10));
        const QColor line(0x55, 0x55, 0x55);
        double y = area.top();

        // Title: the company, then the month.
        sheet.text(QRectF(area.left(), y, area.width(), mm(9)), company, 15, true, Qt::AlignCenter);
        y += mm(9);
        sheet.text(QRectF(area.left(), y, area.width(), mm(7)), QStringLiteral("%1 工资条").arg(slip.month), 11, false, Qt::AlignCenter);
        // The month line is 7 mm tall but advances 9 mm, leaving a 2 mm gap above the people row.
        y += mm(9);

        // Who it is for: each value in a cell of its own beside its label, so that a long
        // department or name never runs into the next.
        std::vector<std::pair<QString, QString>> who{{QStringLiteral("部门"), slip.department.trimmed()},
                                                     {QStringLiteral("姓名"), slip.name.trimmed()},
                                                     {QStringLiteral("职务"), slip.position.trimmed()}};
        // When there is no workDays value the cell stays blank. The 'g' format drops trailing
        // zeros, so 22 prints as "22" and 21.5 as "21.5".
        if (slip.format.showDays) {
            who.push_back({QStringLiteral("出勤天数"), slip.workDays ? QString::number(*slip.workDays, 'g', 10) : QString()});
            who.push_back({QStringLiteral("日工资"), slip.amountText(slip.dayRate)});
        }
        const double pairW = area.width() / double(who.size());
        // With five pairs, pairW is 37.2 mm and 42% of that is 15.6 mm, under the 17 mm cap. With
        // three pairs, 42% of 62 mm would be 26 mm, so the label is capped at 17 mm.
        const double labelW = std::min(pairW * 0.42, mm(17));
        for (size_t i = 0; i < who.size(); ++i) {
            const double x = area.left() + double(i) * pairW;
            sheet.cell(QRectF(x, y, labelW, mm(7)), who[i].first, 9, true, Qt::AlignCenter, mm(0.25), line, mm(1), true);
            sheet.cell(QRectF(x + labelW, y, pairW - labelW, mm(7)), who[i].second, 9.5, false, Qt::AlignLeft | Qt::AlignVCenter,
                       mm(0.25), line, mm(1.5), false);
        }
        y += mm(9);

        // The items: earnings on the left, deductions on the right, each caption and amount.
        const std::vector<const payroll::PayslipItem*> earnings = slip.shownItems(0), deductions = slip.shownItems(1);
        // The longer column sets the row count, with the shorter one padded with blank cells. The
        // minimum of one keeps an empty slip from dividing by the header rows alone.
        const int rows = std::max<int>({int(earnings.size()), int(deductions.size()), 1});
        const double footer = mm(6);
        const double remark = slip.remark.trimmed().isEmpty() ? 0 : mm(7);
        // The footer and remark heights are set aside first, so the table never takes their space.
        const double available = area.bottom() - y - footer - remark - mm(2);
        // Header, the item rows, the subtotal row and the net pay row.
        const double rowH = std::min(mm(7), available / (rows + 3));
        // A 6.2 mm row is 17.6 points, and 62% of that is 10.9, which is clamped to 10. Many rows
        // never push the text below 6 points.
        const double points = std::clamp(rowH * 0.62, 6.0, 10.0);
        const double half = area.width() / 2;
        const double captionW = half * 0.58;
        auto cell = [&](double x, double w, double top, const QString& text, int align, bool bold = false, bool shade = false) {
            sheet.cell(QRectF(x, top, w, rowH), text, points, bold, align, mm(0.25), line, mm(1.5), shade);
        };
        const double left = area.left(), right = area.left() + half;
        cell(left, captionW, y, QStringLiteral("应发项目"), Qt::AlignCenter, true, true);
        cell(left + captionW, half - captionW, y, QStringLiteral("金额"), Qt::AlignCenter, true, true);
        cell(right, captionW, y, QStringLiteral("扣款项目"), Qt::AlignCenter, true, true);
        cell(right + captionW, half - captionW, y, QStringLiteral("金额"), Qt::AlignCenter, true, true);
        y += rowH;
        for (int r = 0; r < rows; ++r) {
            const payroll::PayslipItem* e = size_t(r) < earnings.size() ? earnings[r] : nullptr;
            const payroll::PayslipItem* d = size_t(r) < deductions.size() ? deductions[r] : nullptr;
            cell(left, captionW, y, e ? e->caption : QString(), Qt::AlignLeft);
            cell(left + captionW, half - captionW, y, e ? slip.amountText(e->amount) : QString(), Qt::AlignRight);
            cell(right, captionW, y, d ? d->caption : QString(), Qt::AlignLeft);
            cell(right + captionW, half - captionW, y, d ? slip.amountText(d->amount) : QString(), Qt::AlignRight);
            y += rowH;
        }
        cell(left, captionW, y, QStringLiteral("应发合计"), Qt::AlignLeft, true, true);
        cell(left + captionW, half - captionW, y, slip.amountText(slip.earningsTotal), Qt::AlignRight, true, true);
        cell(right, captionW, y, QStringLiteral("扣款合计"), Qt::AlignLeft, true, true);
        cell(right + captionW, half - captionW, y, slip.amountText(slip.deductionsTotal), Qt::AlignRight, true, true);
        y += rowH;
        cell(left, captionW, y, QStringLiteral("实发工资"), Qt::AlignLeft, true, true);
        // The net pay amount spans from the caption to the right edge of the whole area, covering
        // the deductions half.
        cell(left + captionW, area.width() - captionW, y, slip.amountText(slip.netPay), Qt::AlignRight, true, true);
        y += rowH + mm(2);
        if (remark > 0) {
            sheet.text(QRectF(area.left(), y, area.width(), remark), QStringLiteral("备注：") + slip.remark.trimmed(), 9, false,
                       Qt::AlignLeft | Qt::AlignVCenter, true);
        }
        // The footer is anchored to the area's bottom, not to `y`.
        sheet.text(QRectF(area.left(), area.bottom() - footer, area.width(), footer),
                   QStringLiteral("本工资条仅供本人查阅，请妥善保管。如有疑问，请与公司财务联系。"), 7.5, false, Qt::AlignCenter, false,
                   QColor(0x77, 0x77, 0x77));
    });
}

} // namespace delivery
