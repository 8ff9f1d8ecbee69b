/*
 * Reads the first row of TPara into a ParameterRow, each column kept as the engine returns it.
 */
#include "data/ParameterRow.h"

#include "platform/db/Connection.h"

namespace data {

ParameterRow ReadParameterRow(db::Connection& conn)
{
    db::Statement st(conn, QStringLiteral("Select EntName,BillHeight,PrintDays,ShowFloat,LogPass,ClientVer,HideZero from TPara"));
    ParameterRow row;
    // An empty table returns the default row, so found stays false.
    if (!st.step())
        return row;
    row.found = true;
    // Each index follows the order of the Select's column list, so a new column must be added to
    // both.
    row.entName = st.columnValue(0);
    row.billHeight = st.columnValue(1);
    row.printDays = st.columnValue(2);
    row.showFloat = st.columnValue(3);
    row.logPass = st.columnValue(4);
    row.clientVer = st.columnValue(5);
    row.hideZero = st.columnValue(6);
    return row;
}

} // namespace data
