/*
 * Builds the pay sheet's view for a month: the column list titled from the month's item set, and
 * the order its pay rows open in. DefaultView joins the two parts: columns come from
 * SheetColumnsOf over ReadItemTitles, and rows are read from TGZ and sorted by department and
 * name. PayslipsAsShown takes a view the operator may have rearranged and applies its row order
 * and an output scope to the month's payslips.
 */
#include "payroll/SheetView.h"

#include "payroll/Company.h"
#include "payroll/Order.h"
#include "payroll/PayRow.h"
#include "platform/db/Connection.h"

namespace payroll {

ItemTitles ReadItemTitles(db::Connection& conn, const QString& month)
{
    return {MonthItems(conn, month, ItemType::Earnings, Reader::SheetColumns),
            MonthItems(conn, month, ItemType::Deductions, Reader::SheetColumns)};
}

std::vector<ViewColumn> SheetColumnsOf(const ItemTitles& titles, int printDays)
{
    // Only the value 1 shows the days worked and day rate columns; any other value hides them.
    const bool days = printDays == 1;
    std::vector<ViewColumn> c{{QStringLiteral("ID"), QString(), false},
                              {QStringLiteral("SortIdx"), QStringLiteral("序号")},
                              {QStringLiteral("GZMonth"), QStringLiteral("月度")},
                              {QStringLiteral("DepartName"), QStringLiteral("部门")},
                              {QStringLiteral("EmpName"), QStringLiteral("姓名")},
                              {QStringLiteral("ZWName"), QStringLiteral("职务")},
                              {QStringLiteral("WorkDays"), QStringLiteral("出勤天数"), days},
                              {QStringLiteral("OneDayMOney"), QStringLiteral("工资/天"), days}};
    // Appends count columns for slots first to first+count-1, pairing the k-th slot with the k-th
    // item of the list; deduction slots continue the numbering after the earnings slots.
    auto side = [&c](const ItemList& list, int first, int count, const QString& group) {
        for (int k = 0; k < count; ++k) {
            const QString field = SlotField(first + k);
            if (size_t(k) < list.items.size())
                c.push_back({field, group + QLatin1Char('|') + list.items[size_t(k)].name, list.items[size_t(k)].enabled()});
            else // a set made before the template had all items: no caption, nothing shown
                c.push_back({field, group + QLatin1Char('|') + field, false});
        }
    };
    side(titles.earnings, 0, kEarningsSlots, kEarningsGroup);
    c.push_back({QStringLiteral("YFTotal"), kEarningsGroup + QStringLiteral("|合计")});
    side(titles.deductions, kEarningsSlots, kDeductionSlots, kDeductionsGroup);
    // The earnings total is visible by default, but the deductions' total shows only when at least
    // one deduction is enabled.
    c.push_back({QStringLiteral("KKTotal"), kDeductionsGroup + QStringLiteral("|合计"), titles.anyDeductionEnabled()});
    c.push_back({QStringLiteral("GZTotal"), QStringLiteral("实发工资")});
    c.push_back({QStringLiteral("QM"), QStringLiteral("签名/备注")});
    c.push_back({QStringLiteral("EMail"), QStringLiteral("电子邮件地址"), false});
    c.push_back({QStringLiteral("LOGTime"), QStringLiteral("登记时间")});
    return c;
}

std::vector<Payslip> PayslipsAsShown(const Company& company, const QString& month, const SheetView& view,
                                     const OutputScope& scope)
{
    // Reordering comes before the scope filter, so the slips that are kept stay in the view's
    // order.
    return InScope(InOrderOf(ReadMonthSlips(company, month).slips, view.order), scope);
}

SheetView DefaultView(const Company& company, const QString& month)
{
    SheetView v;
    v.columns = SheetColumnsOf(ReadItemTitles(company.conn(), month), company.printDays());
    struct Row {
        qint64 id;
        QString department, name;
    };
    std::vector<Row> rows;
    // Rows arrive in ID order before SortByPerson arranges them by department, then name; the view
    // keeps only their IDs.
    db::Statement st(company.conn(), QStringLiteral("Select ID,DepartName,EmpName from TGZ where GZMonth=? order by ID"));
    st.bind({month});
    while (st.step())
        rows.push_back({st.columnValue(0).toLongLong(), st.columnValue(1).toString(), st.columnValue(2).toString()});
    SortByPerson(rows, [](const Row& r) { return r.department; }, [](const Row& r) { return r.name; });
    for (const Row& r : rows)
        v.order.push_back(r.id);
    return v;
}

} // namespace payroll
