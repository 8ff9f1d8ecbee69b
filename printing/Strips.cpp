#include "printing/Strips.h"

#include "common/Text.h"
#include "data/ParameterRow.h"
#include "data/Schema.h"
#include "data/uDM.h"
#include "payitems/ItemSet.h"
#include "payitems/TemplateChoice.h"
#include "paysheet/Payslip.h"
#include "paysheet/ShownSheet.h"
#include "platform/db/RecordSet.h"
#include "platform/ui/Ui.h"

#include <map>

namespace printing {

namespace {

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
        const double gapTop = top->top, gapBottom = bottom->top + bottom->height, gap = gapBottom - gapTop;
        constexpr double kSlack = 1e-9;
        for (int k = first; k < first + 10; ++k)
            for (const QString& name : names)
                if (report::Component* c = component(project, name + QString::number(k)))
                    c->visible = false;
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
void fillColumns(report::Project& project, const std::vector<payitems::PayItem>& items, const QString& caption,
                 const QString& amount, const QString& upper, const QString& lower, double room, int columns, bool fit)
{
    const int r = int(items.size());
    const double w = r > 0 ? room / r : room;
    for (int k = 1; k <= r; ++k) {
        const payitems::PayItem& item = items[size_t(k - 1)];
        SetRavText(project, caption + QString::number(k), item.name, k, w, fit);
        SetRavDataText(project, amount + QString::number(k), item.field, k, w, fit);
        SetRavRectangle(project, upper + QString::number(k), k, w, true, fit);
        SetRavRectangle(project, lower + QString::number(k), k, w, true, fit);
        keepCaptionInFrame(project, caption + QString::number(k), upper + QString::number(k));
    }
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
    std::vector<payitems::PayItem> earnings, deductions;
    payitems::TemplateChoice choice;
    double height = schema::kDefaultBillHeight;
    QString company;
    bool hideZero = false;
};

StripSetup readSetup(TDM& dm, const QString& month)
{
    db::Connection& conn = dm.ADOLocal;
    StripSetup s;
    s.earnings = payitems::MonthItems(conn, month, payitems::ItemType::Earnings, payitems::Reader::Payslips).items;
    s.deductions = payitems::MonthItems(conn, month, payitems::ItemType::Deductions, payitems::Reader::Payslips).items;
    // A row that cannot be read leaves the defaults: A4 height, no day printing, no name.
    data::ParameterRow para;
    ui::Quietly([&] { para = data::ReadParameterRow(dm.ADOLocal); });
    const QString h = para.billHeight.toString();
    const QString p = para.printDays.toString();
    if (!h.isEmpty())
        s.height = h.toDouble();
    s.choice = payitems::ChooseTemplate(p.isEmpty() ? QStringLiteral("0") : p, int(s.deductions.size()), int(s.earnings.size()));
    s.company = para.entName.toString();
    s.hideZero = para.hideZero.toInt() == 1;
    return s;
}

// Loads the chosen template and edits it for the given items of each side.
void editStrips(report::Project& project, const QString& programFolder, const StripSetup& setup,
                const std::vector<payitems::PayItem>& earnings, const std::vector<payitems::PayItem>& deductions)
{
    project.setProjectFile(setup.choice.path(programFolder, QStringLiteral(".RAV")));
    project.close();
    project.open();
    SetPageHeight(project, setup.height);
    SetRavTextOnly(project, QStringLiteral("TextTitle"), setup.company + QStringLiteral("工资单"));
    const bool fit = setup.choice.fitted;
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

// The items of a row that are not zero.
std::vector<payitems::PayItem> nonZero(const std::vector<payitems::PayItem>& items, const paysheet::ShownSheet& sheet, int row)
{
    std::vector<payitems::PayItem> kept;
    for (const payitems::PayItem& item : items) {
        const int c = sheet.columnOfField(item.field);
        if (c < 0 || !paysheet::IsZeroAmount(sheet.values[size_t(row)][size_t(c)]))
            kept.push_back(item);
    }
    return kept;
}

} // namespace

void PrepareStrips(report::Project& project, TDM& dm, const QString& programFolder, const QString& month)
{
    const StripSetup setup = readSetup(dm, month);
    editStrips(project, programFolder, setup, setup.earnings, setup.deductions);
}

StripRows::StripRows(TDM& dm, const QString& programFolder, const QString& month, const paysheet::ShownSheet& sheet,
                     const QString& amountFormat)
    : m_sheet(SheetSource(sheet, amountFormat)), m_para(ParameterSource(dm))
{
    const StripSetup setup = readSetup(dm, month);
    if (!setup.hideZero)
        return;
    // Rows that leave out the same items share one band.
    std::map<QString, const report::Component*> bySignature;
    m_rowBand.assign(size_t(sheet.rowCount()), nullptr);
    for (int r = 0; r < sheet.rowCount(); ++r) {
        std::vector<payitems::PayItem> earnings = nonZero(setup.earnings, sheet, r), deductions = nonZero(setup.deductions, sheet, r);
        if (earnings.size() == setup.earnings.size() && deductions.size() == setup.deductions.size())
            continue; // nothing left out: the template's band
        QString signature;
        for (const auto* side : {&earnings, &deductions}) {
            for (const payitems::PayItem& item : *side)
                signature += item.field + QLatin1Char(',');
            signature += QLatin1Char('|');
        }
        auto [at, added] = bySignature.try_emplace(signature, nullptr);
        if (added) {
            auto project = std::make_unique<report::Project>();
            editStrips(*project, programFolder, setup, earnings, deductions);
            at->second = stripBand(*project);
            m_variants.push_back(std::move(project));
        }
        m_rowBand[size_t(r)] = at->second;
    }
}

report::Sources StripRows::sources() const
{
    report::Sources s{{{kSheetSourceName, &m_sheet}, {kParameterSourceName, &m_para}}};
    if (!m_rowBand.empty())
        s.rowBand = [this](int row) { return row >= 0 && size_t(row) < m_rowBand.size() ? m_rowBand[size_t(row)] : nullptr; };
    return s;
}

report::TableSource SheetSource(const paysheet::ShownSheet& sheet, const QString& amountFormat)
{
    QStringList fields;
    for (const paysheet::ShownColumn& c : sheet.columns)
        fields << c.field;
    std::vector<QStringList> rows;
    rows.reserve(size_t(sheet.rowCount()));
    for (int r = 0; r < sheet.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const paysheet::ShownColumn& col = sheet.columns[size_t(c)];
            const QVariant& v = sheet.values[size_t(r)][size_t(c)];
            if (col.hasField && col.type == db::FieldType::Float && col.field.compare(QLatin1String("WorkDays"), Qt::CaseInsensitive) != 0)
                row << (v.isNull() ? QString() : FormatFloat(v.toDouble(), amountFormat));
            else
                row << sheet.texts[size_t(r)][c];
        }
        rows.push_back(row);
    }
    return report::TableSource(fields, std::move(rows));
}

report::TableSource ParameterSource(TDM& dm)
{
    const QStringList fields{QStringLiteral("EntName"), QStringLiteral("BillHeight"), QStringLiteral("PrintDays"),
                             QStringLiteral("ShowFloat"), QStringLiteral("ClientVer")};
    QStringList row;
    // One read of the row; a row that cannot be read prints nothing of it.
    ui::Quietly([&] {
        const data::ParameterRow para = data::ReadParameterRow(dm.ADOLocal);
        if (para.found)
            row << para.entName.toString() << para.billHeight.toString() << para.printDays.toString()
                << para.showFloat.toString() << para.clientVer.toString();
    });
    return report::TableSource(fields, {row});
}

} // namespace printing
