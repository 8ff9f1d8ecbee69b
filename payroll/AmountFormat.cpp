/*
 * Builds an amount format from the parameters row's decimals setting.
 */
#include "payroll/AmountFormat.h"

#include "data/ParameterRow.h"

namespace payroll {

AmountFormat AmountFormat::of(const data::ParameterRow& para)
{
    return of(para.showFloat.toInt());
}

} // namespace payroll
