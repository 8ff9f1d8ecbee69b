/*
 * Moves the basic parameters between a TPara row and the Parameters struct: ParametersOf reads
 * them with fallbacks, SaveParameters writes them back.
 */
#include "settings/Parameters.h"

#include "data/ParameterRow.h"
#include "platform/db/Connection.h"

#include "common/Text.h"

#include <algorithm>

namespace settings {

Parameters ParametersOf(const data::ParameterRow& row)
{
    Parameters p;
    p.companyName = row.entName.toString();
    if (!row.billHeight.isNull() && !row.billHeight.toString().isEmpty())
        p.billHeight = row.billHeight.toDouble();
    // Null or non-numeric values read as 0, and any value is clamped: "2" gives 1, "-1" gives 0.
    auto index = [](const QVariant& v) { return std::clamp(v.isNull() ? 0 : v.toString().toInt(), 0, 1); };
    p.printDays = index(row.printDays);
    p.showFloat = index(row.showFloat);
    p.hideZero = index(row.hideZero) == 1;
    return p;
}

void SaveParameters(db::Connection& conn, const Parameters& p)
{
    // With no WHERE clause, every TPara row gets these values.
    conn.execute(QStringLiteral("Update TPara Set EntName=?,BillHeight=?,PrintDays=?,ShowFloat=?,HideZero=?"),
                 {p.companyName, RoundTo(p.billHeight, 2), p.printDays, p.showFloat, p.hideZero ? 1 : 0});
}

} // namespace settings
