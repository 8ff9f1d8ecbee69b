/*
 * Builds one month's payslips from its pay rows and item set, and answers the per-field questions
 * that every output asks of a payslip. MonthPayslips reads the item set once, turns it into a
 * column list and a template of items, then copies that template into each row's Payslip and fills
 * in the amounts before sorting by department and name. PayslipField::of turns a column name into
 * a kind and slot once. After that, text, amount and hides only switch on the kind, and item
 * lookups scan the payslip's own items. InOrderOf re-sorts the finished payslips to a caller's ID
 * order.
 */
#include "payroll/Payslip.h"

#include "data/ParameterRow.h"
#include "payroll/Company.h"
#include "payroll/Order.h"
#include "payroll/PayRow.h"
#include "platform/db/Connection.h"

#include <QHash>

namespace payroll {

// A flag is on only when its parameter reads exactly 1. Empty or other values leave it off.
PayslipFormat FormatOf(const data::ParameterRow& para)
{
    PayslipFormat f;
    f.amount = AmountFormat::of(para);
    f.showDays = para.printDays.toInt() == 1;
    f.hideZero = para.hideZero.toInt() == 1;
    return f;
}

// The named columns are matched first, then item columns through ItemSlot, so "gz3" resolves to
// Item with slot 2. Any other name falls through to the default field: None with slot -1.
PayslipField PayslipField::of(QStringView column)
{
    using K = Kind;
    static const std::pair<const char*, K> named[] = {
        {"GZMonth", K::Month},         {"DepartName", K::Department},    {"EmpName", K::Name},
        {"ZWName", K::Position},       {"EMail", K::Email},              {"QM", K::Remark},
        {"WorkDays", K::WorkDays},     {"OneDayMOney", K::DayRate},      {"YFTotal", K::EarningsTotal},
        {"KKTotal", K::DeductionsTotal}, {"GZTotal", K::NetPay}};
    for (const auto& [name, kind] : named)
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return {kind, -1};
    if (const int slot = ItemSlot(column); slot >= 0)
        return {K::Item, slot};
    return {};
}

// A linear scan that returns the first item with this slot. A slot the month's item set does not
// carry gives null.
const PayslipItem* Payslip::item(int slot) const
{
    for (const PayslipItem& i : items)
        if (i.slot == slot)
            return &i;
    return nullptr;
}

QString Payslip::daysText() const
{
    return workDays ? Money::fromStored(*workDays).text(2) : QString();
}

// An item field whose slot is not in the month's set gives an empty amount, as does every text
// field.
Amount Payslip::amount(const PayslipField& field) const
{
    switch (field.kind) {
    case PayslipField::Kind::DayRate:
        return dayRate;
    case PayslipField::Kind::EarningsTotal:
        return earningsTotal;
    case PayslipField::Kind::DeductionsTotal:
        return deductionsTotal;
    case PayslipField::Kind::NetPay:
        return netPay;
    case PayslipField::Kind::Item: {
        const PayslipItem* i = item(field.slot);
        return i ? i->amount : Amount();
    }
    default:
        return std::nullopt;
    }
}

// All amount kinds, Item included, reach the default branch, so an empty amount prints as 0 in the
// payslip's format.
QString Payslip::text(const PayslipField& field) const
{
    switch (field.kind) {
    case PayslipField::Kind::None:
        return QString();
    case PayslipField::Kind::Month:
        return month;
    case PayslipField::Kind::Department:
        return department;
    case PayslipField::Kind::Name:
        return name;
    case PayslipField::Kind::Position:
        return position;
    case PayslipField::Kind::Email:
        return email;
    case PayslipField::Kind::Remark:
        return remark;
    case PayslipField::Kind::WorkDays:
        return daysText();
    default:
        return amountText(amount(field));
    }
}

// A field that is not an item, or an item missing from the month's set, is never hidden. Only an
// item that is present and fails shows() is.
bool Payslip::hides(const PayslipField& field) const
{
    if (field.kind != PayslipField::Kind::Item)
        return false;
    const PayslipItem* i = item(field.slot);
    return i && !shows(*i);
}

// The returned pointers point into this payslip's items vector.
std::vector<const PayslipItem*> Payslip::shownItems(int type) const
{
    std::vector<const PayslipItem*> shown;
    for (const PayslipItem& i : items)
        if (i.type == type && shows(i))
            shown.push_back(&i);
    return shown;
}

// The slips are indexed by ID, and the list is then rebuilt by walking `ids`. For example, slips
// with IDs 5, 3, 9 and ids [9, 5] give [9, 5], and the payslip with ID 3 is dropped. An ID with no
// payslip is skipped.
std::vector<Payslip> InOrderOf(std::vector<Payslip> slips, const std::vector<qint64>& ids)
{
    QHash<qint64, size_t> at;
    for (size_t i = 0; i < slips.size(); ++i)
        at.insert(slips[i].id, i);
    std::vector<Payslip> ordered;
    ordered.reserve(ids.size());
    for (qint64 id : ids) {
        const auto found = at.constFind(id);
        if (found != at.constEnd())
            ordered.push_back(std::move(slips[*found]));
    }
    return ordered;
}

std::vector<Payslip> MonthPayslips(db::Connection& conn, const QString& month, const PayslipFormat& format)
{
    const ItemList set = MonthItems(conn, month, ItemType::Both, Reader::PayslipItems);
    std::vector<PayslipItem> items;
    QStringList fields{QStringLiteral("ID"),          QStringLiteral("DepartName"), QStringLiteral("EmpName"),
                       QStringLiteral("ZWName"),      QStringLiteral("EMail"),      QStringLiteral("QM"),
                       QStringLiteral("WorkDays"),    QStringLiteral("OneDayMOney"), QStringLiteral("YFTotal"),
                       QStringLiteral("KKTotal"),     QStringLiteral("GZTotal")};
    // The item columns start right after the eleven fixed ones, at index 11. Each item's amount is
    // read from firstItem plus its place in the item set.
    const int firstItem = int(fields.size());
    for (const PayItem& item : set.items) {
        // An item names its column by data: only a pay row column of ours enters the statement.
        const int slot = ItemSlot(item.field);
        // An item whose field is not a pay row column selects a literal NULL. This keeps every
        // later column index aligned, and that item's amount reads as none.
        fields << (slot >= 0 ? SlotField(slot) : QStringLiteral("NULL"));
        items.push_back({slot >= 0 ? SlotField(slot) : item.field, slot, item.name, item.type, item.enabled(), {}});
    }
    // Only the field names checked above go into the SQL text. The month is bound as a parameter,
    // and rows arrive in ID order until they are sorted.
    db::Statement st(conn, QStringLiteral("Select %1 from TGZ where GZMonth=? order by ID").arg(fields.join(QLatin1Char(','))));
    st.bind({month});
    std::vector<Payslip> slips;
    while (st.step()) {
        Payslip p;
        p.id = st.columnValue(0).toLongLong();
        p.month = month;
        p.department = st.columnValue(1).toString();
        p.name = st.columnValue(2).toString();
        p.position = st.columnValue(3).toString();
        p.email = st.columnValue(4).toString();
        p.remark = st.columnValue(5).toString();
        // A null WorkDays value stays empty, so daysText prints nothing rather than 0.00.
        if (const QVariant days = st.columnValue(6); !days.isNull())
            p.workDays = days.toDouble();
        p.dayRate = AmountOf(st.columnValue(7));
        p.earningsTotal = AmountOf(st.columnValue(8));
        p.deductionsTotal = AmountOf(st.columnValue(9));
        p.netPay = AmountOf(st.columnValue(10));
        p.format = format;
        // Each payslip gets its own copy of the item template. Only the amounts differ from row to
        // row.
        p.items = items;
        for (size_t i = 0; i < items.size(); ++i)
            p.items[i].amount = AmountOf(st.columnValue(firstItem + int(i)));
        slips.push_back(std::move(p));
    }
    SortByPerson(slips, [](const Payslip& p) { return p.department; }, [](const Payslip& p) { return p.name; });
    return slips;
}

MonthSlips ReadMonthSlips(const Company& company, const QString& month)
{
    return {company.name(), MonthPayslips(company.conn(), month, FormatOf(company.para()))};
}

} // namespace payroll
