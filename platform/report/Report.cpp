/*
 * Reads and writes report templates as JSON into a tree of Components, lays out the first report's
 * pages against data sources, and renders them onto a paged device. Project::open parses with
 * readComponent and installs the tree only once every report has been read; save writes it back
 * through writeComponent. LayOut turns each Page into one or more PagePlans by stacking one band
 * per source row inside its first region. Render walks that plan, drawing the page components,
 * then the region components, then each planned band with its row. LayOut and Render both ask
 * Sources for per-row bands, so heights and drawing agree. All positions are in inches until draw
 * multiplies them by the device dpi.
 */
#include "platform/report/Report.h"

#include "platform/paper/Paper.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScreen>

#include <cmath>

namespace report {

namespace {

const QString kFormat = QStringLiteral("slipdesk-report");

// Maps each Kind to the name stored in a template. kindName and readComponent both search this
// table, so a Kind missing from it is written with an empty name and fails to read back.
const std::pair<Kind, const char*> kKindNames[] = {
    {Kind::Report, "Report"}, {Kind::Page, "Page"},           {Kind::Region, "Region"},       {Kind::Band, "Band"},
    {Kind::Text, "Text"},     {Kind::DataText, "DataText"},   {Kind::Rectangle, "Rectangle"}, {Kind::Line, "Line"},
};

QString kindName(Kind k)
{
    for (const auto& [kind, name] : kKindNames)
        if (kind == k)
            return QString::fromLatin1(name);
    return QString();
}

double screenDpi()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // Falls back to 96 when there is no primary screen.
    return s ? s->logicalDotsPerInchX() : 96.0;
}

// Reads one component; every value is checked, so a hand-edited file cannot mislead.
std::unique_ptr<Component> readComponent(const QJsonObject& o, const QString& file, int depth)
{
    // Builds the error instead of throwing it, so each check reads as throw fail(...).
    auto fail = [&](const QString& what) { return ReportError(kDamaged.arg(file, what)); };
    // Caps recursion at 32 levels, so a deeply nested file cannot exhaust the stack.
    if (depth > 32)
        throw fail(QStringLiteral("组件嵌套过深"));
    auto c = std::make_unique<Component>();
    const QString kind = o.value(QLatin1String("kind")).toString();
    bool known = false;
    // Names must match exactly, case included, and an unknown or missing kind is rejected.
    for (const auto& [k, name] : kKindNames)
        if (kind == QLatin1String(name)) {
            c->kind = k;
            known = true;
        }
    if (!known)
        throw fail(QStringLiteral("不认识的组件类型“%1”").arg(kind));
    c->name = o.value(QLatin1String("name")).toString();
    // A missing key takes its default, and a key present with anything but a finite number throws,
    // naming the component.
    auto number = [&](const char* key, double def) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return def;
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            throw fail(QStringLiteral("“%2”的%1不是数字").arg(QLatin1String(key), c->name));
        return v.toDouble();
    };
    c->left = number("left", 0);
    c->top = number("top", 0);
    c->width = number("width", 0);
    c->height = number("height", 0);
    c->fontSize = number("fontSize", 9);
    c->penWidth = number("penWidth", 0.01);
    // Converted to int before the range check, so 1.7 is read as 1.
    c->alignment = int(number("alignment", 0));
    // toBool gives the default both for a missing key and for a value that is not a boolean.
    c->visible = o.value(QLatin1String("visible")).toBool(true);
    c->bold = o.value(QLatin1String("bold")).toBool(false);
    c->autoSize = o.value(QLatin1String("autoSize")).toBool(true);
    c->dashed = o.value(QLatin1String("dashed")).toBool(false);
    c->customSize = o.value(QLatin1String("customSize")).toBool(false);
    c->text = o.value(QLatin1String("text")).toString();
    c->dataField = o.value(QLatin1String("dataField")).toString();
    c->dataSource = o.value(QLatin1String("dataSource")).toString();
    // Sizes a strip or a sheet can have: what lies past them only costs memory and time.
    for (const double v : {c->left, c->top, c->width, c->height})
        if (std::fabs(v) > kMostInches)
            throw fail(QStringLiteral("“%1”的位置或大小超过%2英寸").arg(c->name).arg(kMostInches));
    if (c->fontSize < kFontPoints.first || c->fontSize > kFontPoints.second)
        throw fail(QStringLiteral("“%1”的字号%2不在%3至%4磅之间").arg(c->name).arg(c->fontSize).arg(kFontPoints.first).arg(kFontPoints.second));
    // A page width or height of 0 passes here and means the page has no paper size of its own;
    // LayOut then requires paper to be chosen.
    if (c->kind == Kind::Page && ((c->width != 0 && c->width < kLeastPageInches) || (c->height != 0 && c->height < kLeastPageInches)))
        throw fail(QStringLiteral("页面“%1”小于%2英寸").arg(c->name).arg(kLeastPageInches));
    if (c->width < 0 || c->height < 0 || c->penWidth < 0 || c->penWidth > 1 || c->alignment < 0 || c->alignment > 2)
        throw fail(QStringLiteral("“%1”的数值不可能").arg(c->name));
    const QJsonValue kids = o.value(QLatin1String("children"));
    // Missing children means none; anything present that is not an array is rejected.
    if (!kids.isUndefined() && !kids.isArray())
        throw fail(QStringLiteral("the children of \"%1\" are no list").arg(c->name));
    for (const QJsonValue& child : kids.toArray()) {
        if (!child.isObject())
            throw fail(QStringLiteral("a child of \"%1\" is no component").arg(c->name));
        c->add(readComponent(child.toObject(), file, depth + 1));
    }
    return c;
}

QJsonObject writeComponent(const Component& c)
{
    // Only values that differ from readComponent's defaults are written, so reading the saved file
    // restores them.
    QJsonObject o{{QStringLiteral("kind"), kindName(c.kind)}, {QStringLiteral("name"), c.name}};
    auto put = [&](const char* key, double v, double def) {
        if (v != def)
            o.insert(QLatin1String(key), v);
    };
    put("left", c.left, 0);
    put("top", c.top, 0);
    put("width", c.width, 0);
    put("height", c.height, 0);
    // Font size, alignment and bold are saved only for text kinds, and pen width only for
    // rectangles and lines. On other kinds these fields read back as their defaults.
    if (c.kind == Kind::Text || c.kind == Kind::DataText) {
        put("fontSize", c.fontSize, 9);
        put("alignment", c.alignment, 0);
        if (c.bold)
            o.insert(QStringLiteral("bold"), true);
    }
    if (c.kind == Kind::Rectangle || c.kind == Kind::Line)
        put("penWidth", c.penWidth, 0.01);
    if (!c.visible)
        o.insert(QStringLiteral("visible"), false);
    // autoSize defaults to true on reading, so only a false on a Text is stored.
    if (c.kind == Kind::Text && !c.autoSize)
        o.insert(QStringLiteral("autoSize"), false);
    if (c.dashed)
        o.insert(QStringLiteral("dashed"), true);
    if (c.customSize)
        o.insert(QStringLiteral("customSize"), true);
    if (!c.text.isEmpty())
        o.insert(QStringLiteral("text"), c.text);
    if (!c.dataField.isEmpty())
        o.insert(QStringLiteral("dataField"), c.dataField);
    if (!c.dataSource.isEmpty())
        o.insert(QStringLiteral("dataSource"), c.dataSource);
    if (!c.children.empty()) {
        QJsonArray kids;
        for (const auto& child : c.children)
            kids.append(writeComponent(*child));
        o.insert(QStringLiteral("children"), kids);
    }
    return o;
}

// Searches direct children only and returns the first match in order.
const Component* firstOfKind(const Component& parent, Kind kind)
{
    for (const auto& c : parent.children)
        if (c->kind == kind)
            return c.get();
    return nullptr;
}

// The band a row prints with: its own when the sources give one.
const Component& bandOf(const Component& band, const Sources& sources, int row)
{
    // rowBand is optional; when it is absent or returns null for a row, the region's band is used.
    const Component* own = sources.rowBand ? sources.rowBand(row) : nullptr;
    return own ? *own : band;
}

QRectF inches(double left, double top, double width, double height, double dpi)
{
    return QRectF(left * dpi, top * dpi, width * dpi, height * dpi);
}

Qt::Alignment alignmentOf(int a)
{
    // Any code other than 1 or 2 aligns left.
    return Qt::AlignVCenter | (a == 1 ? Qt::AlignHCenter : a == 2 ? Qt::AlignRight : Qt::AlignLeft);
}

// Draws a component and its children at an offset (inches), data texts from one row.
void draw(QPainter& p, const Component& c, double dx, double dy, double dpi, const Sources& sources,
          const DataSource* rowSource, int row)
{
    if (!c.visible)
        return;
    // Offsets add up down the tree, so every component's left and top are relative to its parent.
    const double x = dx + c.left, y = dy + c.top;
    switch (c.kind) {
    case Kind::Text:
    case Kind::DataText: {
        QString text = c.text;
        if (c.kind == Kind::DataText) {
            // The band's source gives the current row; another source its first row.
            const DataSource* named = c.dataSource.isEmpty() ? rowSource : sources.find(c.dataSource);
            const int r = named == rowSource ? row : 0;
            // The field name is trimmed before lookup, and an unknown source or out-of-range row
            // gives empty text.
            text = named && r >= 0 && r < named->rowCount() ? named->text(r, c.dataField.trimmed()) : QString();
        }
        // An auto-sized label's width is its measured text width, so it needs no fitting and
        // nothing clips it.
        const bool sized = c.kind == Kind::Text && c.autoSize; // its box is its text
        if (sized) {
            p.setFont(c.font());
            p.drawText(inches(x, y, c.shownWidth(), c.height, dpi), alignmentOf(c.alignment) | Qt::TextDontClip, text);
            break;
        }
        // Text in a box keeps off the frame drawn around it.
        QRectF box = inches(x, y, c.width, c.height, dpi);
        box.adjust(kTextInset * dpi, 0, -kTextInset * dpi, 0);
        // FitText returns the font and flags used to draw; only plain Text passes true as the last
        // argument.
        const paper::FittedText fitted = paper::FitText(p.device(), c.font(), box, text, c.kind == Kind::Text);
        p.setFont(fitted.font);
        p.drawText(box, alignmentOf(c.alignment) | fitted.flags, text);
        break;
    }
    case Kind::Rectangle:
        // Pen widths are in inches like positions, so they scale with the device dpi.
        p.setPen(QPen(Qt::black, c.penWidth * dpi));
        p.setBrush(Qt::NoBrush);
        p.drawRect(inches(x, y, c.width, c.height, dpi));
        break;
    case Kind::Line: {
        QPen pen(Qt::black, c.penWidth * dpi);
        if (c.dashed)
            pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        // Width and height give the end point relative to the start.
        p.drawLine(QPointF(x * dpi, y * dpi), QPointF((x + c.width) * dpi, (y + c.height) * dpi));
        break;
    }
    default:
        break;
    }
    // The children of regions and bands are placed by LayOut and Render, which draw them
    // separately.
    if (c.kind == Kind::Band || c.kind == Kind::Region)
        return; // drawn by the layout
    for (const auto& child : c.children)
        draw(p, *child, x, y, dpi, sources, rowSource, row);
    // Puts back a plain pen after a rectangle or line changed its width or style.
    p.setPen(Qt::black);
}

} // namespace

// Takes ownership and returns the child's pointer for further setup; it stays valid while the
// child is held.
Component* Component::add(std::unique_ptr<Component> child)
{
    children.push_back(std::move(child));
    return children.back().get();
}

// Depth-first search: each child is tested before its own subtree, and the first case-insensitive
// match wins.
Component* Component::find(const QString& wanted) const
{
    for (const auto& c : children) {
        if (c->name.compare(wanted, Qt::CaseInsensitive) == 0)
            return c.get();
        if (Component* deeper = c->find(wanted))
            return deeper;
    }
    return nullptr;
}

QFont Component::font() const
{
    return paper::PrintFont(fontSize, bold);
}

double Component::shownWidth() const
{
    if (kind != Kind::Text || !autoSize)
        return width;
    // Measured with default font metrics in pixels and divided by the screen dpi to give inches.
    return QFontMetricsF(font()).horizontalAdvance(text) / screenDpi();
}

void Component::setText(const QString& t)
{
    text = t;
    // Keeps an auto-sized label's stored width equal to its text, so it is saved and drawn at the
    // size shown.
    if (kind == Kind::Text && autoSize)
        width = shownWidth();
}

QString TableSource::text(int row, const QString& field) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    // Field names match case-insensitively and the first matching field wins; a row shorter than
    // the fields gives an empty value.
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return m_rows[size_t(row)].value(i);
    return QString();
}

void Project::open()
{
    // The previous project is closed first, even when reading then fails.
    close();
    QFile f(m_file);
    if (!f.exists())
        throw ReportError(QStringLiteral("The following reporting project does not exist:\n\"%1\"").arg(m_file));
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("The report template \"%1\" cannot be read: %2").arg(m_file, f.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    // A file that parses to an array rather than an object is rejected too.
    if (doc.isNull() || !doc.isObject())
        throw ReportError(kDamaged.arg(m_file, error.errorString()));
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("format")).toString() != kFormat || !o.value(QLatin1String("reports")).isArray())
        throw ReportError(QStringLiteral("文件“%1”不是报表模板").arg(m_file));
    auto root = std::make_unique<Component>();
    root->kind = Kind::Report;
    // Every report must be read whole before any is kept. m_root is replaced only at the end, so a
    // throw never installs a partial tree.
    for (const QJsonValue& r : o.value(QLatin1String("reports")).toArray()) {
        if (!r.isObject())
            throw ReportError(kDamaged.arg(m_file, QStringLiteral("报表不是组件")));
        std::unique_ptr<Component> report = readComponent(r.toObject(), m_file, 0);
        if (report->kind != Kind::Report)
            throw ReportError(kDamaged.arg(m_file, QStringLiteral("“%1”不是报表").arg(report->name)));
        root->add(std::move(report));
    }
    m_root = std::move(root);
}

Component* Project::findComponent(const QString& dottedPath) const
{
    if (!m_root)
        return nullptr;
    // Each dotted part is looked up among the current component's direct children only,
    // case-insensitively. When names repeat, the last match wins. A path of three parts descends
    // three levels from the root.
    const Component* at = m_root.get();
    for (const QString& part : dottedPath.split(QLatin1Char('.'))) {
        const Component* next = nullptr;
        for (const auto& c : at->children)
            if (c->name.compare(part, Qt::CaseInsensitive) == 0)
                next = c.get();
        if (!next)
            return nullptr;
        at = next;
    }
    return const_cast<Component*>(at);
}

Component* Project::firstReport() const
{
    // Only this first report is ever laid out by LayOut.
    return m_root && !m_root->children.empty() ? m_root->children.front().get() : nullptr;
}

void Project::save(const QString& path) const
{
    if (!m_root)
        throw ReportError(QStringLiteral("No report project is open"));
    QJsonArray reports;
    for (const auto& r : m_root->children)
        reports.append(writeComponent(*r));
    const QJsonObject o{{QStringLiteral("format"), kFormat}, {QStringLiteral("version"), 1}, {QStringLiteral("reports"), reports}};
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old template in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson(QJsonDocument::Indented)) < 0 || !f.commit())
        throw ReportError(QStringLiteral("Cannot write the report template \"%1\": %2").arg(path, f.errorString()));
}

const DataSource* Sources::find(const QString& name) const
{
    // A linear, case-insensitive search in which the first registered name wins.
    for (const auto& [n, s] : named)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}

QPageLayout PaperLayout(const QSizeF& inches)
{
    // QPageSize takes the portrait size, so paper wider than tall is transposed and marked
    // landscape; 11 × 8.5 inches becomes an 8.5 × 11 page turned across. Margins are zero because
    // components carry their own positions.
    const bool across = inches.width() > inches.height();
    return QPageLayout(QPageSize(across ? inches.transposed() : inches, QPageSize::Inch),
                       across ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

std::vector<PagePlan> LayOut(const Project& project, const Sources& sources, const QSizeF& paper)
{
    std::vector<PagePlan> plan;
    const Component* report = project.firstReport();
    if (!report)
        throw ReportError(QStringLiteral("The report project \"%1\" holds no report").arg(project.projectFile()));
    // Children that are not pages are skipped, and each page yields at least one plan entry, even
    // with no rows.
    for (const auto& pageHolder : report->children) {
        const Component* page = pageHolder.get();
        if (page->kind != Kind::Page)
            continue;
        const Component* region = firstOfKind(*page, Kind::Region);
        const Component* band = region ? firstOfKind(*region, Kind::Band) : nullptr;
        // Only a page's first region and that region's first band are paged.
        const DataSource* source = band ? sources.find(band->dataSource) : nullptr;
        // A chosen paper overrides every page's own size.
        const bool chosen = paper.isValid() && !paper.isEmpty();
        if (!chosen && (page->width < kLeastPageInches || page->height < kLeastPageInches))
            throw ReportError(kDamaged.arg(project.projectFile(), QStringLiteral("页面“%1”没有纸张大小").arg(page->name)));
        PagePlan current{page, chosen ? paper : QSizeF(page->width, page->height), {}};
        if (band && source && band->height > 0) {
            // A band moves whole to the next page when the region or the paper ends first.
            const double bottom = chosen ? paper.height() : std::min(region->top + region->height, page->height);
            double y = region->top;
            for (int row = 0; row < source->rowCount(); ++row) {
                const double height = bandOf(*band, sources, row).height;
                // The first band on a page is always placed, even when it is taller than the room,
                // so rows always advance. With region top 1, bottom 5 and bands 1.5 high, rows go
                // at 1 and 2.5; the third would end at 5.5, so it starts the next page at 1.
                if (y + height > bottom + 1e-9 && !current.bands.empty()) {
                    plan.push_back(current);
                    current.bands.clear();
                    y = region->top;
                }
                // y is in page inches, so Render draws the band at this top without adding the
                // region's top again.
                current.bands.push_back({y, row});
                y += height;
            }
        }
        plan.push_back(current);
    }
    return plan;
}

void Render(const std::vector<PagePlan>& plan, const Sources& sources, QPagedPaintDevice& device,
            const std::function<bool(int page)>& beforePage)
{
    if (plan.empty())
        return;
    // The first page's layout must be set before begin(); later pages set theirs before newPage().
    device.setPageLayout(PaperLayout(plan.front().paper));
    QPainter p;
    if (!p.begin(&device))
        throw ReportError(QStringLiteral("The output cannot be written"));
    // Inches are multiplied by this value to reach device units.
    const double dpi = device.logicalDpiX();
    for (size_t i = 0; i < plan.size(); ++i) {
        // beforePage gets the 1-based page number and returns false to stop; pages already drawn
        // stay in the output.
        if (beforePage && !beforePage(int(i) + 1))
            break; // cancelled
        const PagePlan& pp = plan[i];
        if (i > 0) {
            device.setPageLayout(PaperLayout(pp.paper));
            device.newPage();
        }
        // Drawing order is the page components, then the region's non-band components, then the
        // bands on top.
        for (const auto& c : pp.page->children)
            if (c->kind != Kind::Region)
                draw(p, *c, 0, 0, dpi, sources, nullptr, -1);
        const Component* region = firstOfKind(*pp.page, Kind::Region);
        if (!region)
            continue;
        for (const auto& c : region->children)
            if (c->kind != Kind::Band)
                draw(p, *c, region->left, region->top, dpi, sources, nullptr, -1);
        const Component* band = firstOfKind(*region, Kind::Band);
        const DataSource* source = band ? sources.find(band->dataSource) : nullptr;
        bool cancelled = false;
        for (size_t k = 0; k < pp.bands.size(); ++k) {
            const auto& [top, row] = pp.bands[k];
            // Asked again before each further band (a strip), so that a stop acts within a page.
            if (k > 0 && beforePage && !beforePage(int(i) + 1)) {
                cancelled = true;
                break;
            }
            // Each row may have its own band from rowBand, the same one LayOut used for its
            // height.
            const Component& shown = bandOf(*band, sources, row);
            // Band children are offset horizontally by the region's and band's left, and
            // vertically by the planned top.
            for (const auto& c : shown.children)
                draw(p, *c, region->left + shown.left, top, dpi, sources, source, row);
        }
        if (cancelled)
            break;
    }
    // end() finishes the output even after a cancel.
    p.end();
}

} // namespace report
