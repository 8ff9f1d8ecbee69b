#pragma once
#include "data/Schema.h"

#include <QString>

namespace data {
struct ParameterRow;
}
namespace db {
class Connection;
}

namespace settings {

// The settings the basic parameters dialog edits, as stored in TPara.
struct Parameters {
    QString companyName;
    double billHeight = schema::kDefaultBillHeight; // millimetres
    int printDays = 0;
    int showFloat = 0;
    bool hideZero = false; // payslips leave out items whose amount is 0
};

// The parameters of a row as read; values missing or unreadable fall back to the defaults
// (empty name, the A4 height, 0, 0, off).
Parameters ParametersOf(const data::ParameterRow& row);
// Stores them in the single TPara row, the height with two decimals. Throws db::DbError.
void SaveParameters(db::Connection& conn, const Parameters& p);

} // namespace settings
