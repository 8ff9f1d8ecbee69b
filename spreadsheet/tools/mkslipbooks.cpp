// Writes the delivered payslip template workbooks: mkslipbooks FOLDER
#include "spreadsheet/PayslipTemplates.h"

#include "platform/error/SlipError.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv)
{
    // arguments() reads from the application object, so the object is built first.
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "usage: mkslipbooks FOLDER\n";
        return 2;
    }
    // Missing parent folders are made too; mkpath's result is not checked.
    QDir().mkpath(args[1]);
    try {
        // One "<stem>.xls" is written per template layout; the first slip::Error stops the run
        // with exit code 1, and workbooks already written stay.
        for (const payroll::TemplateLayout& layout : payroll::TemplateLayouts())
            spreadsheet::WritePayslipTemplate(QDir(args[1]).filePath(layout.stem + QStringLiteral(".xls")), layout);
    } catch (const slip::Error& e) {
        err << "mkslipbooks: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
