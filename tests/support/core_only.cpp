// A front end of the payroll core without windows: it prints a month's payslips of a
// program folder ("payroll_core_only FOLDER MONTH"), one line each, and ends.
#include "data/uDM.h"
#include "payroll/Company.h"
#include "payroll/Payslip.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    TDM dm;
    if (!dm.ConnectTo(args[1]))
        return 1;
    payroll::Company company(args[1], dm.ADOLocal);
    company.reload();
    QTextStream out(stdout);
    for (const payroll::Payslip& p : payroll::ReadMonthSlips(company, args[2]).slips)
        out << p.department << '\t' << p.name << '\t' << p.amountText(p.netPay) << '\n';
    return 0;
}
