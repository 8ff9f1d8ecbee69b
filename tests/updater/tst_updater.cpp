#include "tests/support/Files.h"
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "TestPaths.h"

#include "updater/Catalogue.h"
#include "updater/Download.h"
#include "updater/Processes.h"
#include "updater/window/uServerUpdate.h"

#include "common/Text.h"
#include "data/Schema.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFile>
#include <QLabel>
#include <QProcess>

#include "data/DatabaseLock.h"
#include "platform/db/Connection.h"
#include <QRegularExpression>
#include <QThread>

#include <map>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Catalogues and scripts are GBK text with CRLF line ends, including one after the last line.
QByteArray gbkLines(const QStringList& lines)
{
    return ToGbk(lines.join("\r\n") + "\r\n");
}

// Answers from a table of URLs; anything else is a failed request.
class FakeHttp : public updater::HttpClient {
public:
    bool get(const QUrl& url, QIODevice& out, qint64 maxBytes, const Progress& progress, QString& why) override
    {
        // Every URL is noted before the lookup, so a test can check that no request was made at
        // all.
        asked << url.toString();
        const auto it = files.find(url.toString());
        if (it == files.end()) {
            why = "404";
            return false;
        }
        // A body larger than maxBytes is refused before anything is written to `out`.
        if (it->second.size() > maxBytes) {
            why = "the body is larger";
            return false;
        }
        out.write(it->second);
        // Progress is reported once, with the whole body as both done and total.
        if (progress)
            progress(it->second.size(), it->second.size());
        return true;
    }
    std::map<QString, QByteArray> files;
    QStringList asked;
};

// A throw-away Ed25519 key pair made with openssl, as scripts/make-update-key.sh makes the
// publisher's, and the catalogue lines and signatures it proves.
class Signer {
public:
    Signer()
    {
        m_key = m_dir.filePath("update.pem");
        const auto [made, out] = RunTool("openssl", {"genpkey", "-algorithm", "ed25519", "-out", m_key});
        if (made != 0)
            qWarning("no key: %s", qPrintable(out));
        QProcess der;
        // The DER form of an Ed25519 public key ends in the 32 raw key bytes; those,
        // base64-encoded, are what UpdateKey carries in the ini.
        der.start("openssl", {"pkey", "-in", m_key, "-pubout", "-outform", "DER"});
        der.waitForFinished();
        m_public = der.readAllStandardOutput().right(32).toBase64();
    }
    QByteArray publicKey() const { return m_public; }
    QByteArray sign(const QByteArray& bytes) const
    {
        const QString in = m_dir.filePath("in");
        WriteBytes(in, bytes);
        QProcess p;
        // -rawin signs the bytes themselves, as Ed25519 needs; the signature comes back
        // base64-encoded, the form the .sig files hold.
        p.start("openssl", {"pkeyutl", "-sign", "-inkey", m_key, "-rawin", "-in", in});
        p.waitForFinished();
        return p.readAllStandardOutput().toBase64();
    }
    QString keyFile() const { return m_key; }
    // The IIS.INI of a program folder updating from the address with this key.
    QByteArray ini(const QString& updateUrl, int timeoutSeconds = 0) const
    {
        QByteArray text = "[Last]\r\nUpdateURL=" + updateUrl.toUtf8() + "\r\nUpdateKey=" + m_public + "\r\n";
        // UpdateTimeout is written only when positive; with 0 the line is left out and the updater
        // uses whatever it does without it.
        if (timeoutSeconds > 0)
            text += "UpdateTimeout=" + QByteArray::number(timeoutSeconds) + "\r\n";
        return text;
    }

private:
    QTemporaryDir m_dir;
    QString m_key;
    QByteArray m_public;
};

// A catalogue line naming a file with its size and SHA-256.
QString fileLine(const QString& version, const QString& tag, const QString& local, const QString& remote, const QByteArray& bytes)
{
    // For example, ("2026121601", "CLIENT", "a.txt", "a.txt", "a") gives
    // "2026121601[CLIENT]a.txt", a tab, "a.txt", a tab, "1", a tab, then the 64 hex digits of the
    // SHA-256 of "a".
    return version + "[" + tag + "]" + local + "\t" + remote + "\t" + QString::number(bytes.size()) + "\t"
           + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// This executable, copied into a program folder as "SlipDesk" and run with "--stand-in",
// stands in for the payslip program: it notes in "<itself>.log" that it started and, on
// SIGTERM, that it was asked to stop.
const char* const kStandIn = "--stand-in";
// Set by the signal handler and read by the polling loop, so it is volatile sig_atomic_t.
volatile std::sig_atomic_t g_stopAsked = 0;

void noteInLog(const std::string& log, const char* what)
{
    // Opened in append mode so "started" and "stopped" end up on separate lines of one log; if the
    // log cannot be opened, nothing is noted.
    if (FILE* f = std::fopen(log.c_str(), "a")) {
        std::fprintf(f, "%s\n", what);
        std::fclose(f);
    }
}

int standIn()
{
    char self[4096] = {};
    // readlink does not add a terminating zero; the zero-filled buffer and the byte held back keep
    // `self` terminated. For a copy at folder/SlipDesk the log becomes folder/SlipDesk.log.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 2;
    const std::string log = std::string(self) + ".log";
    // A lambda without captures converts to the plain function pointer std::signal takes.
    std::signal(SIGTERM, [](int) { g_stopAsked = 1; });
    noteInLog(log, "started");
    // Polls every 20 ms until SIGTERM sets the flag; a kill ends the process without "stopped"
    // being written.
    while (!g_stopAsked)
        usleep(20000);
    noteInLog(log, "stopped");
    return 0;
}

// Starts a stand-in as folder/SlipDesk.
QProcess* startStandIn(const QString& folder, QObject* parent)
{
    const QString exe = folder + "SlipDesk";
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(exe);
    QFile::copy(QCoreApplication::applicationFilePath(), exe);
    QFile(exe).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto* p = new QProcess(parent);
    p->start(exe, {kStandIn});
    if (!p->waitForStarted())
        qWarning("stand-in did not start: %s (%s)", qPrintable(p->errorString()), qPrintable(exe));
    // Waits up to 100 × 20 ms = 2 s for the log. "started" is written only after the SIGTERM
    // handler is set, so a stop sent after this wait is noted rather than ending the process at
    // once.
    for (int i = 0; i < 100 && !QFile::exists(exe + ".log"); ++i)
        QThread::msleep(20);
    return p;
}

// Starts Python's HTTP server on 127.0.0.1 serving a folder; returns its port, empty
// when it did not start.
QString startServer(QProcess& server, const QString& folder)
{
    // Port 0 lets the system pick a free port. -u keeps Python's output unbuffered, so the line
    // naming the port arrives at once.
    server.start("/usr/bin/python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
    if (!server.waitForStarted())
        return {};
    QString port;
    // Up to 100 waits of 100 ms; the port is the first number after "port" in what the server
    // prints.
    for (int i = 0; i < 100 && port.isEmpty(); ++i) {
        server.waitForReadyRead(100);
        port = QRegularExpression("port (\\d+)").match(QString::fromUtf8(server.readAllStandardOutput())).captured(1);
    }
    return port;
}

} // namespace

// Checks the updater's rules as plain functions, without a window, a network or a running program;
// data-driven slots pair each input with the expected selection, refusal or parts.
class TestUpdateRules : public QObject {
    Q_OBJECT

    static std::vector<updater::CatalogueLine> parsed(const QStringList& lines) { return updater::ParseCatalogue(gbkLines(lines)); }
    static QStringList texts(const std::vector<updater::Entry>& entries)
    {
        QStringList out;
        for (const updater::Entry& e : entries)
            out << e.text();
        return out;
    }

private slots:
    void selection_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("target");
        QTest::newRow("equal version not selected")
            << QStringList{"2026010101[CLIENT]a.txt\ta.txt", "2026020101[SQL]b.sql\tb.sql"} << "2026010101"
            << QStringList{"[SQL]b.sql\tb.sql"} << "2026020101";
        // Two newer scripts come out newest first: 2.sql before 1.sql, and the target is the
        // highest version.
        QTest::newRow("reverse order")
            << QStringList{"2026020101[SQL]1.sql\t1.sql", "2026030101[SQL]2.sql\t2.sql"} << "2026010101"
            << QStringList{"[SQL]2.sql\t2.sql", "[SQL]1.sql\t1.sql"} << "2026030101";
        QTest::newRow("same entry under two versions once")
            << QStringList{"2026020101[CLIENT]a.txt\ta.txt", "2026030101[CLIENT]a.txt\ta.txt"} << "2026010101"
            << QStringList{"[CLIENT]a.txt\ta.txt"} << "2026030101";
        // A line holding only a version gives one empty entry and still raises the target.
        QTest::newRow("an empty entry raises the target")
            << QStringList{"2026050101"} << "2026010101" << QStringList{""} << "2026050101";
        QTest::newRow("empty installed version") << QStringList{"2026010101[SQL]x\tx"} << ""
                                                 << QStringList{"[SQL]x\tx"} << "2026010101";
        QTest::newRow("nothing newer, installed stays the target")
            << QStringList{"2025010101[SQL]x\tx"} << "2026010101" << QStringList{} << "2026010101";
    }
    void selection()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, installed);
        QFETCH(QStringList, entries);
        QFETCH(QString, target);
        // The target version is the highest selected one, or the installed version when nothing is
        // newer.
        const updater::Selection s = updater::SelectEntries(parsed(lines), installed);
        QCOMPARE(texts(s.entries), entries);
        QCOMPARE(s.targetVersion, target);
    }

    // The version field is ten digits; a byte order mark is tolerated, anything else is
    // refused naming the line, before anything is selected.
    void versionField_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: read
        QTest::newRow("plain") << gbkLines({"2026121501[SQL]x\tx"}) << "";
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF") + gbkLines({"2026121501[SQL]x\tx"}) << "";
        // LF-only line ends and blank lines are read as well as CRLF.
        QTest::newRow("LF only, blank lines") << QByteArray("2026121501[SQL]x\tx\n\n2026121502\n") << "";
        QTest::newRow("a header line") << gbkLines({"UpdateList", "2026121501[SQL]x\tx"}) << "第1行的版本号“UpdateList”";
        QTest::newRow("dotted version") << gbkLines({"2026121501[SQL]x\tx", "2026.12.15[SQL]y\ty"}) << "第2行";
        QTest::newRow("short version") << gbkLines({"20261215"}) << "第1行";
        // One byte over kMaxCatalogueBytes is refused for its size alone, whatever the lines hold.
        QTest::newRow("too large") << QByteArray(updater::kMaxCatalogueBytes + 1, '1') << "更新目录文件过大";
    }
    void versionField()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        try {
            const std::vector<updater::CatalogueLine> lines = updater::ParseCatalogue(bytes);
            QVERIFY2(refusal.isEmpty(), "read");
            // Reached only for accepted input; every accepted case starts with version 2026121501.
            QCOMPARE(lines.front().version, QStringLiteral("2026121501"));
        } catch (const updater::CatalogueError& e) {
            QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    // A catalogue is taken only with its publisher's signature, not older than what is
    // installed, and with the size and hash of every file it selects.
    void catalogueChecks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::newRow("signed") << "signed" << "";
        QTest::newRow("tampered after signing") << "tampered" << "签名不正确";
        QTest::newRow("unsigned") << "unsigned" << "签名不正确";
        QTest::newRow("signed by another key") << "other key" << "签名不正确";
        QTest::newRow("no key set up") << "no key" << "没有设置验证更新的公钥";
        QTest::newRow("an older one replayed") << "older" << "比已安装的版本（2026121501）旧";
        QTest::newRow("a file without size and hash") << "no hash" << "没有写明文件a.txt的大小和校验值";
    }
    void catalogueChecks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        static const Signer signer, other;
        // "older" dates the catalogue before the installed 2026121501; "no hash" replaces the line
        // with one lacking size and hash, and that line is what gets signed.
        QByteArray catalogue = gbkLines({fileLine(kind == "older" ? "2026110101" : "2026121601", "CLIENT", "a.txt", "a.txt", "a")});
        if (kind == "no hash")
            catalogue = gbkLines({"2026121601[CLIENT]a.txt\ta.txt"});
        QByteArray signature = (kind == "other key" ? other : signer).sign(catalogue);
        // The change comes after signing, so the signature belongs to other bytes.
        if (kind == "tampered")
            catalogue.replace("a.txt", "b.txt");
        if (kind == "unsigned")
            signature.clear();
        const QString installed = "2026121501";
        // The selection is made from the catalogue as it stands, so the size-and-hash check sees
        // the entries the update would apply.
        const updater::Selection s = updater::SelectEntries(updater::ParseCatalogue(catalogue), installed);
        try {
            updater::CheckCatalogue(catalogue, signature, kind == "no key" ? QByteArray() : signer.publicKey(), s, installed);
            QVERIFY2(refusal.isEmpty(), "accepted");
        } catch (const updater::CatalogueError& e) {
            QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    // Selecting from a long catalogue looks at each line once.
    void longCatalogueSelectsInOneGo()
    {
        QStringList lines;
        for (int i = 0; i < 20000; ++i)
            lines << QStringLiteral("2026121501[SQL]%1.sql\t%1.sql").arg(i);
        const updater::Selection s = updater::SelectEntries(parsed(lines), "2026010101");
        QCOMPARE(int(s.entries.size()), 20000);
        // The front is the last line, which shows that within one version later lines come first,
        // as across versions.
        QCOMPARE(s.entries.front().localName, QStringLiteral("19999.sql"));
    }

    void splitting_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<qint64>("size");
        QTest::newRow("client") << "[CLIENT]Help\\a.htm\ta_v2.htm" << QStringList{"CLIENT", "Help\\a.htm", "a_v2.htm"} << qint64(-1);
        QTest::newRow("lower-case tag") << "[sql]x.sql\ty.sql" << QStringList{"sql", "x.sql", "y.sql"} << qint64(-1);
        QTest::newRow("no tab") << "[SQL]x.sql" << QStringList{"SQL", "x.sql", ""} << qint64(-1);
        // A size and a 64-character hash are read: size 12. With a hash of any other length, as in
        // the next row, the size stays −1.
        QTest::newRow("size and hash") << "[SQL]x.sql\ty.sql\t12\t" + QString(64, 'a') << QStringList{"SQL", "x.sql", "y.sql"} << qint64(12);
        QTest::newRow("hash too short") << "[SQL]x.sql\ty.sql\t12\tabcd" << QStringList{"SQL", "x.sql", "y.sql"} << qint64(-1);
    }
    void splitting()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, parts);
        QFETCH(qint64, size);
        const updater::Entry e = updater::SplitEntry(entry);
        QCOMPARE((QStringList{e.tag, e.localName, e.remoteName}), parts);
        QCOMPARE(e.size, size);
    }

    void safeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "SlipDesk" << true;
        QTest::newRow("sub-folder") << "Help\\WrenGZ.htm" << true;
        QTest::newRow("parent") << "..\\..\\etc\\passwd" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("drive") << "C:\\x" << false;
    }
    void safeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(updater::IsSafeLocalName(name), safe);
    }

    void batches_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("batches");
        QTest::newRow("GO in any case, blanks around")
            << QStringList{"a", " go ", "b", "\tGo"} << QStringList{"a\r\n", "b\r\n"};
        QTest::newRow("text besides GO belongs to the batch") << QStringList{"a", "GO 2", "b"}
                                                               << QStringList{"a\r\nGO 2\r\nb\r\n"};
        QTest::newRow("no GO at all") << QStringList{"a", "b"} << QStringList{"a\r\nb\r\n"};
        QTest::newRow("last line GO") << QStringList{"a", "GO"} << QStringList{"a\r\n"};
        QTest::newRow("blank batches dropped") << QStringList{"GO", "  ", "GO"} << QStringList{};
    }
    void batches()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, batches);
        QCOMPARE(updater::SplitBatches(lines), batches);
    }

    void scriptGoesOnAfterAFailingBatch()
    {
        Session s;
        const QString script = s.folder.file("s.sql");
        // The middle batch names a table that does not exist; the third batch, two statements
        // together, still runs, and the Chinese value survives the GBK round trip.
        WriteBytes(script, gbkLines({"create table TNew (A text)", "GO", "insert into Nowhere values (1)", "GO",
                                     "insert into TNew values ('中文');", "insert into TNew values ('b');"}));
        QCOMPARE(updater::ExeASQLFile(s.dm.ADOLocal, script), 1);
        QCOMPARE(s.column("select A from TNew"), (QStringList{"中文", "b"}));
        QCOMPARE(updater::ExeASQLFile(s.dm.ADOLocal, s.folder.file("missing.sql")), 0);
    }

    void applyStep()
    {
        Session s;
        const QString update = s.folder.file("NetUpdate/");
        WriteBytes(update + "SQL/1.sql", gbkLines({"update TPara set EntName='新名'"}));
        WriteBytes(update + "CLIENT/Help/WrenGZ.htm", "new help");
        WriteBytes(update + "CLIENT/NoSuch/x.txt", "x");
        WriteBytes(update + "CLIENT/lower.txt", "lower");
        std::vector<updater::Entry> entries;
        // Five entries: one into a folder the program folder lacks, the help page, a script, a
        // lower-case tag, and an empty entry.
        for (const char* e : {"[CLIENT]NoSuch\\x.txt\tx.txt", "[CLIENT]Help\\WrenGZ.htm\th.htm", "[SQL]1.sql\t1.sql",
                              "[client]lower.txt\tlower.txt", ""})
            entries.push_back(updater::SplitEntry(QString::fromUtf8(e)));
        bool reconnected = false;
        // The callback is expected to run, since `reconnected` is checked right after.
        const updater::ApplyResult r = updater::ApplyUpdates(s.dm.ADOLocal, entries, update, s.folder.path(), "2026120101",
                                                             [&] { reconnected = true; });
        QVERIFY(reconnected);
        QCOMPARE(s.column("select EntName from TPara"), QStringList{"新名"});
        QCOMPARE(ReadBytes(s.folder.file("Help/WrenGZ.htm")), QByteArray("new help"));
        QVERIFY(!QFile::exists(s.folder.file("lower.txt"))); // a lower-case tag is not applied
        QVERIFY(!QDir(s.folder.file("NoSuch")).exists());
        QCOMPARE(r.notReplaced, QStringList{"NoSuch\\x.txt"});
        // A file left unreplaced keeps ClientVer as it was.
        QVERIFY(!r.versionWritten); // tried again next time
        QVERIFY(s.column("select ClientVer from TPara").value(0) != "2026120101");

        // With a single script entry and no callback, every entry applies and the version is
        // written.
        const updater::ApplyResult ok = updater::ApplyUpdates(s.dm.ADOLocal, {updater::SplitEntry("[SQL]1.sql\t1.sql")}, update,
                                                              s.folder.path(), "2026120101", {});
        QVERIFY(ok.versionWritten);
        QCOMPARE(s.column("select ClientVer from TPara"), QStringList{"2026120101"});
    }

    void onlyThisFoldersProgramIsStopped()
    {
        QTemporaryDir a, b;
        QObject owner;
        QProcess* mine = startStandIn(a.path() + "/", &owner);
        QProcess* other = startStandIn(b.path() + "/", &owner);
        QCOMPARE(updater::StopProgram(a.path() + "/SlipDesk"), 1);
        QVERIFY(mine->state() == QProcess::NotRunning || mine->waitForFinished(5000));
        // "stopped" in the log means SIGTERM reached the handler; a kill would leave only
        // "started".
        QVERIFY(ReadBytes(a.path() + "/SlipDesk.log").contains("stopped")); // asked, not killed
        QCOMPARE(other->state(), QProcess::Running);
        other->kill();
        other->waitForFinished();
    }
};

// Drives TfrmServerUpdate by calling TimerUpdateCheckTimer and then TimerGetListTimer directly,
// with FakeHttp and the Session's scripted dialogs and shell.
class TestUpdaterWindow : public QObject {
    Q_OBJECT
    Signer m_signer;

private slots:
    void missingDatabaseEnds()
    {
        Session s;
        // With the database file gone, the check step itself ends the window.
        QFile::remove(s.folder.databaseFile());
        FakeHttp http;
        TfrmServerUpdate w(s.folder.path(), &http);
        w.TimerUpdateCheckTimer();
        QVERIFY(w.ended());
        QCOMPARE(w.Label1->text(), QStringLiteral("连接数据库失败."));
        QCOMPARE(s.ui.messages, QStringList{"连接数据库失败，请首先确认软件是否正确安装！"});
    }

    void busyMarker_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("present: the update waits") << true;
        QTest::newRow("absent: the update goes on") << false;
    }
    void busyMarker()
    {
        QFETCH(bool, busy);
        Session s;
        // The address at port 9 is only a key into FakeHttp's table; nothing connects to it.
        s.folder.writeFile("IIS.INI", m_signer.ini("http://127.0.0.1:9/"));
        FakeHttp http;
        if (busy)
            http.files["http://127.0.0.1:9/WrenGZ/NowUpLoad.txt"] = "busy";
        const QByteArray catalogue = gbkLines({fileLine("2026121001", "SQL", "x.sql", "x.sql", "x")}); // as installed
        http.files["http://127.0.0.1:9/WrenGZ/UpdateCnt.txt"] = catalogue;
        http.files["http://127.0.0.1:9/WrenGZ/UpdateCnt.sig"] = m_signer.sign(catalogue);
        TfrmServerUpdate w(s.folder.path(), &http);
        // The base address is the configured URL without its trailing slash.
        QCOMPARE(w.baseAddress(), QStringLiteral("http://127.0.0.1:9"));
        w.TimerUpdateCheckTimer();
        // The check step leaves the window running; the list step decides.
        QVERIFY(!w.ended());
        w.TimerGetListTimer();
        QVERIFY(w.ended());
        QCOMPARE(w.outcome(), 0);
        QCOMPARE(s.ui.messages, QStringList{busy ? "服务器正在发布更新文件，请稍后再更新数据！" : "没有需要更新的内容，您的版本已经是最新！"});
        // The catalogue is saved into NetUpdate only when no busy marker was served.
        QCOMPARE(QFile::exists(s.folder.file("NetUpdate/UpdateCnt.txt")), !busy);
    }

    void offlinePackage()
    {
        Session s;
        // FakeHttp has no answer for this address, so the catalogue download fails and the window
        // offers a local package.
        s.folder.writeFile("IIS.INI", m_signer.ini("http://no-such-host.invalid"));
        const QString package = s.folder.file("pkg/");
        const QByteArray script = gbkLines({"update TPara set EntName='包'"});
        const QByteArray catalogue = gbkLines({fileLine("2026121501", "SQL", "1.sql", "1.sql", script),
                                               fileLine("2026121501", "CLIENT", "Help\\WrenGZ.htm", "h.htm", "packaged help"),
                                               fileLine("2026121501", "CLIENT", "..\\evil.txt", "evil.txt", "evil")});
        WriteBytes(package + "UpdateCnt.txt", catalogue);
        WriteBytes(package + "UpdateCnt.sig", m_signer.sign(catalogue));
        WriteBytes(package + "SQL/1.sql", script);
        WriteBytes(package + "CLIENT/Help/WrenGZ.htm", "packaged help");
        // "CLIENT/../evil.txt" lands at pkg/evil.txt, next to the catalogue, while the catalogue's
        // entry names "..\evil.txt" in the program folder.
        WriteBytes(package + "CLIENT/../evil.txt", "evil");
        FakeHttp http;
        TfrmServerUpdate w(s.folder.path(), &http);
        w.TimerUpdateCheckTimer();
        // Queued answers: yes to using a package, then the catalogue file picked in the file
        // prompt.
        s.ui.answerYes(true);
        s.ui.answerFile(package + "UpdateCnt.txt");
        w.TimerGetListTimer();
        QVERIFY(w.ended());
        QVERIFY(http.asked.isEmpty());
        QCOMPARE(s.ui.prompts, QStringList{"选择更新目录文件"});
        QCOMPARE(s.column("select EntName from TPara"), QStringList{"包"});
        QCOMPARE(ReadBytes(s.folder.file("Help/WrenGZ.htm")), QByteArray("packaged help"));
        QVERIFY(!QFile::exists(s.folder.file("evil.txt")));
        QCOMPARE(s.ui.messages.last(), QStringLiteral("升级已完成！\n以下文件没有更新：\n..\\evil.txt"));
        // The payslip program is started again exactly once, from the program folder.
        QCOMPARE(s.shell.started.size(), size_t(1));
        QCOMPARE(s.shell.started[0].first, s.folder.file("SlipDesk"));
    }

    // A package whose file is not the one its catalogue states runs nothing and copies nothing.
    void offlinePackageWithAChangedFileIsRefused()
    {
        Session s;
        s.folder.writeFile("IIS.INI", m_signer.ini("http://no-such-host.invalid"));
        const QString package = s.folder.file("pkg/");
        const QByteArray script = gbkLines({"update TPara set EntName='包'"});
        const QByteArray catalogue = gbkLines({fileLine("2026121501", "SQL", "1.sql", "1.sql", script),
                                               fileLine("2026121501", "CLIENT", "Help\\WrenGZ.htm", "h.htm", "packaged help")});
        WriteBytes(package + "UpdateCnt.txt", catalogue);
        WriteBytes(package + "UpdateCnt.sig", m_signer.sign(catalogue));
        WriteBytes(package + "SQL/1.sql", script);
        // The bytes differ from the hashed "packaged help" only in case, so the size matches and
        // the hash does not.
        WriteBytes(package + "CLIENT/Help/WrenGZ.htm", "packaged HELP");
        // The table is dumped before the run; comparing after shows the script, whose own hash
        // matches, did not run either.
        const QStringList para = s.dump("TPara");
        FakeHttp http;
        TfrmServerUpdate w(s.folder.path(), &http);
        w.TimerUpdateCheckTimer();
        s.ui.answerYes(true);
        s.ui.answerFile(package + "UpdateCnt.txt");
        w.TimerGetListTimer();
        QVERIFY(w.ended());
        QCOMPARE(w.outcome(), 1);
        QCOMPARE(s.ui.messages.last(), QStringLiteral("不能升级：文件校验失败：Help\\WrenGZ.htm"));
        QCOMPARE(s.dump("TPara"), para);
        // The help page is either absent or anything but the changed bytes.
        QVERIFY(!QFile::exists(s.folder.file("Help/WrenGZ.htm")) || ReadBytes(s.folder.file("Help/WrenGZ.htm")) != "packaged HELP");
        QVERIFY(s.shell.started.empty());
    }

    void declinedPackageEnds()
    {
        Session s;
        s.folder.writeFile("IIS.INI", m_signer.ini("http://no-such-host.invalid"));
        FakeHttp http;
        TfrmServerUpdate w(s.folder.path(), &http);
        w.TimerUpdateCheckTimer();
        // Declining the package ends the window before any file prompt and starts nothing.
        s.ui.answerYes(false);
        w.TimerGetListTimer();
        QVERIFY(w.ended());
        QVERIFY(s.ui.prompts.isEmpty());
        QVERIFY(s.shell.started.empty());
    }
};

// A real round trip: an HTTP server on 127.0.0.1 serving an update tree signed by
// scripts/sign-update.sh, the stand-in payslip program running in the program folder, and
// the database open in both programs.
class TestUpdaterRoundTrip : public QObject {
    Q_OBJECT
    Signer m_signer;

private slots:
    void updatesFromALocalServer()
    {
        Session s;
        QTemporaryDir site;
        const QString root = site.path() + "/WrenGZ/";
        // The old script's 2026110101 is below the installed 2026111501 set further down, so only
        // the two 2026121501 entries are due.
        WriteBytes(root + "UpdateCnt.txt", gbkLines({"2026110101[SQL]old.sql\told.sql", "2026121501[CLIENT]Help\\WrenGZ.htm\thelp_v2.htm",
                                                    "2026121501[SQL]new.sql\tnew_v2.sql"}));
        WriteBytes(root + "CLIENT/help_v2.htm", "served help");
        WriteBytes(root + "SQL/new_v2.sql", gbkLines({"create table TAdded (A text)", "GO", "insert into TAdded values ('升级')"}));
        WriteBytes(root + "SQL/old.sql", gbkLines({"insert into TAdded values ('old')"}));
        // Signs the catalogue as written; the server then serves both files from the site folder.
        QCOMPARE(RunTool(SLIP_SOURCE_DIR "/scripts/sign-update.sh", {m_signer.keyFile(), root}).first, 0);
        QProcess server;
        const QString port = startServer(server, site.path());
        QVERIFY2(!port.isEmpty(), "the HTTP server did not start");
        s.folder.writeFile("IIS.INI", m_signer.ini("http://127.0.0.1:" + port));
        s.dm.ADOLocal.execute("update TPara set ClientVer='2026111501'");
        QObject owner;
        QProcess* standIn = startStandIn(s.folder.path(), &owner);

        // No client passed, so the window makes its real HTTP requests to the local server.
        TfrmServerUpdate w(s.folder.path());
        w.TimerUpdateCheckTimer();
        QCOMPARE(w.installedVersion(), QStringLiteral("2026111501"));
        s.addMonth("202612"); // the payslip program writes while the updater has the file open
        w.TimerGetListTimer();
        QVERIFY(w.ended());
        // The server is stopped before the checks so it does not outlive a failed comparison.
        server.kill();
        server.waitForFinished();

        QCOMPARE(s.ui.messages, QStringList{"升级已完成！"});
        QCOMPARE(w.outcome(), 0);
        QVERIFY(standIn->state() == QProcess::NotRunning || standIn->waitForFinished(5000));
        QVERIFY(ReadBytes(s.folder.file("SlipDesk.log")).contains("stopped"));
        // One row, because old.sql, which would add 'old', was not due.
        QCOMPARE(s.column("select A from TAdded"), QStringList{"升级"}); // the older script was not due
        QCOMPARE(ReadBytes(s.folder.file("Help/WrenGZ.htm")), QByteArray("served help"));
        QCOMPARE(s.column("select ClientVer from TPara"), QStringList{"2026121501"});
        QCOMPARE(s.shell.started[0].first, s.folder.file("SlipDesk"));
        // The title names both the installed and the target version.
        QVERIFY(w.windowTitle().endsWith("2026111501 To 2026121501"));
    }

    void catalogueNotFound()
    {
        Session s;
        QTemporaryDir site; // serves nothing
        QProcess server;
        const QString port = startServer(server, site.path());
        QVERIFY2(!port.isEmpty(), "the HTTP server did not start");
        s.folder.writeFile("IIS.INI", m_signer.ini("http://127.0.0.1:" + port));
        TfrmServerUpdate w(s.folder.path());
        w.TimerUpdateCheckTimer();
        w.TimerGetListTimer();
        server.kill();
        server.waitForFinished();
        QVERIFY(w.ended());
        QCOMPARE(w.outcome(), 1);
        QCOMPARE(s.ui.messages, QStringList{"下载更新目录文件失败！确认您的电脑已经连接到Internet"});
        QVERIFY(s.shell.started.empty());
    }
};

// The built SlipRenew as a process, unattended, in a program folder of its own, against
// an update server on 127.0.0.1 (tests/support/update_peer.py): how it ends and what it
// leaves. With --quiet its exit code says how: 0 updated or nothing new, 1 the update
// failed, 2 the catalogue was refused.
class TestUpdaterProcess : public QObject {
    Q_OBJECT
    Signer m_signer;

    // Runs update_peer.py on the given root and reads its port as startServer does; the port stays
    // empty if none shows up within about 10 s.
    struct Server {
        QProcess process;
        QString port;
        explicit Server(const QString& root)
        {
            process.start("/usr/bin/python3", {"-u", SLIP_SOURCE_DIR "/tests/support/update_peer.py", root});
            for (int i = 0; i < 100 && port.isEmpty(); ++i) {
                process.waitForReadyRead(100);
                port = QRegularExpression("port (\\d+)").match(QString::fromUtf8(process.readAllStandardOutput())).captured(1);
            }
        }
        ~Server()
        {
            // Killing in the destructor stops the server even when a test returns early from a
            // failed check.
            process.kill();
            process.waitForFinished();
        }
    };

    // Runs SlipRenew --quiet from the session's folder; its exit code and output lines.
    static std::pair<int, QStringList> run(Session& s, const QByteArray& ini, const QByteArray& passwordLine = {})
    {
        s.folder.writeFile("IIS.INI", ini);
        const QString exe = s.folder.file("SlipRenew");
        QFile::remove(exe);
        // A fresh copy of the staged build each run, since QFile::copy will not overwrite.
        if (!QFile::copy(SLIP_STAGE_DIR "/SlipRenew", exe))
            return {-2, {"SlipRenew could not be copied"}};
        // What the updater starts again afterwards: a script that notes it ran.
        WriteBytes(s.folder.file("SlipDesk"), "#!/bin/sh\necho started >> \"$0.log\"\n");
        QFile(s.folder.file("SlipDesk")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets SlipRenew make its windows with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        if (passwordLine.isEmpty()) {
            p.start(exe, {"--quiet"});
        } else {
            p.start(exe, {"--quiet", "--password-stdin"});
            // The password line is written before the write channel closes, so a SlipRenew reading
            // stdin gets the line and then end of input; without a line it sees only end of input.
            p.write(passwordLine);
        }
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return {-1, {"SlipRenew did not end"}};
        }
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Negative codes mark the harness's own failures: −1 no end within 120 s, −2 no copy, −3 a
        // crash. SlipRenew's own codes are 0, 1 or 2.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3, lines};
    }

    // Every file of the program folder but the updater's own working ones, with its bytes' hash.
    static QStringList programFolder(Session& s)
    {
        QStringList out;
        QDirIterator it(s.folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString rel = QDir(s.folder.path()).relativeFilePath(f);
            // Skips the updater's working folders, the database folder and the files run()
            // rewrites each time, so what is left changes only when an update copies something.
            if (rel.startsWith("NetUpdate/") || rel.startsWith("Log/") || rel.startsWith("DB/") || rel == "IIS.INI" || rel == "SlipRenew"
                || rel == "SlipDesk")
                continue;
            out << rel + ":" + QCryptographicHash::hash(ReadBytes(f), QCryptographicHash::Sha256).toHex();
        }
        // Sorted because the directory iteration order is not fixed.
        out.sort();
        return out;
    }

    // An update tree of one help file and one script, signed.
    void writeSite(const QString& root, const QStringList& lines = {})
    {
        // The default catalogue holds a help page, an empty line, a script, and an entry whose
        // local name climbs out of the folder.
        WriteBytes(root + "WrenGZ/UpdateCnt.txt",
                   gbkLines(lines.isEmpty() ? QStringList{"2026121501[CLIENT]Help\\WrenGZ.htm\thelp_v2.htm", "",
                                                          "2026121501[SQL]add.sql\tadd.sql", "2026121501[CLIENT]..\\evil.txt\tevil.txt"}
                                            : lines));
        // 500 repeats of 12 bytes make a 6000-byte body.
        WriteBytes(root + "WrenGZ/CLIENT/help_v2.htm", QByteArray("served help ").repeated(500));
        WriteBytes(root + "WrenGZ/CLIENT/evil.txt", "evil");
        WriteBytes(root + "WrenGZ/SQL/add.sql", gbkLines({"create table TAdded (A text)"}));
        QCOMPARE(RunTool(SLIP_SOURCE_DIR "/scripts/sign-update.sh", {m_signer.keyFile(), root + "WrenGZ"}).first, 0);
    }

private slots:
    void endsInEveryOutcome_data()
    {
        QTest::addColumn<bool>("serve");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("lastLine");
        // Exit code 1 even though the update ran, because the evil.txt entry was refused.
        QTest::newRow("updated, one name refused") << true << "2026111501" << 1 << "升级已完成！";
        QTest::newRow("nothing new") << true << "2026121501" << 0 << "没有需要更新的内容，您的版本已经是最新！";
        QTest::newRow("download failed") << false << "2026111501" << 1 << "下载更新目录文件失败！确认您的电脑已经连接到Internet";
    }
    void endsInEveryOutcome()
    {
        QFETCH(bool, serve);
        QFETCH(QString, installed);
        QFETCH(int, code);
        QFETCH(QString, lastLine);
        Session s;
        QTemporaryDir site;
        if (serve)
            writeSite(site.path() + "/");
        s.dm.ADOLocal.execute("update TPara set ClientVer=?", {installed});
        Server server(site.path());
        QVERIFY2(!server.port.isEmpty(), "the HTTP server did not start");
        const auto [exitCode, lines] = run(s, m_signer.ini("http://127.0.0.1:" + server.port));
        QVERIFY2(exitCode == code, qPrintable(QString::number(exitCode) + ": " + lines.join(" / ")));
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith(lastLine), qPrintable(lines.join(" / ")));
        // Only the run that updates has files, a table and a restart to check.
        if (serve && installed == "2026111501") {
            QCOMPARE(ReadBytes(s.folder.file("Help/WrenGZ.htm")), QByteArray("served help ").repeated(500));
            QCOMPARE(s.column("select count(*) from sqlite_master where name='TAdded'"), QStringList{"1"});
            // The refused name once, and no blank line for the empty entry.
            QCOMPARE(lines.first().count("evil.txt"), 1);
            QVERIFY2(!lines.first().contains("\n\n"), qPrintable(lines.first()));
            // The restarted script runs on its own, so its log is waited for for up to 2 s.
            for (int i = 0; i < 100 && !QFile::exists(s.folder.file("SlipDesk.log")); ++i)
                QThread::msleep(20);
            QVERIFY(ReadBytes(s.folder.file("SlipDesk.log")).contains("started"));
        }
    }

    // A database keyed by the operator's password: no script runs without it; given on
    // standard input (never on the command line), the update runs.
    void lockedDatabaseNeedsThePassword_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("updated");
        QTest::newRow("not given") << QByteArray() << 1 << false;
        QTest::newRow("wrong") << QByteArray("Wrong-1\n") << 1 << false;
        // Code 1 because the evil.txt entry is still refused once the right password lets the
        // update run.
        QTest::newRow("right") << QByteArray("Right-1\n") << 1 << true; // 1: the refused name
    }
    void lockedDatabaseNeedsThePassword()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        QFETCH(bool, updated);
        Session s;
        QTemporaryDir site;
        writeSite(site.path() + "/");
        s.dm.ADOLocal.execute("update TPara set ClientVer='2026111501'");
        data::ChangeDatabasePassword(s.dm.ADOLocal, "Right-1");
        // The Session's connection is closed before SlipRenew runs, so only SlipRenew has the
        // database open.
        s.dm.ADOLocal.close();
        Server server(site.path());
        QVERIFY2(!server.port.isEmpty(), "the HTTP server did not start");
        const auto [exitCode, lines] = run(s, m_signer.ini("http://127.0.0.1:" + server.port), line);
        QVERIFY2(exitCode == code, qPrintable(QString::number(exitCode) + ": " + lines.join(" / ")));
        // Reopened with the right password to read what SlipRenew left.
        QVERIFY(s.dm.ConnectTo(s.folder.path(), db::Key::passphrase("Right-1")));
        QCOMPARE(s.column("select count(*) from sqlite_master where name='TAdded'"), QStringList{updated ? "1" : "0"});
        QCOMPARE(s.column("select ClientVer from TPara"), QStringList{updated ? "2026121501" : "2026111501"});
        if (!updated)
            QVERIFY2(lines.join(" / ").contains("连接数据库失败"), qPrintable(lines.join(" / ")));
    }

    // What a lying or hostile server sends is refused before anything is copied or any
    // script runs: the program folder and the database stay as they were, and the exit code
    // tells why. The dripping server is cut off by the update's own time (5 s here).
    void hostileServersChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("catalogue tampered") << "tampered catalogue" << 2 << "更新目录的签名不正确";
        QTest::newRow("file tampered") << "tampered file" << 1 << "文件校验失败：help_v2.htm";
        QTest::newRow("older catalogue replayed") << "older" << 2 << "比已安装的版本（2026121601）旧";
        QTest::newRow("unsigned") << "unsigned" << 2 << "更新目录的签名不正确";
        QTest::newRow("version field with a BOM read wrong") << "bad version" << 2 << "不是10位数字";
        QTest::newRow("a million entries") << "huge" << 2 << "更新目录文件过大";
        QTest::newRow("dripping server") << "drip" << 1 << "下载更新目录文件失败";
        QTest::newRow("body cut short, no length") << "short" << 1 << "文件校验失败：add.sql";
        QTest::newRow("redirect to another host") << "redirect" << 1 << "下载更新目录文件失败";
    }
    void hostileServersChangeNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, says);
        Session s;
        QTemporaryDir site;
        const QString root = site.path() + "/";
        writeSite(root);
        const QString catalogue = root + "WrenGZ/UpdateCnt.txt";
        if (kind == "tampered catalogue")
            WriteBytes(catalogue, ReadBytes(catalogue).replace("2026121501[SQL]", "2026121501[CLIENT]"));
        else if (kind == "tampered file")
            WriteBytes(root + "WrenGZ/CLIENT/help_v2.htm", QByteArray("served HELP ").repeated(500));
        else if (kind == "unsigned")
            QFile::remove(root + "WrenGZ/UpdateCnt.sig");
        else if (kind == "bad version") {
            // GBK that read a UTF-8 byte order mark as text: "锘?2026121..."
            WriteBytes(catalogue, ToGbk(QStringLiteral("锘")) + "?" + ReadBytes(catalogue));
            QCOMPARE(RunTool("sh", {"-c", "openssl pkeyutl -sign -inkey '" + m_signer.keyFile() + "' -rawin -in '" + catalogue
                                              + "' | base64 -w0 > '" + root + "WrenGZ/UpdateCnt.sig'"}).first, 0);
        } else if (kind == "huge") {
            QByteArray lines;
            for (int i = 0; i < 1000000; ++i)
                lines += "2026121501[SQL]" + QByteArray::number(i) + ".sql\t" + QByteArray::number(i) + ".sql\r\n";
            WriteBytes(catalogue, lines);
        }
        // "older" installs a version above the catalogue's 2026121501, so the signed catalogue
        // counts as replayed.
        const QString installed = kind == "older" ? "2026121601" : "2026111501";
        s.dm.ADOLocal.execute("update TPara set ClientVer=?", {installed});
        s.dm.ADOLocal.execute("PRAGMA wal_checkpoint(TRUNCATE)");
        // Tables, files and ClientVer are snapshotted before the run and compared after it.
        const QStringList tables = s.column("select name from sqlite_master order by name");
        const QStringList files = programFolder(s);
        Server server(site.path());
        QVERIFY2(!server.port.isEmpty(), "the HTTP server did not start");
        // The drip, short and redirect cases fetch under a path named after the case; every other
        // case uses the site root.
        const QString mode = kind == "drip" || kind == "short" || kind == "redirect" ? "/" + kind : QString();
        QElapsedTimer clock;
        clock.start();
        const auto [exitCode, lines] = run(s, m_signer.ini("http://127.0.0.1:" + server.port + mode, 5));
        QVERIFY2(exitCode == code, qPrintable(QString::number(exitCode) + ": " + lines.join(" / ")));
        QVERIFY2(lines.join("\n").contains(says), qPrintable(lines.join(" / ")));
        // A bound far above the 5 s update timeout, so the run must have been cut off rather than
        // left waiting.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(programFolder(s), files);
        QCOMPARE(s.column("select name from sqlite_master order by name"), tables);
        QCOMPARE(s.column("select ClientVer from TPara"), QStringList{installed});
        QVERIFY(!QFile::exists(s.folder.file("SlipDesk.log"))); // not started again
    }
};

// Checks that a connection that never answers ends the update window instead of holding it.
class TestUpdaterSilence : public QObject {
    Q_OBJECT
private slots:
    // A server that accepts and never answers: the transfer gives up, the operator is
    // told the download failed, and the updater ends.
    void silentServerTimesOut()
    {
        Session s;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        std::vector<QTcpSocket*> held;
        // Accepted sockets are kept rather than closed, so every connection stays open and silent.
        connect(&silent, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* c = silent.nextPendingConnection())
                held.push_back(c); // read nothing, answer nothing
        });
        // The ini holds only the address; the transfer gives up before any key would be needed.
        s.folder.writeFile("IIS.INI", QStringLiteral("[Last]\r\nUpdateURL=http://127.0.0.1:%1\r\n").arg(silent.serverPort()).toUtf8());
        updater::QtHttpClient http(300);
        TfrmServerUpdate w(s.folder.path(), &http);
        w.TimerUpdateCheckTimer();
        QElapsedTimer clock;
        clock.start();
        w.TimerGetListTimer();
        QVERIFY(w.ended());
        QVERIFY(clock.elapsed() < 20000);
        // At least one connection was accepted, so the time-out comes from the silent transfer,
        // not a refused connection.
        QVERIFY(!held.empty());
        QCOMPARE(s.ui.messages, QStringList{"下载更新目录文件失败！确认您的电脑已经连接到Internet"});
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kStandIn) == 0)
        return standIn();
    return slip_test::runTests<TestUpdateRules, TestUpdaterWindow, TestUpdaterRoundTrip, TestUpdaterProcess, TestUpdaterSilence>(argc, argv);
}

#include "tst_updater.moc"
