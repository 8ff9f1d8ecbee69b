#pragma once
#include "data/ParameterRow.h"
#include "payroll/AmountFormat.h"

#include <QString>

namespace db {
class Connection;
}

namespace payroll {

// One company's payroll as every feature works on it: its program folder, its database
// connection and its parameters row, passed down instead of process-wide values.
class Company {
public:
    // The program folder ends in "/". The parameters are read by reload().
    Company(QString programFolder, db::Connection& conn);

    const QString& folder() const { return m_folder; }
    // The program folder followed by a relative path.
    QString path(const QString& tail) const { return m_folder + tail; }
    db::Connection& conn() const { return m_conn; }

    // Reads the parameters row again (after it was saved). Throws db::DbError; the row
    // read before stays in force then.
    void reload();
    // The parameters row as last read; an empty one before the first read.
    const data::ParameterRow& para() const { return m_para; }

    QString name() const { return m_para.entName.toString(); }
    AmountFormat amountFormat() const { return AmountFormat::of(m_para); }
    // TPara.PrintDays: days worked and the day rate are shown and printed.
    int printDays() const { return int(m_para.printDays.toLongLong()); }
    // TPara.HideZero: payslips leave out items whose amount is 0.
    bool hideZero() const { return m_para.hideZero.toInt() == 1; }

private:
    QString m_folder;
    db::Connection& m_conn;
    data::ParameterRow m_para;
};

} // namespace payroll
