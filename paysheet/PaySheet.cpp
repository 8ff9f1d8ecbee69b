/*
 * Builds the pay sheet grid: the fixed column layout with its titles, formats and footers, the
 * per-month item titles and day-column visibility, and the queries that fill the sheet and month
 * record sets. SheetColumns gives the layout. ApplyItemTitles and ApplyDayColumns then change grid
 * columns found by field name, so those columns must already be in the grid. Each Open function
 * closes its record set, sets the statement and opens it again, so any earlier query is dropped.
 */
#include "paysheet/PaySheet.h"

#include "data/Schema.h"
#include "payroll/Order.h"
#include "payroll/PayRow.h"
#include "common/Text.h"
#include "platform/db/RecordSet.h"
#include "platform/grid/DBGrid.h"

namespace paysheet {

namespace {

// Only the field, title and width are set; alignment, format and footer keep the grid::Column
// defaults.
grid::Column textColumn(const char* field, const QString& title, int width)
{
    grid::Column c(QString::fromLatin1(field), title);
    c.width = width;
    return c;
}

// Right-aligned, shown in the whole-number format, with a sum footer; the day and rate columns
// override parts of this.
grid::Column amountColumn(const QString& field, const QString& title, int width)
{
    grid::Column c(field, title);
    c.width = width;
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = kWholeFormat;
    c.footer = grid::FooterKind::Sum;
    c.footerFormat = kWholeFormat;
    return c;
}

} // namespace

QString SheetCaption(const QString& month)
{
    return QStringLiteral("月度[") + month + QStringLiteral("]工资发放明细表");
}

bool IsAmountColumn(const QString& f)
{
    // The day rate is money too: shown at the amount format, as the strips print it.
    static const QStringList totals{QStringLiteral("YFTotal"), QStringLiteral("KKTotal"), QStringLiteral("GZTotal"),
                                    QStringLiteral("OneDayMOney")};
    // Letter case is ignored, so "gztotal" counts as an amount; WorkDays does not, although
    // FloatFields lists it.
    return schema::EarningsColumns().contains(f, Qt::CaseInsensitive)
           || schema::DeductionColumns().contains(f, Qt::CaseInsensitive) || totals.contains(f, Qt::CaseInsensitive);
}

QStringList FloatFields()
{
    QStringList f = schema::EarningsColumns() + schema::DeductionColumns();
    f << QStringLiteral("WorkDays") << QStringLiteral("OneDayMOney") << QStringLiteral("YFTotal")
      << QStringLiteral("KKTotal") << QStringLiteral("GZTotal");
    return f;
}

std::vector<grid::Column> SheetColumns()
{
    std::vector<grid::Column> cols;
    // ID stays in the grid as a hidden column.
    grid::Column id = textColumn("ID", QString(), 40);
    id.visible = false;
    cols.push_back(id);
    grid::Column no = textColumn("SortIdx", QStringLiteral("序号"), 40);
    no.alignment = Qt::AlignCenter;
    // The sequence column's footer carries the fixed label, and the name column's footer counts
    // the rows.
    no.footer = grid::FooterKind::Text;
    no.footerText = QStringLiteral("合计");
    no.footerAlignment = Qt::AlignCenter;
    cols.push_back(no);
    cols.push_back(textColumn("GZMonth", QStringLiteral("月度"), 60));
    cols.push_back(textColumn("DepartName", QStringLiteral("部门"), 80));
    grid::Column name = textColumn("EmpName", QStringLiteral("姓名"), 70);
    name.footer = grid::FooterKind::Count;
    name.footerFormat = kCountFormat;
    cols.push_back(name);
    cols.push_back(textColumn("ZWName", QStringLiteral("职务"), 60));
    // Days and rate are built as amount columns and then lose their footer, so no sum is shown for
    // them; days also switch to the decimal format.
    grid::Column days = amountColumn(QStringLiteral("WorkDays"), QStringLiteral("出勤天数"), 60);
    days.displayFormat = kDecimalFormat;
    days.footer = grid::FooterKind::None;
    cols.push_back(days);
    grid::Column rate = amountColumn(QStringLiteral("OneDayMOney"), QStringLiteral("工资/天"), 60);
    rate.footer = grid::FooterKind::None;
    cols.push_back(rate);
    for (const QString& f : schema::EarningsColumns())
        cols.push_back(amountColumn(f, payroll::kEarningsGroup + QLatin1Char('|') + f, 70));
    cols.push_back(amountColumn(QStringLiteral("YFTotal"), payroll::kEarningsGroup + QStringLiteral("|合计"), 76));
    for (const QString& f : schema::DeductionColumns())
        cols.push_back(amountColumn(f, payroll::kDeductionsGroup + QLatin1Char('|') + f, 70));
    cols.push_back(amountColumn(QStringLiteral("KKTotal"), payroll::kDeductionsGroup + QStringLiteral("|合计"), 76));
    cols.push_back(amountColumn(QStringLiteral("GZTotal"), QStringLiteral("实发工资"), 80));
    cols.push_back(textColumn("QM", QStringLiteral("签名/备注"), 80));
    grid::Column mail = textColumn("EMail", QStringLiteral("电子邮件地址"), 120);
    mail.visible = false;
    cols.push_back(mail);
    grid::Column at = textColumn("LOGTime", QStringLiteral("登记时间"), 100);
    at.displayFormat = kLogTimeFormat;
    cols.push_back(at);
    return cols;
}

void ApplyItemTitles(grid::DBGrid& g, const payroll::ItemTitles& titles)
{
    // Titles and visibility of the item columns and the deductions' total, as the core
    // lays the sheet out; the day columns keep theirs (ApplyDayColumns).
    for (const payroll::ViewColumn& c : payroll::SheetColumnsOf(titles, 0)) {
        // Only item slots and KKTotal are changed. YFTotal, GZTotal, the day columns and the text
        // columns keep their titles and visibility.
        if (payroll::ItemSlot(c.field) < 0 && c.field.compare(QLatin1String("KKTotal"), Qt::CaseInsensitive) != 0)
            continue;
        const int column = g.columnOfField(c.field);
        g.setColumnTitle(column, c.title);
        g.setColumnVisible(column, c.visible);
    }
}

void ApplyDayColumns(grid::DBGrid& g, int printDays)
{
    // Only printDays == 1 shows days and rate; 0 or any other value hides both.
    g.setColumnVisible(g.columnOfField(QStringLiteral("WorkDays")), printDays == 1);
    g.setColumnVisible(g.columnOfField(QStringLiteral("OneDayMOney")), printDays == 1);
}

void OpenSheetRows(db::RecordSet& sheet, const QString& month)
{
    // Closing first means the new statement and order take effect on the following open.
    sheet.close();
    // In department and name order, put in order in memory: one key per row is much
    // quicker than the collation called for each comparison of a sort.
    sheet.setSql(QStringLiteral("Select * from TGZ where GZMonth=?"), {month});
    // The rows are ordered in memory by the person-order fields rather than by an ORDER BY clause.
    sheet.setOrder(payroll::kPersonOrderFields);
    sheet.open();
}

void OpenMonthList(db::RecordSet& months)
{
    months.close();
    // Descending ID puts the newest month first.
    months.setSql(QStringLiteral("select * from  TGZMonth Order by ID Desc"));
    months.open();
}

void OpenHistoryMonths(db::RecordSet& months)
{
    months.close();
    // Distinct month names, sorted as text, so each month with pay rows appears once.
    months.setSql(QStringLiteral("select Distinct GZMonth from TGZ Order by GZMonth Desc"));
    months.open();
}

} // namespace paysheet
