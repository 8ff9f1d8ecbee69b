#pragma once
#include "payroll/AmountFormat.h"
#include "payroll/OutputScope.h"
#include "payroll/PayRow.h"

#include <QString>

#include <vector>

namespace db {
class Connection;
}

namespace payroll {

// One computed item whose amount changes.
struct ItemChange {
    qint64 row = 0;
    QString department, name, item;
    Amount before, after;
};

// What could not be computed, and why; a person's, or the month's when the name is empty.
struct ComputeProblem {
    QString department, name, reason;
};

// A scheme part's shares of the people computed: the employer's cost beside the
// employees' deductions.
struct PartCost {
    QString part;
    Money employee, employer;
};

// A month's pay as computing it would store it: social insurance and housing fund from the
// schemes, the formula items in the order they read each other, then the income tax by
// the cumulative method. Nothing is stored until StoreComputation.
struct MonthComputation {
    QString month;
    int taxMonth = 0; // yyyyMM
    int inScope = 0;  // pay rows in the scope
    int computed = 0; // of them computed
    std::vector<ItemChange> changes;
    std::vector<ComputeProblem> problems;
    std::vector<PartCost> costs;
    // A fault that forbids storing anything of the run (a division by zero), naming the
    // person and the item.
    QString fault;
    bool storeTaxMonth = false; // the tax month was given for a month not named by one

    struct Row {
        qint64 id = 0;
        SlotSet changed; // the columns whose amounts change
        ItemAmounts amounts;
    };
    std::vector<Row> rows; // the rows that change
    bool storable() const { return fault.isEmpty(); }
};

// Computes the month's rows within the scope. `taxMonth` (yyyyMM) is the month's tax month
// when its name is none (0 otherwise). Throws db::DbError, FormulaError for a formula that
// does not compile (a name the month's set lost).
MonthComputation ComputeMonth(db::Connection& conn, const QString& month, int taxMonth, const OutputScope& scope,
                              AmountFormat format);

// Stores the computed amounts with the month's totals rule, and the tax month when it was
// given, in one transaction: on failure (db::DbError) nothing has changed. Refuses (throws
// slip::Error) a computation that is not storable.
void StoreComputation(db::Connection& conn, const MonthComputation& computation, AmountFormat format);

} // namespace payroll
