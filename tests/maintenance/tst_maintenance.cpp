/*
 * Tests the maintenance routines around the data folder: backing DB/ up into a zip archive,
 * restoring from one, removing what killed runs left, rolling back an interrupted restore,
 * narrowing permissions, and the clearing dialog TfrmReBulid. Each test starts its own Session
 * with a temporary folder and a connected database. Archives are read back through ZipArchive,
 * while hostile or foreign archives are written with Python's zipfile, an independent writer. A
 * refusal is proven twice: the slip::Error text must contain a reason word, and a fingerprint of
 * DB/ or a dump of tables taken before must be unchanged after.
 */
#include "tests/support/Files.h"
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "maintenance/Archive.h"
#include "maintenance/Backup.h"
#include "maintenance/Clear.h"
#include "maintenance/Restore.h"
#include "data/DatabaseLock.h"
#include "maintenance/uReBulid.h"

#include "data/Schema.h"
#include "platform/db/Connection.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QPushButton>

using maintenance::ZipArchive;

using Entries = QList<QPair<QString, QByteArray>>;

namespace {

// Fixed moment passed to restores. It names the before-restore copy down to the second, as
// proposedNames shows.
const QDateTime kNow(QDate(2026, 12, 10), QTime(9, 30, 5));

// Every file below a folder with a hash of its bytes, to prove a folder unchanged.
QStringList fingerprint(const QString& folder)
{
    QStringList out;
    // Hidden files are included so the engine's side files in DB/ count too. Relative paths make
    // folders comparable, and the final sort removes the iterator's order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened hashes as empty rather than failing the walk.
        f.open(QIODevice::ReadOnly);
        out << QDir(folder).relativeFilePath(path) + QLatin1Char(' ')
                   + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
    }
    out.sort();
    return out;
}

QStringList memberNames(const QString& archive)
{
    // Sorted names, so comparisons ignore the order in which the archive stores its members.
    ZipArchive zip(archive, ZipArchive::Mode::Read);
    QStringList names;
    for (const auto& m : zip.members())
        names << m.name;
    names.sort();
    return names;
}

QByteArray memberBytes(const QString& archive, const QString& name)
{
    // Extracts the one member with the exact name into a temporary folder and returns its bytes. A
    // name that is absent gives an empty array, which a caller cannot tell from an empty member.
    ZipArchive zip(archive, ZipArchive::Mode::Read);
    QTemporaryDir dir;
    for (const auto& m : zip.members())
        if (m.name == name) {
            zip.extract(m, dir.filePath(QStringLiteral("x")));
            QFile f(dir.filePath(QStringLiteral("x")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }
    return {};
}

// Rows of TGZ in the database stored as a member of the archive.
int payRowsIn(const QString& archive)
{
    QTemporaryDir dir;
    // The member is copied out to a file so a connection can open it. conn is declared after dir,
    // so it closes before the temporary folder is removed.
    QFile f(dir.filePath(QStringLiteral("ZYDB.dat")));
    f.open(QIODevice::WriteOnly);
    f.write(memberBytes(archive, QStringLiteral("ZYDB.dat")));
    f.close();
    db::Connection conn;
    conn.open(schema::ConnectionStringForFile(f.fileName()));
    db::Statement st(conn, QStringLiteral("select count(*) from TGZ"));
    st.step();
    return st.columnValue(0).toInt();
}

// Makes an archive with Python's zipfile, an outside writer: each entry is
// name -> content, "link:" content makes a symbolic link member.
bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    // Names and contents travel to Python as hex, so any bytes, quotes and newlines included,
    // arrive unchanged. A link member gets Unix as its creating system and symlink mode bits in
    // external_attr, with the text after "link:" as its target.
    QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n");
    for (const auto& [name, content] : entries) {
        const QString hex = QString::fromLatin1(content.toHex());
        if (content.startsWith("link:"))
            script += QStringLiteral("i=zipfile.ZipInfo(%1)\ni.create_system=3\ni.external_attr=0o120777<<16\n"
                                     "z.writestr(i,bytes.fromhex('%2'))\n")
                          .arg(QStringLiteral("bytes.fromhex('%1').decode()").arg(QString::fromLatin1(name.toUtf8().toHex())),
                               QString::fromLatin1(content.mid(5).toHex()));
        else
            script += QStringLiteral("z.writestr(bytes.fromhex('%1').decode(),bytes.fromhex('%2'))\n")
                          .arg(QString::fromLatin1(name.toUtf8().toHex()), hex);
    }
    script += QStringLiteral("z.close()\n");
    QProcess py;
    // Python runs from a fixed path. The result is true only if the process finishes and exits
    // with 0.
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    return py.waitForFinished() && py.exitCode() == 0;
}

} // namespace

class TestMaintenance : public QObject {
    Q_OBJECT
private slots:
    void dataFoldersBecomeTheOwnersAlone()
    {
        Session s;
        const QString db = s.folder.file(schema::kDatabaseFile);
        s.folder.writeFile(QStringLiteral("Bak/old.GZBK"), "x");
        s.folder.writeFile(QStringLiteral("PDF/202612/张三.pdf"), "x");
        // The three files are first made readable to group and others.
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        for (const QString& f : {db, s.folder.file(QStringLiteral("Bak/old.GZBK")), s.folder.file(QStringLiteral("PDF/202612/张三.pdf"))})
            QVERIFY(QFile::setPermissions(f, everyone));
        maintenance::KeepToOwner(s.folder.path());
        // KeepToOwner must strip every group and other bit from the database, the files in Bak/
        // and PDF/, their folders, and DB, Export and Log. The check also requires those folders
        // to exist afterwards.
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        for (const QString& f : {db, s.folder.file(QStringLiteral("Bak/old.GZBK")), s.folder.file(QStringLiteral("PDF/202612/张三.pdf")),
                                 s.folder.file(QStringLiteral("DB")), s.folder.file(QStringLiteral("PDF/202612")),
                                 s.folder.file(QStringLiteral("Export")), s.folder.file(QStringLiteral("Log"))})
            QVERIFY2(QFileInfo::exists(f) && !(QFile::permissions(f) & others), qPrintable(f));
    }

    // A backup keeps the key of its day; restored after a change of password, it asks that
    // day's password (again after a wrong one) and then opens with today's password and
    // today's recovery code. Cancelled, nothing changes.
    void backupOfAnEarlierPasswordAsksIt_data()
    {
        QTest::addColumn<QStringList>("answers"); // "" cancels
        QTest::addColumn<bool>("restored");
        // Answers are used in order. An empty one makes the callback return nullopt, which is how
        // a cancel is given.
        QTest::newRow("wrong, then right") << QStringList{"day-zero", "day-one"} << true;
        QTest::newRow("cancelled") << QStringList{""} << false;
    }
    void backupOfAnEarlierPasswordAsksIt()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, restored);
        Session s;
        // The first change of password returns a recovery code. It is later expected to recover
        // the current password, day-two, from the restored file.
        const QString code = data::ChangeDatabasePassword(s.dm.ADOLocal, QStringLiteral("day-one")).value();
        s.addMonth(QStringLiteral("202611"));
        s.addRow(QStringLiteral("202611"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"GZ1", 3200.5}});
        const QStringList rows = s.dump(QStringLiteral("TGZ"));
        const QString archive = s.folder.file(QStringLiteral("Bak/day-one.GZBK"));
        maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive);
        QVERIFY(!data::ChangeDatabasePassword(s.dm.ADOLocal, QStringLiteral("day-two")));
        s.dm.ADOLocal.execute(QStringLiteral("Delete from TGZ"));

        QList<bool> asked;
        // Records whether each call is a repeat. A successful restore must ask exactly twice:
        // first false, then true after the wrong answer.
        auto ask = [&](bool again) -> std::optional<QString> {
            asked << again;
            const QString answer = answers.value(asked.size() - 1);
            return answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
        };
        if (!restored) {
            // Cancelling throws slip::Error and leaves the live connection open, on the table
            // emptied before.
            QVERIFY_THROWS_EXCEPTION(slip::Error, maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive, kNow, ask));
            QVERIFY(s.dm.ADOLocal.isConnected());
            QVERIFY(s.dump(QStringLiteral("TGZ")).isEmpty());
            return;
        }
        maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive, kNow, ask);
        QCOMPARE(asked, (QList<bool>{false, true}));
        const QString file = s.folder.file(schema::kDatabaseFile);
        // After the restore, the file no longer opens with the backup day's password but with the
        // current one, and the rows match the snapshot.
        QVERIFY(!db::Connection::opensWith(file, db::Key::passphrase(QStringLiteral("day-one"))));
        QVERIFY(s.dm.ConnectTo(s.folder.path(), db::Key::passphrase(QStringLiteral("day-two"))));
        QCOMPARE(s.dump(QStringLiteral("TGZ")), rows);
        const auto recovered = data::RecoverPassword(file, code);
        QVERIFY(recovered && *recovered == db::Secret(QStringLiteral("day-two")));
    }

    void backupThenRestoreBringsEverythingBack()
    {
        Session s;
        QVERIFY(s.connected);
        s.addMonth(QStringLiteral("202611"));
        s.addRow(QStringLiteral("202611"), QStringLiteral("财务部"), QStringLiteral("张三"), {{"GZ1", 3200.5}});
        s.dm.ADOLocal.execute(QStringLiteral("Update TPara Set LogPass='k1', EntName='某某公司'"));
        s.dm.ADOLocal.execute(QStringLiteral("Update TGZSet Set GZName='岗位津贴' where GZMonth='202611' and GZField1='GZ2'"));
        const QStringList tables{"TGZ", "TGZMonth", "TGZSet", "TPara"};
        QStringList before;
        for (const QString& t : tables)
            before += s.dump(t);
        const QString archive = s.folder.file(QStringLiteral("Bak/20261210.GZBK"));
        maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive);
        // A fresh folder's backup holds the database file alone.
        QCOMPARE(memberNames(archive), QStringList{"ZYDB.dat"});

        s.dm.ADOLocal.execute(QStringLiteral("Delete from TGZ"));
        s.dm.ADOLocal.execute(QStringLiteral("Update TPara Set LogPass='changed'"));
        // The restore leaves the live connection closed, so the test connects again before
        // comparing.
        maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive, kNow);
        QVERIFY(!s.dm.ADOLocal.isConnected());

        QVERIFY(s.folder.connect(s.dm));
        QStringList after;
        for (const QString& t : tables)
            after += s.dump(t);
        QCOMPARE(after, before);
        // What was replaced is kept, and holds the state before the restore.
        const QString kept = s.folder.file(QStringLiteral("Bak/20261210093005-before-restore.GZBK"));
        QVERIFY(QFile::exists(kept));
        // The kept copy was made after TGZ was emptied, so it holds no pay rows.
        QCOMPARE(payRowsIn(kept), 0);
        // No restore-* working folder remains after a successful restore.
        QVERIFY(QDir(s.folder.path()).entryList({QStringLiteral("restore-*")}, QDir::Dirs).isEmpty());
    }

    void proposedNames()
    {
        // Backups are named by date alone, and before-restore copies by date and time to the
        // second, both in Bak/ below the given folder.
        QCOMPARE(maintenance::ProposedBackupPath(QStringLiteral("/p/"), QDate(2026, 3, 7)), QStringLiteral("/p/Bak/20260307.GZBK"));
        QCOMPARE(maintenance::BeforeRestorePath(QStringLiteral("/p/"), kNow),
                 QStringLiteral("/p/Bak/20261210093005-before-restore.GZBK"));
    }

    void backupOfTheFilesDirectlyInDb()
    {
        Session s;
        // One file directly in DB/ and one in a subfolder; only the first may become a member.
        s.folder.writeFile(QStringLiteral("DB/Notes.txt"), "notes");
        s.folder.writeFile(QStringLiteral("DB/ContractFile/合同.doc"), "contract");
        const QString archive = s.folder.file(QStringLiteral("Bak/a.GZBK"));
        maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive);
        // The engine's journal beside the open database is no member; sub-folders neither.
        QVERIFY(QFile::exists(s.folder.file(QStringLiteral("DB/ZYDB.dat-wal"))));
        QCOMPARE(memberNames(archive), (QStringList{"Notes.txt", "ZYDB.dat"}));
        // An outside reader agrees the archive is whole, and deflated.
        QProcess py;
        // Python's testzip reads every member and checks its CRC. compress_type 8 is deflate,
        // reported once per member.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                                 "print(','.join(str(i.compress_type) for i in z.infolist()))"),
                  archive});
        QVERIFY(py.waitForFinished());
        QCOMPARE(py.readAllStandardOutput().trimmed(), QByteArray("8,8"));
    }

    void existingArchiveIsBroughtUpToDate()
    {
        Session s;
        const QString archive = s.folder.file(QStringLiteral("Bak/a.GZBK"));
        // The archive starts with three members: one with no file beside it, one whose file will
        // be newer, and one whose file will be older.
        QVERIFY(writeZip(archive, {{"Old.txt", "kept member"}, {"Notes.txt", "old notes"}, {"Same.txt", "as archived"}}));
        // Same.txt is older than its member, Notes.txt newer, New.txt not yet in it.
        s.folder.writeFile(QStringLiteral("DB/Same.txt"), "changed but older");
        QFile same(s.folder.file(QStringLiteral("DB/Same.txt")));
        same.open(QIODevice::ReadWrite);
        // The old modification time makes the archived copy of Same.txt count as the newer one.
        same.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
        same.close();
        s.folder.writeFile(QStringLiteral("DB/Notes.txt"), "new notes");
        QFile notes(s.folder.file(QStringLiteral("DB/Notes.txt")));
        notes.open(QIODevice::ReadWrite);
        // A minute ahead, so Notes.txt is clearly newer than its member, whatever the timestamp
        // resolution.
        notes.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        notes.close();
        s.folder.writeFile(QStringLiteral("DB/New.txt"), "new file");
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("部"), QStringLiteral("李四"));

        maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive);
        // Updating keeps members that have no file (Old.txt), replaces those whose file is newer,
        // keeps those whose file is older even if its bytes differ, and adds new files. The
        // database is always written anew.
        QCOMPARE(memberNames(archive), (QStringList{"New.txt", "Notes.txt", "Old.txt", "Same.txt", "ZYDB.dat"}));
        QCOMPARE(memberBytes(archive, "Old.txt"), QByteArray("kept member"));
        QCOMPARE(memberBytes(archive, "Notes.txt"), QByteArray("new notes"));
        QCOMPARE(memberBytes(archive, "Same.txt"), QByteArray("as archived"));
        QCOMPARE(memberBytes(archive, "New.txt"), QByteArray("new file"));
        QCOMPARE(payRowsIn(archive), 1);

        // A second backup the same day holds the rows added since.
        s.addRow(QStringLiteral("202612"), QStringLiteral("部"), QStringLiteral("王五"));
        maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive);
        QCOMPARE(payRowsIn(archive), 2);
    }

    void backupFailures_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("existing");
        // A target in a folder that does not exist, and a target that exists but is no zip. Both
        // throw, and an existing file must come out byte for byte unchanged.
        QTest::newRow("folder missing") << "NoSuchFolder/a.GZBK" << QByteArray();
        QTest::newRow("existing file is no archive") << "Bak/text.GZBK" << QByteArray("just some text, not a zip\n");
    }
    void backupFailures()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, existing);
        Session s;
        if (!existing.isEmpty())
            s.folder.writeFile(target, existing);
        QVERIFY_THROWS_EXCEPTION(slip::Error,
                                 maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), s.folder.file(target)));
        if (!existing.isEmpty())
            QCOMPARE(ReadBytes(s.folder.file(target)), existing);
    }

    void backupHoldsRowsCommittedByAnotherConnection_data()
    {
        QTest::addColumn<bool>("otherReading");
        QTest::newRow("the other connection idle") << false;
        QTest::newRow("the other connection reading (journal cannot be emptied)") << true;
    }
    void backupHoldsRowsCommittedByAnotherConnection()
    {
        QFETCH(bool, otherReading);
        Session s;
        s.addMonth(QStringLiteral("202612"));
        // A second connection to the same folder commits 50 rows. In write-ahead mode they stay in
        // the -wal file until a checkpoint moves them.
        db::Connection other;
        other.open(schema::ConnectionStringFor(s.folder.path()));
        for (int i = 0; i < 50; ++i)
            other.execute(QStringLiteral("insert into TGZ (GZMonth,DepartName,EmpName) values ('202612','部',?)"),
                          {QStringLiteral("员工%1").arg(i)});
        // The rows are still in the journal: the database file alone lacks them.
        QVERIFY(QFileInfo(s.folder.file(QStringLiteral("DB/ZYDB.dat-wal"))).size() > 0);
        // An open read transaction on the other connection keeps the journal from being emptied.
        // The backup must still capture the committed rows that only the journal holds.
        if (otherReading) {
            other.execute(QStringLiteral("BEGIN"));
            other.execute(QStringLiteral("select count(*) from TGZ"));
        }
        const QString archive = s.folder.file(QStringLiteral("Bak/a.GZBK"));
        maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive);
        QCOMPARE(payRowsIn(archive), 50);
        if (otherReading)
            other.execute(QStringLiteral("COMMIT"));
    }

    void hostileArchivesLeaveDbAsItWas_data()
    {
        QTest::addColumn<Entries>("entries"); // empty: raw bytes below
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("reason"); // in the error's text
        using E = Entries;
        // Each row gives either raw bytes or zip entries, plus a word expected in the error text.
        // The cases: unreadable files, members that climb out with .., absolute or drive-letter
        // names, symbolic links, and a database that does not open with the key.
        QTest::newRow("a text file") << E{} << QByteArray("这不是备份文件\r\n") << "Cannot open the archive";
        QTest::newRow("empty file") << E{} << QByteArray() << "Cannot open the archive";
        QTest::newRow("parent folder member") << E{{"a.txt", "x"}, {"../evil.txt", "evil"}} << QByteArray() << "leaves";
        QTest::newRow("folder escaping member") << E{{"sub/../../evil.txt", "evil"}} << QByteArray() << "leaves";
        QTest::newRow("absolute member") << E{{"/tmp/slip-evil.txt", "evil"}} << QByteArray() << "absolute";
        QTest::newRow("drive letter member") << E{{"C:/evil.txt", "evil"}} << QByteArray() << "absolute";
        QTest::newRow("link member") << E{{"a.txt", "x"}, {"passwd", "link:/etc/passwd"}} << QByteArray() << "link";
        QTest::newRow("database of someone else") << E{{"ZYDB.dat", QByteArray(4096, 'z')}} << QByteArray()
                                                  << "Not a valid password or database";
    }
    void hostileArchivesLeaveDbAsItWas()
    {
        QFETCH(Entries, entries);
        QFETCH(QByteArray, raw);
        QFETCH(QString, reason);
        Session s;
        s.addMonth(QStringLiteral("202612"));
        const QString archive = s.folder.file(QStringLiteral("Bak/bad.GZBK"));
        if (entries.isEmpty())
            s.folder.writeFile(QStringLiteral("Bak/bad.GZBK"), raw);
        else
            QVERIFY(writeZip(archive, entries));
        // The journal is folded into the database file and truncated before the fingerprint, so
        // only the restore could change DB/ after it.
        s.dm.ADOLocal.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QStringList before = fingerprint(s.folder.file(QStringLiteral("DB")));
        try {
            maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive, kNow);
            QFAIL("restored");
        } catch (const slip::Error& e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        QCOMPARE(fingerprint(s.folder.file(QStringLiteral("DB"))), before);
        // Besides the refusal, no escaping member may have been written beside the folder or at
        // its absolute path. The live connection stays open on the old data.
        QVERIFY(!QFile::exists(s.folder.file(QStringLiteral("evil.txt"))));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/slip-evil.txt")));
        QVERIFY(s.dm.ADOLocal.isConnected());
        QCOMPARE(s.column(QStringLiteral("select GZMonth from TGZMonth")), QStringList{"202612"});
    }

    void plainDatabaseWithoutOurTablesIsRefused_data()
    {
        QTest::addColumn<QString>("schemaSql");
        // Each database opens with the program's key but lacks tables the program needs; none of
        // the three has TGZ.
        QTest::newRow("no table of ours") << "create table T (a);";
        QTest::newRow("only the parameters") << "create table TPara (EntName text); insert into TPara values ('x');";
        QTest::newRow("no pay rows table") << "create table TPara (EntName text); create table TGZMonth (ID integer); create table TGZSet (ID integer);";
    }
    void plainDatabaseWithoutOurTablesIsRefused()
    {
        QFETCH(QString, schemaSql);
        Session s;
        QTemporaryDir dir;
        const QString other = dir.filePath(QStringLiteral("ZYDB.dat"));
        db::Connection::createDatabase(other, schema::kDatabasePassword, schemaSql);
        const QString archive = s.folder.file(QStringLiteral("Bak/other.GZBK"));
        QVERIFY(writeZip(archive, {{"ZYDB.dat", ReadBytes(other)}}));
        const QStringList before = fingerprint(s.folder.file(QStringLiteral("DB")));
        QVERIFY_THROWS_EXCEPTION(slip::Error, maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive, kNow));
        QCOMPARE(fingerprint(s.folder.file(QStringLiteral("DB"))), before);
    }

    void archiveSizes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("packed");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        const qint64 mib = qint64(1) << 20;
        // CheckArchiveSizes judges members by their declared sizes alone. A half-MiB member at a
        // ratio above five thousand passes, so size counts and not only the ratio. 2400/2 and 300
        // MiB over 200 KiB (ratio 1536) are refused with different words. 500 MiB against 520 MiB
        // free is refused, so some margin beyond the size itself is required.
        QTest::newRow("a usual database") << 40 * mib << 8 * mib << 10000 * mib << "";
        QTest::newRow("small but inflating much") << mib / 2 << qint64(100) << 10000 * mib << "";
        QTest::newRow("absurd ratio") << 2400 * mib << 2 * mib << 100000 * mib << "claims";
        QTest::newRow("ratio over a thousand") << 300 * mib << qint64(200 * 1024) << 100000 * mib << "inflates";
        QTest::newRow("more than the disk has") << 500 * mib << 400 * mib << 520 * mib << "free";
    }
    void archiveSizes()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, packed);
        QFETCH(qint64, freeBytes);
        QFETCH(QString, refusal);
        maintenance::ArchiveMember m;
        m.name = QStringLiteral("ZYDB.dat");
        m.size = size;
        m.packed = packed;
        try {
            maintenance::CheckArchiveSizes({m}, freeBytes);
            QVERIFY2(refusal.isEmpty(), "accepted");
        } catch (const slip::Error& e) {
            QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    // A small archive whose member inflates to 300 MB of nothing is refused before a
    // byte is unpacked.
    void inflatingArchiveIsRefusedBeforeUnpacking()
    {
        Session s;
        const QString archive = s.folder.file(QStringLiteral("Bak/bomb.GZBK"));
        QProcess py;
        // The member is 300 MiB of zero bytes written as a stream with zip64 forced, which
        // deflates to under 2 MiB. python3 is found on the path here, with up to two minutes to
        // finish.
        py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(
            "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
            "with z.open('ZYDB.dat','w',force_zip64=True) as f:\n  b=bytes(1<<20)\n  for i in range(300): f.write(b)\nz.close()\n"), archive});
        QVERIFY(py.waitForFinished(120000) && py.exitCode() == 0);
        QVERIFY(QFileInfo(archive).size() < 2 << 20);
        const QStringList before = fingerprint(s.folder.file(QStringLiteral("DB")));
        try {
            maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive, kNow);
            QFAIL("restored");
        } catch (const slip::Error& e) {
            QVERIFY2(e.message().contains("inflates"), qPrintable(e.message()));
        }
        QCOMPARE(fingerprint(s.folder.file(QStringLiteral("DB"))), before);
        // Neither a working folder nor a before-restore copy may exist, which shows the refusal
        // came before any step of the restore.
        QVERIFY(QDir(s.folder.path()).entryList({QStringLiteral("restore-*")}, QDir::Dirs).isEmpty());
        QVERIFY(QDir(s.folder.file(QStringLiteral("Bak"))).entryList({QStringLiteral("*before-restore*")}).isEmpty());
    }

    // What a killed backup or restore left is removed by its exact pattern; nothing else.
    void leftoversOfKilledRunsAreRemoved()
    {
        Session s;
        // Only names of the exact shape count: backup- or restore- followed by six letters or
        // digits, and a backup name followed by a dot and six more. Longer or shorter suffixes and
        // other prefixes stay. A removed folder counts once, whatever it holds.
        const QStringList ours{"backup-a1B2c3/ZYDB.dat", "restore-Zz9Yy8/new/ZYDB.dat", "Bak/20261210.GZBK.Ab12Cd"};
        const QStringList others{"backup-notours/keep.txt", "restore-abc/keep.txt", "Bak/20261210.GZBK", "Bak/x.GZBK.toolong7",
                                 "Bak/notes.txt", "mybackup-a1B2c3/keep.txt"};
        for (const QString& f : ours + others)
            s.folder.writeFile(f, "x");
        QCOMPARE(maintenance::RemoveLeftovers(s.folder.path()), 3);
        QVERIFY(!QFileInfo::exists(s.folder.file("backup-a1B2c3")));
        QVERIFY(!QFileInfo::exists(s.folder.file("restore-Zz9Yy8")));
        QVERIFY(!QFileInfo::exists(s.folder.file("Bak/20261210.GZBK.Ab12Cd")));
        for (const QString& f : others)
            QVERIFY2(QFileInfo::exists(s.folder.file(f)), qPrintable(f));
        QVERIFY(QFileInfo::exists(s.folder.file("DB/ZYDB.dat")));
    }

    void truncatedArchiveLeavesDbAsItWas()
    {
        Session s;
        const QString good = s.folder.file(QStringLiteral("Bak/good.GZBK"));
        maintenance::BackupDatabaseFolder(s.dm.ADOLocal, s.folder.path(), good);
        const QByteArray bytes = ReadBytes(good);
        // The first half of a good archive lacks the central directory, which zip keeps at the
        // end.
        s.folder.writeFile(QStringLiteral("Bak/cut.GZBK"), bytes.left(bytes.size() / 2));
        // A month added after the backup gives DB/ content that the archive does not have.
        s.addMonth(QStringLiteral("202612"));
        s.dm.ADOLocal.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QStringList before = fingerprint(s.folder.file(QStringLiteral("DB")));
        QVERIFY_THROWS_EXCEPTION(slip::Error, maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(),
                                                                                 s.folder.file(QStringLiteral("Bak/cut.GZBK")), kNow));
        QCOMPARE(fingerprint(s.folder.file(QStringLiteral("DB"))), before);
    }

    // An archive must hold what a backup writes: files at its top, ZYDB.dat among them,
    // no journal of the engine. Anything else is refused before a byte reaches DB/, the
    // database's contents stay as they were and nothing new lies in DB/.
    void archivesOfOtherMakersAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("database in a subfolder, and a readme") << "nested" << "in a folder";
        QTest::newRow("a lone rollback journal of another company") << "journal" << "journal";
        QTest::newRow("a journal of one random page") << "garbage journal" << "journal";
        QTest::newRow("a write-ahead log beside a database") << "wal" << "journal";
        QTest::newRow("no database at all") << "readme" << "holds no ZYDB.dat";
    }
    void archivesOfOtherMakersAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("部"), QStringLiteral("张三"));
        const QString archive = s.folder.file(QStringLiteral("Bak/other.GZBK"));
        // Another company's database under the same key, and a hot journal that holds its pages.
        QTemporaryDir dir;
        const QString other = dir.filePath(QStringLiteral("ZYDB.dat"));
        schema::BuildDeliveredDatabase(other);
        const QByteArray otherDb = ReadBytes(other);
        Entries entries;
        // Five layouts: the database one folder down beside a readme, a rollback journal alone, a
        // journal of filler bytes, a database with a write-ahead log, and no database at all. The
        // journals are the given eight bytes followed by a database or by 4096 filler bytes.
        if (kind == "nested")
            entries = {{"DB/ZYDB.dat", otherDb}, {"readme.txt", "看我"}};
        else if (kind == "journal")
            entries = {{"ZYDB.dat-journal", QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + otherDb}};
        else if (kind == "garbage journal")
            entries = {{"ZYDB.dat-journal", QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(4096, '\x5a')}};
        else if (kind == "wal")
            entries = {{"ZYDB.dat", otherDb}, {"ZYDB.dat-wal", QByteArray(4096, '\x01')}};
        else
            entries = {{"readme.txt", "看我"}};
        QVERIFY(writeZip(archive, entries));
        s.dm.ADOLocal.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QStringList dump = s.dump(QStringLiteral("TGZ")) + s.dump(QStringLiteral("TPara"));
        // Lists DB/ with hidden entries, so a file extracted from the archive that remained there
        // would show in the comparison afterwards.
        const QStringList inDb = QDir(s.folder.file(QStringLiteral("DB"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        try {
            maintenance::RestoreDatabaseFolder(s.dm.ADOLocal, s.folder.path(), archive, kNow);
            QFAIL("restored");
        } catch (const slip::Error& e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        QCOMPARE(QDir(s.folder.file(QStringLiteral("DB"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), inDb);
        QVERIFY(s.dm.ADOLocal.isConnected());
        QCOMPARE(s.dump(QStringLiteral("TGZ")) + s.dump(QStringLiteral("TPara")), dump);
        // As the next start sees it.
        TDM again;
        QVERIFY(s.folder.connect(again));
        QCOMPARE(again.GetDataBySQL(QStringLiteral("select EmpName from TGZ")), QStringLiteral("张三"));
    }

    // A restore killed at each moment of its swap leaves, at the next start, the database as
    // it was before the restore or as the archive holds it, whole; the working folder goes.
    void interruptedRestoreIsRolledBackAtStart_data()
    {
        QTest::addColumn<int>("moved"); // how far the swap got: 0 list written, 1 old moved aside, 2 new moved in
        QTest::newRow("list written") << 0;
        QTest::newRow("live file moved aside") << 1;
        QTest::newRow("new file moved in") << 2;
    }
    void interruptedRestoreIsRolledBackAtStart()
    {
        QFETCH(int, moved);
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.dm.ADOLocal.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QString live = s.folder.file(QStringLiteral("DB/ZYDB.dat"));
        const QByteArray before = ReadBytes(live);
        s.dm.ADOLocal.close();
        // What RestoreDatabaseFolder has on disk at that moment.
        const QString work = s.folder.file(QStringLiteral("restore-Ab12Cd/"));
        QTemporaryDir dir;
        schema::BuildDeliveredDatabase(dir.filePath(QStringLiteral("ZYDB.dat")));
        const QByteArray restored = ReadBytes(dir.filePath(QStringLiteral("ZYDB.dat")));
        s.folder.writeFile(QStringLiteral("restore-Ab12Cd/new/ZYDB.dat"), restored);
        s.folder.writeFile(QStringLiteral("restore-Ab12Cd/swapping.txt"), "ZYDB.dat\t1\n");
        if (moved >= 1) {
            QDir().mkpath(work + "old");
            QVERIFY(QFile::rename(live, work + "old/ZYDB.dat"));
        }
        if (moved >= 2)
            QVERIFY(QFile::rename(work + "new/ZYDB.dat", live));
        // At every stage the rollback returns true and the live file ends with the bytes from
        // before, even at stage 2, where the new database had already replaced it.
        QVERIFY(maintenance::RollBackInterruptedRestore(s.folder.path()));
        QCOMPARE(ReadBytes(live), before);
        // The working folder then counts as one leftover and is removed.
        QCOMPARE(maintenance::RemoveLeftovers(s.folder.path()), 1);
        QVERIFY(!QFileInfo::exists(work));
        QVERIFY(s.folder.connect(s.dm));
        QCOMPARE(s.column(QStringLiteral("select GZMonth from TGZMonth")), QStringList{"202612"});
        // Nothing to roll back the next time.
        QVERIFY(!maintenance::RollBackInterruptedRestore(s.folder.path()));
    }

    void clearingKeepsItemsAndParameters()
    {
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("部"), QStringLiteral("张三"));
        s.dm.ADOLocal.execute(QStringLiteral("Update TPara Set LogPass='k1'"));
        const QStringList items = s.dump(QStringLiteral("TGZSet"));
        const QStringList para = s.dump(QStringLiteral("TPara"));
        s.folder.writeFile(QStringLiteral("DB/ContractFile/a.doc"), "a");
        s.folder.writeFile(QStringLiteral("DB/ContractFile/2026/b.doc"), "b");
        s.folder.writeFile(QStringLiteral("DB/Other.txt"), "stays");

        TfrmReBulid dlg(s.dm.ADOLocal, s.folder.path());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("系统重建"));
        // The dialog clears months and pay rows only; the item definitions in TGZSet and the
        // parameters in TPara are not on the list.
        QCOMPARE(dlg.ListSQL, (QStringList{"Delete from TGZMonth", "Delete from TGZ"}));
        QVERIFY(!dlg.cmkYW->isChecked());
        // The confirmation question is answered Yes before the click, and exactly one question is
        // asked.
        s.ui.answerYes(true);
        dlg.cmkYW->setChecked(true);
        dlg.cmdSH->click();
        QVERIFY(dlg.cleared());
        QCOMPARE(s.ui.questions, QStringList{"系统重建将清除所有数据，请确认您已经备份了数据库，是否继续？"});
        QCOMPARE(s.ui.messages, QStringList{"系统重建完成！"});
        QCOMPARE(s.dump(QStringLiteral("TGZMonth")), QStringList());
        QCOMPARE(s.dump(QStringLiteral("TGZ")), QStringList());
        QCOMPARE(s.dump(QStringLiteral("TGZSet")), items);
        QCOMPARE(s.dump(QStringLiteral("TPara")), para);
        // Files below DB/ContractFile go at any depth, but their folders stay, and other files in
        // DB/ are untouched.
        QVERIFY(!QFile::exists(s.folder.file(QStringLiteral("DB/ContractFile/a.doc"))));
        QVERIFY(!QFile::exists(s.folder.file(QStringLiteral("DB/ContractFile/2026/b.doc"))));
        QVERIFY(QDir(s.folder.file(QStringLiteral("DB/ContractFile/2026"))).exists());
        QCOMPARE(ReadBytes(s.folder.file(QStringLiteral("DB/Other.txt"))), QByteArray("stays"));
    }

    void clearingRefusals_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("message");
        // Nothing checked gives a message and No gives silence, while a failing statement gives an
        // error. In every case months, rows and contract files remain.
        QTest::newRow("nothing chosen") << false << true << false << "至少需要选择一项清除项目！";
        QTest::newRow("answered No") << true << false << false << "";
        QTest::newRow("the database refuses") << true << true << true << "清除数据发生错误，数据没有被清除！";
    }
    void clearingRefusals()
    {
        QFETCH(bool, checked);
        QFETCH(bool, yes);
        QFETCH(bool, failing);
        QFETCH(QString, message);
        Session s;
        s.addMonth(QStringLiteral("202612"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("部"), QStringLiteral("张三"));
        s.folder.writeFile(QStringLiteral("DB/ContractFile/a.doc"), "a");
        if (failing) // the second statement fails: the first must not stay done
            s.dm.ADOLocal.execute(QStringLiteral("create trigger failing before delete on TGZ begin select raise(abort, 'disk full'); end"));
        TfrmReBulid dlg(s.dm.ADOLocal, s.folder.path());
        s.ui.answerYes(yes);
        dlg.cmkYW->setChecked(checked);
        dlg.cmdSH->click();
        // cleared() stays false, and the months deleted by the first statement are back, so the
        // two deletes are undone together when the second fails.
        QVERIFY(!dlg.cleared());
        QCOMPARE(s.ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(s.column(QStringLiteral("select GZMonth from TGZMonth")), QStringList{"202612"});
        QCOMPARE(s.column(QStringLiteral("select EmpName from TGZ")), QStringList{"张三"});
        QVERIFY(QFile::exists(s.folder.file(QStringLiteral("DB/ContractFile/a.doc"))));
    }
};

int main(int argc, char** argv)
{
    return slip_test::runTests<TestMaintenance>(argc, argv);
}

#include "tst_maintenance.moc"
