/*
 * Computes social insurance and housing fund contributions from schemes, and stores and checks
 * those schemes. Rates are handled as integer millionths throughout. ParseRate and RateText
 * convert between millionths and the operator's percent text, while ReadSchemes and StoreSchemes
 * convert between millionths and the stored percent values (times 10000). PartsInForce picks, for
 * a month, the latest row of each part name. Contribute clamps a base and applies the part's two
 * rates and fixed sums through share. SchemeFaults is the check the operator sees before
 * StoreSchemes replaces every stored scheme.
 */
#include "payroll/Schemes.h"

#include "payroll/PayRow.h"
#include "platform/db/Connection.h"

#include <QSet>

#include <map>

namespace payroll {

namespace {

// Works in fen times 1e6 so that nothing is rounded until the end. The product is divided by
// kRateScale times the unit with the part's rounding, then multiplied back by the unit. Example: a
// base of 10000.00 (1000000 fen) at 80000 (8%) gives 8e10. With unit 1 that is 80000 fen (800.00);
// with unit 100 it is 800 × 100 fen.
Money share(const SchemePart& part, Money base, qint64 rate, Money fixed)
{
    // base × rate + fixed, exact before the one rounding to the part's unit.
    const __int128 exact = __int128(base.cents()) * rate + __int128(fixed.cents()) * kRateScale; // fen × 1e6
    return Money::fromCents(DivideRounded(exact, kRateScale * part.roundUnit, part.rounding) * part.roundUnit);
}

QString monthText(int month)
{
    return month > 0 ? QString::number(month) : QString();
}

// Only a six-character integer after trimming counts as a month. Anything else reads as 0, which
// means the part applies from always.
int monthOf(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok && t.size() == 6 ? v : 0;
}

} // namespace

// The captions are listed in BaseKind value order, so a caption's index is the enum value.
QStringList BaseKindCaptions()
{
    return {QStringLiteral("社保基数"), QStringLiteral("公积金基数"), QStringLiteral("公积金基数（按方案比例）")};
}

// The floor is applied before the ceiling. If a floor lies above its ceiling, the ceiling wins.
Money ClampedBase(const SchemePart& part, Money base)
{
    if (part.floor && base < *part.floor)
        base = *part.floor;
    if (part.ceiling && base > *part.ceiling)
        base = *part.ceiling;
    return base;
}

Contribution Contribute(const SchemePart& part, Money base, std::optional<qint64> personFundRate)
{
    const Money b = ClampedBase(part, base);
    // Only a Fund part takes the person's rate, and only for the employee's share. FundSchemeRate
    // parts, employer rates and fixed sums are never replaced.
    const qint64 employeeRate = part.base == BaseKind::Fund && personFundRate ? *personFundRate : part.employeeRate;
    return {share(part, b, employeeRate, part.employeeFixed), share(part, b, part.employerRate, part.employerFixed)};
}

// Rows that start after the month are skipped, and names are compared trimmed. A later-starting
// row replaces an earlier one in the first row's place. When two rows start in the same month, the
// one further down the list wins because of >=. Example: pension rows from 0 and from 202501,
// asked for 202507, give the 202501 row in the first row's position.
std::vector<SchemePart> PartsInForce(const Scheme& scheme, int month)
{
    std::vector<SchemePart> out;
    std::map<QString, size_t> at; // part name → its place in out
    for (const SchemePart& p : scheme.parts) {
        if (p.validFrom > month)
            continue;
        const QString name = p.name.trimmed();
        const auto it = at.find(name);
        if (it == at.end()) {
            at.emplace(name, out.size());
            out.push_back(p);
        } else if (p.validFrom >= out[it->second].validFrom) {
            out[it->second] = p;
        }
    }
    return out;
}

// The whole percent is millionths / 10000, and the four-digit remainder has its trailing zeros
// dropped. Example: 5000 gives "0" and then "5000", which becomes "5", so the result is "0.5".
// 22500 gives "2.25".
QString RateText(qint64 millionths)
{
    QString t = QString::number(millionths / 10000);
    if (const qint64 rest = std::abs(millionths % 10000); rest != 0) {
        QString frac = QString::number(rest).rightJustified(4, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        t += QLatin1Char('.') + frac;
    }
    return t;
}

std::optional<qint64> ParseRate(const QString& text)
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    t = t.trimmed();
    // Empty text, including a lone "%", reads as a rate of 0, not as a failure.
    if (t.isEmpty())
        return qint64(0);
    // Whole percents and at most four decimals: the millionths are the digits themselves.
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? t : t.left(point);
    const QString decimals = point < 0 ? QString() : t.mid(point + 1);
    if (decimals.size() > 4 || (whole.isEmpty() && decimals.isEmpty()))
        return std::nullopt;
    for (const QString& part : {whole, decimals})
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
    // Capping the whole part at three digits keeps the multiplication small before the 100% check.
    // Forms like ".5" (5000) and "5." (50000) are accepted.
    if (whole.size() > 3)
        return std::nullopt;
    const qint64 v = whole.toLongLong() * 10000 + decimals.leftJustified(4, QLatin1Char('0')).toLongLong();
    if (v > 100 * 10000)
        return std::nullopt;
    return v;
}

QStringList SchemeFaults(const std::vector<Scheme>& schemes)
{
    QStringList faults;
    QSet<QString> names;
    for (const Scheme& s : schemes) {
        const QString name = s.name.trimmed();
        const QString where = QStringLiteral("方案“%1”").arg(name);
        if (name.isEmpty())
            faults << QStringLiteral("方案名称不能为空");
        else if (names.contains(name))
            faults << QStringLiteral("%1出现了两次").arg(where);
        // An empty name is also recorded. Repeated empty names are reported once each as empty,
        // never as duplicates.
        names.insert(name);
        QSet<QString> partMonths;
        for (const SchemePart& p : s.parts) {
            const QString part = QStringLiteral("%1的“%2”").arg(where, p.name.trimmed());
            if (p.name.trimmed().isEmpty())
                faults << where + QStringLiteral("中有一项没有名称");
            // The duplicate key is the trimmed part name plus its start month. Parts without a
            // name are left out of this check.
            const QString key = p.name.trimmed() + QLatin1Char('/') + QString::number(p.validFrom);
            if (!p.name.trimmed().isEmpty() && partMonths.contains(key))
                faults << QStringLiteral("%1从同一月份起有两行").arg(part);
            partMonths.insert(key);
            // A start month of 0 is allowed. Any other start needs a year of 1990 or later and a
            // month from 1 to 12.
            if (p.validFrom != 0 && (p.validFrom / 100 < 1990 || p.validFrom % 100 < 1 || p.validFrom % 100 > 12))
                faults << QStringLiteral("%1的起始月份应为yyyyMM（如202507）").arg(part);
            // kRateScale, in millionths, is 100%.
            for (qint64 rate : {p.employeeRate, p.employerRate})
                if (rate < 0 || rate > kRateScale)
                    faults << QStringLiteral("%1的比例应在0到100之间").arg(part);
            if (p.floor && p.ceiling && *p.floor > *p.ceiling)
                faults << QStringLiteral("%1的基数下限高于上限").arg(part);
            if (p.roundUnit != 1 && p.roundUnit != 10 && p.roundUnit != 100)
                faults << QStringLiteral("%1的舍入单位应为0.01、0.1或1").arg(part);
        }
    }
    return faults;
}

std::vector<SchemePart> StarterParts()
{
    auto part = [](const char* name, BaseKind base, qint64 employee, qint64 employer) {
        SchemePart p;
        p.name = QString::fromUtf8(name);
        p.base = base;
        p.employeeRate = employee;
        p.employerRate = employer;
        // Each starter part fills the deduction item that has its own name.
        p.item = p.name;
        return p;
    };
    return {part("养老保险", BaseKind::Social, 80000, 160000), part("医疗保险", BaseKind::Social, 20000, 95000),
            part("失业保险", BaseKind::Social, 5000, 5000), part("住房公积金", BaseKind::Fund, 120000, 120000)};
}

std::vector<Scheme> ReadSchemes(db::Connection& conn)
{
    std::vector<Scheme> schemes;
    std::map<qint64, size_t> byId;
    {
        db::Statement st(conn, QStringLiteral("Select ID,Name from TSIScheme order by ID"));
        while (st.step()) {
            Scheme s;
            s.id = st.columnValue(0).toLongLong();
            s.name = st.columnValue(1).toString();
            byId.emplace(s.id, schemes.size());
            schemes.push_back(std::move(s));
        }
    }
    db::Statement st(conn, QStringLiteral("Select ID,SchemeID,PartName,ValidFrom,BaseKind,EmpRate,EmpFixed,ErRate,ErFixed,"
                                          "Floor,Ceiling,RoundUnit,RoundUp,ItemCaption from TSIPart order by SchemeID,SortIdx,ID"));
    while (st.step()) {
        // A part whose SchemeID matches no scheme read above is skipped.
        const auto owner = byId.find(st.columnValue(1).toLongLong());
        if (owner == byId.end())
            continue;
        SchemePart p;
        p.id = st.columnValue(0).toLongLong();
        p.name = st.columnValue(2).toString();
        p.validFrom = monthOf(st.columnValue(3).toString());
        // Stored values are normalised as they are read. BaseKind is clamped to 0..2, a RoundUnit
        // other than 10 or 100 becomes 1, and only RoundUp = 1 selects Up. Stored rates are
        // percents, so 8 becomes 80000 millionths. Null fixed sums become zero, while a null floor
        // or ceiling stays unbounded.
        p.base = BaseKind(std::clamp(st.columnValue(4).toInt(), 0, 2));
        p.employeeRate = std::llround(st.columnValue(5).toDouble() * 10000);
        p.employeeFixed = AmountOf(st.columnValue(6)).value_or(Money());
        p.employerRate = std::llround(st.columnValue(7).toDouble() * 10000);
        p.employerFixed = AmountOf(st.columnValue(8)).value_or(Money());
        p.floor = AmountOf(st.columnValue(9));
        p.ceiling = AmountOf(st.columnValue(10));
        const qint64 unit = st.columnValue(11).toLongLong();
        p.roundUnit = unit == 10 || unit == 100 ? unit : 1;
        p.rounding = st.columnValue(12).toInt() == 1 ? Rounding::Up : Rounding::HalfAway;
        p.item = st.columnValue(13).toString();
        schemes[owner->second].parts.push_back(std::move(p));
    }
    return schemes;
}

void StoreSchemes(db::Connection& conn, const std::vector<Scheme>& schemes)
{
    // Every row is deleted and inserted again inside the transaction, so schemes and parts get new
    // IDs. Without commit, the deletes do not persist.
    db::Transaction tx(conn);
    conn.execute(QStringLiteral("Delete from TSIPart"));
    conn.execute(QStringLiteral("Delete from TSIScheme"));
    db::Statement scheme(conn, QStringLiteral("Insert into TSIScheme (Name) values (?)"));
    db::Statement part(conn, QStringLiteral("Insert into TSIPart (SchemeID,SortIdx,PartName,ValidFrom,BaseKind,EmpRate,EmpFixed,"
                                            "ErRate,ErFixed,Floor,Ceiling,RoundUnit,RoundUp,ItemCaption) "
                                            "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const Scheme& s : schemes) {
        scheme.bind({s.name.trimmed()});
        // The statement is stepped until it is done so that the insert runs before lastInsertId is
        // read.
        while (scheme.step()) {
        }
        const qint64 id = conn.lastInsertId();
        int sort = 0;
        for (const SchemePart& p : s.parts) {
            // SortIdx counts from 1 in list order. ReadSchemes orders by it, so the operator's
            // order of parts survives a save and reload.
            part.bind({id, ++sort, p.name.trimmed(), monthText(p.validFrom), int(p.base), double(p.employeeRate) / 10000.0,
                       p.employeeFixed.toStored(), double(p.employerRate) / 10000.0, p.employerFixed.toStored(),
                       StoredOf(p.floor), StoredOf(p.ceiling), p.roundUnit, p.rounding == Rounding::Up ? 1 : 0,
                       p.item.trimmed()});
            while (part.step()) {
            }
        }
    }
    tx.commit();
}

} // namespace payroll
