#pragma once
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace entry {

// The distinct departments, names and positions offered by the entry dialog's lists:
// those of the most recently created other month, or of the month itself when it is the
// only one; pinyin order. A list that cannot be read stays empty (the cause is logged).
struct EntryLists {
    QStringList departs, names, positions;
};
EntryLists ReadEntryLists(db::Connection& conn, const QString& month);

} // namespace entry
