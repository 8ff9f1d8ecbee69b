/*
 * Drives the database layer end to end against a small encrypted database made fresh in a
 * temporary folder for each test. It covers refused files, record sets as in-memory working copies
 * (editing, navigation, sorting, locating, display formats), nested transactions, bound parameters
 * and re-keying. Fixture builds the file from kTables and opens a connection. A second connection
 * on the same file shows what was really written, which separates snapshot behaviour from file
 * contents. TestRekey also runs the stock shell and the helper named by REKEY_LOOP as separate
 * processes to inspect the file from outside.
 */
#include "tests/platform/db/tst_displayformat.h"

#include "tests/support/TestMain.h"

#include "platform/db/Connection.h"
#include "platform/db/RecordSet.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

using db::DbError;
using db::RecordSet;

namespace {

const QString kPassword = QStringLiteral("secret-1");
// Seeds IDs 1 Bob, 2 alice and 3 Carl. Carl's Amount and every At are null. The CHECK on Name and
// its NOCASE collation act only inside the file, which later tests rely on.
const QString kTables = QStringLiteral(
    "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(10) COLLATE NOCASE "
    "CHECK (length(Name) <= 10), Amount FLOAT, N INTEGER, At DATETIME);"
    "CREATE TABLE P (A VARCHAR(20), B FLOAT);"
    "INSERT INTO T (Name, Amount, N) VALUES ('Bob', 2.675, 3), ('alice', 10, 1), ('Carl', NULL, 2);"
    "INSERT INTO P VALUES ('one', 1.5);");

// A small encrypted database in a temporary folder, opened on demand.
class Fixture {
public:
    // Members are built in declaration order, so the temporary folder exists before the file is
    // created in it. On destruction the connection goes before the folder is removed.
    Fixture()
    {
        db::Connection::createDatabase(path(), kPassword, kTables);
        conn.open(connectionString());
    }
    QString path() const { return dir.path() + QStringLiteral("/t.dat"); }
    // Passing a wrong or empty password yields a string the refusal and re-key tests use to try
    // the same file with other credentials.
    QString connectionString(const QString& password = kPassword) const
    {
        return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Persist Security Info=False;"
                              "Jet OLEDB:Database Password=%2")
            .arg(path(), password);
    }
    // What another program sees now.
    QStringList namesSeenElsewhere() const
    {
        // A fresh connection reads the file, not any record set's copy, so only changes actually
        // written show up.
        db::Connection other;
        other.open(connectionString());
        RecordSet rs(other);
        rs.setSql(QStringLiteral("select Name from T order by ID"));
        rs.open();
        QStringList names;
        for (; !rs.eof(); rs.next())
            names << rs.field(0).asString();
        return names;
    }

    QTemporaryDir dir;
    db::Connection conn;
};

// Reads display text row by row by index instead of stepping the cursor, so formats and sort order
// appear as a view would draw them.
QStringList column(RecordSet& rs, const QString& field)
{
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.displayTextAt(r, rs.fieldIndex(field));
    return out;
}

} // namespace

class TestRecordSet : public QObject {
    Q_OBJECT
private slots:
    // Each kind is one way a file can fail to open. The test expects a DbError, no connection, and
    // no change to any file already present.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("wrong password") << "password";
        QTest::newRow("no password on an encrypted file") << "nopassword";
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
    }
    void refusedFiles()
    {
        QFETCH(QString, kind);
        Fixture f;
        f.conn.close();
        QString cs = f.connectionString();
        const QString other = f.dir.path() + QStringLiteral("/other.dat");
        // The missing, text and empty kinds point at other.dat. The password and nopassword kinds
        // reuse the fixture's real file.
        if (kind == QLatin1String("missing")) {
            cs = QStringLiteral("Data Source=%1;Jet OLEDB:Database Password=x").arg(other);
        } else if (kind == QLatin1String("password")) {
            cs = f.connectionString(QStringLiteral("wrong"));
        } else if (kind == QLatin1String("nopassword")) {
            cs = f.connectionString(QString());
        } else {
            // For the empty kind the file is opened and closed with nothing written, leaving zero
            // bytes.
            QFile t(other);
            QVERIFY(t.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                t.write(QByteArray("this is not a database, just some text\n").repeated(200));
            t.close();
            cs = QStringLiteral("Data Source=%1;Jet OLEDB:Database Password=x").arg(other);
        }
        // The bytes read before the open let the check below prove that a refused open wrote
        // nothing into the file.
        const QByteArray before = QFile::exists(other) ? [&] { QFile r(other); r.open(QIODevice::ReadOnly); return r.readAll(); }() : QByteArray();
        db::Connection c;
        QVERIFY_THROWS_EXCEPTION(DbError, c.open(cs));
        QVERIFY(!c.isConnected());
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(other)); // never an empty database in its place
        else if (QFile::exists(other)) {
            QFile r(other);
            QVERIFY(r.open(QIODevice::ReadOnly));
            QCOMPARE(r.readAll(), before);
        }
    }

    // A plain SQLite file begins with the text SQLite format 3. Its absence from the first 16
    // bytes shows the pages are stored encrypted.
    void fileIsEncrypted()
    {
        Fixture f;
        QFile file(f.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    }

    // A record set is a working copy: edits, new rows and deletions show in it at once
    // and never reach the file; reopening reads the file again.
    void editsStayInTheSnapshot()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select * from T order by ID"));
        rs.open();
        rs.edit();
        // Field lookup by name ignores case, so name finds Name.
        rs.fieldByName(QStringLiteral("name")).setValue(QStringLiteral("Bobby"));
        rs.post();
        // next moves to alice, so the delete removes the second row; the appended row then follows
        // Carl.
        rs.next();
        rs.deleteRow(); // alice
        rs.append();
        rs.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("far too long a name")); // no limit here
        rs.post();
        QCOMPARE(column(rs, QStringLiteral("Name")), (QStringList{"Bobby", "Carl", "far too long a name"}));
        // The second connection still sees the three seeded names, showing that post changed only
        // the copy.
        QCOMPARE(f.namesSeenElsewhere(), (QStringList{"Bob", "alice", "Carl"}));
        rs.close();
        rs.open();
        QCOMPARE(column(rs, QStringLiteral("Name")), (QStringList{"Bob", "alice", "Carl"}));
    }

    // cancel restores the values the row had before edit, so Bob's Amount goes back from 99 to
    // 2.675.
    void cancelDropsTheEdit()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select * from T order by ID"));
        rs.open();
        rs.edit();
        rs.fieldByName(QStringLiteral("Amount")).setValue(99.0);
        QCOMPARE(rs.fieldByName(QStringLiteral("Amount")).asFloat(), 99.0);
        rs.cancel();
        QCOMPARE(rs.fieldByName(QStringLiteral("Amount")).asFloat(), 2.675);
        rs.append();
        rs.deleteRow(); // deleting the row being inserted only drops it
        // The count stays at 3 and the state returns to Browse, so no half-inserted row is left
        // behind.
        QCOMPARE(rs.recordCount(), 3);
        QCOMPARE(rs.state(), RecordSet::State::Browse);
    }

    // With AUTOINCREMENT, deleting the highest ID 3 and inserting again gives 4. Without it the
    // new row would take max(ID)+1, which would be 3 again.
    void autoNumbersAreNeverReused()
    {
        Fixture f;
        f.conn.execute(QStringLiteral("delete from T where ID=3"));
        f.conn.execute(QStringLiteral("insert into T (Name) values ('New')"));
        QCOMPARE(f.conn.lastInsertId(), 4);
    }

    // recNo counts from 1, and 0 here means no match. A null value finds the first row whose field
    // is null, which is Carl's Amount at row 3. The case-sensitive search fails even though Name
    // has NOCASE in the file, so locate compares in memory using its own flag.
    void locate_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<int>("recNo");
        QTest::newRow("exact") << "Name" << QVariant(QStringLiteral("alice")) << false << 2;
        QTest::newRow("other case, insensitive") << "Name" << QVariant(QStringLiteral("ALICE")) << true << 2;
        QTest::newRow("other case, sensitive") << "Name" << QVariant(QStringLiteral("ALICE")) << false << 0;
        QTest::newRow("number") << "N" << QVariant(2) << false << 3;
        QTest::newRow("null") << "Amount" << QVariant() << false << 3;
        QTest::newRow("missing") << "Name" << QVariant(QStringLiteral("Zed")) << true << 0;
    }
    void locate()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, caseInsensitive);
        QFETCH(int, recNo);
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select * from T order by ID"));
        rs.open();
        // Starting at row 1 shows that a failed search leaves the position where it was.
        rs.setRecNo(1);
        QCOMPARE(rs.locate(field, value, caseInsensitive), recNo != 0);
        QCOMPARE(rs.recNo(), recNo != 0 ? recNo : 1); // not found: the position stays
    }

    // SortIdx is computed from a row's current position, so after every sort it reads 1, 2, 3 from
    // the top instead of following its row.
    void sortAndCalculatedRowNumbers()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.addCalculatedField(QStringLiteral("SortIdx"), db::FieldType::Integer,
                              [](const RecordSet&, int row) { return QVariant(row + 1); });
        rs.setSql(QStringLiteral("select * from T order by ID"));
        rs.open();
        // Name sorts with case ignored, so alice comes before Bob; byte order would put it last.
        rs.sort(QStringLiteral("Name"), true);
        QCOMPARE(column(rs, QStringLiteral("Name")), (QStringList{"alice", "Bob", "Carl"}));
        QCOMPARE(column(rs, QStringLiteral("SortIdx")), (QStringList{"1", "2", "3"}));
        // Ascending puts the null Amount first, then 2.675, then 10. Descending reverses that to
        // 10, 2.675, null.
        rs.sort(QStringLiteral("Amount"), true);
        QCOMPARE(column(rs, QStringLiteral("Name")), (QStringList{"Carl", "Bob", "alice"})); // null first
        rs.sort(QStringLiteral("Amount"), false);
        QCOMPARE(column(rs, QStringLiteral("Name")), (QStringList{"alice", "Bob", "Carl"}));
        QCOMPARE(column(rs, QStringLiteral("SortIdx")), (QStringList{"1", "2", "3"}));
        rs.first();
        // A calculated field is found by name with case ignored, just like stored fields.
        QCOMPARE(rs.fieldByName(QStringLiteral("sortidx")).asInteger(), 1);
    }

    // Rows put in order in memory come out as the statement's ORDER BY ... COLLATE CHINESE
    // gives them: pinyin, digits and letters first, case ignored, nulls first; rows equal in
    // both fields as read.
    void orderInMemoryIsTheCollationsOrder()
    {
        Fixture f;
        f.conn.execute(QStringLiteral("create table Q (ID INTEGER PRIMARY KEY, D VARCHAR(20), N VARCHAR(20))"));
        // Rows 0 and 6, and rows 1 and 8, are equal in both D and N. Rows 3 and 4 have departments
        // differing only in case. Row 7 has a null N and the extra row a null D. Together these
        // exercise ties, case and nulls.
        const QStringList departments{"财务部", "技术部", "", "Sales", "sales", "2号车间", "财务部", "安保部", "技术部", "阿里部"};
        const QStringList names{"张三", "李四", "王五", "abc", "ABD", "欧阳", "张三", "赵六", "李四", "钱七"};
        for (int i = 0; i < departments.size(); ++i)
            f.conn.execute(QStringLiteral("insert into Q (D, N) values (?, ?)"),
                           {departments[i], i == 7 ? QVariant() : QVariant(names[i])});
        f.conn.execute(QStringLiteral("insert into Q (D, N) values (NULL, '孙八')"));
        auto ids = [&](RecordSet& rs) {
            QStringList out;
            for (rs.first(); !rs.eof(); rs.next())
                out << rs.fieldByName(QStringLiteral("ID")).asString();
            return out;
        };
        RecordSet bySql(f.conn);
        // ID ends the SQL order so that rows equal in D and N come out in ID order, matching the
        // in-memory sort, which keeps such rows in the order read.
        bySql.setSql(QStringLiteral("select * from Q order by D COLLATE CHINESE, N COLLATE CHINESE, ID"));
        bySql.open();
        RecordSet inMemory(f.conn);
        inMemory.setSql(QStringLiteral("select * from Q"));
        // Order names match columns with case ignored, so d selects column D.
        inMemory.setOrder({QStringLiteral("d"), QStringLiteral("N")});
        inMemory.open();
        QCOMPARE(ids(inMemory), ids(bySql));
        // Ten inserted rows plus the one with a null D make 11.
        QCOMPARE(inMemory.recordCount(), 11);
        // A new statement drops the order.
        inMemory.close();
        inMemory.setSql(QStringLiteral("select * from Q order by ID desc"));
        inMemory.open();
        QCOMPARE(ids(inMemory).first(), QStringLiteral("11"));
        inMemory.close();
        inMemory.setOrder({QStringLiteral("Missing")});
        // An order naming a column the statement does not return makes open throw.
        QVERIFY_THROWS_EXCEPTION(db::DbError, inMemory.open());
    }

    // Reads Carl, whose Amount and At are null. asString gives an empty string, and asFloat and
    // asInteger give 0.
    void valuesAndNullRules()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select * from T where Name='Carl'"));
        rs.open();
        QCOMPARE(rs.fieldCount(), 5);
        QCOMPARE(rs.fieldByName(QStringLiteral("AMOUNT")).asString(), QString());
        QCOMPARE(rs.fieldByName(QStringLiteral("Amount")).asFloat(), 0.0);
        QCOMPARE(rs.fieldByName(QStringLiteral("At")).asInteger(), 0);
        // field(3) is N by its position in select *. The field types follow the declared column
        // types FLOAT and DATETIME.
        QCOMPARE(rs.field(3).asInteger(), 2);
        QCOMPARE(rs.fieldType(2), db::FieldType::Float);
        QCOMPARE(rs.fieldType(4), db::FieldType::DateTime);
        QVERIFY_THROWS_EXCEPTION(DbError, rs.fieldByName(QStringLiteral("Nope")));
        QVERIFY_THROWS_EXCEPTION(DbError, rs.fieldByName(QStringLiteral("Amount")).setValue(1.0)); // not editing
        rs.edit();
        // setAsString rejects text that is not a number for a Float field. The row stays in edit,
        // so the valid text on the next line is still accepted.
        QVERIFY_THROWS_EXCEPTION(DbError, rs.fieldByName(QStringLiteral("Amount")).setAsString(QStringLiteral("1-2")));
        rs.fieldByName(QStringLiteral("Amount")).setAsString(QStringLiteral("12.5"));
        const QDateTime at(QDate(2026, 12, 10), QTime(8, 30, 0));
        rs.fieldByName(QStringLiteral("At")).setValue(at);
        rs.post();
        QCOMPARE(rs.fieldByName(QStringLiteral("Amount")).asFloat(), 12.5);
        QCOMPARE(rs.fieldByName(QStringLiteral("At")).asDateTime(), at);
        rs.setDisplayFormat(QStringLiteral("At"), QStringLiteral("yy-MM-dd hh:nn"));
        QCOMPARE(rs.fieldByName(QStringLiteral("At")).displayText(), QStringLiteral("26-12-10 08:30"));
    }

    // Unformatted, 2.675 shows as general text. With the picture 0.00 it shows 2.68, with 0 it
    // shows 3, and Carl's null stays empty under either picture.
    void displayFormats()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select * from T order by ID"));
        rs.open();
        QCOMPARE(rs.fieldByName(QStringLiteral("Amount")).displayText(), QStringLiteral("2.675"));
        QSignalSpy formats(&rs, &RecordSet::displayFormatChanged);
        QSignalSpy resets(&rs, &RecordSet::reset);
        rs.setDisplayFormat(QStringLiteral("Amount"), QStringLiteral("0.00"));
        QCOMPARE(formats.count(), 1); // views repaint
        QCOMPARE(resets.count(), 0);  // without reading the rows again
        QCOMPARE(column(rs, QStringLiteral("Amount")), (QStringList{"2.68", "10.00", ""}));
        rs.setDisplayFormat(QStringLiteral("Amount"), QStringLiteral("0"));
        QCOMPARE(column(rs, QStringLiteral("Amount")), (QStringList{"3", "10", ""}));
    }

    // A closed record set reports both eof and isEmpty. Once next runs past the last row, recNo is
    // 0 and reading a field throws, so loops must stop on eof.
    void navigation()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select Name from T order by ID"));
        QVERIFY(rs.eof() && rs.isEmpty()); // closed
        rs.open();
        QVERIFY(rs.bof());
        QStringList seen;
        for (rs.first(); !rs.eof(); rs.next())
            seen << rs.field(0).asString();
        QCOMPARE(seen, (QStringList{"Bob", "alice", "Carl"}));
        QCOMPARE(rs.recNo(), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, rs.field(0).asString());
        rs.last();
        QCOMPARE(rs.recNo(), 3);
        rs.prior();
        QCOMPARE(rs.field(0).asString(), QStringLiteral("alice"));
        rs.close();
        rs.setSql(QStringLiteral("select * from T where ID=-1"));
        rs.open();
        // An empty result is at both ends at once, so a loop guarded by eof runs zero times.
        QVERIFY(rs.isEmpty() && rs.eof() && rs.bof());
    }

    // The snapshot taken by open does not follow rows another connection inserts; only reopening
    // picks up Hal as the fourth row.
    void snapshotSeesOthersAfterReopen()
    {
        Fixture f;
        RecordSet mine(f.conn);
        mine.setSql(QStringLiteral("select * from T"));
        mine.open();
        db::Connection other;
        other.open(f.connectionString());
        other.execute(QStringLiteral("insert into T (Name) values (?)"), {QStringLiteral("Hal")});
        QCOMPARE(mine.recordCount(), 3);
        mine.close();
        mine.open();
        QCOMPARE(mine.recordCount(), 4);
    }

    // setRecNo counts from 1, while rowRemoved reports a 0-based index, so removing row 2 emits 1.
    // The cursor then rests on the row that followed, Carl.
    void deleteSignalsTheShownRow()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select * from T order by ID"));
        rs.open();
        QSignalSpy removed(&rs, &RecordSet::rowRemoved);
        rs.setRecNo(2);
        rs.deleteRow();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), 1);
        QCOMPARE(rs.recordCount(), 2);
        QCOMPARE(rs.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Carl"));
    }

    // Closing a connection closes the record sets opened on it. After that, both reopening a set
    // and executing on the connection throw.
    void disconnectClosesRecordSets()
    {
        Fixture f;
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select * from T"));
        rs.open();
        f.conn.close();
        QVERIFY(!rs.isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, rs.open());
        QVERIFY_THROWS_EXCEPTION(DbError, f.conn.execute(QStringLiteral("delete from T")));
    }

    // The inner transaction ends without commit, so only its delete of Carl is undone while the
    // outer delete of Bob commits. A transaction left uncommitted at the end of its scope rolls
    // back, so the later delete from T still leaves 2 rows and the depth returns to 0.
    void nestedTransactionRollsBackItsPartOnly()
    {
        Fixture f;
        {
            db::Transaction outer(f.conn);
            f.conn.execute(QStringLiteral("delete from T where Name='Bob'"));
            {
                db::Transaction inner(f.conn);
                f.conn.execute(QStringLiteral("delete from T where Name='Carl'"));
            } // rolled back
            outer.commit();
        }
        QCOMPARE(f.namesSeenElsewhere(), (QStringList{"alice", "Carl"}));
        {
            db::Transaction t(f.conn);
            f.conn.execute(QStringLiteral("delete from T"));
        }
        QCOMPARE(f.namesSeenElsewhere().size(), 2);
        QCOMPARE(f.conn.transactionDepth(), 0);
    }

    // The value contains a quote, a percent sign and a double quote. A count of 1 shows it was
    // stored and matched exactly, and count(*) reads as an Integer field.
    void valuesAreBoundNotPasted()
    {
        Fixture f;
        const QString tricky = QStringLiteral("a'b%\"c");
        f.conn.execute(QStringLiteral("insert into T (Name) values (?)"), {tricky});
        RecordSet rs(f.conn);
        rs.setSql(QStringLiteral("select count(*) from T where Name=?"), {tricky});
        rs.open();
        QCOMPARE(rs.field(0).asString(), QStringLiteral("1"));
        QCOMPARE(rs.fieldType(0), db::FieldType::Integer);
    }

    // 3 seeded rows plus 20 inserts from each connection give 43. An open reader on the second
    // connection blocks neither writer.
    void twoConnectionsWriteWithoutBusyErrors()
    {
        Fixture f;
        db::Connection other;
        other.open(f.connectionString());
        RecordSet reader(other);
        reader.setSql(QStringLiteral("select * from T"));
        reader.open(); // a reader holds nothing: snapshots are copied out
        for (int i = 0; i < 20; ++i) {
            f.conn.execute(QStringLiteral("insert into T (Name) values ('x')"));
            other.execute(QStringLiteral("insert into T (Name) values ('y')"));
        }
        QCOMPARE(f.namesSeenElsewhere().size(), 43);
    }
};

// A file re-keyed to the operator's password opens with it alone, also in the stock shell,
// and a kill at any moment of the re-key leaves one whole file under the old or new key.
class TestRekey : public QObject {
    Q_OBJECT

    // What the stock shell prints for a count of T after the given key statements.
    static QString shellCount(const QString& path, const QString& keyStatements)
    {
        // The key statements and the count go to the shell's standard input, and closing the write
        // channel lets the shell finish. Only standard output is read, so a key that does not open
        // the file yields text other than the count.
        QProcess p;
        p.start(QStringLiteral("sqlcipher"), {path});
        p.write((keyStatements + QStringLiteral("\nselect count(*) from T;\n")).toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Opens with an explicit key and returns the row count of T, or -1 if the query yields no row.
    static int rows(const QString& path, const db::Key& key)
    {
        db::Connection c;
        c.open(path, key);
        db::Statement st(c, QStringLiteral("select count(*) from T"));
        return st.step() ? st.columnValue(0).toInt() : -1;
    }

private slots:
    // Covers three key changes between the delivered key (the one made from kPassword that the
    // fixture's file opens with) and passphrase keys.
    void onlyTheNewKeyOpens_data()
    {
        QTest::addColumn<bool>("fromPassphrase");
        QTest::addColumn<bool>("toPassphrase");
        QTest::newRow("delivered to password") << false << true;
        QTest::newRow("password to another") << true << true;
        QTest::newRow("password back to delivered") << true << false;
    }
    void onlyTheNewKeyOpens()
    {
        QFETCH(bool, fromPassphrase);
        QFETCH(bool, toPassphrase);
        Fixture f;
        const db::Key delivered = db::Key::delivered(kPassword);
        const db::Key first = db::Key::passphrase(QStringLiteral("老密码 1"));
        const db::Key second = db::Key::passphrase(QStringLiteral("new pass'word"));
        // For the passphrase starts the file is first re-keyed to first, so from names the key the
        // file really has before the change under test.
        if (fromPassphrase)
            f.conn.rekey(first);
        const db::Key from = fromPassphrase ? first : delivered;
        const db::Key to = toPassphrase ? second : delivered;
        RecordSet shown(f.conn);
        shown.setSql(QStringLiteral("select Name from T order by ID"));
        shown.open();
        f.conn.rekey(to);
        QVERIFY(shown.isOpen()); // the window's rows stay
        QCOMPARE(shown.recordCount(), 3);
        // The insert after the re-key shows the connection still writes under the new key; with
        // Dan the file holds 4 rows.
        f.conn.execute(QStringLiteral("insert into T (Name) values ('Dan')"));
        QCOMPARE(f.conn.key().format, to.format);
        QVERIFY(!db::Connection::opensWith(f.path(), from));
        QCOMPARE(rows(f.path(), to), 4);
        // No re-key copy is left next to the file afterwards.
        QVERIFY(!QFile::exists(db::Connection::rekeyCopyPath(f.path())));

        // In the shell the delivered key opens with the password alone, while a passphrase key
        // also needs its kdf_iter setting. The apostrophe is doubled for SQL quoting. Which of the
        // two opens the file is decided by toPassphrase.
        const QString byDelivered = QStringLiteral("PRAGMA key='%1';").arg(kPassword);
        const QString byPassword = QStringLiteral("PRAGMA key='new pass''word'; PRAGMA kdf_iter=256000;");
        QCOMPARE(shellCount(f.path(), byDelivered) == QStringLiteral("4"), !toPassphrase);
        QCOMPARE(shellCount(f.path(), byPassword) == QStringLiteral("4"), toPassphrase);
    }

    // A re-key while a transaction is open throws. The file still opens with the delivered key, so
    // the refused re-key changed nothing.
    void refusedInsideATransaction()
    {
        Fixture f;
        db::Transaction tx(f.conn);
        QVERIFY_THROWS_EXCEPTION(DbError, f.conn.rekey(db::Key::passphrase(QStringLiteral("x"))));
        QVERIFY(db::Connection::opensWith(f.path(), db::Key::delivered(kPassword)));
    }

    // The helper re-keys the file back and forth; each kill lands at another moment of a
    // re-key (export, check, flush, rename, reopen).
    void killedAtAnyMomentLeavesOneWholeFile()
    {
        // 200 inserted rows plus the 3 seeded ones give 203. The connection is closed before the
        // loop so that the helper is the only user of the file.
        Fixture f;
        const db::Key a = db::Key::passphrase(QStringLiteral("alpha-1"));
        const db::Key b = db::Key::passphrase(QStringLiteral("beta-2"));
        for (int i = 0; i < 200; ++i)
            f.conn.execute(QStringLiteral("insert into T (Name, Amount) values ('row', ?)"), {i});
        f.conn.rekey(a);
        f.conn.close();
        int moments = 0;
        // Delays run 5, 42, 79 and so on in steps of 37 below 700, which is 19 kills in all, each
        // landing at a different point of the helper's loop.
        for (int delay = 5; delay < 700; delay += 37) {
            QProcess loop;
            loop.start(QStringLiteral(REKEY_LOOP), {f.path()});
            QVERIFY(loop.waitForStarted());
            // The two passphrases are written to the helper's standard input.
            loop.write("alpha-1\nbeta-2\n");
            QTest::qWait(delay);
            QCOMPARE(loop.state(), QProcess::Running); // never kill(0): that is this test's group
            QVERIFY(loop.processId() > 0);
            ::kill(pid_t(loop.processId()), SIGKILL);
            QVERIFY(loop.waitForFinished(10000));
            const bool byA = db::Connection::opensWith(f.path(), a);
            const bool byB = db::Connection::opensWith(f.path(), b);
            // Exactly one of the two keys must open the file after the kill. The delay is printed
            // on failure to show which moment went wrong.
            QVERIFY2(byA != byB, qPrintable(QString::number(delay)));
            QCOMPARE(rows(f.path(), byA ? a : b), 203);
            // Leftovers of the interrupted re-key are cleared so the next round starts from a
            // single file.
            db::Connection::removeRekeyLeftovers(f.path());
            ++moments;
        }
        QVERIFY(moments > 10);
    }
};

// TestDisplayFormat comes from the included header and runs in this executable together with the
// other two classes.
SLIP_TEST_MAIN(TestRecordSet, TestDisplayFormat, TestRekey)

#include "tst_recordset.moc"
