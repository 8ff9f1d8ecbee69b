/*
 * Writes the shown pay sheet to a workbook and hands it to the desktop, and builds the path for a
 * month's export. SendGridToExcel refuses a sheet that is not open, creates the target folder,
 * writes through spreadsheet::SavePaySheetFile, makes the file owner-only and then asks
 * shell::current() to open it.
 */
#include "spreadsheet/Export.h"
#include "spreadsheet/SheetFile.h"

#include "common/Text.h"
#include "paysheet/ShownSheet.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Ui.h"
#include "platform/xls/XlsError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void SendGridToExcel(const QString& title, const paysheet::ShownSheet& sheet, const QString& file)
{
    if (!sheet.open) {
        ui::ShowError(QStringLiteral("查询过程没有执行，没有数据库可以发送！"));
        return;
    }
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw xls::XlsError(QStringLiteral("Cannot make the folder of \"%1\"").arg(file));
    spreadsheet::SavePaySheetFile(file, title, sheet);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // A desktop without a program for it still has the workbook: the operator is told where.
    shell::Shell& desktop = shell::current();
    if (!desktop.hasSpreadsheetProgram() || !desktop.runFile(file, QString()))
        ui::ShowError(kNoSpreadsheetProgram + QStringLiteral("\n工资表已保存为：\n") + QDir::toNativeSeparators(file));
}

QString ExportFilePath(const QString& programFolder, const QString& month, const QDateTime& now)
{
    // The timestamp to the second keeps two exports of one month apart unless they are made within
    // the same second. Only the file name passes through SafeFileName, so programFolder must
    // already end with a separator.
    return programFolder + QStringLiteral("Export/")
           + SafeFileName(QStringLiteral("工资表_%1_%2.xls").arg(month, now.toString(QStringLiteral("yyyyMMddhhmmss"))));
}
