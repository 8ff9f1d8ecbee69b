#pragma once
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace payroll {

// How a part of an amount past the kept unit is dropped: half away from zero, or any
// remainder rounds away from zero (a fen makes the next jiao, as Shanghai rounds).
enum class Rounding { HalfAway, Up };

// An amount of money in whole fen (cents). Sums are exact; an amount meets a double only
// where it is stored or read.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    static constexpr Money fromYuan(qint64 yuan) { return Money(yuan * 100); }
    // A stored value to the fen, on its decimal value (2.675 is 2.68), half away from zero.
    static Money fromStored(double value);
    // A typed or imported amount: an optional sign, digits with or without thousands
    // separators ("4,500.50"), a point and any decimals (past the fen rounded half away
    // from zero), blanks around; also a number in exponent form ("1.5E+3"). None when
    // the text is no amount or is empty.
    static std::optional<Money> parse(QStringView text);

    constexpr qint64 cents() const { return m_cents; }
    double toStored() const { return double(m_cents) / 100.0; }

    // Kept to `decimals` places (0, 1 or 2) by the rounding given.
    Money rounded(int decimals, Rounding rounding = Rounding::HalfAway) const;
    // Kept to a unit of fen (1, 10, 100) by the rounding given.
    Money roundedTo(qint64 unitCents, Rounding rounding = Rounding::HalfAway) const;
    // The amount times numerator/denominator, to the fen, by the rounding given; exact
    // before the one rounding.
    Money scaled(qint64 numerator, qint64 denominator, Rounding rounding = Rounding::HalfAway) const;
    // "1234.50" for 2 decimals, "1235" for 0 (rounded half away from zero), "-" before a
    // negative amount that does not round to zero.
    QString text(int decimals) const;

    constexpr Money operator-() const { return Money(-m_cents); }
    constexpr Money operator+(Money o) const { return Money(m_cents + o.m_cents); }
    constexpr Money operator-(Money o) const { return Money(m_cents - o.m_cents); }
    constexpr Money& operator+=(Money o)
    {
        m_cents += o.m_cents;
        return *this;
    }
    constexpr Money& operator-=(Money o)
    {
        m_cents -= o.m_cents;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;
    constexpr bool isZero() const { return m_cents == 0; }

private:
    constexpr explicit Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};

// An amount that may be missing: a pay row column holding nothing.
using Amount = std::optional<Money>;

// numerator/denominator rounded to a whole number by the rounding given (denominator > 0).
qint64 DivideRounded(__int128 numerator, __int128 denominator, Rounding rounding);

} // namespace payroll
