/*
 * Reads a tax year's pay rows and sums them by person for the income tax. ReadTaxYear places each
 * pay month in a tax month, by its name or its stored TaxMonth. For each month it builds a
 * TaxRoles from that month's own items and reads only the columns those roles count. Each row's
 * TaxFigures is folded into its person through PeopleByBytes. EmploymentStart and BonusApart apply
 * per-person rules to the resulting book, and MissingTaxMonths reports the gaps before the tax
 * month.
 */
#include "payroll/TaxYear.h"

#include "platform/db/Connection.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace payroll {

int TaxMonthOfName(const QString& month)
{
    const QString t = month.trimmed();
    // Six digits after trimming: "202612" gives 202612, while "2026-12" or "209913" gives 0.
    if (t.size() != 6)
        return 0;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int v = t.toInt();
    const int year = v / 100, m = v % 100;
    return year >= 2000 && year <= 2099 && m >= 1 && m <= 12 ? v : 0;
}

int TaxMonthOf(db::Connection& conn, const QString& month)
{
    // A name that is itself a tax month wins over the stored value, which is checked by the same
    // rule.
    if (const int named = TaxMonthOfName(month))
        return named;
    db::Statement st(conn, QStringLiteral("Select TaxMonth from TGZMonth where GZMonth=?"));
    st.bind({month});
    return st.step() ? TaxMonthOfName(st.columnValue(0).toString()) : 0;
}

void StoreTaxMonth(db::Connection& conn, const QString& month, int taxMonth)
{
    // Stored as text; when no row is updated, the pay month has no TGZMonth row.
    if (conn.execute(QStringLiteral("Update TGZMonth set TaxMonth=? where GZMonth=?"), {QString::number(taxMonth), month}) < 1)
        throw db::DbError(QStringLiteral("The month to mark is gone."));
}

QString TaxMonthText(int taxMonth)
{
    // 202612 gives "2026年12月".
    return QStringLiteral("%1年%2月").arg(taxMonth / 100).arg(taxMonth % 100);
}

TaxRoles::TaxRoles(const std::vector<PayItem>& items, const SlotSet& counted, const QSet<QString>& schemeItems, AmountFormat format)
    : m_format(format)
{
    for (const PayItem& item : items) {
        const int slot = ItemSlot(item.field);
        // A slot keeps the first item that gave it a role; an item left at None leaves the slot
        // open for a later one.
        if (slot < 0 || !counted.test(size_t(slot)) || m_roles[size_t(slot)] != Role::None)
            continue;
        Role role = Role::None;
        const QString caption = item.name.trimmed();
        if (!IsDeductionSlot(slot)) {
            // On earnings slots, tax kind 1 is exempt, 2 is the annual bonus, and anything else is
            // taxable income.
            role = item.taxKind == 1 ? Role::Exempt : item.taxKind == 2 ? Role::Bonus : Role::Income;
        } else if (item.taxKind == 2) {
            // Only the first deduction marked as the tax becomes the tax slot; later ones set the
            // flag and stay uncounted.
            if (m_taxSlot < 0) {
                m_taxSlot = slot;
                role = Role::Tax;
            } else {
                m_severalTax = true;
            }
        } else if (item.taxKind == 1 || schemeItems.contains(caption)) {
            role = Role::Special;
            // Captions are tested in this order, so one naming both 养老 and 医疗 counts as pension;
            // deductions with neither tax kind 1 nor a scheme caption keep None.
            m_specialKind[size_t(slot)] = caption.contains(QStringLiteral("养老"))         ? 0
                                          : caption.contains(QStringLiteral("医疗"))       ? 1
                                          : caption.contains(QStringLiteral("失业"))       ? 2
                                          : caption.contains(QStringLiteral("公积金"))     ? 3
                                                                                           : 4;
        }
        m_roles[size_t(slot)] = role;
    }
}

TaxFigures TaxRoles::figures(const ItemAmounts& amounts) const
{
    TaxFigures f;
    for (int s = 0; s < kItemSlots; ++s) {
        const Amount& a = amounts[size_t(s)];
        // Empty amounts add nothing; each present amount is kept at the format's precision before
        // it is added.
        if (!a)
            continue;
        const Money m = m_format.kept(*a);
        switch (m_roles[size_t(s)]) {
        case Role::None: break;
        case Role::Income: f.income += m; break;
        case Role::Exempt: f.exempt += m; break;
        case Role::Bonus: f.bonus += m; break;
        case Role::Tax: f.withheld += m; break;
        case Role::Special: {
            // A special deduction adds to both the total and one of the five kinds, so special
            // equals the kinds' sum.
            f.special += m;
            Money* kinds[] = {&f.pension, &f.medical, &f.unemployment, &f.fund, &f.otherSpecial};
            *kinds[m_specialKind[size_t(s)]] += m;
            break;
        }
        }
    }
    return f;
}

TaxFigures& operator+=(TaxFigures& sum, const TaxFigures& row)
{
    // Only the members listed here are summed, so a new Money member must be added to this list.
    Money TaxFigures::*const members[] = {&TaxFigures::income,  &TaxFigures::exempt,  &TaxFigures::bonus,
                                          &TaxFigures::special, &TaxFigures::withheld, &TaxFigures::pension,
                                          &TaxFigures::medical, &TaxFigures::unemployment, &TaxFigures::fund,
                                          &TaxFigures::otherSpecial};
    for (Money TaxFigures::*m : members)
        sum.*m += row.*m;
    return sum;
}

QSet<QString> SchemeItemCaptions(db::Connection& conn)
{
    QSet<QString> captions;
    // Captions are trimmed and blanks skipped, to match the trimmed item captions that TaxRoles
    // compares.
    db::Statement st(conn, QStringLiteral("Select distinct trim(ItemCaption) from TSIPart where trim(ifnull(ItemCaption,''))<>''"));
    while (st.step())
        captions.insert(st.columnValue(0).toString());
    return captions;
}

namespace {

// The people of a year by their department and name as the file holds them (UTF-8), so
// that a row finds its person without a conversion; each name becomes an EmployeeKey once.
class PeopleByBytes {
public:
    explicit PeopleByBytes(std::unordered_map<QString, TaxYearPerson>& people) : m_people(people) {}

    // Repeat lookups find m_index by the raw bytes in the reused m_probe; an EmployeeKey is built
    // only on a pair's first appearance.
    TaxYearPerson& at(QByteArrayView department, QByteArrayView name)
    {
        m_probe.assign(department.data(), size_t(department.size()));
        m_probe.push_back(char(0x1F));
        m_probe.append(name.data(), size_t(name.size()));
        const auto found = m_index.find(m_probe);
        if (found != m_index.end())
            return *found->second;
        TaxYearPerson* p = &m_people[EmployeeKey(QString::fromUtf8(department), QString::fromUtf8(name))];
        // The stored pointer stays valid because the map's nodes do not move as it grows.
        m_index.emplace(m_probe, p);
        return *p;
    }

private:
    std::unordered_map<QString, TaxYearPerson>& m_people;
    std::unordered_map<std::string, TaxYearPerson*> m_index;
    std::string m_probe;
};

} // namespace

TaxYearBook ReadTaxYear(db::Connection& conn, int taxMonth, const QString& skipped, const QSet<QString>& schemeItems,
                        AmountFormat format)
{
    TaxYearBook book;
    const int year = taxMonth / 100;
    // The pay months of the year up to the tax month, in the order they were added.
    struct Month {
        QString name;
        int taxMonth;
        int order;
    };
    std::vector<Month> months;
    {
        db::Statement st(conn, QStringLiteral("Select GZMonth,TaxMonth from TGZMonth order by ID"));
        // The order counts every row in ID order, unplaced and out-of-year months included, so
        // monthOrder compares places across the whole table.
        int order = 0;
        while (st.step()) {
            const QString name = st.columnValue(0).toString();
            const bool isSkipped = name.compare(skipped, Qt::CaseInsensitive) == 0;
            // The skipped month is placed in the requested tax month, whatever its name or stored
            // value.
            int t = isSkipped ? taxMonth : TaxMonthOfName(name);
            if (t == 0)
                t = TaxMonthOfName(st.columnValue(1).toString());
            ++order;
            if (t == 0) {
                book.unplaced << name;
                continue;
            }
            if (t / 100 != year || t > taxMonth)
                continue;
            book.taxMonths.insert(t);
            // The skipped month marks its tax month as covered and records its place, but its rows
            // are not read.
            if (isSkipped) {
                book.skippedOrder = order;
                continue;
            }
            book.months.insert(name, t);
            months.push_back({name, t, order});
        }
    }
    PeopleByBytes people(book.people);
    for (const Month& m : months) {
        const std::vector<PayItem> items = MonthItems(conn, m.name, ItemType::Both, Reader::PayslipItems).items;
        const TaxRoles roles(items, TotalsRule::ofMonth(conn, m.name, format).counted(), schemeItems, format);
        // Only the columns the tax counts are read.
        std::vector<int> read;
        QStringList columns;
        for (int s = 0; s < kItemSlots; ++s)
            if (roles.counts(s)) {
                read.push_back(s);
                columns << SlotField(s);
            }
        db::Statement st(conn, QStringLiteral("Select DepartName,EmpName%1 from TGZ where GZMonth=?")
                                   .arg(columns.isEmpty() ? QString() : QLatin1Char(',') + columns.join(QLatin1Char(','))));
        st.bind({m.name});
        while (st.step()) {
            ItemAmounts amounts;
            for (size_t i = 0; i < read.size(); ++i)
                amounts[size_t(read[i])] = AmountAt(st, 2 + int(i));
            const TaxFigures f = roles.figures(amounts);
            TaxYearPerson& p = people.at(st.columnUtf8(0), st.columnUtf8(1));
            // Months come in ID order, not tax month order, so the earliest is taken by
            // comparison.
            if (p.firstTaxMonth == 0 || m.taxMonth < p.firstTaxMonth)
                p.firstTaxMonth = m.taxMonth;
            p.sum += f;
            if (m.taxMonth == taxMonth) {
                p.paidInTaxMonth = true;
                p.inTaxMonth += f;
            }
            if (f.bonus > Money())
                p.bonuses.push_back({m.taxMonth, m.order, f.bonus});
        }
    }
    return book;
}

int EmploymentStart(const Employee& person, int taxMonth, int firstPaidMonth, QString* why)
{
    const int year = taxMonth / 100, month = taxMonth % 100;
    // With tax month 202606: hired in 2025 gives 1, hired 2026-03 gives 3, and hired 2026-08 gives
    // 0 with why set.
    if (person.hireDate.isValid()) {
        if (person.hireDate.year() < year)
            return 1;
        if (person.hireDate.year() == year && person.hireDate.month() <= month)
            return person.hireDate.month();
        if (why)
            *why = QStringLiteral("任职受雇日期%1晚于纳税月份%2").arg(person.hireDate.toString(Qt::ISODate), TaxMonthText(taxMonth));
        return 0;
    }
    // Without a hire date, first paid 202604 gives 4; with no pay this year the result is the tax
    // month's own month, 6.
    return firstPaidMonth > 0 && firstPaidMonth / 100 == year ? std::min(firstPaidMonth % 100, month) : month;
}

int BonusApart(const std::vector<BonusRow>& bonuses, bool merged)
{
    if (merged)
        return -1;
    int first = -1;
    // Takes the positive bonus with the smallest (tax month, month order), so (202603,5) beats
    // (202607,2); on a tie the earlier index stays.
    for (size_t i = 0; i < bonuses.size(); ++i)
        if (bonuses[i].bonus > Money()
            && (first < 0 || std::pair(bonuses[i].taxMonth, bonuses[i].monthOrder)
                                 < std::pair(bonuses[size_t(first)].taxMonth, bonuses[size_t(first)].monthOrder)))
            first = int(i);
    return first;
}

QStringList MissingTaxMonths(const TaxYearBook& book, int firstMonth, int taxMonth)
{
    // Runs of missing months as one: "2026年1月至11月".
    QStringList missing;
    const int year = taxMonth / 100;
    int runStart = 0;
    auto close = [&](int last) {
        if (runStart == 0)
            return;
        missing << (last == runStart ? TaxMonthText(year * 100 + runStart)
                                     : QStringLiteral("%1至%2月").arg(TaxMonthText(year * 100 + runStart)).arg(last));
        runStart = 0;
    };
    // E.g. tax month 202607, first month 1, covered 202601 and 202605: month 2 opens a run that
    // month 5 closes as "2026年2月至4月", and month 6 opens one closed after the loop as "2026年6月".
    for (int m = std::max(firstMonth, 1); m < taxMonth % 100; ++m) {
        if (book.taxMonths.count(year * 100 + m))
            close(m - 1);
        else if (runStart == 0)
            runStart = m;
    }
    close(taxMonth % 100 - 1);
    return missing;
}

} // namespace payroll
