// Speed checks of the program's heavy paths, each against a plain baseline in the same run.
// Prints one line per benchmark: our time and, where there is one, the floor measured in
// the same run and the ratio. "slipbench NAME..." runs only the named ones.
#include "bench/BenchData.h"
#include "data/Schema.h"
#include "common/StartValues.h"
#include "data/uDM.h"
#include "app/uMain.h"
#include "platform/db/Connection.h"
#include "platform/db/RecordSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Ui.h"
#include "payroll/ComputePay.h"
#include "payroll/Employees.h"
#include "payroll/PayRow.h"
#include "payroll/Schemes.h"
#include "maintenance/Backup.h"
#include "paysheet/ShownSheet.h"
#include "platform/preview/PPreview.h"
#include "printing/PosText.h"
#include "printing/StripTemplates.h"
#include "printing/Strips.h"
#include "platform/reportui/ReportUi.h"
#include "printing/Preview.h"
#include "platform/xls/XlsTable.h"
#include "platform/xls/XlsWriter.h"
#include "spreadsheet/Export.h"
#include "spreadsheet/SheetFile.h"
#include "delivery/MailRun.h"
#include "delivery/PayslipPage.h"
#include "delivery/PdfPayslip.h"
#include "payroll/Company.h"
#include "payroll/PayRow.h"
#include "payroll/SheetView.h"
#include "platform/paper/Sheet.h"
#include "platform/pdfcrypt/PdfCrypt.h"
#include "spreadsheet/Import.h"
#include "spreadsheet/PayslipTemplates.h"
#include "spreadsheet/Payslips.h"
#include "common/uCommon.h"

#include <QApplication>
#include <QDir>

#include <iostream>
#include <string>
#include <QDir>
#include <QGroupBox>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <cstring>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>
#include <curl/curl.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <functional>

// Defined before the include so that sqlite3.h is read with its codec declarations switched on.
// The benchmarks themselves call only the raw column readers: type, bytes, double and int.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace {

using bench::kMonth;
// The size of the benchmark month. FillMonth builds this many rows, every printed line reports it,
// and monthLoad aborts when the sheet shows any other count.
constexpr int kRows = 10000;

// Best wall time of several runs, in milliseconds.
double bestOf(int runs, const std::function<void()>& work)
{
    // Starting from a huge value lets the first run always become the best. With runs of zero the
    // caller gets 1e300 back.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        // Nanoseconds are divided by 1e6 to give fractional milliseconds, so 2,500,000 ns becomes
        // 2.5 ms. Keeping the minimum rather than a mean drops runs slowed by other work on the
        // machine.
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Every value of every row, the way any reader of the table must touch them.
void plainScan(db::Connection& conn)
{
    // CHINESE is not a built-in SQLite collation, so this statement only prepares on a connection
    // that has registered one by that name. The sort is part of the floor's cost.
    db::Statement st(conn, QStringLiteral("Select * from TGZ where GZMonth=? order by DepartName COLLATE CHINESE,EmpName COLLATE CHINESE"));
    st.bind({kMonth});
    qint64 bytes = 0;
    while (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i) {
            // Values are read through the raw SQLite type, so nothing is converted into Qt values.
            // Text adds its byte length, and a number adds only its lowest bit, so each numeric
            // cell contributes 0 or 1.
            switch (sqlite3_column_type(st.raw(), i)) {
            case SQLITE_TEXT:
                bytes += sqlite3_column_bytes(st.raw(), i);
                break;
            case SQLITE_FLOAT:
                bytes += qint64(sqlite3_column_double(st.raw(), i)) & 1;
                break;
            default:
                bytes += sqlite3_column_int(st.raw(), i) & 1;
            }
        }
    }
    // This gives the running sum a use, so the reads above count as work. Every term is
    // non-negative, so the branch is never taken.
    if (bytes < 0)
        qFatal("unreachable");
}


// What every benchmark works on: a program folder with one filled month.
struct Bench {
    // The folder ends in '/', because every benchmark appends file names and subfolders to it
    // directly.
    QString folder;
    TDM& dm;
    QTextStream& out;
    payroll::Company& company;
};

// One line: "<what>=<ours> <floorName>=<floor> ratio=<ours/floor>".
void printAgainstFloor(Bench& b, const QString& what, double ms, const QString& floorName, double floorMs)
{
    // The ratio is ours over the floor, with two decimals. For example, ours 30.0 and floor 12.0
    // print "ratio=2.50"; values above 1 mean we are slower than the baseline.
    b.out << QStringLiteral("%1=%2 %3=%4 ratio=%5\n")
                 .arg(what)
                 .arg(ms, 0, 'f', 1)
                 .arg(floorName)
                 .arg(floorMs, 0, 'f', 1)
                 .arg(ms / floorMs, 0, 'f', 2);
}

// The window is built once, outside the timing, so only the reload of the month and the footers
// are measured. The floor is the same rows read straight from SQLite.
void monthLoad(Bench& b)
{
    TfrmMainGZT window(b.dm, b.folder);
    const int runs = 5;
    const double sqliteMs = bestOf(runs, [&] { plainScan(b.dm.ADOLocal); });
    const double oursMs = bestOf(runs, [&] {
        window.ReadyGZList(kMonth);
        // Every column's footer text is requested, so whatever the footers need is part of the
        // timed work.
        for (int c = 0; c < window.gridDetail->columnCount(); ++c)
            window.gridDetail->footerText(c);
    });
    // Only the last run's sheet is checked. A wrong row count stops the program instead of
    // printing a ratio for the wrong amount of work.
    if (window.gridDetail->rowCount() != kRows)
        qFatal("loaded %d rows, expected %d", window.gridDetail->rowCount(), kRows);
    printAgainstFloor(b, QStringLiteral("month-load rows=%1 ours_ms").arg(kRows), oursMs, QStringLiteral("sqlite_ms"), sqliteMs);
}

// This benchmark run again as a process that starts the program's window on a folder,
// waits until it is idle and ends: "slipbench --start-window FOLDER".
const char* const kStartWindow = "--start-window";

// This is the child side of the startup benchmark. Exit code 2 marks a failed connection, and 0 is
// what the parent's check requires.
int startWindow(const QString& folder, const db::Key& key)
{
    TDM dm;
    if (!dm.ConnectTo(folder, key))
        return 2;
    TfrmMainGZT window(dm, folder);
    window.show();
    // One pass of the event loop handles the events that show() posts before the process ends.
    QCoreApplication::processEvents();
    return window.gridDetail->rowCount() >= 0 ? 0 : 1;
}

// Start-up to an idle window, each a whole process: with the 10,000-row month current,
// against a program folder whose only month is empty.
void startup(Bench& b)
{
    // The password, when there is one, goes on the process's input as the login box's answer.
    auto startProcess = [](const QString& folder, const QByteArray& password = {}) {
        // A new process per call, so the time covers spawning, connecting, loading the current
        // month and exiting.
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kStartWindow), folder});
        // The newline is written even with no password, because the child's getline needs a line.
        // An empty line makes the child use the delivered key.
        p.write(password + '\n');
        p.closeWriteChannel();
        // The child gets up to 60 seconds. A timeout or a nonzero exit aborts the whole run with
        // the child's standard error.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            qFatal("the start-up process failed: %s", p.readAllStandardError().constData());
    };
    const double ms = bestOf(3, [&] { startProcess(b.folder); });
    QTemporaryDir emptyDir;
    // A trailing '/' is added, since schema::kDatabaseFile is appended straight to it.
    const QString empty = emptyDir.path() + QLatin1Char('/');
    schema::BuildDeliveredDatabase(empty + schema::kDatabaseFile);
    // An empty NotFirst.txt is created, as main does for the filled folder, so both starts see the
    // same files apart from the rows.
    QFile(empty + QStringLiteral("NotFirst.txt")).open(QIODevice::WriteOnly);
    {
        // This inner block ends emptyDm's lifetime before the timed starts open the same file.
        TDM emptyDm;
        if (!emptyDm.ConnectTo(empty))
            qFatal("cannot open the empty database");
        // The floor folder gets one month with no pay rows, so its start also has a month but
        // nothing to load.
        emptyDm.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values (?)"), {kMonth});
    }
    const double emptyMs = bestOf(3, [&] { startProcess(empty); });
    printAgainstFloor(b, QStringLiteral("startup rows=%1 ms").arg(kRows), ms, QStringLiteral("empty_ms"), emptyMs);

    // The same start with the file keyed by a password: the key derivation on a line of its
    // own, and the rest of the start against the same floor.
    QTemporaryDir lockedDir;
    const QString locked = lockedDir.path() + QLatin1Char('/');
    // QFile::copy creates no folders, so the DB subfolder is made before the database file is
    // copied into the new folder.
    QDir().mkpath(locked + QStringLiteral("DB"));
    QFile::copy(b.folder + schema::kDatabaseFile, locked + schema::kDatabaseFile);
    QFile(locked + QStringLiteral("NotFirst.txt")).open(QIODevice::WriteOnly);
    const db::Key key = db::Key::passphrase(QStringLiteral("bench-Password-1"));
    {
        // The copy is opened with the delivered key and rekeyed to the passphrase key. The block
        // ends the connection before any timing.
        db::Connection conn;
        conn.open(locked + schema::kDatabaseFile, schema::DeliveredKey());
        conn.rekey(key);
    }
    // Opening with the passphrase minus opening with the delivered key isolates the key
    // derivation. The two minima are taken separately, so the difference carries both runs' noise.
    const double keyMs = bestOf(3, [&] { db::Connection::opensWith(locked + schema::kDatabaseFile, key); })
                         - bestOf(3, [&] { db::Connection::opensWith(b.folder + schema::kDatabaseFile, schema::DeliveredKey()); });
    // The goal of 500 ms is printed as a fixed target next to the measured derivation. It is not
    // compared in code.
    b.out << QStringLiteral("startup key_derivation_ms=%1 goal_ms=500\n").arg(keyMs, 0, 'f', 1);
    // This password must match the passphrase given to rekey. The child turns a non-empty input
    // line into db::Key::passphrase.
    const double lockedMs = bestOf(3, [&] { startProcess(locked, "bench-Password-1"); });
    // Subtracting the derivation leaves the rest of the password start, which is compared with the
    // same empty-folder floor as the plain start.
    printAgainstFloor(b, QStringLiteral("startup-password rows=%1 rest_ms").arg(kRows), lockedMs - keyMs, QStringLiteral("empty_ms"),
                      emptyMs);
}

// A title click on 姓名: the loaded sheet sorted in memory, in pinyin order.
void titleSort(Bench& b)
{
    TfrmMainGZT window(b.dm, b.folder);
    window.ReadyGZList(kMonth);
    // The column index of EmpName in the loaded sheet. It is clicked five times; the window's sort
    // flag records each click's direction, so runs may alternate between ascending and descending.
    const int name = window.gridDetail->columnOfField(QStringLiteral("EmpName"));
    const double ms = bestOf(5, [&] { window.gridDetailTitleClick(name); });
    b.out << QStringLiteral("sort rows=%1 ms=%2\n").arg(kRows).arg(ms, 0, 'f', 1);
}

// The month copy against one INSERT ... SELECT of the same rows in one transaction.
void copyMonth(Bench& b)
{
    db::Connection& conn = b.dm.ADOLocal;
    int n = 0;
    // Each call registers a new month name (copy1, copy2, …; the third call returns "copy3"), so
    // every run of both timings writes into an empty month.
    auto freshTarget = [&] {
        const QString target = QStringLiteral("copy%1").arg(++n);
        conn.execute(QStringLiteral("insert into TGZMonth (GZMonth) values (?)"), {target});
        return target;
    };
    QStringList columns;
    {
        db::Statement info(conn, QStringLiteral("PRAGMA table_info(TGZ)"));
        while (info.step())
            columns << info.columnValue(1).toString();
    }
    columns.removeAll(QStringLiteral("ID"));
    // ID and GZMonth are dropped from the list. New rows then get fresh IDs, and the month comes
    // from the bound parameter.
    columns.removeAll(QStringLiteral("GZMonth"));
    const QString list = columns.join(QLatin1Char(','));
    const double floorMs = bestOf(3, [&] {
        const QString target = freshTarget();
        db::Transaction tx(conn);
        // %1 appears twice, as the insert's column list and the select's, so each copied value
        // lands in its own column. All kRows rows go in one statement.
        conn.execute(QStringLiteral("insert into TGZ (GZMonth,%1) select ?,%1 from TGZ where GZMonth=?").arg(list),
                     {target, kMonth});
        tx.commit();
    });
    const double ms = bestOf(3, [&] {
        payroll::CopyMonthData(conn, kMonth, freshTarget(), QDateTime::currentDateTime(), b.company.amountFormat());
    });
    printAgainstFloor(b, QStringLiteral("copy-month rows=%1 ms").arg(kRows), ms, QStringLiteral("floor_ms"), floorMs);
}

// A backup of the database folder against the zip program archiving the same files.
void backup(Bench& b)
{
    // TRUNCATE checkpoints the write-ahead log into the database file and empties the log. The zip
    // floor, which archives only that file, then holds the same rows as the backup.
    b.dm.ADOLocal.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString archive = b.folder + QStringLiteral("Bak/bench.GZBK");
    QDir().mkpath(b.folder + QStringLiteral("Bak"));
    const double ms = bestOf(3, [&] {
        // The archive is removed before each run, so every run writes a fresh file rather than
        // adding to one.
        QFile::remove(archive);
        maintenance::BackupDatabaseFolder(b.dm.ADOLocal, b.folder, archive);
    });
    const QString zipProgram = QStandardPaths::findExecutable(QStringLiteral("zip"));
    // Without zip on the PATH, only our time is printed, with "-" in place of the floor.
    if (zipProgram.isEmpty()) {
        b.out << QStringLiteral("backup rows=%1 ms=%2 zip_ms=- (no zip program)\n").arg(kRows).arg(ms, 0, 'f', 1);
        return;
    }
    const QString zipped = b.folder + QStringLiteral("Bak/bench.zip");
    const double zipMs = bestOf(3, [&] {
        QFile::remove(zipped);
        QProcess zip;
        // Zip is run at level 6, without stored paths and quietly, on the single database file. -1
        // below waits with no timeout.
        zip.start(zipProgram, {QStringLiteral("-6"), QStringLiteral("-j"), QStringLiteral("-q"), zipped,
                               b.folder + schema::kDatabaseFile});
        zip.waitForFinished(-1);
    });
    printAgainstFloor(b, QStringLiteral("backup rows=%1 ms").arg(kRows), ms, QStringLiteral("zip_ms"), zipMs);
}

// The whole import of a 10,000-row, 36-column workbook against our parse of the file
// plus one prepared insert of the same rows in one transaction.
void import(Bench& b)
{
    // The columns are five fixed fields, every earnings and deduction column, then EMail. Their
    // order is the order of the written columns and of the floor's insert.
    const QStringList fields = QStringList{QStringLiteral("DepartName"), QStringLiteral("EmpName"), QStringLiteral("ZWName"),
                                           QStringLiteral("WorkDays"), QStringLiteral("OneDayMOney")}
                               + schema::EarningsColumns() + schema::DeductionColumns() + QStringList{QStringLiteral("EMail")};
    xls::WorkbookWriter w;
    const int sheet = w.addSheet(QStringLiteral("工资"));
    for (int c = 0; c < fields.size(); ++c)
        w.setText(sheet, 0, c, fields[c]);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < fields.size(); ++c) {
            // The first three columns and the last are text, and the rest numbers. Text cycles
            // through 97 values, so row 100 gets "文本3". Row 1, column 3 gets (37+3)%5000+0.25 =
            // 40.25.
            if (c < 3 || c == fields.size() - 1)
                w.setText(sheet, r, c, QStringLiteral("文本%1").arg(r % 97));
            else
                w.setNumber(sheet, r, c, (r * 37 + c) % 5000 + 0.25);
        }
    const QString file = b.folder + QStringLiteral("import.xls");
    // The workbook is saved once, before any timing, so neither side pays for writing it.
    w.save(file);
    QString list;
    for (const QString& f : fields)
        list += f + QLatin1Char(' ') + f + QStringLiteral(" CHAR N N\r\n");
    db::Connection& conn = b.dm.ADOLocal;
    int n = 0;
    // Both timings share this counter (imp1, imp2, …), so every run imports into a month of its
    // own.
    auto freshMonth = [&] { return QStringLiteral("imp%1").arg(++n); };
    const double ms = bestOf(3, [&] {
        xls::XlsConnection source;
        // Our side times the whole path: opening the source, listing its tables, matching fields
        // on the first table and importing.
        source.open(spreadsheet::SourceConnectionString(file));
        auto table = source.openTable(source.tableNames().first());
        auto rows = spreadsheet::ParseFieldList(list);
        spreadsheet::MatchAutomatically(rows, *table);
        const QString month = freshMonth();
        spreadsheet::ImportRows(conn, *table, rows, month, QDateTime::currentDateTime(), b.company.amountFormat()); // totals included
    });
    const double floorMs = bestOf(3, [&] {
        // The table of a sheet is its name followed by '$', here the sheet written above.
        xls::XlsTable table = xls::XlsTable::open(file, QStringLiteral("工资$"));
        const QString month = freshMonth();
        db::Transaction tx(conn);
        // One placeholder for the month plus one per field. With 36 fields that makes 37.
        db::Statement insert(conn, QStringLiteral("insert into TGZ (GZMonth,%1) values (?%2)")
                                       .arg(fields.join(QLatin1Char(',')), QStringLiteral(",?").repeated(fields.size())));
        for (table.first(); !table.eof(); table.next()) {
            QVariantList values{month};
            for (int c = 0; c < fields.size(); ++c)
                values << table.value(c);
            insert.bind(values);
            // Step is called until it reports no more rows, which runs the insert. The loop needs
            // no body.
            while (insert.step()) {
            }
        }
        tx.commit();
    });
    printAgainstFloor(b, QStringLiteral("import rows=%1 cols=%2 ms").arg(kRows).arg(fields.size()), ms,
                      QStringLiteral("floor_ms"), floorMs);
}

// The pay sheet handed to the preview control and laid out on A4, every page.
void previewSheet(Bench& b)
{
    TfrmMainGZT window(b.dm, b.folder);
    window.ReadyGZList(kMonth);
    QTemporaryDir dir;
    // The PDF writer is only the layout target (300 dpi, A4 landscape). The page count kept is the
    // last run's.
    QPdfWriter pdf(dir.filePath(QStringLiteral("probe.pdf")));
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    int pages = 0;
    const double ms = bestOf(3, [&] {
        // A new preview per run, so its creation is part of the timed work.
        TfrmPreview preview;
        preview.ReadyData1(window.GroupBoxDetail->title(), paysheet::ReadShownSheet(*window.gridDetail));
        pages = preview.PPreview->layoutFor(pdf).pageCount();
    });
    b.out << QStringLiteral("preview rows=%1 pages=%2 ms=%3\n").arg(kRows).arg(pages).arg(ms, 0, 'f', 1);
}

// The receipt payslips of the sheet written to tmp.Txt.
void posSlips(Bench& b)
{
    TfrmMainGZT window(b.dm, b.folder);
    window.ReadyGZList(kMonth);
    const double ms = bestOf(3, [&] {
        // The view is rebuilt from the grid on each run, so reading the shown sheet is timed
        // together with building and writing the receipt lines.
        const payroll::SheetView view = paysheet::ViewOf(*window.gridDetail);
        printing::WritePosFile(b.folder + printing::kPosFile,
                               printing::BuildPosLines(payroll::PayslipsAsShown(b.company, kMonth, view, {}),
                                                       printing::PosLayoutOf(view.columns)));
    });
    b.out << QStringLiteral("pos rows=%1 ms=%2\n").arg(kRows).arg(ms, 0, 'f', 1);
}

// A month holding the first `rows` pay rows of the benchmark month, the given columns only.
void copyRowsToMonth(Bench& b, const QString& month, const QString& columns, int rows)
{
    // The month row is registered first, then rows are copied. Without an order by, the "first"
    // rows are whatever the table scan returns first.
    b.dm.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values (?)"), {month});
    b.dm.ADOLocal.execute(QStringLiteral("insert into TGZ (GZMonth,%1) select ?,%1 from TGZ where GZMonth=? limit ?").arg(columns),
                          {month, kMonth, rows});
}

// 1,000 payslip workbooks against 1,000 plain copies of their template into a folder.
void payslips(Bench& b)
{
    constexpr int kFiles = 1000;
    const QString month = QStringLiteral("slips");
    // The same month name, slips, is copied once. Repeated runs write new folders for it rather
    // than new months.
    copyRowsToMonth(b, month, QStringLiteral("DepartName,EmpName,GZ1,KK1,YFTotal,KKTotal,GZTotal"), kFiles);
    const QString templ = b.folder + QStringLiteral("RPT/GZBill.xls");
    QDir().mkpath(b.folder + QStringLiteral("RPT"));
    // Only the layout whose stem is GZBill is written as the template.
    for (const payroll::TemplateLayout& layout : payroll::TemplateLayouts())
        if (layout.stem == QLatin1String("GZBill"))
            spreadsheet::WritePayslipTemplate(templ, layout);
    int n = 0;
    // Each call makes a new folder slipsN, so no run overwrites another's files.
    auto freshFolder = [&] {
        const QString f = b.folder + QStringLiteral("slips%1").arg(++n);
        QDir().mkpath(f);
        return f;
    };
    const double ms = bestOf(3, [&] {
        spreadsheet::WritePayslips(b.company, month, templ, freshFolder());
    });
    const double copyMs = bestOf(3, [&] {
        const QString folder = freshFolder();
        // The floor copies the template once per file, under the same file-name scheme.
        for (int i = 1; i <= kFiles; ++i)
            CopyFileData(templ, folder + QLatin1Char('/') + spreadsheet::PayslipFileName(i, QStringLiteral("员工")));
    });
    printAgainstFloor(b, QStringLiteral("payslips files=%1 ms").arg(kFiles), ms, QStringLiteral("copy_ms"), copyMs);
}

// The pay sheet sent to a workbook file (the shell in force opens nothing).
void exportSheet(Bench& b)
{
    TfrmMainGZT window(b.dm, b.folder);
    window.ReadyGZList(kMonth);
    // The path is computed once. The file is removed after the runs, so later benchmarks do not
    // find it.
    const QString file = ExportFilePath(b.folder, kMonth, QDateTime::currentDateTime());
    const double ms = bestOf(3, [&] { SendGridToExcel(window.windowTitle(), paysheet::ReadShownSheet(*window.gridDetail), file); });
    QFile::remove(file);
    b.out << QStringLiteral("export rows=%1 ms=%2\n").arg(kRows).arg(ms, 0, 'f', 1);
}

// A directory entry with a valid ID card for each of the first `rows` pay rows of a month.
void fillDirectory(Bench& b, const QString& month, const QString& emailDomain)
{
    std::vector<payroll::Employee> entries;
    // Grouping gives one entry per distinct department and name pair, not one per pay row.
    db::Statement st(b.dm.ADOLocal, QStringLiteral("Select DepartName,EmpName from TGZ where GZMonth=? group by DepartName,EmpName"));
    st.bind({month});
    int n = 0;
    while (st.step()) {
        payroll::Employee e;
        e.department = st.columnValue(0).toString();
        e.name = st.columnValue(1).toString();
        // Fourteen fixed digits plus n%1000 padded to three give 17 digits; the fifth entry (n=4)
        // ends in "004".
        QString id = QStringLiteral("11010519800101%1").arg(n % 1000, 3, 10, QLatin1Char('0'));
        static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
        int sum = 0;
        for (int i = 0; i < 17; ++i)
            sum += (id.at(i).unicode() - '0') * weights[i];
        // The final character is picked from the string by the weighted digit sum modulo 11.
        e.idCard = id + QStringLiteral("10X98765432").at(sum % 11);
        // n is incremented only here, so the first entry's ID ends in 000 and its address is e1.
        e.email = QStringLiteral("e%1@%2").arg(++n).arg(emailDomain);
        entries.push_back(std::move(e));
    }
    payroll::StoreDirectory(b.dm.ADOLocal, entries);
}

// 1,000 encrypted PDF payslips against the same PDFs unencrypted.
void pdfPayslips(Bench& b)
{
    constexpr int kFiles = 1000;
    const QString month = QStringLiteral("pdf");
    copyRowsToMonth(b, month, QStringLiteral("DepartName,EmpName,GZ1,GZ2,GZ3,KK1,KK2,YFTotal,KKTotal,GZTotal"), kFiles);
    fillDirectory(b, month, QStringLiteral("example.com"));
    int n = 0;
    // Each run writes into a new folder pdfN. The floor adds the plain time to the key time
    // measured below.
    auto run = [&](bool encrypt) {
        delivery::PdfRunOptions o;
        o.folder = b.folder + QStringLiteral("pdf%1").arg(++n);
        QDir().mkpath(o.folder);
        o.encrypt = encrypt;
        delivery::WritePdfPayslips(b.company, month, o);
    };
    const double ms = bestOf(3, [&] { run(true); });
    const double plainMs = bestOf(3, [&] { run(false); });
    // What encryption cannot do without: libqpdf making the R6 keys of as many files (a
    // file of no content encrypted), spread over the processors: as many threads as there
    // are, each taking the next file.
    const QByteArray empty = paper::SheetPdf(QSizeF(100, 100), QStringLiteral("keys"), [](paper::Sheet&) {});
    const int cores = QThread::idealThreadCount();
    const double keysMs = bestOf(3, [&] {
        // Each thread takes the next index until kFiles is reached, so indices 0 to 999 are each
        // encrypted exactly once. Each gets its own second argument, from 100000 to 100999.
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < cores; ++t)
            threads.emplace_back([&] {
                for (int i = next++; i < kFiles; i = next++)
                    pdfcrypt::EncryptPdf(empty, QByteArray::number(100000 + i));
            });
        // The threads are joined inside the timed work, so the time ends only when the last file
        // is done.
        for (std::thread& t : threads)
            t.join();
    });
    printAgainstFloor(b, QStringLiteral("pdf-payslips files=%1 plain_ms=%2 keys_on_%3_cores_ms=%4 ms").arg(kFiles).arg(plainMs, 0, 'f', 1).arg(cores).arg(keysMs, 0, 'f', 1),
                      ms, QStringLiteral("floor_ms"), plainMs + keysMs);
}

// A private SMTP server for the mail benchmark, stopped with the benchmark.
struct SmtpPeer {
    QProcess process;
    QTemporaryDir maildir;
    int port = 0;
    bool start()
    {
        // Listening on port 0 lets the system choose a free port. It is read and released so the
        // script can bind it.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return false;
        port = probe.serverPort();
        probe.close();
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(SLIP_SOURCE_DIR "/tests/support/smtp_peer.py"), QString::number(port), maildir.path()});
        // Polls up to 100 times: a 100 ms connect wait and a 100 ms sleep each, at most about 20
        // seconds before start reports failure.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (s.waitForConnected(100))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    ~SmtpPeer()
    {
        // Killing and waiting ensures the script does not outlive the benchmark.
        process.kill();
        process.waitForFinished();
    }
};

// 200 payslips by e-mail to a local server against libcurl sending 200 prebuilt messages
// of the same size over one connection to the same server.
void mail(Bench& b)
{
    constexpr int kMessages = 200;
    SmtpPeer peer;
    if (!peer.start()) {
        b.out << "mail: no local SMTP server (python3-aiosmtpd)\n";
        return;
    }
    const QString month = QStringLiteral("mail");
    // fillDirectory below gives every recipient an ID card and address, which the IdCardLast6 rule
    // and sending need.
    copyRowsToMonth(b, month, QStringLiteral("DepartName,EmpName,GZ1,GZ2,GZ3,KK1,KK2,YFTotal,KKTotal,GZTotal"), kMessages);
    fillDirectory(b, month, QStringLiteral("example.com"));
    delivery::MailSettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = peer.port;
    settings.security = delivery::MailSettings::None;
    settings.fromAddress = QStringLiteral("hr@example.com");
    const delivery::MonthRecipients data = delivery::ReadMonthRecipients(b.company, month);
    // These are pointers into data.recipients, so data must stay alive and unchanged while they
    // are used.
    std::vector<const delivery::MailRecipient*> all;
    for (const delivery::MailRecipient& r : data.recipients)
        all.push_back(&r);
    const double ms = bestOf(3, [&] {
        // A new sender per run, so connection setup is part of our time.
        delivery::MailSender sender(settings);
        delivery::SendPayslipMails(b.dm.ADOLocal, month, data.company, all, settings, delivery::PasswordRule::IdCardLast6, sender);
    });
    // The floor: the same messages' size, prebuilt, one connection.
    const QByteArray pdf = delivery::EncryptPdf(delivery::PayslipPdf(data.recipients.front().slip, data.company), QStringLiteral("123456"));
    QByteArray message = "From: <hr@example.com>\r\nTo: <e1@example.com>\r\nSubject: payslip\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n"
                         "hello\r\n--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray encoded = pdf.toBase64();
    // The base64 is split into lines of 76 characters, each ended by CRLF. A 1,000-byte PDF gives
    // 1,336 characters in 18 lines.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        message += encoded.mid(i, 76) + "\r\n";
    message += "--b--\r\n";
    const double floorMs = bestOf(3, [&] {
        // One handle for all messages lets libcurl reuse its connection. That is the "one
        // connection" the floor stands for.
        CURL* curl = curl_easy_init();
        const QByteArray url = QStringLiteral("smtp://127.0.0.1:%1").arg(peer.port).toUtf8();
        curl_slist* rcpt = curl_slist_append(nullptr, "<e1@example.com>");
        struct Reader {
            const QByteArray* data;
            qsizetype at;
        } reader{&message, 0};
        // The unary plus turns the capture-less lambda into a plain function pointer, which
        // CURLOPT_READFUNCTION requires. Returning 0 once the message is used up ends the upload.
        auto read = +[](char* buf, size_t size, size_t n, void* user) -> size_t {
            auto* r = static_cast<Reader*>(user);
            const size_t left = size_t(r->data->size() - r->at);
            const size_t take = std::min(left, size * n);
            memcpy(buf, r->data->constData() + r->at, take);
            r->at += qsizetype(take);
            return take;
        };
        for (int i = 0; i < kMessages; ++i) {
            // Resetting the offset makes each of the 200 uploads start from the first byte of the
            // same message.
            reader.at = 0;
            curl_easy_setopt(curl, CURLOPT_URL, url.constData());
            curl_easy_setopt(curl, CURLOPT_MAIL_FROM, "<hr@example.com>");
            curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, read);
            curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_perform(curl);
        }
        curl_slist_free_all(rcpt);
        curl_easy_cleanup(curl);
    });
    printAgainstFloor(b, QStringLiteral("mail files=%1 ms").arg(kMessages), ms, QStringLiteral("floor_ms"), floorMs);
}

// The pay sheet saved as .xlsx against libxlsxwriter writing the same cells straight
// (numbers as numbers, texts as texts, no formats, merges or widths).
void exportXlsx(Bench& b)
{
    TfrmMainGZT window(b.dm, b.folder);
    window.ReadyGZList(kMonth);
    const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(*window.gridDetail);
    const QString file = b.folder + QStringLiteral("bench-export.xlsx");
    const double ms = bestOf(3, [&] { spreadsheet::SavePaySheetFile(file, window.windowTitle(), sheet); });
    const double floorMs = bestOf(3, [&] {
        // The floor writes to the same path, overwriting our file. Only visible columns are
        // written, at their original indexes.
        lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        for (int r = 0; r < sheet.rowCount(); ++r)
            for (int c = 0; c < sheet.columnCount(); ++c) {
                if (!sheet.columns[size_t(c)].visible)
                    continue;
                const QVariant& v = sheet.values[size_t(r)][size_t(c)];
                // Only doubles and long integers are written as numbers. Every other value goes
                // out as the text the sheet shows for it.
                if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
                    worksheet_write_number(ws, lxw_row_t(r + 2), lxw_col_t(c), v.toDouble(), nullptr);
                else
                    worksheet_write_string(ws, lxw_row_t(r + 2), lxw_col_t(c), sheet.texts[size_t(r)][c].toUtf8().constData(), nullptr);
            }
        workbook_close(wb);
    });
    QFile::remove(file);
    printAgainstFloor(b, QStringLiteral("export-xlsx rows=%1 ms").arg(sheet.rowCount()), ms, QStringLiteral("floor_ms"), floorMs);
}

// The strips of 1,000 pay rows to PDF against drawing the same texts and frames straight
// onto a PDF writer.
void strips(Bench& b)
{
    constexpr int kStripRows = 1000;
    const QString month = QStringLiteral("strips");
    copyRowsToMonth(b, month, QStringLiteral("DepartName,EmpName,ZWName,GZ1,GZ2,GZ3,KK1,YFTotal,KKTotal,GZTotal"), kStripRows);
    QDir().mkpath(b.folder + QStringLiteral("RPT"));
    // Every layout's template is saved as RPT/<stem>.RAV before the window loads the month.
    for (const payroll::TemplateLayout& layout : payroll::TemplateLayouts())
        printing::BuildStripTemplate(layout).save(b.folder + QStringLiteral("RPT/") + layout.stem + QStringLiteral(".RAV"));
    TfrmMainGZT window(b.dm, b.folder);
    window.ReadyGZList(month);
    QTemporaryDir dir;
    const double ms = bestOf(3, [&] {
        // A new project per run, so preparing the strips is timed together with layout and PDF
        // writing.
        report::Project project;
        printing::PrepareStrips(project, b.company, month);
        const report::TableSource sheet =
            printing::PayslipSource(payroll::PayslipsAsShown(b.company, month, paysheet::ViewOf(*window.gridDetail), {}));
        const report::Sources sources{{{printing::kSheetSourceName, &sheet}}};
        report::WritePdf(report::LayOut(project, sources), sources, dir.filePath(QStringLiteral("strips.pdf")));
    });
    // The floor: the same band, its texts and frames drawn row after row, page after page.
    report::Project project;
    printing::PrepareStrips(project, b.company, month);
    // The floor draws only this band of the first page, taken from a project prepared the same
    // way.
    const report::Component* band = project.findComponent(QStringLiteral("Report1.Page1"))->find(QStringLiteral("DataBand1"));
    const paysheet::ShownSheet shown = paysheet::ReadShownSheet(*window.gridDetail);
    const double floorMs = bestOf(3, [&] {
        QPdfWriter pdf(dir.filePath(QStringLiteral("floor.pdf")));
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&pdf);
        const double dpi = pdf.logicalDpiX();
        // Positions are in inches, since they are multiplied by dots per inch; 11.69 is the A4
        // height in inches. With a band 1.0 high, 11 rows fit: after them y is 11.2, and 12.2
        // overflows.
        double y = 0.2;
        for (int r = 0; r < shown.rowCount(); ++r) {
            if (y + band->height > 11.69) {
                pdf.newPage();
                y = 0.2;
            }
            for (const auto& c : band->children) {
                if (!c->visible)
                    continue;
                const QRectF rect(c->left * dpi, (y + c->top) * dpi, c->width * dpi, c->height * dpi);
                if (c->kind == report::Kind::Rectangle) {
                    p.drawRect(rect);
                } else if (c->kind == report::Kind::Text || c->kind == report::Kind::DataText) {
                    p.setFont(c->font());
                    const int col = shown.columnOfField(c->dataField.trimmed());
                    // Text components print their fixed text. Data texts print the row's text of
                    // their field, or nothing when the sheet has no such column.
                    p.drawText(rect, Qt::AlignVCenter, c->kind == report::Kind::Text ? c->text : col >= 0 ? shown.texts[size_t(r)][col] : QString());
                } else if (c->kind == report::Kind::Line) {
                    // A line is drawn along the top edge of its rectangle only.
                    p.drawLine(rect.topLeft(), rect.topRight());
                }
            }
            y += band->height;
        }
    });
    printAgainstFloor(b, QStringLiteral("strips rows=%1 ms").arg(kStripRows), ms, QStringLiteral("floor_ms"), floorMs);
}

// A month computed: ten formula items, four insurance parts and the income tax over eleven
// earlier months, against the floor of reading those twelve months and writing the same
// computed values with one prepared statement in one transaction.
void compute(Bench& b)
{
    db::Connection& conn = b.dm.ADOLocal;
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QStringLiteral("2025%1").arg(m, 2, 10, QLatin1Char('0'));
    const QString computed = months.last();
    {
        db::Transaction tx(conn);
        for (const QString& month : months) {
            conn.execute(QStringLiteral("insert into TGZMonth (GZMonth) values (?)"), {month});
            // Every month gets the benchmark month's item set and rows, so the tax over earlier
            // months has eleven months of history to read.
            conn.execute(QStringLiteral("insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu) "
                                        "select ?,GZField1,GZName,GZType,SortIdx,ShowStu from TGZSet where GZMonth=?"),
                         {month, kMonth});
            QStringList columns{QStringLiteral("DepartName"), QStringLiteral("EmpName"), QStringLiteral("WorkDays"),
                                QStringLiteral("OneDayMOney")};
            columns << schema::EarningsColumns() << schema::DeductionColumns();
            conn.execute(QStringLiteral("insert into TGZ (GZMonth,%1) select ?,%1 from TGZ where GZMonth=?").arg(columns.join(QLatin1Char(','))),
                         {month, kMonth});
        }
        const char* parts[] = {"养老保险", "医疗保险", "失业保险", "住房公积金"};
        for (int k = 0; k < 4; ++k)
            conn.execute(QStringLiteral("update TGZSet set GZName=?,TaxKind=1 where GZMonth like '2025%' and GZField1=?"),
                         {QString::fromUtf8(parts[k]), QStringLiteral("KK%1").arg(k + 1)});
        conn.execute(QStringLiteral("update TGZSet set GZName='个人所得税',TaxKind=2 where GZMonth like '2025%' and GZField1='KK5'"));
        const char* formulas[] = {"项目1*0.1",
                                  "ROUND(项目2/21.75*出勤天数,2)",
                                  "IF(出勤天数>=21,200,0)",
                                  "MAX(项目3,项目4)-MIN(项目5,100)",
                                  "项目11+项目12",
                                  "日工资*出勤天数",
                                  "社保基数*0.01",
                                  "IF(项目1>2000 且 出勤天数>20,项目1*0.05,0)",
                                  "(项目6+项目7)/2",
                                  "ROUND(项目15*1.5,0)"};
        // Formulas go only on GZ11 to GZ20 of the computed month. Earlier months keep their copied
        // values.
        for (int k = 0; k < 10; ++k)
            conn.execute(QStringLiteral("update TGZSet set Formula=? where GZMonth=? and GZField1=?"),
                         {QString::fromUtf8(formulas[k]), computed, QStringLiteral("GZ%1").arg(11 + k)});
        tx.commit();
    }
    payroll::Scheme scheme;
    scheme.name = QStringLiteral("基准");
    scheme.parts = payroll::StarterParts();
    // Only part 0 of the starter parts gets a floor and ceiling here. The other parts keep their
    // starter values.
    scheme.parts[0].floor = payroll::Money::fromYuan(6821);
    scheme.parts[0].ceiling = payroll::Money::fromYuan(35283);
    payroll::StoreSchemes(conn, {scheme});
    std::vector<payroll::Employee> people;
    {
        db::Statement st(conn, QStringLiteral("select DepartName,EmpName from TGZ where GZMonth=?"));
        st.bind({computed});
        while (st.step()) {
            payroll::Employee e;
            e.department = st.columnValue(0).toString();
            e.name = st.columnValue(1).toString();
            e.scheme = scheme.name;
            // Bases step by one yuan per person from 8000, so the person at index 10 gets 8010.
            // The % 20000 only matters past 20,000 people.
            e.socialBase = e.fundBase = payroll::Money::fromYuan(8000 + qint64(people.size() % 20000));
            e.hireDate = QDate(2020, 1, 1);
            e.additional[0] = payroll::Money::fromYuan(2000);
            people.push_back(std::move(e));
        }
    }
    payroll::StoreDirectory(conn, people);

    // The month as it was before each run: its computed columns put back.
    QStringList slotColumns;
    for (int s = 0; s < payroll::kItemSlots; ++s)
        slotColumns << payroll::SlotField(s);
    QStringList keepColumns{QStringLiteral("ID INTEGER PRIMARY KEY")};
    for (const QString& c : slotColumns + QStringList{QStringLiteral("YFTotal"), QStringLiteral("KKTotal"), QStringLiteral("GZTotal")})
        keepColumns << c + QStringLiteral(" FLOAT");
    // The temporary table keeps, by ID, the slot columns and the three totals of the computed
    // month as they were before any run.
    conn.execute(QStringLiteral("create temporary table BenchKeep (%1)").arg(keepColumns.join(QLatin1Char(','))));
    conn.execute(QStringLiteral("insert into BenchKeep select ID,%1,YFTotal,KKTotal,GZTotal from TGZ where GZMonth=?")
                     .arg(slotColumns.join(QLatin1Char(','))),
                 {computed});
    QStringList restore;
    for (const QString& c : slotColumns + QStringList{QStringLiteral("YFTotal"), QStringLiteral("KKTotal"), QStringLiteral("GZTotal")})
        restore << QStringLiteral("%1=(select %1 from BenchKeep k where k.ID=TGZ.ID)").arg(c);
    // The reset copies every kept value back by matching ID, so each timed run starts from the
    // values it found.
    const QString reset = QStringLiteral("update TGZ set %1 where GZMonth='%2'").arg(restore.join(QLatin1Char(',')), computed);

    // Like bestOf, but the reset runs before the timer starts, so restoring is never counted.
    auto timed = [&](const std::function<void()>& work) {
        double best = 1e300;
        for (int run = 0; run < 3; ++run) {
            conn.execute(reset);
            QElapsedTimer t;
            t.start();
            work();
            best = std::min(best, t.nsecsElapsed() / 1e6);
        }
        return best;
    };
    payroll::MonthComputation result;
    const double ms = timed([&] {
        result = payroll::ComputeMonth(conn, computed, 0, {}, b.company.amountFormat());
        payroll::StoreComputation(conn, result, b.company.amountFormat());
    });
    // The check runs after the timing. If not every person's row was computed, or the result
    // cannot be stored, the run stops with its fault text.
    if (result.computed != int(people.size()) || !result.storable())
        qFatal("computed %d of %d rows: %s", result.computed, int(people.size()), qPrintable(result.fault));
    const double floorMs = timed([&] {
        QStringList placeholders;
        for (const QString& m : months)
            placeholders << QStringLiteral("'%1'").arg(m);
        // The floor reads all twelve months in one statement through a list of quoted month names.
        db::Statement read(conn, QStringLiteral("select ID,DepartName,EmpName,WorkDays,OneDayMOney,%1 from TGZ where GZMonth in (%2)")
                                     .arg(slotColumns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))));
        double sum = 0;
        // Every column from WorkDays onward is summed as a double, so each value is touched. The
        // negative check after it gives the sum a use.
        while (read.step())
            for (int c = 3; c < read.columnCount(); ++c)
                sum += sqlite3_column_double(read.raw(), c);
        if (sum < 0)
            qFatal("unreachable");
        db::Transaction tx(conn);
        QStringList sets;
        for (int s = 0; s < payroll::kItemSlots; ++s)
            sets << payroll::SlotField(s) + QStringLiteral("=?");
        db::Statement write(conn, QStringLiteral("update TGZ set %1,YFTotal=?,KKTotal=?,GZTotal=? where ID=?").arg(sets.join(QLatin1Char(','))));
        // The floor writes the amounts ComputeMonth produced on the timed side, so both sides
        // store the same item values. The three totals are written as 0.0.
        for (const payroll::MonthComputation::Row& row : result.rows) {
            QVariantList values;
            for (const payroll::Amount& a : row.amounts)
                values << payroll::StoredOf(a);
            // The values follow the statement's order: slot amounts, then the three totals, then
            // the ID for the where clause.
            values << 0.0 << 0.0 << 0.0 << row.id;
            write.bind(values);
            while (write.step()) {
            }
        }
        tx.commit();
    });
    printAgainstFloor(b, QStringLiteral("compute rows=%1 months=12 formulas=10 parts=4 ms").arg(result.computed), ms,
                      QStringLiteral("floor_ms"), floorMs);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication is built, so the window can be created without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // This is the child mode of the startup benchmark. It reads the password line that
    // startProcess writes, and an empty line selects the delivered key.
    if (argc == 3 && std::strcmp(argv[1], kStartWindow) == 0) {
        ui::ScriptedUi quiet;
        ui::ScopedUi scope(quiet);
        shell::RecordingShell quietShell;
        shell::ScopedShell shellScope(quietShell);
        std::string password;
        std::getline(std::cin, password);
        return startWindow(QString::fromLocal8Bit(argv[2]),
                           password.empty() ? schema::DeliveredKey() : db::Key::passphrase(QString::fromStdString(password)));
    }
    QTextStream out(stdout);
    ui::ScriptedUi quietUi;
    // The scripted UI and recording shell stay installed until main returns, so no benchmark waits
    // on a dialog or opens a program.
    ui::ScopedUi uiScope(quietUi);
    shell::RecordingShell quietShell;
    shell::ScopedShell shellScope(quietShell);

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    schema::BuildDeliveredDatabase(folder + schema::kDatabaseFile);
    QFile(folder + QStringLiteral("NotFirst.txt")).open(QIODevice::WriteOnly);
    TDM dm;
    // Without a connection no benchmark can run, so the error is printed and the exit code is 1.
    if (!dm.ConnectTo(folder)) {
        out << "cannot open the database: " << dm.ConnectError() << "\n";
        return 1;
    }
    out << "building one month of " << kRows << " pay rows...\n";
    out.flush();
    // The month is filled once. Every benchmark then adds its own months to the same database, so
    // later benchmarks see the months earlier ones made.
    bench::FillMonth(dm.ADOLocal, kMonth, kRows);

    // Benchmarks named on the command line run alone; without names, all run.
    const QStringList only = QCoreApplication::arguments().mid(1);
    payroll::Company company(folder, dm.ADOLocal);
    // The company is reloaded after the month is filled, so it reads the filled database.
    company.reload();
    Bench b{folder, dm, out, company};
    // The order of this table is the order of the runs when no names are given.
    const std::pair<const char*, void (*)(Bench&)> benches[] = {
        {"startup", startup}, {"month-load", monthLoad}, {"sort", titleSort}, {"copy-month", copyMonth}, {"backup", backup}, {"import", import},
        {"preview", previewSheet}, {"pos", posSlips}, {"payslips", payslips}, {"export", exportSheet}, {"export-xlsx", exportXlsx}, {"pdf-payslips", pdfPayslips}, {"mail", mail},
        {"strips", strips}, {"compute", compute}};
    for (const auto& [name, run] : benches) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(name)))
            continue;
        run(b);
        // Output is flushed after each benchmark, so every finished line appears even if a later
        // benchmark aborts.
        out.flush();
    }
    return 0;
}
