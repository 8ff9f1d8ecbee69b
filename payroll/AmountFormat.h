#pragma once
#include "payroll/Money.h"

#include <QString>

namespace data {
struct ParameterRow;
}

namespace payroll {

// How amounts read and the precision they are kept at: two decimals when the parameters'
// decimals setting (TPara.ShowFloat) is on, whole yuan when off. Amounts are stored at
// the precision in force when they are written; the totals add up each counted item at
// that precision, so a row's shown items always add up to its shown totals.
struct AmountFormat {
    int decimals = 0;

    static AmountFormat of(int showFloat) { return {showFloat != 0 ? 2 : 0}; }
    static AmountFormat of(const data::ParameterRow& para);

    // The display picture: "0.00" or "0".
    QString picture() const { return decimals > 0 ? QStringLiteral("0.00") : QStringLiteral("0"); }
    // An amount as shown; an empty one reads 0.
    QString text(const Amount& amount) const { return amount.value_or(Money()).text(decimals); }
    // A value at this precision, half away from zero.
    Money kept(Money m) const { return m.rounded(decimals); }
    bool operator==(const AmountFormat&) const = default;
};

} // namespace payroll
