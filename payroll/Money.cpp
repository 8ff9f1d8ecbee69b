#include "payroll/Money.h"

#include "platform/db/DisplayFormat.h"

#include <cmath>

namespace payroll {

qint64 DivideRounded(__int128 numerator, __int128 denominator, Rounding rounding)
{
    const bool negative = (numerator < 0) != (denominator < 0);
    const __int128 n = numerator < 0 ? -numerator : numerator;
    const __int128 d = denominator < 0 ? -denominator : denominator;
    __int128 q = n / d;
    const __int128 r = n % d;
    if (rounding == Rounding::Up ? r != 0 : 2 * r >= d)
        ++q;
    return qint64(negative ? -q : q);
}

Money Money::fromStored(double value)
{
    if (!std::isfinite(value))
        return Money();
    // What the program stores is a whole number of fen divided by 100: such a value comes
    // back from its nearest fen exactly. Anything else is rounded on its decimal value.
    const double fen = std::nearbyint(value * 100.0);
    if (std::fabs(fen) < 9e15 && fen / 100.0 == value)
        return Money(qint64(fen));
    return Money(std::llround(db::roundHalfAway(value, 2) * 100.0));
}

std::optional<Money> Money::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        negative = t[0] == QLatin1Char('-');
        ++i;
    }
    // Whole part: plain digits, or groups of three after 1 to 3 digits.
    __int128 whole = 0;
    int digits = 0, groupDigits = -1;
    bool grouped = false, tooLong = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            whole = whole * 10 + (c.unicode() - '0');
            ++digits;
            if (groupDigits >= 0)
                ++groupDigits;
            tooLong = tooLong || digits > 20;
        } else if (c == QLatin1Char(',')) {
            if (digits == 0 || (grouped && groupDigits != 3) || (!grouped && digits > 3))
                return std::nullopt;
            grouped = true;
            groupDigits = 0;
        } else {
            break;
        }
    }
    if (grouped && groupDigits != 3)
        return std::nullopt;
    qint64 fraction = 0; // the first five places: in units of 1e-5 yuan
    int places = 0;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        for (++i; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
            if (places < 5) {
                fraction = fraction * 10 + (t[i].unicode() - '0');
                ++places;
            }
            ++digits;
        }
    }
    if (i != t.size() || digits == 0 || tooLong) {
        // An exponent form, or a number too long for the plain reading.
        if (grouped)
            return std::nullopt;
        bool ok = false;
        const double v = t.toString().toDouble(&ok);
        if (!ok || !std::isfinite(v) || std::fabs(v) > 9e15)
            return std::nullopt;
        return fromStored(v);
    }
    for (; places < 5; ++places)
        fraction *= 10;
    // fraction is in units of 1e-5 yuan: 1000 of them make a fen.
    qint64 cents = qint64(whole) * 100 + fraction / 1000;
    const qint64 rest = fraction % 1000;
    if (rest >= 500) // half a fen or more, away from zero
        ++cents;
    return Money(negative ? -cents : cents);
}

Money Money::roundedTo(qint64 unitCents, Rounding rounding) const
{
    if (unitCents <= 1)
        return *this;
    return Money(DivideRounded(m_cents, unitCents, rounding) * unitCents);
}

Money Money::rounded(int decimals, Rounding rounding) const
{
    return roundedTo(decimals >= 2 ? 1 : decimals == 1 ? 10 : 100, rounding);
}

Money Money::scaled(qint64 numerator, qint64 denominator, Rounding rounding) const
{
    return Money(DivideRounded(__int128(m_cents) * numerator, denominator, rounding));
}

QString Money::text(int decimals) const
{
    const Money r = rounded(decimals);
    const qint64 a = r.m_cents < 0 ? -r.m_cents : r.m_cents;
    QString out = r.m_cents < 0 ? QStringLiteral("-") : QString();
    out += QString::number(a / 100);
    if (decimals >= 2)
        out += QLatin1Char('.') + QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
    else if (decimals == 1)
        out += QLatin1Char('.') + QString::number(a % 100 / 10);
    return out;
}

} // namespace payroll
