// Prints a workbook's sheet names, then each row of one sheet (the first by default) as
// tab-separated cell texts, exactly as the importer sees them: xlsdump FILE [SHEET]
// FILE is an .xls or .xlsx workbook or a .csv file.
#include "platform/xls/XlsTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: xlsdump FILE [SHEET]\n";
        return 2;
    }
    try {
        xls::XlsConnection book;
        QString path = args.at(1);
        path.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        book.open(QStringLiteral("Data Source=\"%1\";Extended Properties=Excel 8.0").arg(path));
        QStringList sheets;
        for (const QString& table : book.tableNames())
            if (table.endsWith(QLatin1Char('$')))
                sheets << table.chopped(1);
        out << "sheets: " << sheets.join(QStringLiteral(", ")) << "\n";
        if (sheets.isEmpty())
            return 0;
        const QString sheet = args.size() == 3 ? args.at(2) : sheets.first();
        const std::unique_ptr<xls::Table> opened = book.openTable(sheet + QLatin1Char('$'));
        xls::Table& table = *opened;
        const int columns = int(table.columnNames().size());
        out << table.columnNames().join(QLatin1Char('\t')) << "\n";
        // Rows gathered as UTF-8 and written in large blocks.
        out.flush();
        std::string block;
        QFile stdoutFile;
        stdoutFile.open(stdout, QIODevice::WriteOnly);
        for (table.first(); !table.eof(); table.next()) {
            for (int c = 0; c < columns; ++c) {
                if (c > 0)
                    block += '\t';
                table.appendUtf8(c, block);
            }
            block += '\n';
            if (block.size() > (1u << 20)) {
                stdoutFile.write(block.data(), qint64(block.size()));
                block.clear();
            }
        }
        stdoutFile.write(block.data(), qint64(block.size()));
    } catch (const xls::XlsError& e) {
        err << "xlsdump: " << args.at(1) << ": " << e.message() << "\n";
        return 1;
    }
    return 0;
}
