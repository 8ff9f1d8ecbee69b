#pragma once
#include <QString>
#include <QVariant>

namespace db {
class Connection;
}

namespace data {

// The single row of TPara as stored: each value as the engine gives it (null stays null).
struct ParameterRow {
    bool found = false; // false: the table has no row
    QVariant entName, billHeight, printDays, showFloat, logPass, clientVer, hideZero;
};

// The one reader of the parameters row. Throws db::DbError when it cannot be read.
ParameterRow ReadParameterRow(db::Connection& conn);

} // namespace data
