/*
 * Exact rational arithmetic for formulas. Each value is a fraction of two __int128 integers,
 * normalised by the constructor to a positive denominator and lowest terms. Every stored part and
 * cross product is checked against 2^63, so multiplying two checked values cannot overflow 128
 * bits. A value beyond that limit, or a division by zero, throws Decimal::Error.
 */
#include "payroll/Decimal.h"

namespace payroll {

namespace {

// Works on absolute values. gcd(0, b) is b, so a zero numerator reduces to 0/1.
__int128 gcd(__int128 a, __int128 b)
{
    if (a < 0)
        a = -a;
    if (b < 0)
        b = -b;
    while (b != 0) {
        const __int128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The limit an operand may reach before a product of two could overflow: about 1e19.
constexpr __int128 kLimit = (__int128(1) << 63);

[[noreturn]] void tooLarge()
{
    throw Decimal::Error(QStringLiteral("数值超出计算范围"));
}

// Values within ±2^63 pass; anything beyond throws.
__int128 checked(__int128 v)
{
    if (v > kLimit || v < -kLimit)
        tooLarge();
    return v;
}

} // namespace

Decimal::Decimal(__int128 num, __int128 den)
{
    if (den == 0)
        throw Error(QStringLiteral("除数为0"));
    // The sign moves to the numerator so that denominators are always positive, which compare
    // relies on.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const __int128 g = gcd(num, den);
    m_num = checked(g > 1 ? num / g : num);
    m_den = checked(g > 1 ? den / g : den);
}

// Accepts digits with at most one point, so "12." gives 12 and ".5" gives 1/2. A sign, a second
// point, an empty text or a lone "." gives none.
std::optional<Decimal> Decimal::parse(QStringView text)
{
    __int128 num = 0, den = 1;
    bool point = false, any = false;
    for (QChar c : text) {
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        num = num * 10 + (c.unicode() - '0');
        any = true;
        if (point)
            den *= 10;
        if (num > kLimit || den > kLimit)
            return std::nullopt;
    }
    if (!any)
        return std::nullopt;
    return Decimal(num, den);
}

Decimal Decimal::operator+(const Decimal& o) const
{
    // a/b + c/d is computed as (ad + cb)/bd, and the constructor reduces the result.
    return Decimal(checked(m_num * o.m_den) + checked(o.m_num * m_den), checked(m_den * o.m_den));
}

Decimal Decimal::operator-(const Decimal& o) const
{
    return *this + (-o);
}

Decimal Decimal::operator*(const Decimal& o) const
{
    // Cross-reduced first, so that 1/3*3 stays small.
    const __int128 g1 = gcd(m_num, o.m_den), g2 = gcd(o.m_num, m_den);
    const __int128 a = g1 > 1 ? m_num / g1 : m_num, d = g1 > 1 ? o.m_den / g1 : o.m_den;
    const __int128 b = g2 > 1 ? o.m_num / g2 : o.m_num, c = g2 > 1 ? m_den / g2 : m_den;
    return Decimal(checked(a * b), checked(c * d));
}

Decimal Decimal::operator/(const Decimal& o) const
{
    if (o.m_num == 0)
        throw Error(QStringLiteral("除数为0"));
    // Multiplies by the reciprocal. The constructor moves a negative sign back to the numerator.
    return *this * Decimal(o.m_den, o.m_num);
}

int Decimal::compare(const Decimal& o) const
{
    // Compares the cross products, which is valid because both denominators are positive.
    const __int128 l = checked(m_num * o.m_den), r = checked(o.m_num * m_den);
    return l < r ? -1 : (l > r ? 1 : 0);
}

// With places clamped to 0–6, 7/3 at two places becomes 700/3, which rounds to 233 and gives
// 233/100.
Decimal Decimal::rounded(int places) const
{
    __int128 scale = 1;
    for (int i = 0; i < std::clamp(places, 0, 6); ++i)
        scale *= 10;
    return Decimal(DivideRounded(checked(m_num * scale), m_den, Rounding::HalfAway), scale);
}

Money Decimal::toMoney(Rounding rounding) const
{
    // Cents are num·100/den, rounded as asked.
    return Money::fromCents(DivideRounded(checked(m_num * 100), m_den, rounding));
}

} // namespace payroll
