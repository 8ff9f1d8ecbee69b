/*
 * Builds one payslip value per employee from a month's pay rows and answers lookups on them.
 * MonthPayslips reads chosen TGZ columns into Payslip values and gives each one a copy of the item
 * list and the format. value, shows, hides and shownItems then read that list through the
 * payslip's format. InOrderOf rearranges the payslips into a displayed row order.
 */
#include "paysheet/Payslip.h"

#include "common/Text.h"
#include "data/ParameterRow.h"
#include "data/Schema.h"
#include "paysheet/PaySheet.h"
#include "platform/db/Connection.h"

#include <QHash>

#include <cmath>

namespace paysheet {

QVariant Payslip::value(const QString& field) const
{
    // The fixed columns are checked before the items, ignoring letter case. GZMonth returns the
    // month passed to MonthPayslips, not a stored column.
    const std::pair<const char*, const QVariant> stored[] = {
        {"GZMonth", month},       {"DepartName", department}, {"EmpName", name},
        {"ZWName", position},     {"EMail", email},           {"QM", remark},
        {"WorkDays", workDays},   {"OneDayMOney", dayRate},   {"YFTotal", earningsTotal},
        {"KKTotal", deductionsTotal}, {"GZTotal", netPay}};
    for (const auto& [column, v] : stored)
        if (field.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return v;
    // The first item with that field wins; a field matching neither the fixed columns nor an item
    // gives a null QVariant.
    for (const PayslipItem& item : items)
        if (item.field.compare(field, Qt::CaseInsensitive) == 0)
            return item.amount;
    return {};
}

QString Payslip::amountText(const QVariant& amount) const
{
    // A null QVariant converts to 0.0, so an empty amount prints as zero in the payslip's format.
    return FormatFloat(amount.toDouble(), format.amount);
}

bool Payslip::shows(const PayslipItem& item) const
{
    // A disabled item is never shown. A zero item is hidden only when hideZero is set.
    return item.enabled && !(format.hideZero && IsZeroAmount(item.amount));
}

bool Payslip::hides(const QString& field) const
{
    // A field that is not one of the items, such as GZTotal, is never reported as hidden.
    for (const PayslipItem& item : items)
        if (item.field.compare(field, Qt::CaseInsensitive) == 0)
            return !shows(item);
    return false;
}

std::vector<const PayslipItem*> Payslip::shownItems(int type) const
{
    std::vector<const PayslipItem*> shown;
    for (const PayslipItem& item : items)
        if (item.type == type && shows(item))
            shown.push_back(&item);
    return shown;
}

PayslipFormat FormatOf(const data::ParameterRow& para)
{
    PayslipFormat f;
    // Each flag is on only when its parameter equals 1.
    f.amount = AmountFormatFor(para.showFloat.toInt());
    f.showDays = para.printDays.toInt() == 1;
    f.hideZero = para.hideZero.toInt() == 1;
    return f;
}

bool IsZeroAmount(const QVariant& amount)
{
    // What prints as 0.00 is zero: amounts are kept to the cent.
    return amount.isNull() || amount.toString().trimmed().isEmpty() || std::abs(amount.toDouble()) < 0.005;
}

std::vector<Payslip> InOrderOf(std::vector<Payslip> slips, const std::vector<qint64>& ids)
{
    // Maps each ID to its index; for a duplicate ID in slips, QHash::insert keeps the later index.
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

std::vector<Payslip> MonthPayslips(db::Connection& conn, const QString& month, const std::vector<payitems::PayItem>& items,
                                   const PayslipFormat& format)
{
    QStringList fields{QStringLiteral("ID"),          QStringLiteral("DepartName"), QStringLiteral("EmpName"),
                       QStringLiteral("ZWName"),      QStringLiteral("EMail"),      QStringLiteral("QM"),
                       QStringLiteral("WorkDays"),    QStringLiteral("OneDayMOney"), QStringLiteral("YFTotal"),
                       QStringLiteral("KKTotal"),     QStringLiteral("GZTotal")};
    // With the eleven fixed columns above, the first item's value is read at column 11.
    const int firstItem = int(fields.size());
    // An item names its column by data: only a pay row column of ours enters the statement.
    const QStringList columns = schema::EarningsColumns() + schema::DeductionColumns();
    for (const payitems::PayItem& item : items) {
        // The item field is upper-cased and must match a listed column exactly; for example "gz3"
        // matches only if "GZ3" is in the list. An unknown field selects NULL, so its amount is
        // null and only known column names enter the SQL.
        const qsizetype known = columns.indexOf(item.field.toUpper());
        fields << (known >= 0 ? columns[known] : QStringLiteral("NULL"));
    }
    // The row order comes from kPayRowOrder, appended after the month filter.
    db::Statement st(conn, QStringLiteral("Select %1 from TGZ where GZMonth=?").arg(fields.join(QLatin1Char(','))) + kPayRowOrder);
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
        p.workDays = st.columnValue(6);
        p.dayRate = st.columnValue(7);
        p.earningsTotal = st.columnValue(8);
        p.deductionsTotal = st.columnValue(9);
        p.netPay = st.columnValue(10);
        p.format = format;
        for (size_t i = 0; i < items.size(); ++i)
            p.items.push_back({items[i].field, items[i].name, items[i].type, items[i].enabled(), st.columnValue(firstItem + int(i))});
        slips.push_back(std::move(p));
    }
    return slips;
}

} // namespace paysheet
