/*
 * Edits a loaded report template into payslip strips and supplies the rows they print. readSetup
 * gathers the month's earning and deduction items and, from the parameter row, the page height,
 * day-printing choice, company name and zero-hiding flag. editStrips loads the chosen template
 * file and sets the page height, the title and each side's columns through fillColumns, which
 * places captions, amounts and frames and then closes up item lines left empty. PrepareStrips runs
 * this on the caller's project with all items. StripRows builds the payslip and parameter tables
 * and, when zero items are hidden, one extra edited project per distinct set of non-zero items,
 * whose band the matching rows print with.
 */
#include "printing/Strips.h"

#include "common/Text.h"
#include "data/ParameterRow.h"
#include "data/Schema.h"
#include "payroll/Company.h"
#include "payroll/ItemSet.h"
#include "payroll/PayRow.h"
#include "payroll/Payslip.h"
#include "payroll/TemplateChoice.h"

#include <map>

namespace printing {

namespace {

// Looks the name up only under the strip page; null when the page or the component is absent,
// which is how every edit below skips what a template lacks.
report::Component* component(const report::Project& project, const QString& name)
{
    report::Component* page = project.findComponent(kStripPage);
    return page ? page->find(name) : nullptr;
}

// A caption that would reach its column's frame becomes a box of that frame, centred; the
// engine wraps or shrinks its text inside.
void keepCaptionInFrame(report::Project& project, const QString& caption, const QString& frame)
{
    report::Component* c = component(project, caption);
    const report::Component* f = component(project, frame);
    if (!c || !f)
        return;
    // The caption counts as inside when both its edges keep kTextInset clear of the frame's edges;
    // kSlack lets a caption placed exactly on that margin pass despite rounding.
    constexpr double kSlack = 1e-9;
    const bool inside = c->left >= f->left + report::kTextInset - kSlack &&
                        c->left + c->shownWidth() <= f->left + f->width - report::kTextInset + kSlack;
    if (inside)
        return;
    c->autoSize = false;
    c->left = f->left;
    c->width = f->width;
    c->alignment = 1;
}

// The component holding `child`, at any depth; null when none does.
report::Component* holderOf(report::Component& at, const report::Component* child)
{
    for (const auto& c : at.children) {
        if (c.get() == child)
            return &at;
        if (report::Component* deeper = holderOf(*c, child))
            return deeper;
    }
    return nullptr;
}

// A line of ten item columns (from column 11 on) whose frames are all hidden gives its
// height back: its cells are hidden, what lies below moves up and the band is shorter, so
// a page holds as many strips as their rows need.
void closeUpHiddenLines(report::Project& project, const QStringList& names)
{
    report::Component* page = project.findComponent(kStripPage);
    // Lines start at columns 11, 21, 31 and so on; the loop ends at the first line whose first top
    // or bottom frame is missing, at the first line with any visible frame, or when the holder is
    // not a band, so hidden lines after a line in use keep their height.
    for (int first = 11; page; first += 10) {
        report::Component* top = component(project, names[2] + QString::number(first));
        const report::Component* bottom = component(project, names[3] + QString::number(first));
        if (!top || !bottom)
            return;
        for (int k = first; k < first + 10; ++k)
            for (const QString& frame : {names[2], names[3]})
                if (const report::Component* c = component(project, frame + QString::number(k)); c && c->visible)
                    return; // the line is in use
        report::Component* band = holderOf(*page, top);
        if (!band || band->kind != report::Kind::Band)
            return;
        // The gap runs from the top of the upper frame to the bottom of the lower one: upper top
        // 1.0, lower top 1.3 and height 0.3 give a gap of 0.6, which later children and the band
        // lose.
        const double gapTop = top->top, gapBottom = bottom->top + bottom->height, gap = gapBottom - gapTop;
        constexpr double kSlack = 1e-9;
        for (int k = first; k < first + 10; ++k)
            for (const QString& name : names)
                if (report::Component* c = component(project, name + QString::number(k)))
                    c->visible = false;
        // Only the band's direct children change: one starting at or below the gap moves up by it;
        // one starting above and reaching into it shrinks, e.g. top 0.5, height 1.5 and a gap from
        // 1.0 to 1.6 give max(0.5, 0.9) = 0.9.
        for (const auto& c : band->children) {
            if (c->top >= gapBottom - kSlack)
                c->top -= gap;
            else if (c->top < gapTop - kSlack && c->top + c->height > gapTop + kSlack)
                c->height = std::max(gapTop - c->top, c->height - gap); // a group label beside both lines
        }
        band->height -= gap;
    }
}

// Fills the caption, amount and frame components of one side, and empties the rest.
void fillColumns(report::Project& project, const std::vector<payroll::PayItem>& items, const QString& caption,
                 const QString& amount, const QString& upper, const QString& lower, double room, int columns, bool fit)
{
    const int r = int(items.size());
    // Each used column gets an equal share of the side's room: 6.0 over 4 earnings gives 1.5 each;
    // with no items w stays the whole room, so there is no division by zero.
    const double w = r > 0 ? room / r : room;
    for (int k = 1; k <= r; ++k) {
        const payroll::PayItem& item = items[size_t(k - 1)];
        SetRavText(project, caption + QString::number(k), item.name, k, w, fit);
        SetRavDataText(project, amount + QString::number(k), item.field, k, w, fit);
        SetRavRectangle(project, upper + QString::number(k), k, w, true, fit);
        SetRavRectangle(project, lower + QString::number(k), k, w, true, fit);
        keepCaptionInFrame(project, caption + QString::number(k), upper + QString::number(k));
    }
    // Unused columns up to the side's count get a single-space caption and data field and hidden
    // frames; with fit false their positions stay as designed.
    for (int k = r + 1; k <= columns; ++k) {
        SetRavTextOnly(project, caption + QString::number(k), QStringLiteral(" "));
        if (report::Component* c = component(project, amount + QString::number(k)))
            c->dataField = QStringLiteral(" ");
        SetRavRectangle(project, upper + QString::number(k), k, w, false, false);
        SetRavRectangle(project, lower + QString::number(k), k, w, false, false);
    }
    closeUpHiddenLines(project, {caption, amount, upper, lower});
}

} // namespace

void SetPageHeight(report::Project& project, double millimetres)
{
    report::Component* page = project.findComponent(kStripPage);
    if (!page)
        return;
    // Millimetres become inches by 0.0394, so 200 mm gives 7.88; the region starts kRegionTop down
    // and is kRegionShortfall shorter than the page.
    page->height = millimetres * kMmToInch;
    page->customSize = true;
    if (report::Component* region = page->find(QStringLiteral("Region1"))) {
        region->top = kRegionTop;
        region->height = millimetres * kMmToInch - kRegionShortfall;
    }
}

void SetRavTextOnly(report::Project& project, const QString& name, const QString& text)
{
    if (report::Component* c = component(project, name))
        c->setText(text);
}

void SetRavText(report::Project& project, const QString& name, const QString& text, int column, double width, bool fit)
{
    report::Component* c = component(project, name);
    if (!c)
        return;
    c->setText(text);
    if (fit)
        c->left = (width - c->shownWidth()) / 2 + width * (column - 1) + kColumnsLeft;
    // Counted in GBK bytes, so more than four CJK characters (two bytes each) or eight ASCII
    // characters get the small font.
    if (GbkLength(text) > kCaptionBytes) {
        c->fontSize = kSmallFont;
        c->setText(text); // the width follows the font
    }
}

void SetRavDataText(report::Project& project, const QString& name, const QString& field, int column, double width, bool fit)
{
    report::Component* c = component(project, name);
    if (!c)
        return;
    c->dataField = field;
    if (fit) {
        // The amount's box spans its column, so the widest amount has the column's room.
        c->width = width;
        // This equals width times (column - 1) plus kColumnsLeft, the column's left edge: width
        // 1.5 and column 2 give 2.2, so the box covers the whole column.
        c->left = width * column + kColumnsLeft - c->width;
    }
}

void SetRavRectangle(report::Project& project, const QString& name, int column, double width, bool visible, bool fit)
{
    report::Component* c = component(project, name);
    if (!c)
        return;
    if (fit) {
        c->left = width * (column - 1) + kColumnsLeft;
        c->width = width;
    }
    c->visible = visible;
}

namespace {

// What the strips of a month print with: its enabled items, the template and the page.
struct StripSetup {
    std::vector<payroll::PayItem> earnings, deductions;
    payroll::TemplateChoice choice;
    double height = schema::kDefaultBillHeight;
    QString company;
    bool hideZero = false;
};

StripSetup readSetup(const payroll::Company& company, const QString& month)
{
    db::Connection& conn = company.conn();
    StripSetup s;
    s.earnings = payroll::MonthItems(conn, month, payroll::ItemType::Earnings, payroll::Reader::Payslips).items;
    s.deductions = payroll::MonthItems(conn, month, payroll::ItemType::Deductions, payroll::Reader::Payslips).items;
    // A row that could not be read leaves the defaults: A4 height, no day printing, no name.
    const data::ParameterRow& para = company.para();
    const QString h = para.billHeight.toString();
    const QString p = para.printDays.toString();
    if (!h.isEmpty())
        s.height = h.toDouble();
    // The template depends on the day-printing setting, with an empty value read as "0", and on
    // how many deductions and earnings the month has.
    s.choice = payroll::ChooseTemplate(p.isEmpty() ? QStringLiteral("0") : p, int(s.deductions.size()), int(s.earnings.size()));
    s.company = para.entName.toString();
    s.hideZero = company.hideZero();
    return s;
}

// Loads the chosen template and edits it for the given items of each side.
void editStrips(report::Project& project, const QString& programFolder, const StripSetup& setup,
                const std::vector<payroll::PayItem>& earnings, const std::vector<payroll::PayItem>& deductions)
{
    // The file comes from the chosen layout under the program folder with a .RAV suffix; closing
    // and then opening makes the project load that file afresh.
    project.setProjectFile(setup.choice.path(programFolder, QStringLiteral(".RAV")));
    project.close();
    project.open();
    SetPageHeight(project, setup.height);
    SetRavTextOnly(project, QStringLiteral("TextTitle"), setup.company + QStringLiteral("工资单"));
    const bool fit = setup.choice.fitted;
    // In the fitted layout earnings get 10 columns, otherwise 20; deductions always get 10.
    fillColumns(project, earnings, QStringLiteral("TextA"), QStringLiteral("DataTextA"), QStringLiteral("RectangleA"),
                QStringLiteral("RectangleB"), kEarningsWidth, fit ? 10 : 20, fit);
    // Without deductions the template's own deduction components stay as designed.
    if (!setup.deductions.empty())
        fillColumns(project, deductions, QStringLiteral("TextC"), QStringLiteral("DataTextC"), QStringLiteral("RectangleC"),
                    QStringLiteral("RectangleD"), kDeductionsWidth, 10, fit);
}

// The band the strips repeat; null when the template has none.
const report::Component* stripBand(const report::Project& project)
{
    const report::Component* region = component(project, QStringLiteral("Region1"));
    if (region)
        for (const auto& c : region->children)
            if (c->kind == report::Kind::Band)
                return c.get();
    return nullptr;
}

// The items of a payslip that are not zero.
std::vector<payroll::PayItem> nonZero(const std::vector<payroll::PayItem>& items, const payroll::Payslip& slip)
{
    std::vector<payroll::PayItem> kept;
    for (const payroll::PayItem& item : items) {
        // An item the payslip has no slot for is kept, as is one with a non-zero amount; kept
        // items stay in their order.
        const payroll::PayslipItem* on = slip.item(payroll::ItemSlot(item.field));
        if (!on || !payroll::IsZeroAmount(on->amount))
            kept.push_back(item);
    }
    return kept;
}

} // namespace

void PrepareStrips(report::Project& project, const payroll::Company& company, const QString& month)
{
    const StripSetup setup = readSetup(company, month);
    editStrips(project, company.folder(), setup, setup.earnings, setup.deductions);
}

StripRows::StripRows(const payroll::Company& company, const QString& month, const std::vector<payroll::Payslip>& slips)
    : m_sheet(PayslipSource(slips)), m_para(ParameterSource(company))
{
    const StripSetup setup = readSetup(company, month);
    // With zero items shown, m_rowBand stays empty and sources() sets no per-row band.
    if (!setup.hideZero)
        return;
    // Payslips that leave out the same items share one band.
    std::map<QString, const report::Component*> bySignature;
    m_rowBand.assign(slips.size(), nullptr);
    for (size_t r = 0; r < slips.size(); ++r) {
        std::vector<payroll::PayItem> earnings = nonZero(setup.earnings, slips[r]), deductions = nonZero(setup.deductions, slips[r]);
        if (earnings.size() == setup.earnings.size() && deductions.size() == setup.deductions.size())
            continue; // nothing left out: the template's band
        // Each kept field ends with a comma and each side with '|': earnings A, B and deduction C
        // give "A,B,|C,|", so payslips share a band only when both sides match.
        QString signature;
        for (const auto* side : {&earnings, &deductions}) {
            for (const payroll::PayItem& item : *side)
                signature += item.field + QLatin1Char(',');
            signature += QLatin1Char('|');
        }
        auto [at, added] = bySignature.try_emplace(signature, nullptr);
        if (added) {
            // Each variant is its own project loaded from the same template; unique_ptr keeps it
            // at a fixed address, so the band pointer survives growth of m_variants.
            auto project = std::make_unique<report::Project>();
            editStrips(*project, company.folder(), setup, earnings, deductions);
            at->second = stripBand(*project);
            m_variants.push_back(std::move(project));
        }
        m_rowBand[r] = at->second;
    }
}

report::Sources StripRows::sources() const
{
    report::Sources s{{{kSheetSourceName, &m_sheet}, {kParameterSourceName, &m_para}}};
    if (!m_rowBand.empty())
        s.rowBand = [this](int row) { return row >= 0 && size_t(row) < m_rowBand.size() ? m_rowBand[size_t(row)] : nullptr; };
    return s;
}

report::TableSource PayslipSource(const std::vector<payroll::Payslip>& slips)
{
    // This order is the table's column order; ID and SortIdx come first because the loop below
    // fills every column from index 2 on.
    QStringList fields{QStringLiteral("ID"), QStringLiteral("SortIdx"), QStringLiteral("GZMonth"), QStringLiteral("DepartName"),
                       QStringLiteral("EmpName"), QStringLiteral("ZWName"), QStringLiteral("WorkDays"), QStringLiteral("OneDayMOney")};
    fields << schema::EarningsColumns() << QStringLiteral("YFTotal") << schema::DeductionColumns() << QStringLiteral("KKTotal")
           << QStringLiteral("GZTotal") << QStringLiteral("QM") << QStringLiteral("EMail");
    std::vector<payroll::PayslipField> resolved;
    for (const QString& f : fields)
        resolved.push_back(payroll::PayslipField::of(f));
    std::vector<QStringList> rows;
    rows.reserve(slips.size());
    int sequence = 0;
    for (const payroll::Payslip& slip : slips) {
        QStringList row{QString::number(slip.id), QString::number(++sequence)};
        for (size_t c = 2; c < resolved.size(); ++c) {
            const payroll::PayslipField& f = resolved[c];
            // An amount not stored prints nothing, as on the sheet.
            row << (f.isAmount() && !slip.amount(f) ? QString() : slip.text(f));
        }
        rows.push_back(std::move(row));
    }
    return report::TableSource(fields, std::move(rows));
}

report::TableSource ParameterSource(const payroll::Company& company)
{
    const QStringList fields{QStringLiteral("EntName"), QStringLiteral("BillHeight"), QStringLiteral("PrintDays"),
                             QStringLiteral("ShowFloat"), QStringLiteral("ClientVer")};
    // A row that could not be read prints nothing of it.
    QStringList row;
    const data::ParameterRow& para = company.para();
    // When the row was not found, the table still has one row, with no cells.
    if (para.found)
        row << para.entName.toString() << para.billHeight.toString() << para.printDays.toString()
            << para.showFloat.toString() << para.clientVer.toString();
    return report::TableSource(fields, {row});
}

} // namespace printing
