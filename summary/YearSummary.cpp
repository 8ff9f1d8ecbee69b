/*
 * Builds a year summary of pay from the stored months' payslips, then lays it out as shown sheets
 * and as PDF statements per person. SummarizeMonths reads each month in turn. It gives each
 * distinct item its own column: the item's type, its trimmed caption and its count within one
 * slip. It adds amounts per person, per person-month and overall, then orders columns by type and
 * people by PersonBefore. SummarySheet and PersonSheet add three total columns and a 合计 footer.
 * PersonStatementPdf draws one person's months side by side on landscape A4.
 */
#include "summary/YearSummary.h"

#include "common/Text.h"
#include "payroll/Company.h"
#include "payroll/Order.h"
#include "platform/db/Connection.h"
#include "platform/paper/Sheet.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace summary {

namespace {

// Sums element by element after widening to to the size of from. For example, {1,2} plus {5,5,5}
// gives {6,7,5}; a shorter from leaves to's extra entries unchanged.
void addAll(std::vector<payroll::Money>& to, const std::vector<payroll::Money>& from)
{
    if (to.size() < from.size())
        to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        to[i] += from[i];
}

// Text columns have no group, and their title equals their caption.
paysheet::ShownColumn textColumn(const QString& caption, const QString& field, int width)
{
    paysheet::ShownColumn c;
    c.title = c.caption = caption;
    c.field = field;
    c.width = width;
    return c;
}

paysheet::ShownColumn amountColumn(const QString& group, const QString& caption, const QString& format)
{
    paysheet::ShownColumn c;
    c.group = group;
    c.caption = caption;
    // Titles join group and caption with "|" into the two-level form, such as "应发项目|基本工资".
    c.title = group.isEmpty() ? caption : group + QLatin1Char('|') + caption;
    // Width is 8 per GbkLength unit plus 16, never under 80. A length of 8 gives 80, and 20 gives
    // 176.
    c.width = std::max(80, GbkLength(caption) * 8 + 16);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.format = c.footerFormat = format;
    c.type = db::FieldType::Float;
    c.footer = grid::FooterKind::Sum;
    return c;
}

// The columns every sheet of the summary ends with: the items, then the three totals.
void appendAmountColumns(paysheet::ShownSheet& sheet, const YearSummary& s)
{
    for (const YearColumn& c : s.columns)
        sheet.columns.push_back(
            amountColumn(c.type == 0 ? QStringLiteral("应发项目") : QStringLiteral("扣款项目"), c.caption, s.format.amount.picture()));
    // The three totals follow the items in the same fixed order that amountValues uses.
    for (const char* total : {"应发合计", "扣款合计", "实发工资"})
        sheet.columns.push_back(amountColumn(QString(), QString::fromUtf8(total), s.format.amount.picture()));
}

std::vector<payroll::Money> amountValues(const YearSummary& s, const YearAmounts& a)
{
    // Items are padded or cut to the column count, so the totals always land in the last three
    // places. With 2 columns and items {a}, the result is {a, default Money, earnings, deductions,
    // net}.
    std::vector<payroll::Money> v = a.items;
    v.resize(s.columns.size());
    v.push_back(a.earnings);
    v.push_back(a.deductions);
    v.push_back(a.net);
    return v;
}

// A row of leading texts and the amounts.
void addRow(paysheet::ShownSheet& sheet, const QStringList& leading, const std::vector<payroll::Money>& amounts,
            const payroll::AmountFormat& format)
{
    QStringList texts = leading;
    // Leading columns get null values, so values lines up with texts one to one; each amount's
    // text and its stored value sit at the same index.
    std::vector<QVariant> values(size_t(leading.size()));
    for (payroll::Money a : amounts) {
        texts << format.text(a);
        values.emplace_back(a.toStored());
    }
    sheet.texts.push_back(texts);
    sheet.values.push_back(std::move(values));
}

void setFooter(paysheet::ShownSheet& sheet, int leading, const std::vector<payroll::Money>& sums, const payroll::AmountFormat& format)
{
    // One empty text per leading column, with 合计 in the first; leading must be at least 1 for that
    // index to exist.
    sheet.footerTexts = QStringList(leading, QString());
    sheet.footerTexts[0] = QStringLiteral("合计");
    sheet.footerValues.assign(size_t(leading), QVariant());
    for (payroll::Money a : sums) {
        sheet.footerTexts << format.text(a);
        sheet.footerValues.emplace_back(a.toStored());
    }
}

} // namespace

void YearAmounts::add(const YearAmounts& other)
{
    // Item lists of different lengths merge through addAll, which widens to the longer.
    addAll(items, other.items);
    earnings += other.earnings;
    deductions += other.deductions;
    net += other.net;
}

QStringList PayMonthNames(db::Connection& conn)
{
    // Every stored pay month name, in the order GZMonth sorts.
    db::Statement st(conn, QStringLiteral("Select GZMonth from TGZMonth order by GZMonth"));
    QStringList months;
    while (st.step())
        months << st.columnValue(0).toString();
    return months;
}

bool IsYearMonthName(const QString& month)
{
    // A four-digit year then a month from 01 to 12, with surrounding spaces ignored. "202603"
    // matches, while "202613" and "2026年终奖" do not.
    static const QRegularExpression yyyyMM(QStringLiteral("^\\d{4}(0[1-9]|1[0-2])$"));
    return yyyyMM.match(month.trimmed()).hasMatch();
}

QStringList YearsOfMonths(const QStringList& months)
{
    QStringList years;
    for (const QString& m : months)
        if (IsYearMonthName(m) && !years.contains(m.trimmed().left(4)))
            years << m.trimmed().left(4);
    std::sort(years.begin(), years.end(), std::greater<>());
    return years;
}

QStringList MonthsOfYear(const QStringList& months, const QString& year)
{
    QStringList of;
    for (const QString& m : months)
        if (IsYearMonthName(m) && m.trimmed().startsWith(year))
            of << m;
    std::sort(of.begin(), of.end());
    return of;
}

YearSummary SummarizeMonths(const payroll::Company& company, const QStringList& months)
{
    YearSummary s;
    s.months = months;
    QHash<QString, size_t> columnOf; // type, caption and its occurrence in a month
    QHash<QString, size_t> personOf; // department and name
    for (const QString& month : months) {
        const payroll::MonthSlips read = payroll::ReadMonthSlips(company, month);
        // The company comes from the last month read; the format comes from the first slip of the
        // latest month that has slips.
        s.company = read.company;
        s.format = read.slips.empty() ? s.format : read.slips.front().format;
        for (const payroll::Payslip& slip : read.slips) {
            YearAmounts a;
            QHash<QString, int> seen;
            for (const payroll::PayslipItem& item : slip.items) {
                if (!item.enabled)
                    continue;
                const QString caption = item.caption.trimmed();
                // The 0x1F separator keeps type, caption and count apart inside the key.
                const QString base = QString::number(item.type) + QChar(0x1F) + caption;
                // seen counts repeats within one slip. A second 奖金 of the same type in a slip gets
                // key count 2 and its own column "奖金(2)".
                const int n = ++seen[base];
                const QString key = base + QChar(0x1F) + QString::number(n);
                auto found = columnOf.constFind(key);
                if (found == columnOf.constEnd()) {
                    // Columns are numbered in first-seen order across all months and slips; a
                    // slip's item list widens to reach the new index.
                    found = columnOf.insert(key, s.columns.size());
                    s.columns.push_back({n == 1 ? caption : QStringLiteral("%1(%2)").arg(caption).arg(n), item.type});
                }
                if (a.items.size() <= *found)
                    a.items.resize(*found + 1);
                // A missing amount counts as zero.
                a.items[*found] += item.amount.value_or(payroll::Money());
            }
            // Totals come from the slip's own fields rather than from summing items, and are zero
            // when absent.
            a.earnings = slip.earningsTotal.value_or(payroll::Money());
            a.deductions = slip.deductionsTotal.value_or(payroll::Money());
            a.net = slip.netPay.value_or(payroll::Money());
            // People are matched on trimmed department and name, so the same name in two
            // departments is two people.
            const QString who = slip.department.trimmed() + QChar(0x1F) + slip.name.trimmed();
            auto person = personOf.constFind(who);
            if (person == personOf.constEnd()) {
                person = personOf.insert(who, s.people.size());
                s.people.push_back({slip.department.trimmed(), slip.name.trimmed(), {}, {}});
            }
            YearPerson& p = s.people[*person];
            // Slips arrive month by month, so a person's earlier slip in this same month is the
            // last entry and this one is added into it.
            if (!p.months.empty() && p.months.back().first == month)
                p.months.back().second.add(a); // two rows of one person in a month
            else
                p.months.emplace_back(month, a);
            p.total.add(a);
            s.total.add(a);
        }
    }
    // Earnings before deductions, each in the order the months first showed them.
    std::vector<size_t> order(s.columns.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // stable_sort on type keeps first-seen order within each type. For example, [扣A(1), 基本(0),
    // 扣B(1)] becomes [基本, 扣A, 扣B].
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.columns[a].type < s.columns[b].type; });
    auto reorder = [&](YearAmounts& a) {
        // Each list is first widened to the final column count, since a slip read early has no
        // entries for columns that appeared later.
        a.items.resize(s.columns.size());
        std::vector<payroll::Money> sorted;
        for (size_t i : order)
            sorted.push_back(a.items[i]);
        a.items = std::move(sorted);
    };
    for (YearPerson& p : s.people) {
        for (auto& m : p.months)
            reorder(m.second);
        reorder(p.total);
    }
    // The same permutation goes to every month, person total, the overall total and the columns,
    // so index c names the same column everywhere.
    reorder(s.total);
    std::vector<YearColumn> columns;
    for (size_t i : order)
        columns.push_back(s.columns[i]);
    s.columns = std::move(columns);
    // stable_sort keeps first-seen order among people that PersonBefore ranks equal.
    std::stable_sort(s.people.begin(), s.people.end(), [](const YearPerson& a, const YearPerson& b) {
        return payroll::PersonBefore(a.department, a.name, b.department, b.name);
    });
    return s;
}

paysheet::ShownSheet SummarySheet(const YearSummary& summary)
{
    paysheet::ShownSheet sheet;
    sheet.open = true;
    sheet.columns = {textColumn(QStringLiteral("部门"), QStringLiteral("DepartName"), 110),
                     textColumn(QStringLiteral("姓名"), QStringLiteral("EmpName"), 80),
                     textColumn(QStringLiteral("月数"), QString(), 44)};
    // 月数: the pay months a person was paid in (a bonus month is no month), as a number.
    sheet.columns[2].alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    sheet.columns[2].type = db::FieldType::Integer;
    sheet.columns[2].format = QStringLiteral("0");
    appendAmountColumns(sheet, summary);
    for (const YearPerson& p : summary.people) {
        // 月数 counts only the person's yyyyMM entries: 202601, 202602 and 2026年终奖 give 2.
        const auto months = std::count_if(p.months.begin(), p.months.end(), [](const auto& m) { return IsYearMonthName(m.first); });
        addRow(sheet, {p.department, p.name, QString::number(months)}, amountValues(summary, p.total), summary.format.amount);
        // Replaces the null that addRow put for this leading column, so the cell holds a number
        // while its text shows the same count.
        sheet.values.back()[2] = qlonglong(months);
    }
    // The footer is summary.total, the sum over all slips, so it agrees with the column sums.
    setFooter(sheet, 3, amountValues(summary, summary.total), summary.format.amount);
    return sheet;
}

paysheet::ShownSheet PersonSheet(const YearSummary& summary, const YearPerson& person)
{
    paysheet::ShownSheet sheet;
    sheet.open = true;
    sheet.columns = {textColumn(QStringLiteral("月度"), QStringLiteral("GZMonth"), 90)};
    appendAmountColumns(sheet, summary);
    // One row per month the person was paid in, in the order the months were read.
    for (const auto& [month, amounts] : person.months)
        addRow(sheet, {month}, amountValues(summary, amounts), summary.format.amount);
    setFooter(sheet, 1, amountValues(summary, person.total), summary.format.amount);
    return sheet;
}

QString PeriodName(const QStringList& months)
{
    if (months.isEmpty())
        return QString();
    // A year's months with the months named after it (2026年终奖) are that year's.
    const QString year = months.front().trimmed().left(4);
    const bool yearDigits = year.size() == 4 && std::all_of(year.begin(), year.end(), [](QChar c) { return c.isDigit(); });
    // One year needs a four-digit prefix on the first name, at least one yyyyMM name, and every
    // name starting with that prefix. {202601, 2026年终奖} gives 2026年度, but {2026年终奖} alone gives
    // 2026年终奖.
    const bool oneYear = yearDigits && std::any_of(months.begin(), months.end(), [](const QString& m) { return IsYearMonthName(m); })
                         && std::all_of(months.begin(), months.end(), [&](const QString& m) { return m.trimmed().startsWith(year); });
    if (oneYear)
        return year + QStringLiteral("年度");
    // Otherwise the first and last names are joined, so {202512, 202601} gives 202512-202601.
    return months.size() == 1 ? months.front() : months.front() + QLatin1Char('-') + months.back();
}

QString PersonStatementFileName(const YearPerson& person, const QString& period)
{
    return SafeFileName(QStringLiteral("%1_%2_%3_年度明细.pdf").arg(period, person.department, person.name));
}

QByteArray PersonStatementPdf(const YearSummary& summary, const YearPerson& person, const QString& period)
{
    // There are 25.4 mm and 72 points to the inch, so mm(297) is about 841.9 points.
    auto mm = [](double millimetres) { return millimetres / 25.4 * 72; }; // in points
    // 297 mm wide and 210 mm high: A4 turned landscape.
    const QSizeF a4Across(mm(297), mm(210));
    const QString title = QStringLiteral("%1 %2 %3").arg(period, person.department, person.name);
    return paper::SheetPdf(a4Across, title, [&](paper::Sheet& sheet) {
        // A 10 mm margin on each side leaves an area of 277 by 190 mm.
        const QRectF area = QRectF(QPointF(0, 0), a4Across).adjusted(mm(10), mm(10), -mm(10), -mm(10));
        auto text = [&](const QRectF& box, const QString& t, double points, bool bold, int align) {
            sheet.text(box, t, points, bold, align);
        };
        double y = area.top();
        // trimmed() drops the leading space when the company name is empty.
        text(QRectF(area.left(), y, area.width(), mm(9)),
             QStringLiteral("%1 %2工资明细").arg(summary.company.trimmed(), period).trimmed(), 15, true, Qt::AlignCenter);
        y += mm(10);
        text(QRectF(area.left(), y, area.width(), mm(6)),
             QStringLiteral("部门：%1    姓名：%2").arg(person.department, person.name), 10, false, Qt::AlignLeft | Qt::AlignVCenter);
        y += mm(8);

        // A row per item and total, a column per month and the sum.
        struct Line {
            QString caption;
            std::function<payroll::Money(const YearAmounts&)> amount;
            bool bold = false;
        };
        std::vector<Line> lines;
        for (size_t c = 0; c < summary.columns.size(); ++c) {
            // Zero items left out: an item this person had no amount of all year.
            const auto zero = [c](const YearAmounts& a) { return c >= a.items.size() || a.items[c].isZero(); };
            // An item is left out only when hideZero is set and it is zero in the year total and
            // in every month; the three total lines always show.
            if (summary.format.hideZero && zero(person.total)
                && std::all_of(person.months.begin(), person.months.end(), [&](const auto& m) { return zero(m.second); }))
                continue;
            lines.push_back({(summary.columns[c].type == 0 ? QStringLiteral("应发：") : QStringLiteral("应扣：")) + summary.columns[c].caption,
                             [c](const YearAmounts& a) { return c < a.items.size() ? a.items[c] : payroll::Money(); }});
        }
        lines.push_back({QStringLiteral("应发合计"), [](const YearAmounts& a) { return a.earnings; }, true});
        lines.push_back({QStringLiteral("扣款合计"), [](const YearAmounts& a) { return a.deductions; }, true});
        lines.push_back({QStringLiteral("实发工资"), [](const YearAmounts& a) { return a.net; }, true});
        // One column per month the person has, plus the 合计 column.
        const int columns = int(person.months.size()) + 1;
        // The caption column is the narrower of 48 mm and 22% of the area; on A4 that is 48 mm.
        const double captionW = std::min(mm(48), area.width() * 0.22);
        // With 12 months, 13 columns share 277 - 48 = 229 mm, about 17.6 mm each.
        const double cellW = (area.width() - captionW) / columns;
        // Rows are at most 7 mm and shrink so that all lines plus the header fit in the height
        // left. With 40 lines, 172 mm gives 172/41 ≈ 4.2 mm rows.
        const double rowH = std::min(mm(7), (area.bottom() - y) / double(lines.size() + 1));
        // The font is 60% of the row height in points, kept between 6 and 10. 7 mm rows (about
        // 19.8 pt) give 10; 4.2 mm rows (about 11.9 pt) give about 7.1.
        const double points = std::clamp(rowH * 0.6, 6.0, 10.0);
        auto cell = [&](double x, double w, const QString& t, int align, bool bold, bool shade) {
            // y is captured by reference, so each cell is drawn on the current row.
            sheet.cell(QRectF(x, y, w, rowH), t, points, bold, align, mm(0.25), QColor(0x55, 0x55, 0x55), mm(1), shade);
        };
        cell(area.left(), captionW, QStringLiteral("项目"), Qt::AlignCenter, true, true);
        for (int m = 0; m < columns; ++m)
            cell(area.left() + captionW + m * cellW, cellW,
                 m + 1 < columns ? person.months[size_t(m)].first : QStringLiteral("合计"), Qt::AlignCenter, true, true);
        y += rowH;
        for (const Line& line : lines) {
            cell(area.left(), captionW, line.caption, Qt::AlignLeft, line.bold, line.bold);
            for (int m = 0; m < columns; ++m) {
                // The last column reads the person's year total.
                const YearAmounts& a = m + 1 < columns ? person.months[size_t(m)].second : person.total;
                cell(area.left() + captionW + m * cellW, cellW, summary.format.amount.text(line.amount(a)), Qt::AlignRight,
                     line.bold || m + 1 == columns, line.bold);
            }
            y += rowH;
        }
    });
}

} // namespace summary
