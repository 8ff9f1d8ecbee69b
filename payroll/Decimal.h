#pragma once
#include "payroll/Money.h"

#include "platform/error/SlipError.h"

namespace payroll {

// A number a formula computes with, exactly: a fraction of two 128-bit integers kept in
// lowest terms, so that 基本工资/21.75*出勤天数 loses nothing before the one rounding to
// the amount's precision.
class Decimal {
public:
    // A value too large to hold, or a division by zero.
    class Error : public slip::Error {
    public:
        using slip::Error::Error;
    };

    Decimal() = default;
    static Decimal of(qint64 whole) { return Decimal(whole, 1); }
    static Decimal ofMoney(Money m) { return Decimal(m.cents(), 100); }
    // A decimal literal ("21.75"); none when it is no number.
    static std::optional<Decimal> parse(QStringView text);

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator*(const Decimal& o) const;
    // Throws Error for a division by zero.
    Decimal operator/(const Decimal& o) const;
    Decimal operator-() const { return Decimal(-m_num, m_den); }
    int compare(const Decimal& o) const;
    bool isZero() const { return m_num == 0; }

    // Rounded to `places` decimals (0 to 6), half away from zero.
    Decimal rounded(int places) const;
    // To the fen by the rounding given.
    Money toMoney(Rounding rounding = Rounding::HalfAway) const;

private:
    Decimal(__int128 num, __int128 den);
    __int128 m_num = 0, m_den = 1;
};

} // namespace payroll
