/*
 * Checks the program's encrypted SQLite database through TDM and db::Connection. TestDM covers the
 * delivered file's header and contents, TDM's single-value and list queries, connection failures,
 * GBK-byte length limits, and snapshot reads across two connections. TestSchemaVersion covers the
 * version kept in user_version and the upgrade that TDM runs on connect. It tries a first-delivery
 * fixture, a version-2 file with its own collation and triggers, a round trip through the stock
 * sqlcipher shell, and the refusal of a newer file. Each test starts from a fresh ProgramFolder,
 * connects a TDM through it, and reads results as text with GetDataBySQL.
 */
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestMain.h"

#include "data/Schema.h"
#include "data/uDM.h"
#include "platform/db/Connection.h"
#include "TestPaths.h"

#include <QFile>
#include <QProcess>

class TestDM : public QObject {
    Q_OBJECT
private slots:
    void deliveredFileIsEncrypted()
    {
        ProgramFolder folder;
        QFile f(folder.databaseFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(16);
        QCOMPARE(head.size(), 16);
        // A plain SQLite file begins with the text SQLite format 3, so different first bytes show
        // that the delivered file is encrypted.
        QVERIFY(!head.startsWith("SQLite format 3"));
    }

    void deliveredContents()
    {
        ProgramFolder folder;
        TDM dm;
        QVERIFY(folder.connect(dm));
        // TPara holds exactly one row of delivered defaults, and its ClientVer is 10 characters
        // long.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TPara")), QStringLiteral("1"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select LogPass from TPara")), QStringLiteral("580"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select PrintDays from TPara")), QStringLiteral("0"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select ShowFloat from TPara")), QStringLiteral("0"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("Select [BillHeight] from TPara")), QStringLiteral("296.78"));
        QVERIFY(!dm.GetDataBySQL(QStringLiteral("select EntName from TPara")).isEmpty());
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select length(ClientVer) from TPara")), QStringLiteral("10"));
        // No months, pay rows or per-month item settings ship; only the BASE item set does.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TGZMonth")), QStringLiteral("0"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TGZ")), QStringLiteral("0"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TGZSet where GZMonth<>'BASE'")), QStringLiteral("0"));

        // The BASE set lists ten earning items, GZ1 to GZ10 with GZType 0, then five deductions,
        // KK1 to KK5 with GZType 1, each with a SortIdx equal to its number, in ID order.
        QStringList items;
        dm.GetDataBySQLToItems(QStringLiteral("select GZField1 || '/' || GZType || '/' || SortIdx from TGZSet order by ID"),
                               items, true);
        QStringList expected;
        for (int n = 1; n <= 10; ++n)
            expected << QStringLiteral("GZ%1/0/%1").arg(n);
        for (int n = 1; n <= 5; ++n)
            expected << QStringLiteral("KK%1/1/%1").arg(n);
        QCOMPARE(items, expected);
        dm.GetDataBySQLToItems(QStringLiteral("select GZName from TGZSet where GZType=1 order by SortIdx"), items, true);
        QCOMPARE(items, (QStringList{"养老保险", "医疗保险", "失业保险", "住房公积金", "个人所得税"}));
        dm.GetDataBySQLToItems(QStringLiteral("select GZName from TGZSet where GZType=0 order by SortIdx"), items, true);
        QCOMPARE(items.mid(0, 4), (QStringList{"基本工资", "岗位工资", "绩效工资", "加班费"}));
        // Seven of the ten earning items are delivered with ShowStu=0.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TGZSet where ShowStu=0 and GZType=0")),
                 QStringLiteral("7"));
    }

    void getDataBySQL_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // GetDataBySQL returns empty text for NULL, for no rows and for a failing query, but 0 for
        // a count. Month names and field codes compare without regard to case, Top 1 is accepted,
        // and a whole float reads back without a decimal part.
        QTest::newRow("null value") << "update TPara set PrintDays=NULL" << "Select PrintDays from TPara" << "";
        QTest::newRow("count without rows") << "" << "Select Count(*) from TGZSet where GZMonth='202612'" << "0";
        QTest::newRow("no rows") << "" << "Select GZName from TGZSet where GZMonth='nope'" << "";
        QTest::newRow("unknown column") << "" << "Select NoSuch from TPara" << "";
        QTest::newRow("month name letter case") << "" << "Select Count(*) from TGZSet where GZMonth='base'" << "15";
        QTest::newRow("field letter case") << "" << "Select Count(*) from TGZSet where GZField1='gz3'" << "1";
        QTest::newRow("top 1") << "" << "Select Top 1 GZName from TGZSet order by ID desc" << "个人所得税";
        QTest::newRow("whole float") << "update TPara set BillHeight=43" << "Select BillHeight from TPara" << "43";
    }
    void getDataBySQL()
    {
        QFETCH(QString, prepare);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        ProgramFolder folder;
        TDM dm;
        QVERIFY(folder.connect(dm));
        if (!prepare.isEmpty())
            dm.ADOLocal.execute(prepare);
        QCOMPARE(dm.GetDataBySQL(sql), expected);
        // The shared record set is usable again at once.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TPara")), QStringLiteral("1"));
    }

    void getDataBySQLToItems()
    {
        ProgramFolder folder;
        TDM dm;
        QVERIFY(folder.connect(dm));
        // Four rows get departments, one of them empty, and a fifth gets none at all. Called with
        // clear false, the call keeps old and appends; empty and null values are skipped, while
        // duplicates stay.
        for (const char* dep : {"财务部", "", "销售部", "财务部"})
            dm.ADOLocal.execute(QStringLiteral("insert into TGZ (GZMonth, DepartName, EmpName) values ('202612', ?, 'x')"),
                                {QString::fromUtf8(dep)});
        dm.ADOLocal.execute(QStringLiteral("insert into TGZ (GZMonth, EmpName) values ('202612', 'y')")); // null
        QStringList items{QStringLiteral("old")};
        const QString sql = QStringLiteral("Select DepartName from TGZ where GZMonth='202612' order by ID");
        dm.GetDataBySQLToItems(sql, items, false);
        QCOMPARE(items, (QStringList{"old", "财务部", "销售部", "财务部"}));
        // Distinct over every month leaves 财务部 and 销售部, with the empty and null values skipped
        // again.
        dm.GetDataBySQLToItems(QStringLiteral("Select Distinct DepartName from TGZ order by DepartName"), items, true);
        QCOMPARE(items.size(), 2);
        // A failing query leaves the list as it was, even when asked to clear it.
        dm.GetDataBySQLToItems(QStringLiteral("Select NoSuch from TGZ"), items, true);
        QCOMPARE(items.size(), 2);
        // With the connection closed, both calls leave their output unchanged: the list stays at 2
        // entries and the value comes back empty.
        dm.ADOLocal.close();
        dm.GetDataBySQLToItems(sql, items, true);
        QCOMPARE(items.size(), 2);
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TPara")), QString());
    }

    void connectFailures_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing file") << QByteArray();
        // The repeated zip bytes form a file that exists and is not empty but holds no database.
        QTest::newRow("not a database") << QByteArray("PK\x03\x04 some zip bytes").repeated(100);
    }
    void connectFailures()
    {
        QFETCH(QByteArray, content);
        ProgramFolder folder;
        QFile::remove(folder.databaseFile());
        if (!content.isEmpty())
            folder.writeFile(schema::kDatabaseFile, content);
        TDM dm;
        QVERIFY(!folder.connect(dm));
        QVERIFY(!dm.ConnectError().isEmpty());
        QVERIFY(!dm.ADOLocal.isConnected());
        // A failed connect never creates a file: one exists afterwards only if this row wrote it.
        QCOMPARE(QFile::exists(folder.databaseFile()), !content.isEmpty()); // nothing created
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TPara")), QString());
    }

    void anotherProgramsDatabaseIsRefused()
    {
        ProgramFolder folder;
        QFile::remove(folder.databaseFile());
        // A file created with the program's password but holding only an unrelated table is
        // refused as well.
        db::Connection::createDatabase(folder.databaseFile(), schema::kDatabasePassword,
                                       QStringLiteral("create table Other (A int);"));
        TDM dm;
        QVERIFY(!folder.connect(dm));
    }

    void textLengthsAreEnforced_data()
    {
        // Lengths count GBK bytes: a Chinese character 2, a Latin letter 1.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stored");
        // zh is one Chinese character, worth two GBK bytes; en is one byte.
        const QString zh = QString(QChar(0x5DE5)), en = "a";
        const QString month = "insert into TGZMonth (GZMonth) values (?)", position = "insert into TGZ (ZWName) values (?)";
        // The rows pin these limits: month name 50 bytes, position 20, remark 10 and e-mail 20. A
        // company name of 102 bytes fails, and an item caption of 50 bytes fits; updates are
        // checked like inserts.
        QTest::newRow("month name 25 Chinese") << month << zh.repeated(25) << true;
        QTest::newRow("month name 26 Chinese") << month << zh.repeated(26) << false;
        QTest::newRow("month name 50 Latin") << month << en.repeated(50) << true;
        QTest::newRow("month name 51 Latin") << month << en.repeated(51) << false;
        QTest::newRow("position 10 Chinese") << position << zh.repeated(10) << true;
        QTest::newRow("position 11 Chinese") << position << zh.repeated(11) << false;
        QTest::newRow("position 20 Latin") << position << en.repeated(20) << true;
        QTest::newRow("position 21 Latin") << position << en.repeated(21) << false;
        QTest::newRow("position updated to 11 Chinese") << "update TGZ set ZWName=? where ID=1" << zh.repeated(11)
                                                        << false;
        QTest::newRow("remark 5 Chinese") << "insert into TGZ (QM) values (?)" << zh.repeated(5) << true;
        QTest::newRow("remark 6 Chinese") << "insert into TGZ (QM) values (?)" << zh.repeated(6) << false;
        QTest::newRow("e-mail 21") << "insert into TGZ (EMail) values (?)" << en.repeated(21) << false;
        QTest::newRow("company name 51 Chinese") << "update TPara set EntName=?" << zh.repeated(51) << false;
        QTest::newRow("item caption 25 Chinese") << "update TGZSet set GZName=? where ID=1" << zh.repeated(25) << true;
    }
    void textLengthsAreEnforced()
    {
        QFETCH(QString, sql);
        QFETCH(QString, value);
        QFETCH(bool, stored);
        ProgramFolder folder;
        TDM dm;
        QVERIFY(folder.connect(dm));
        // Row ID 1 exists so the update rows have something to change.
        dm.ADOLocal.execute(QStringLiteral("insert into TGZ (ID, ZWName) values (1, '职员')"));
        bool ok = true;
        // DbError is how a rejected value shows up; any other exception fails the test.
        try {
            dm.ADOLocal.execute(sql, {value});
        } catch (const db::DbError&) {
            ok = false;
        }
        QCOMPARE(ok, stored);
    }

    void secondConnectionSeesCommittedRows()
    {
        ProgramFolder folder;
        TDM one, two;
        QVERIFY(folder.connect(one));
        QVERIFY(folder.connect(two));
        // The record set reads a snapshot when opened, so a row committed through the other
        // connection appears only after close and reopen.
        db::RecordSet months(two.ADOLocal);
        months.setSql(QStringLiteral("select * from  TGZMonth Order by ID Desc"));
        months.open();
        QCOMPARE(months.recordCount(), 0);
        one.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values ('202612')"));
        QCOMPARE(months.recordCount(), 0); // a snapshot
        months.close();
        months.open();
        QCOMPARE(months.recordCount(), 1);
    }
};

// The schema version recorded in the file, and the upgrade at open.
class TestSchemaVersion : public QObject {
    Q_OBJECT
private slots:
    void deliveredFileCarriesTheCurrentVersion()
    {
        ProgramFolder folder;
        TDM dm;
        QVERIFY(folder.connect(dm));
        QCOMPARE(dm.ADOLocal.schemaVersion(), schema::kSchemaVersion);
    }

    void fileOfTheFirstDeliveryIsUpgradedOnce()
    {
        ProgramFolder folder;
        QFile::remove(folder.databaseFile());
        // The fixture is copied and then made owner read-write, because the upgrade writes to it.
        QVERIFY(QFile::copy(QStringLiteral(SLIP_SOURCE_DIR "/tests/data/fixtures/ZYDB-1.3-delivered.dat"),
                            folder.databaseFile()));
        QFile(folder.databaseFile()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        TDM dm;
        QVERIFY(folder.connect(dm));
        QCOMPARE(dm.ADOLocal.schemaVersion(), schema::kSchemaVersion);
        // After the upgrade, the 15 BASE items and the TPara values are present, and HideZero is
        // 0.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from TGZSet where GZMonth='BASE'")), QStringLiteral("15"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select LogPass from TPara")), QStringLiteral("580"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select HideZero from TPara")), QStringLiteral("0")); // zero items printed
        dm.ADOLocal.close();
        QVERIFY(folder.connect(dm)); // a second open finds nothing to do
        QCOMPARE(dm.ADOLocal.schemaVersion(), schema::kSchemaVersion);
    }

    void upgradeKeepsRowsIdsAndLongValues()
    {
        ProgramFolder folder;
        QFile::remove(folder.databaseFile());
        QVERIFY(QFile::copy(QStringLiteral(SLIP_SOURCE_DIR "/tests/data/fixtures/ZYDB-1.3-delivered.dat"),
                            folder.databaseFile()));
        QFile(folder.databaseFile()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QString longPosition(15, QChar(0x5DE5)); // 30 GBK bytes: fitted the old character limit
        {
            db::Connection old; // as the first program wrote the file: no upgrade
            old.open(schema::ConnectionStringFor(folder.path()));
            QCOMPARE(old.schemaVersion(), 0);
            old.execute(QStringLiteral("insert into TGZ (ID,GZMonth,DepartName,EmpName,ZWName,GZ1) values "
                                       "(7,'202612','技术部','张三',?,100),(9,'202612','财务部','李四','职员',200)"),
                        {longPosition});
            old.execute(QStringLiteral("delete from TGZ where ID=9")); // the counter stays at 9
        }
        TDM dm;
        QVERIFY(folder.connect(dm));
        QCOMPARE(dm.ADOLocal.schemaVersion(), schema::kSchemaVersion);
        // The 30-byte position survives the upgrade although it exceeds today's 20-byte limit, and
        // the row keeps ID 7 and its amount.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select ZWName from TGZ where ID=7")), longPosition);
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select GZ1 from TGZ where ID=7")), QStringLiteral("100"));
        // Another column of the row can still be written; the long position is kept.
        dm.ADOLocal.execute(QStringLiteral("update TGZ set GZMonth='202701' where ID=7"));
        dm.ADOLocal.execute(QStringLiteral("insert into TGZ (GZMonth) values ('202701')"));
        // The next ID is 10, not 8, because the AUTOINCREMENT counter reached 9 before the delete
        // and the upgrade kept it.
        QCOMPARE(dm.ADOLocal.lastInsertId(), 10);
        // The program's statements order names in pinyin and compare them without regard to case.
        dm.ADOLocal.execute(QStringLiteral("insert into TGZ (GZMonth,EmpName) values ('x','abc'),('x','ABC'),('x','李四')"));
        QStringList names;
        // CHINESE is supplied by the connection: abc and ABC fold into one distinct name, which
        // sorts before 李四.
        dm.GetDataBySQLToItems(QStringLiteral("select distinct EmpName COLLATE CHINESE from TGZ where GZMonth='x' order by 1"),
                               names, true);
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.at(0).toLower(), QStringLiteral("abc"));
        QCOMPARE(names.at(1), QStringLiteral("李四"));
        // The stored schema names nothing of the program's own; the connection still
        // refuses a text too long in GBK bytes.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from sqlite_master where sql like '%CHINESE%' "
                                                "or sql like '%gbklength%' or type='trigger'")),
                 QStringLiteral("0"));
        // ID 10 is the row just inserted; 11 Chinese characters are 22 GBK bytes, over the 20-byte
        // limit for positions.
        QVERIFY_THROWS_EXCEPTION(db::DbError, dm.ADOLocal.execute(QStringLiteral("update TGZ set ZWName=? where ID=10"),
                                                                  {QString(11, QChar(0x5DE5))}));
        // sqlite_sequence still carries TGZ's counter at 10 or above.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from sqlite_sequence where name='TGZ' and seq>=10")),
                 QStringLiteral("1"));
    }

    // A file of version 2 (names declared in Chinese order, length triggers stored in the
    // file) loses both and keeps its rows and IDs.
    void versionTwoFileLosesItsOwnDeclarations()
    {
        ProgramFolder folder;
        {
            db::Connection conn; // the program's connection knows CHINESE and gbklength
            conn.open(schema::ConnectionStringFor(folder.path()));
            conn.execute(QStringLiteral("drop table TGZ"));
            conn.execute(QStringLiteral("create table TGZ (ID INTEGER PRIMARY KEY AUTOINCREMENT, GZMonth VARCHAR(50) COLLATE NOCASE, "
                                        "DepartName VARCHAR(50) COLLATE CHINESE, EmpName VARCHAR(50) COLLATE CHINESE, "
                                        "ZWName VARCHAR(20) COLLATE CHINESE, GZ1 FLOAT)"));
            conn.execute(QStringLiteral("create trigger TGZ_EmpName_ins before insert on TGZ when gbklength(NEW.EmpName) > 50 "
                                        "begin select raise(abort, 'EmpName: at most 50 GBK bytes'); end"));
            // ID 41 is set explicitly, so the next automatic ID, 42, proves the sequence survives
            // the rebuild.
            conn.execute(QStringLiteral("insert into TGZ (ID,GZMonth,DepartName,EmpName,GZ1) values (41,'202612','财务部','张三',100)"));
            conn.execute(QStringLiteral("PRAGMA user_version = 2"));
        }
        TDM dm;
        QVERIFY(folder.connect(dm));
        QCOMPARE(dm.ADOLocal.schemaVersion(), schema::kSchemaVersion);
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select count(*) from sqlite_master where sql like '%CHINESE%' "
                                                "or sql like '%gbklength%' or type='trigger'")),
                 QStringLiteral("0"));
        // SQL concatenation shows the float as 100.0, unlike GetDataBySQL's own rendering of whole
        // floats.
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select EmpName||':'||GZ1 from TGZ where ID=41")), QStringLiteral("张三:100.0"));
        dm.ADOLocal.execute(QStringLiteral("insert into TGZ (GZMonth) values ('202612')"));
        QCOMPARE(dm.ADOLocal.lastInsertId(), 42);
    }

    // After the program has opened (and upgraded) a file, the stock sqlcipher shell writes a
    // pay row, sorts and compares names, vacuums and exports it; the program opens the copy.
    void stockToolsWorkOnTheFile()
    {
        ProgramFolder folder;
        QFile::remove(folder.databaseFile());
        QVERIFY(QFile::copy(QStringLiteral(SLIP_SOURCE_DIR "/tests/data/fixtures/ZYDB-1.3-delivered.dat"), folder.databaseFile()));
        QFile(folder.databaseFile()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        {
            TDM dm;
            QVERIFY(folder.connect(dm));
            dm.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values ('202612')"));
            dm.ADOLocal.execute(QStringLiteral("insert into TGZ (GZMonth,DepartName,EmpName,GZ1) values ('202612','财务部','张三',100)"));
        }
        ProgramFolder copy;
        QFile::remove(copy.databaseFile());
        // With -bail, the shell stops at the first failing statement and reports it. The script
        // keys the file, inserts and updates rows, sorts and counts names, vacuums, and exports an
        // encrypted copy into copy's database file.
        const QString script = QStringLiteral(
            "PRAGMA key='%1';\n"
            "INSERT INTO TGZ (GZMonth,DepartName,EmpName,GZ1) VALUES ('202612','技术部','外部工具',250);\n"
            "UPDATE TGZ SET ZWName='职员' WHERE EmpName='张三';\n"
            "SELECT EmpName FROM TGZ ORDER BY EmpName;\n"
            "SELECT count(DISTINCT EmpName) FROM TGZ WHERE EmpName='外部工具';\n"
            "VACUUM;\n"
            "ATTACH DATABASE '%2' AS other KEY '%1';\n"
            "SELECT sqlcipher_export('other');\n"
            "DETACH DATABASE other;\n").arg(schema::kDatabasePassword, copy.databaseFile());
        QProcess shell;
        shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-bail"), folder.databaseFile()});
        // If the shell cannot start, the test fails with a note instead of passing silently.
        QVERIFY2(shell.waitForStarted(), "the sqlcipher shell is not installed");
        shell.write(script.toUtf8());
        shell.closeWriteChannel();
        QVERIFY(shell.waitForFinished(30000));
        const QString err = QString::fromUtf8(shell.readAllStandardError());
        // Success needs exit code 0 and nothing on stderr; the stderr text becomes the failure
        // message.
        QVERIFY2(shell.exitCode() == 0 && err.isEmpty(), qPrintable(err));
        const QStringList out = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(out.contains(QStringLiteral("外部工具")) && out.contains(QStringLiteral("张三")), qPrintable(out.join('|')));

        TDM dm;
        // The exported copy opens as a current-version database that carries both of the shell's
        // edits.
        QVERIFY2(copy.connect(dm), qPrintable(dm.ConnectError()));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select GZ1 from TGZ where EmpName='外部工具'")), QStringLiteral("250"));
        QCOMPARE(dm.GetDataBySQL(QStringLiteral("select ZWName from TGZ where EmpName='张三'")), QStringLiteral("职员"));
        QCOMPARE(dm.ADOLocal.schemaVersion(), schema::kSchemaVersion);
    }

    void newerFileIsRefusedAndLeftAsItIs()
    {
        ProgramFolder folder;
        {
            db::Connection conn;
            conn.open(schema::ConnectionStringFor(folder.path()));
            // A user_version one above the program's marks the file as newer, and DELETE journal
            // mode leaves no -wal file, so the bytes can be compared afterwards.
            conn.execute(QStringLiteral("PRAGMA user_version = %1").arg(schema::kSchemaVersion + 1));
            conn.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        QFile f(folder.databaseFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        TDM dm;
        // TDM refuses the file, sets NewerDatabase, stays disconnected and writes nothing: the
        // bytes match and no -wal appears.
        QVERIFY(!folder.connect(dm));
        QVERIFY(dm.NewerDatabase());
        QVERIFY(!dm.ADOLocal.isConnected());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(!QFile::exists(folder.databaseFile() + QStringLiteral("-wal")));
        // A damaged file is not taken for a newer one.
        folder.writeFile(schema::kDatabaseFile, QByteArray(4096, 'x'));
        QVERIFY(!folder.connect(dm));
        QVERIFY(!dm.NewerDatabase());
    }
};

SLIP_TEST_MAIN(TestDM, TestSchemaVersion)

#include "tst_dm.moc"
