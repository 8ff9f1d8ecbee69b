/*
 * Computes a pay month's rows in memory and stores them later as a separate step. ComputeMonth
 * settles the tax month and hands a MonthRun the result to fill. MonthRun builds its MonthPlan
 * once: the formula order split at the income tax, the deduction slots by caption, and which
 * sources are needed. It then reads the directory, schemes and tax-year book only when the plan
 * needs them. Each row in scope then goes through scheme shares, before-tax formulas, cumulative
 * income tax and after-tax formulas, and its changed slots are recorded. StoreComputation writes
 * the changed columns and recomputed totals in one transaction.
 */
#include "payroll/ComputePay.h"

#include "payroll/Employees.h"
#include "payroll/Formula.h"
#include "payroll/IncomeTax.h"
#include "payroll/ItemSet.h"
#include "payroll/Order.h"
#include "payroll/Schemes.h"
#include "payroll/TaxYear.h"
#include "platform/db/Connection.h"

#include <QHash>
#include <QSet>

#include <map>
#include <memory>

namespace payroll {

namespace {

// Days worked as an exact number: a stored double read to six places.
Decimal daysOf(double days)
{
    // Decimal::parse accepts no sign, so the sign is removed before formatting and multiplied back
    // afterwards. For example, -2.5 becomes "2.500000", which parses to 5/2 and then becomes -5/2.
    // Text that does not parse yields zero.
    return Decimal::parse(QString::number(std::fabs(days), 'f', 6)).value_or(Decimal()) * Decimal::of(days < 0 ? -1 : 1);
}

// An empty amount reads as zero, and money reads as cents over 100.
Decimal decimalOf(const Amount& a)
{
    return a ? Decimal::ofMoney(*a) : Decimal();
}

// What the month's run computes, prepared once for all its rows.
struct MonthPlan {
    std::vector<PayItem> items;
    std::vector<CompiledItem> beforeTax, afterTax; // formula items, each list in order
    // Slots that some formula computes; scheme shares never overwrite these.
    SlotSet formulaSlots;
    QHash<QString, int> deductionSlot; // a counted deduction item's slot by caption
    QHash<int, QString> captionOf;     // an item's caption by slot
    // Set only when schemes exist and the month's name is a year and month.
    bool computeSchemes = false;
    // Set when the tax, the schemes or a base-reading formula needs the person's directory entry.
    bool needsDirectory = false;
    bool readsBases = false;
};

// Splits the ordered formulas at the income tax: a formula reading the tax item (or one
// that does) comes after it; such a formula may not be what the tax itself counts.
void splitAtTax(MonthPlan& plan, std::vector<CompiledItem> ordered, const TaxRoles& roles, int taxSlot)
{
    // Slots already moved after the tax. Because `ordered` is in dependency order, anything
    // reading one of them also moves, so dependents of dependents follow the tax too.
    SlotSet afterTax;
    for (CompiledItem& c : ordered) {
        bool after = false;
        for (const FormulaRef& r : c.formula.references())
            if (r.kind == FormulaRef::Kind::Item && (r.slot == taxSlot || afterTax.test(size_t(r.slot))))
                after = true;
        if (!after) {
            plan.beforeTax.push_back(std::move(c));
            continue;
        }
        // The probe puts one fen in the formula's own slot. If any tax figure then changes, the
        // tax counts an item that itself depends on the tax, which is a cycle.
        ItemAmounts probe;
        probe[size_t(c.slot)] = Money::fromCents(1);
        const TaxFigures f = roles.figures(probe);
        if (f.income + f.exempt + f.bonus + f.special != Money())
            throw FormulaError(QStringLiteral("公式循环引用：%1→%2→%1").arg(plan.captionOf.value(taxSlot), c.item.name.trimmed()));
        afterTax.set(size_t(c.slot));
        plan.afterTax.push_back(std::move(c));
    }
}

// One person's contribution to the run: their row computed, their parts' shares.
struct PersonResult {
    // Starts as the row's stored amounts and takes each computed value in turn.
    ItemAmounts amounts;
    // Marks the slots this run computed; record compares only these.
    SlotSet touched;
    std::vector<PartCost> costs;
};

// One month's computation. It fills the MonthComputation it was given, and run is its only entry
// point.
class MonthRun {
public:
    // Members initialise in declaration order, so m_rule, m_schemeItems and m_items must stay
    // declared before m_roles, which is built from them.
    MonthRun(db::Connection& conn, MonthComputation& c, AmountFormat format)
        : m_conn(conn), m_c(c), m_format(format), m_rule(TotalsRule::ofMonth(conn, c.month, format)),
          m_schemeItems(SchemeItemCaptions(conn)),
          m_items(MonthItems(conn, c.month, ItemType::Both, Reader::PayslipItems).items),
          m_roles(m_items, m_rule.counted(), m_schemeItems, format)
    {
    }

    void run(const OutputScope& scope)
    {
        // plan runs first because its flags decide what is read below.
        plan();
        const int taxSlot = m_roles.taxSlot();
        if (m_plan.needsDirectory)
            m_directory = DirectoryByKey(m_conn);
        if (m_plan.computeSchemes)
            for (Scheme& s : ReadSchemes(m_conn))
                m_schemes.emplace(s.name.trimmed(), std::move(s));
        // Without a tax item the book stays default-constructed, so its unplaced list is empty and
        // no people are found.
        if (taxSlot >= 0)
            m_book = ReadTaxYear(m_conn, m_c.taxMonth, m_c.month, m_schemeItems, m_format);
        // The year is taken from yyyyMM: 202403 gives "2024", and the filter keeps the unplaced
        // month names containing that text.
        const QString year = QString::number(m_c.taxMonth / 100);
        const QStringList unplaced = m_book.unplaced.filter(year);
        if (taxSlot >= 0 && !unplaced.isEmpty())
            monthProblem(QStringLiteral("工资月度“%1”没有指定纳税月份，未计入累计").arg(unplaced.join(QStringLiteral("”“"))));

        // In department and name order, so that the changes and problems come out in it.
        std::vector<PayRow> rows = ReadMonthRows(m_conn, m_c.month);
        SortByPerson(rows, [](const PayRow& r) { return r.department.trimmed(); }, [](const PayRow& r) { return r.name.trimmed(); });
        // Rows are counted across the whole month, not just the scope, so a duplicate is caught
        // even when only one of its rows is in scope.
        QHash<QString, int> rowsOf;
        for (const PayRow& r : rows)
            ++rowsOf[EmployeeKey(r.department, r.name)];
        std::vector<PartCost>& costs = m_c.costs; // in the order the schemes list their parts
        for (const PayRow& row : rows) {
            if (!scope.includes(row.id, row.department))
                continue;
            ++m_c.inScope;
            const QString key = EmployeeKey(row.department, row.name);
            // A person with several rows in the month is skipped with a problem instead of being
            // computed.
            if (rowsOf.value(key) > 1) {
                problem(row, QStringLiteral("本月有%1行，不能确定计算哪一行").arg(rowsOf.value(key)));
                continue;
            }
            std::optional<PersonResult> result = computeRow(row, key);
            // A fault ends the whole run at once; later rows are neither counted nor computed.
            if (!m_c.fault.isEmpty())
                return;
            if (!result)
                continue;
            ++m_c.computed;
            // Shares are summed by part name. A part keeps the position where it was first seen.
            for (const PartCost& p : result->costs) {
                auto sum = std::find_if(costs.begin(), costs.end(), [&p](const PartCost& c) { return c.part == p.part; });
                if (sum == costs.end())
                    sum = costs.insert(costs.end(), {p.part, Money(), Money()});
                sum->employee += p.employee;
                sum->employer += p.employer;
            }
            record(row, *result);
        }
    }

private:
    void monthProblem(const QString& reason) { m_c.problems.push_back({QString(), QString(), reason}); }
    void problem(const PayRow& row, const QString& reason)
    {
        m_c.problems.push_back({row.department.trimmed(), row.name.trimmed(), reason});
    }

    // Builds m_plan from the month's items. It may throw FormulaError from compiling or from
    // splitAtTax.
    void plan()
    {
        const int taxSlot = m_roles.taxSlot();
        for (const PayItem& item : m_items) {
            const int slot = ItemSlot(item.field);
            if (slot < 0)
                continue;
            m_plan.captionOf.insert(slot, item.name.trimmed());
            // Only counted deduction slots are mapped, and the first item with a caption wins when
            // captions repeat.
            if (IsDeductionSlot(slot) && m_rule.counts(slot) && !m_plan.deductionSlot.contains(item.name.trimmed()))
                m_plan.deductionSlot.insert(item.name.trimmed(), slot);
        }
        std::vector<CompiledItem> ordered = CompileMonthFormulas(m_items);
        for (const CompiledItem& c : ordered) {
            m_plan.formulaSlots.set(size_t(c.slot));
            for (const FormulaRef& r : c.formula.references())
                if (r.kind == FormulaRef::Kind::SocialBase || r.kind == FormulaRef::Kind::FundBase)
                    m_plan.readsBases = true;
        }
        splitAtTax(m_plan, std::move(ordered), m_roles, taxSlot);
        if (taxSlot < 0)
            monthProblem(QStringLiteral("本月没有个人所得税项目（扣款项目中税类为“个人所得税”的一项），个税未计算"));
        if (m_roles.severalTaxItems())
            monthProblem(QStringLiteral("本月有多个个人所得税项目，只计算“%1”").arg(m_plan.captionOf.value(taxSlot)));
        // Social insurance is computed once per tax month: in the pay month named by it.
        bool anyScheme = false;
        {
            // Schemes are computed only if the scheme table has any rows.
            db::Statement st(m_conn, QStringLiteral("Select count(*) from TSIScheme"));
            anyScheme = st.step() && st.columnValue(0).toLongLong() > 0;
        }
        // TaxMonthOfName returning 0 means the month's name is not a year and month.
        m_plan.computeSchemes = anyScheme && TaxMonthOfName(m_c.month) != 0;
        if (anyScheme && !m_plan.computeSchemes)
            monthProblem(QStringLiteral("“%1”不是按年月命名的工资月度，社保公积金不计算，按现有金额").arg(m_c.month));
        m_plan.needsDirectory = taxSlot >= 0 || m_plan.computeSchemes || m_plan.readsBases;
    }

    // The shares of the person's scheme into their row; false with a problem when the
    // directory lacks what they need.
    bool fillSchemes(const PayRow& row, const Employee& person, PersonResult& r)
    {
        // Having no scheme is reported but does not stop the row; its deduction amounts stay as
        // stored.
        if (person.scheme.trimmed().isEmpty()) {
            problem(row, QStringLiteral("职员档案中没有社保方案，社保公积金按现有金额"));
            return true;
        }
        const auto scheme = m_schemes.find(person.scheme.trimmed());
        // An unknown scheme or a missing base skips the whole row.
        if (scheme == m_schemes.end()) {
            problem(row, QStringLiteral("社保方案“%1”不存在").arg(person.scheme.trimmed()));
            return false;
        }
        std::map<int, Money> fill;
        // Only the parts in force for the tax month are used.
        for (const SchemePart& part : PartsInForce(scheme->second, m_c.taxMonth)) {
            const Amount& base = part.base == BaseKind::Social ? person.socialBase : person.fundBase;
            if (!base) {
                problem(row, QStringLiteral("职员档案中没有%1（社保方案“%2”的“%3”要用）")
                                 .arg(BaseKindCaptions()[part.base == BaseKind::Social ? 0 : 1], scheme->first, part.name.trimmed()));
                return false;
            }
            const Contribution share = Contribute(part, *base, person.fundRate);
            // The cost is recorded even when no item receives the employee's share.
            r.costs.push_back({part.name.trimmed(), share.employee, share.employer});
            if (part.item.trimmed().isEmpty())
                continue;
            const int slot = m_plan.deductionSlot.value(part.item.trimmed(), -1);
            if (slot < 0) {
                // Reported once per month, not once for every person on the scheme.
                noteOnce(QStringLiteral("社保方案“%1”的“%2”要填入扣款项目“%3”，本月没有启用该项目")
                             .arg(scheme->first, part.name.trimmed(), part.item.trimmed()));
                continue;
            }
            if (m_plan.formulaSlots.test(size_t(slot))) {
                noteOnce(QStringLiteral("项目“%1”有计算公式，社保方案不填写它").arg(part.item.trimmed()));
                continue;
            }
            // Several parts naming the same item add into it.
            fill[slot] += share.employee;
        }
        // The map visits slots in ascending order, and each sum is kept to the format's precision
        // only once here.
        for (const auto& [slot, amount] : fill) {
            r.amounts[size_t(slot)] = m_format.kept(amount);
            r.touched.set(size_t(slot));
        }
        return true;
    }

    // Deduplicates month problems by their exact text for the whole run.
    void noteOnce(const QString& reason)
    {
        if (!m_noted.contains(reason)) {
            m_noted.insert(reason);
            monthProblem(reason);
        }
    }

    // Evaluates formulas in order into the row; false after a fault that stops the run.
    bool evaluate(const std::vector<CompiledItem>& formulas, const PayRow& row, const Employee* person, PersonResult& r)
    {
        // Reads operands live from r.amounts, so a formula sees scheme shares and every earlier
        // formula. EarningsTotal is recomputed from the current amounts on each read.
        const auto value = [&](const FormulaRef& ref) -> Decimal {
            switch (ref.kind) {
            case FormulaRef::Kind::Item: return decimalOf(r.amounts[size_t(ref.slot)]);
            case FormulaRef::Kind::WorkDays: return row.workDays ? daysOf(*row.workDays) : Decimal();
            case FormulaRef::Kind::DayRate: return decimalOf(row.dayRate);
            case FormulaRef::Kind::EarningsTotal: return Decimal::ofMoney(m_rule.totals(r.amounts).earnings);
            // person is non-null whenever a formula reads a base, since readsBases forces
            // needsDirectory.
            case FormulaRef::Kind::SocialBase: return person ? decimalOf(person->socialBase) : Decimal();
            case FormulaRef::Kind::FundBase: return person ? decimalOf(person->fundBase) : Decimal();
            }
            return Decimal();
        };
        for (const CompiledItem& c : formulas) {
            try {
                // Rounded once to the format's decimals, then to the fen, half away from zero.
                r.amounts[size_t(c.slot)] = c.formula.evaluate(value).rounded(m_format.decimals).toMoney();
            } catch (const Decimal::Error& e) {
                // Setting m_c.fault makes run return and ComputeMonth discard every row and
                // change.
                m_c.fault = QStringLiteral("%1（%2）的“%3”：%4，本次计算的结果都没有保存")
                                .arg(row.name.trimmed(), row.department.trimmed(), c.item.name.trimmed(), e.message());
                return false;
            }
            r.touched.set(size_t(c.slot));
        }
        return true;
    }

    // The income tax of the row by the cumulative method; false with a problem when the
    // person's year cannot be counted.
    bool computeTax(const PayRow& row, const QString& key, const Employee& person, PersonResult& r)
    {
        const int taxSlot = m_roles.taxSlot();
        // The figures include the before-tax formulas but not the after-tax ones.
        const TaxFigures now = m_roles.figures(r.amounts);
        // Stands in for a person with no earlier months in the tax year.
        static const TaxYearPerson nobody;
        const auto found = m_book.people.find(key);
        const TaxYearPerson& before = found != m_book.people.end() ? found->second : nobody;
        QString why;
        // The first taxed month is the earlier of the book's first month and this one.
        const int firstPaid = before.firstTaxMonth > 0 ? std::min(before.firstTaxMonth, m_c.taxMonth) : m_c.taxMonth;
        const int start = EmploymentStart(person, m_c.taxMonth, firstPaid, &why);
        if (start == 0) {
            problem(row, why);
            return false;
        }
        if (const QStringList missing = MissingTaxMonths(m_book, start, m_c.taxMonth); !missing.isEmpty()) {
            problem(row, QStringLiteral("缺少%1的工资数据，无法按累计预扣法计算个税").arg(missing.join(QLatin1Char(','))));
            return false;
        }
        // The bonus taxed apart: the year's first, this row's or an earlier one.
        std::vector<BonusRow> bonuses = before.bonuses;
        // This month's bonus is appended last, at index before.bonuses.size(). So apartNow means
        // the bonus chosen to be taxed apart is this month's own.
        if (now.bonus > Money())
            bonuses.push_back({m_c.taxMonth, m_book.skippedOrder, now.bonus});
        const int apart = BonusApart(bonuses, person.bonusMerged);
        const bool apartNow = apart >= 0 && size_t(apart) == before.bonuses.size();
        const Money apartBonus = apart >= 0 ? bonuses[size_t(apart)].bonus : Money();
        CumulativeWages w;
        w.month = m_c.taxMonth % 100;
        w.firstMonth = person.firstIncome ? 1 : start;
        w.prior60k = person.prior60k;
        // A bonus taxed apart leaves the cumulative income. If it was taxed in an earlier month,
        // its separate tax also leaves the amount already withheld.
        w.income = before.sum.income + now.income + before.sum.bonus + now.bonus - apartBonus;
        w.exempt = before.sum.exempt + now.exempt;
        w.special = before.sum.special + now.special;
        w.withheld = before.sum.withheld - (apart >= 0 && !apartNow ? BonusTax(apartBonus) : Money());
        const Money bonusTax = apartNow ? BonusTax(apartBonus) : Money();
        Money monthly;
        for (const Amount& a : person.additional)
            monthly += a.value_or(Money());
        // Monthly additional deductions times the months since start, inclusive. With start 3,
        // month 6 and 1000.00 a month, this gives 4 × 1000.00 = 4000.00.
        w.additional = Money::fromCents(monthly.cents() * (w.month - start + 1));
        const WageTax tax = CumulativeWageTax(w);
        // The tax slot takes the cumulative tax due plus this month's separate bonus tax.
        r.amounts[size_t(taxSlot)] = m_format.kept(tax.due + bonusTax);
        r.touched.set(size_t(taxSlot));
        return true;
    }

    std::optional<PersonResult> computeRow(const PayRow& row, const QString& key)
    {
        PersonResult r;
        // The steps run in a fixed order: scheme shares, formulas before tax, tax, then formulas
        // after tax. Each step reads what the earlier ones wrote.
        r.amounts = row.amounts;
        const Employee* person = nullptr;
        if (m_plan.needsDirectory) {
            const auto found = m_directory.find(key);
            if (found == m_directory.end()) {
                problem(row, QStringLiteral("职员档案中没有此人（部门和姓名都要一致）"));
                return std::nullopt;
            }
            person = &found->second;
        }
        // Dereferencing person is valid because computeSchemes and a tax slot both force
        // needsDirectory.
        if (m_plan.computeSchemes && !fillSchemes(row, *person, r))
            return std::nullopt;
        if (!evaluate(m_plan.beforeTax, row, person, r))
            return std::nullopt;
        if (m_roles.taxSlot() >= 0 && !computeTax(row, key, *person, r))
            return std::nullopt;
        if (!evaluate(m_plan.afterTax, row, person, r))
            return std::nullopt;
        return r;
    }

    void record(const PayRow& row, PersonResult& r)
    {
        MonthComputation::Row out;
        out.id = row.id;
        // Only touched slots are compared. A slot that was empty and computes to zero counts as
        // unchanged.
        for (int s = 0; s < kItemSlots; ++s) {
            if (!r.touched.test(size_t(s)))
                continue;
            const Amount& before = row.amounts[size_t(s)];
            Amount& after = r.amounts[size_t(s)];
            if (!before && after && after->isZero())
                after.reset(); // an empty item that computes to 0 stays empty
            if (before == after)
                continue;
            out.changed.set(size_t(s));
            m_c.changes.push_back({row.id, row.department.trimmed(), row.name.trimmed(), m_plan.captionOf.value(s), before, after});
        }
        // A row with no changed slot is not kept, so StoreComputation never writes it.
        if (out.changed.none())
            return;
        // All amounts are kept, not just the changed ones, because the row totals are recomputed
        // from them on store.
        out.amounts = r.amounts;
        m_c.rows.push_back(std::move(out));
    }

    db::Connection& m_conn;
    MonthComputation& m_c;
    AmountFormat m_format;
    TotalsRule m_rule;
    QSet<QString> m_schemeItems;
    std::vector<PayItem> m_items;
    TaxRoles m_roles;
    MonthPlan m_plan;
    // Keyed by EmployeeKey, the same key used for the rows.
    std::map<QString, Employee> m_directory;
    std::map<QString, Scheme> m_schemes;
    TaxYearBook m_book;
    QSet<QString> m_noted;
};

} // namespace

MonthComputation ComputeMonth(db::Connection& conn, const QString& month, int taxMonth, const OutputScope& scope,
                              AmountFormat format)
{
    MonthComputation c;
    c.month = month;
    // The tax month stored for the month wins. The given one is used only when none is stored, and
    // is then stored too.
    c.taxMonth = TaxMonthOf(conn, month);
    if (c.taxMonth == 0) {
        c.taxMonth = TaxMonthOfName(QString::number(taxMonth));
        if (c.taxMonth == 0)
            throw slip::Error(QStringLiteral("工资月度“%1”没有纳税月份").arg(month));
        c.storeTaxMonth = true;
    }
    MonthRun(conn, c, format).run(scope);
    // A fault voids the run: no rows or changes survive, while problems, counts and costs remain.
    if (!c.fault.isEmpty()) {
        c.rows.clear();
        c.changes.clear();
    }

    return c;
}

void StoreComputation(db::Connection& conn, const MonthComputation& c, AmountFormat format)
{
    // Nothing is written for a faulted computation.
    if (!c.storable())
        throw slip::Error(c.fault);
    db::Transaction tx(conn);
    if (c.storeTaxMonth)
        StoreTaxMonth(conn, c.month, c.taxMonth);
    // The totals rule is read again from the database inside the transaction.
    const TotalsRule rule = TotalsRule::ofMonth(conn, c.month, format);
    // One statement for each set of changed columns: a run has few.
    std::map<unsigned long long, std::unique_ptr<db::Statement>> statements;
    for (const MonthComputation::Row& row : c.rows) {
        std::unique_ptr<db::Statement>& st = statements[row.changed.to_ullong()];
        if (!st) {
            QStringList sets;
            for (int s = 0; s < kItemSlots; ++s)
                if (row.changed.test(size_t(s)))
                    sets << SlotField(s) + QStringLiteral("=?");
            // The SET order is the changed slots ascending, then the three totals, then ID last.
            // The values below follow exactly that order.
            sets << QStringLiteral("YFTotal=?") << QStringLiteral("KKTotal=?") << QStringLiteral("GZTotal=?");
            st = std::make_unique<db::Statement>(conn, QStringLiteral("Update TGZ Set %1 where ID=?").arg(sets.join(QLatin1Char(','))));
        }
        QVariantList values;
        for (int s = 0; s < kItemSlots; ++s)
            if (row.changed.test(size_t(s)))
                values << StoredOf(row.amounts[size_t(s)]);
        const RowTotals totals = rule.totals(row.amounts);
        values << totals.earnings.toStored() << totals.deductions.toStored() << totals.net.toStored() << row.id;
        st->bind(values);
        while (st->step()) {
        }
        // Exactly one row must change. Otherwise the row has vanished, and the throw leaves the
        // transaction uncommitted.
        if (conn.changes() != 1)
            throw db::DbError(QStringLiteral("The pay row %1 is gone.").arg(row.id));
    }
    tx.commit();
}

} // namespace payroll
