#pragma once
#include "payroll/Employees.h"

#include <QStringList>

#include <vector>

namespace xls {
class Table;
}

namespace delivery {

// The directory entries of a sheet whose column titles are those of the directory's
// columns (matched as the pay import matches them); rows without a name are left out.
// Each entry is named by its row of the file ("Excel表中第5行"), and every value that is
// no value of its column is a fault so named.
struct SheetEntries {
    std::vector<payroll::Employee> entries;
    QStringList rowNames; // for each entry
    std::vector<payroll::FieldMask> given; // for each entry: the fields whose cells were not blank
    QStringList faults;
};
SheetEntries EntriesOfSheet(xls::Table& table);

} // namespace delivery
