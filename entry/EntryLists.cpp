/*
 * Reads the department, name and position suggestions for the entry dialog from the pay rows of a
 * reference month. Database errors are caught and logged, so the dialog still opens, with empty
 * lists.
 */
#include "entry/EntryLists.h"

#include "platform/db/Connection.h"
#include "platform/log/Log.h"

namespace entry {

namespace {

// Offering names is a help, not a step: a list that cannot be read stays empty and the
// cause goes to the log.
template <typename Read>
void quietly(const Read& read)
{
    try {
        read();
    } catch (const db::DbError& e) {
        slip::log::Failure(QStringLiteral("entry lists"), e.message());
    }
}

} // namespace

EntryLists ReadEntryLists(db::Connection& conn, const QString& month)
{
    EntryLists lists;
    QString reference = month;
    // The reference is the other month with the highest ID. If there is none, or its name is
    // empty, the month itself is used.
    quietly([&] {
        db::Statement st(conn, QStringLiteral("Select GZMonth from TGZMonth where GZMonth<>? Order by ID desc limit 1"));
        st.bind({month});
        if (st.step() && !st.columnValue(0).toString().isEmpty())
            reference = st.columnValue(0).toString();
    });
    auto fill = [&](const QString& field, QStringList& items) {
        quietly([&] {
            // field is always one of the three column names passed below; rows with an empty value
            // are skipped.
            db::Statement st(conn, QStringLiteral("Select Distinct %1 COLLATE CHINESE from TGZ where GZMonth=? order by 1").arg(field));
            st.bind({reference});
            while (st.step())
                if (const QString v = st.columnValue(0).toString(); !v.isEmpty())
                    items << v;
        });
    };
    fill(QStringLiteral("DepartName"), lists.departs);
    fill(QStringLiteral("EmpName"), lists.names);
    fill(QStringLiteral("ZWName"), lists.positions);
    return lists;
}

} // namespace entry
