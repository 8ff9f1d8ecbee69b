/*
 * Loads a month's pay rows into a DBGrid the way the main window does, in one fixed order. A
 * SortIdx row number is added to the record set, the sheet columns are set, the month's item
 * titles and the day columns are applied, amount columns get the format, and only then are the
 * rows opened. LoadedSheet does this for any month of an existing Session. SheetFixture is itself
 * a Session: it first seeds month 202612 with three rows, then loads them with no day columns.
 */
#pragma once
#include "tests/support/Session.h"

#include "paysheet/PaySheet.h"
#include "platform/db/RecordSet.h"
#include "platform/grid/DBGrid.h"

// A month's rows loaded into a grid as the main window loads them, with the day columns
// as the setting says and, when given, amounts in that format.
struct LoadedSheet {
    LoadedSheet(Session& s, const QString& month, int printDays, const QString& amountFormat = QString())
        : rs(s.dm.ADOLocal)
    {
        // SortIdx is computed, not stored: row 0 shows 1, row 1 shows 2.
        rs.addCalculatedField(QStringLiteral("SortIdx"), db::FieldType::Integer,
                              [](const db::RecordSet&, int row) { return QVariant(row + 1); });
        grid.setColumns(paysheet::SheetColumns());
        grid.setRecordSet(&rs);
        // Titles are read from the month's own item set, so disabled or renamed items show as that
        // month has them.
        paysheet::ApplyItemTitles(grid, payroll::ReadItemTitles(s.dm.ADOLocal, month));
        paysheet::ApplyDayColumns(grid, printDays);
        // An empty format leaves the grid's own formats on the amount columns and footers.
        if (!amountFormat.isEmpty())
            for (int c = 0; c < grid.columnCount(); ++c)
                if (paysheet::IsAmountColumn(grid.column(c).fieldName)) {
                    grid.setColumnFormat(c, amountFormat);
                    grid.setFooterFormat(c, amountFormat);
                }
        // The rows are opened last, after every column, title and format is in place.
        paysheet::OpenSheetRows(rs, month);
    }
    db::RecordSet rs;
    grid::DBGrid grid;
};

// A month of three rows with GZ6 disabled, loaded into a grid as the main window does.
struct SheetFixture : Session {
    // The Session base is built before these members, so dm.ADOLocal already exists when the
    // record set takes it.
    db::RecordSet rs{dm.ADOLocal};
    grid::DBGrid grid;

    explicit SheetFixture(const QString& amountFormat)
    {
        addMonth(QStringLiteral("202612"));
        addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("张三"),
               {{"GZ1", 3000}, {"GZ6", 50}, {"KK1", 200.5}, {"YFTotal", 3050}, {"KKTotal", 200.5}, {"GZTotal", 2849.5}});
        addRow(QStringLiteral("202612"), QStringLiteral("技术部"), QStringLiteral("李四"), {{"GZ1", 4000.25}});
        addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("王五"), {{"WorkDays", 21.5}});
        rs.addCalculatedField(QStringLiteral("SortIdx"), db::FieldType::Integer,
                              [](const db::RecordSet&, int row) { return QVariant(row + 1); });
        grid.setColumns(paysheet::SheetColumns());
        grid.setRecordSet(&rs);
        paysheet::ApplyItemTitles(grid, payroll::ReadItemTitles(dm.ADOLocal, QStringLiteral("202612")));
        // Zero day columns here, whatever the setting says.
        paysheet::ApplyDayColumns(grid, 0);
        for (int c = 0; c < grid.columnCount(); ++c)
            if (paysheet::IsAmountColumn(grid.column(c).fieldName)) {
                grid.setColumnFormat(c, amountFormat);
                grid.setFooterFormat(c, amountFormat);
            }
        paysheet::OpenSheetRows(rs, QStringLiteral("202612"));
    }
};

