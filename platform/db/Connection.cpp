/*
 * Opens an encrypted SQLite file behind a Connection that can also re-key it and copy it, with
 * Transaction and Statement helpers that work on its handle. Opening, re-keying, backup and
 * creation all go through openFile, which applies the key, proves it by reading the schema,
 * refuses a file whose schema version is too new before anything is written, and then switches the
 * file to WAL journaling. Transactions share the connection's m_depth counter: the outermost one
 * begins an immediate transaction and inner ones become numbered savepoints, so guards must end in
 * reverse order of creation. Record sets register through attach and detach, and close() closes
 * them before the handle.
 */
#include "platform/db/Connection.h"
#include "platform/db/JetSql.h"
#include "platform/db/RecordSet.h"
#include "platform/db/TextOrder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

// Defined before the header so that it declares the codec functions such as sqlite3_key used
// below.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace db {

namespace {

// How long a statement waits on a lock held by another connection before it fails as busy;
// copyCheckpointedFile sets it to zero briefly and then restores this value.
constexpr int kBusyTimeoutMs = 10000;

QString lastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// sqlite3_exec runs every statement in the text and discards any rows; the message it allocates is
// freed before the throw, and a missing message becomes the generic "error".
void execRaw(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        throw DbError(msg);
    }
}

// Reads the version number kept in the file header; a step that yields no row counts as version 0,
// and the statement is finalized on both paths.
int userVersion(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK)
        throw DbError(lastError(db));
    const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_finalize(st);
    return v;
}

} // namespace

// Splits on ';', keeps each part that has an '=', and trims the key and the value. Keys match
// without regard to case, and a later duplicate overwrites an earlier one. Example: "Provider=x;
// Data Source='a.db'" gives dataSource a.db and an empty password.
ConnectionString ConnectionString::parse(const QString& text)
{
    ConnectionString cs;
    const auto parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        QString value = part.mid(eq + 1).trimmed();
        // Strips one pair of matching quotes: "ab" in double quotes becomes ab, while a value
        // opening with one kind of quote and closing with the other stays as written, and a lone
        // quote mark (size 1) is left alone.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            && value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        if (key.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
            cs.dataSource = value;
        else if (key.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0)
            cs.password = value;
    }
    return cs;
}

// Closes the bound record sets before the handle, the same as an explicit close().
Connection::~Connection()
{
    close();
}

// The three existence checks come first, so that opening never creates a file and creating never
// overwrites one. After sqlite3_open_v2 the order matters: the key is set before any page is read
// and the derivation setting right after it, then a schema read proves the key. Only then are
// functions registered, the timeout set and the version checked, all before WAL mode writes to the
// file. A file without a key skips the key steps.
sqlite3* Connection::openFile(const QString& path, const Key& key, bool create, int maxSchemaVersion)
{
    const QFileInfo info(path);
    if (!create && !info.isFile())
        throw DbError(QStringLiteral("Could not find file '%1'.").arg(path));
    // The engine would take an empty file for a new database and fill it.
    if (!create && info.size() == 0)
        throw DbError(QStringLiteral("'%1' is not a database file.").arg(path));
    if (create && info.exists())
        throw DbError(QStringLiteral("File '%1' already exists.").arg(path));

    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // sqlite3_open_v2 can return a handle even when it fails, and that handle must be closed; a
    // null handle means it could not allocate one.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString msg = db ? lastError(db) : QStringLiteral("out of memory");
        sqlite3_close(db);
        throw DbError(QStringLiteral("Cannot open '%1': %2").arg(path, msg));
    }
    // Any DbError raised from here on closes the handle and is reported as a bad password or file,
    // with the engine's message appended.
    try {
        if (!key.secret.empty()) {
            if (sqlite3_key(db, key.secret.data(), int(key.secret.size())) != SQLITE_OK)
                throw DbError(lastError(db));
            if (key.format == Key::Format::Passphrase)
                execRaw(db, QStringLiteral("PRAGMA kdf_iter = %1").arg(kPassphraseRounds).toUtf8().constData());
            else // SQLCipher 4 needs this to read files made by 3.x; 3.x ignores the pragma.
                execRaw(db, "PRAGMA cipher_compatibility = 3");
        }
        // Reading the schema proves the key and the file format.
        execRaw(db, "SELECT count(*) FROM sqlite_master");
        // Called once per handle, because SQL functions belong to a connection and not to the
        // file.
        registerTextFunctions(db);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // Checked before anything is written, journal mode included.
        if (const int version = userVersion(db); maxSchemaVersion >= 0 && version > maxSchemaVersion) {
            sqlite3_close(db);
            throw NewerDatabaseError(QStringLiteral("'%1' was written by a newer program (schema version %2).")
                                         .arg(path).arg(version));
        }
        // WAL lets readers work alongside one writer. The switch writes to the file, which is why
        // it comes after the version check.
        execRaw(db, "PRAGMA journal_mode = WAL");
        // Every page read is decrypted: a month of pay rows (a few MB) stays in the cache
        // instead of being decrypted again for each pass over it.
        execRaw(db, "PRAGMA cache_size = -32768");
    } catch (const NewerDatabaseError&) {
        // Listed first so that it passes through unchanged; its handle was already closed where it
        // was thrown.
        throw;
    } catch (const DbError& e) {
        sqlite3_close(db);
        throw DbError(QStringLiteral("Not a valid password or database file '%1': %2").arg(path, e.message()));
    }
    return db;
}

void Connection::open(const QString& connectionString, int maxSchemaVersion)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    // The password of a connection string is always taken as a delivered key.
    open(cs.dataSource, Key::delivered(cs.password), maxSchemaVersion);
}

void Connection::open(const QString& path, const Key& key, int maxSchemaVersion)
{
    // Any earlier file is closed first, together with its record sets. m_dataSource and m_key
    // change only when openFile succeeds; after a failure the connection stays closed.
    close();
    m_db = openFile(path, key, false, maxSchemaVersion);
    m_dataSource = path;
    m_key = key;
}

bool Connection::opensWith(const QString& path, const Key& key)
{
    try {
        // The handle is closed again at once. With the default limit of -1 no version check
        // applies, so only a missing file, a bad key or a non-database gives false.
        sqlite3_close(openFile(path, key, false));
        return true;
    } catch (const DbError&) {
        return false;
    }
}

namespace {

// Removes the database with its rollback journal, WAL and shared-memory files; files that do not
// exist are simply not removed.
void removeWithJournals(const QString& path)
{
    for (const char* tail : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(tail));
}

// Flushes a file's (or a folder's) bytes to the disk.
void syncPath(const QString& path, int flags)
{
    // O_CLOEXEC keeps the descriptor out of any child process. The descriptor is closed before the
    // fsync result is checked, so it is released on failure too.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        throw DbError(QStringLiteral("Cannot open '%1' to flush it").arg(path));
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0)
        throw DbError(QStringLiteral("Cannot flush '%1' to the disk").arg(path));
}

} // namespace

void Connection::removeRekeyLeftovers(const QString& path)
{
    // Example: for "pay.db" this removes "pay.db.rekey" and its -journal, -wal and -shm files; the
    // database itself is untouched.
    removeWithJournals(rekeyCopyPath(path));
}

void Connection::writeRekeyedCopy(const QString& copy, const Key& to)
{
    sqlite3* db = handle();
    // Everything in the file itself, so that the copy is made of the file alone.
    execRaw(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    const int version = userVersion(db);
    // The connection may not create files (a missing database is never made by opening
    // it), so the copy starts as an empty file, which the engine takes for a new database.
    if (QFile empty(copy); !empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DbError(QStringLiteral("Cannot make '%1': %2").arg(copy, empty.errorString()));
    {
        sqlite3_stmt* attach = nullptr;
        // The path and the key are bound rather than written into the SQL, so quotes in either
        // need no escaping. The key bytes live in `to` until finalize, which is why SQLITE_STATIC
        // is enough for them.
        if (sqlite3_prepare_v2(db, "ATTACH DATABASE ?1 AS rekeyed KEY ?2", -1, &attach, nullptr) != SQLITE_OK)
            throw DbError(lastError(db));
        const QByteArray file = copy.toUtf8();
        sqlite3_bind_text(attach, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(attach, 2, to.secret.data(), int(to.secret.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE)
            throw DbError(lastError(db));
    }
    // On any failure the copy is detached so the main handle is left as it was; the caller removes
    // the copy's file.
    try {
        if (to.format == Key::Format::Passphrase)
            execRaw(db, QStringLiteral("PRAGMA rekeyed.kdf_iter = %1").arg(kPassphraseRounds).toUtf8().constData());
        // sqlcipher_export writes the schema and rows of main into the attached file, encrypted
        // under the new key.
        execRaw(db, "SELECT sqlcipher_export('rekeyed')");
        execRaw(db, QStringLiteral("PRAGMA rekeyed.user_version = %1").arg(version).toUtf8().constData());
    } catch (...) {
        sqlite3_exec(db, "DETACH DATABASE rekeyed", nullptr, nullptr, nullptr);
        throw;
    }
    execRaw(db, "DETACH DATABASE rekeyed");
    // Proven before it counts: the copy opens with the new key and is sound.
    sqlite3* check = openFile(copy, to, false);
    char* err = nullptr;
    QString verdict;
    // The callback returns 1 after the first row, which stops sqlite3_exec; its result code is
    // ignored. If no row arrives, verdict stays empty and fails the "ok" test below.
    sqlite3_exec(
        check, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<QString*>(out) = QString::fromUtf8(values[0] ? values[0] : "");
            return 1; // the first line says it
        },
        &verdict, &err);
    sqlite3_free(err);
    sqlite3_close(check);
    if (verdict != QLatin1String("ok"))
        throw DbError(QStringLiteral("The re-keyed copy fails the integrity check: %1").arg(verdict.left(200)));
    // Flushed before rekey renames it, so the renamed file's bytes are already on the disk.
    syncPath(copy, O_RDONLY);
}

void Connection::rekey(const Key& to)
{
    // Called only for its throw when the connection is closed.
    handle();
    if (m_depth > 0)
        throw DbError(QStringLiteral("The file cannot be re-keyed inside a transaction."));
    const QString copy = rekeyCopyPath(m_dataSource);
    // A copy left over from an earlier run is removed first, since the empty file must be created
    // new.
    removeWithJournals(copy);
    try {
        writeRekeyedCopy(copy, to);
    } catch (...) {
        removeWithJournals(copy);
        throw;
    }
    // The old file is whole (its journal emptied into it) until the rename, the new one
    // from then on.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    // The checkpoint in writeRekeyedCopy emptied the WAL. Its files belong to the old key and are
    // removed so the renamed file is not paired with them.
    for (const char* tail : {"-wal", "-shm"})
        QFile::remove(m_dataSource + QLatin1String(tail));
    // When the rename fails, the old file is still in place, so the old key reopens it and the
    // connection is as it was before the call.
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(m_dataSource).constData()) != 0) {
        removeWithJournals(copy);
        m_db = openFile(m_dataSource, m_key, false);
        throw DbError(QStringLiteral("Cannot put the re-keyed copy in place of '%1'").arg(m_dataSource));
    }
    m_key = to;
    // Flushing the folder makes the rename itself durable.
    syncPath(QFileInfo(m_dataSource).absolutePath(), O_RDONLY | O_DIRECTORY);
    m_db = openFile(m_dataSource, m_key, false);
}

bool Connection::copyCheckpointedFile(const QString& path) const
{
    // Returns false inside a transaction, because a write transaction of its own could leave rows
    // in the WAL.
    sqlite3* db = handle();
    if (m_depth > 0)
        return false;
    // Without waiting: while another connection reads, the engine's copy is the way.
    sqlite3_busy_timeout(db, 0);
    // A truncating checkpoint needs the WAL free of readers. With a zero timeout it fails at once
    // instead of waiting, and the timeout is restored whatever the outcome.
    const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (rc != SQLITE_OK)
        return false;
    // A read transaction begun on an empty journal reads the file alone, and no checkpoint
    // writes to the file while it lasts: the file's bytes are then one snapshot.
    execRaw(db, "BEGIN");
    bool copied = false;
    try {
        execRaw(db, "SELECT count(*) FROM sqlite_master");
        // Checked after the snapshot is taken: a writer that added to the WAL since the checkpoint
        // means the file alone is not that snapshot, so nothing is copied. QFile::copy also
        // returns false when path already exists.
        if (QFileInfo(m_dataSource + QStringLiteral("-wal")).size() == 0)
            copied = QFile::copy(m_dataSource, path);
    } catch (const DbError&) {
        copied = false; // the engine's own copy below reports what is wrong
    }
    // Ends the read transaction even after a failed copy.
    execRaw(db, "COMMIT");
    return copied;
}

void Connection::backupTo(const QString& path) const
{
    sqlite3* source = handle();
    if (copyCheckpointedFile(path))
        return;
    // Creating the target fails when path exists. The target gets the source's key and goes
    // through the same open steps.
    sqlite3* target = openFile(path, m_key, true);
    // A null result leaves its error on the target handle, which is read before that handle is
    // closed.
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
    if (!copy) {
        const QString msg = lastError(target);
        sqlite3_close(target);
        QFile::remove(path);
        throw DbError(QStringLiteral("Cannot copy the database to '%1': %2").arg(path, msg));
    }
    // All pages in one step: the copy is one snapshot of the source.
    const int rc = sqlite3_backup_step(copy, -1);
    sqlite3_backup_finish(copy);
    QString msg;
    if (rc != SQLITE_DONE)
        msg = QString::fromUtf8(sqlite3_errstr(rc));
    else if (char* err = nullptr; sqlite3_exec(target, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, &err) != SQLITE_OK) {
        msg = QString::fromUtf8(err ? err : "checkpoint failed");
        sqlite3_free(err);
    }
    sqlite3_close(target);
    if (!msg.isEmpty()) {
        // After any failure the partly written target is removed and the message is passed on.
        QFile::remove(path);
        throw DbError(QStringLiteral("Cannot copy the database to '%1': %2").arg(path, msg));
    }
}

void Connection::createDatabase(const QString& path, const QString& password, const QString& schemaSql)
{
    createDatabase(path, Key::delivered(password), schemaSql);
}

void Connection::createDatabase(const QString& path, const Key& key, const QString& schemaSql)
{
    sqlite3* db = openFile(path, key, true);
    try {
        execRaw(db, schemaSql.toUtf8().constData());
        // Leaves the new file holding everything by itself, with an empty WAL.
        execRaw(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (...) {
        // The handle is closed and the error passed on.
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

void Connection::close()
{
    // Record sets detach themselves while closing, so work on a copy.
    const auto sets = m_recordSets;
    for (RecordSet* rs : sets)
        rs->close();
    m_recordSets.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    // Closing the handle ends any open transaction, so the depth starts again at 0.
    m_depth = 0;
}

int Connection::schemaVersion()
{
    return userVersion(handle());
}

// Every operation that needs the database gets it through here, so each fails the same way on a
// closed connection.
sqlite3* Connection::handle() const
{
    if (!m_db)
        throw DbError(QStringLiteral("Operation is not allowed when the connection is closed."));
    return m_db;
}

// The SQL dialect is translated first and any rows are stepped through and discarded; the count is
// read right after the last step.
int Connection::execute(const QString& sql, const QVariantList& params)
{
    Statement st(*this, translateJetSql(sql));
    st.bind(params);
    while (st.step()) {
    }
    return sqlite3_changes(m_db);
}

void Connection::executeScript(const QString& sql)
{
    // Runs the text untranslated and takes no parameters.
    execRaw(handle(), sql.toUtf8().constData());
}

qint64 Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(handle());
}

int Connection::changes() const
{
    return sqlite3_changes(handle());
}

void Connection::attach(RecordSet* rs)
{
    // A record set is registered at most once.
    if (std::find(m_recordSets.begin(), m_recordSets.end(), rs) == m_recordSets.end())
        m_recordSets.push_back(rs);
}

void Connection::detach(RecordSet* rs)
{
    // Removes every entry for rs; an unregistered one is ignored.
    m_recordSets.erase(std::remove(m_recordSets.begin(), m_recordSets.end(), rs), m_recordSets.end());
}

// m_level is the depth before this guard. Example: a third nested guard gets level 2 and opens
// SAVEPOINT sp2.
Transaction::Transaction(Connection& conn)
    : m_conn(conn), m_level(conn.m_depth)
{
    // IMMEDIATE takes the write lock at BEGIN, so waiting for other writers happens here rather
    // than at the first write.
    if (m_level == 0)
        execRaw(conn.handle(), "BEGIN IMMEDIATE");
    else
        execRaw(conn.handle(), QStringLiteral("SAVEPOINT sp%1").arg(m_level).toUtf8().constData());
    // Raised only after BEGIN or SAVEPOINT succeeds, so a failed start leaves the depth unchanged.
    ++conn.m_depth;
}

Transaction::~Transaction()
{
    // Nothing to undo after commit(), or once the connection was closed, which ended the
    // transaction.
    if (m_done || !m_conn.isConnected())
        return;
    --m_conn.m_depth;
    // A failed rollback leaves nothing more to undo; the engine rolls back by itself.
    if (m_level == 0) {
        // The results are ignored because a destructor cannot throw.
        sqlite3_exec(m_conn.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        // ROLLBACK TO undoes the savepoint's writes but keeps it open; RELEASE then removes it.
        const QByteArray sp = QStringLiteral("ROLLBACK TO sp%1; RELEASE sp%1").arg(m_level).toUtf8();
        sqlite3_exec(m_conn.m_db, sp.constData(), nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (m_level == 0)
        execRaw(m_conn.handle(), "COMMIT");
    else
        execRaw(m_conn.handle(), QStringLiteral("RELEASE sp%1").arg(m_level).toUtf8().constData());
    // Set only after COMMIT or RELEASE succeeded; if they throw, the guard stays live and its
    // destructor rolls back.
    m_done = true;
    --m_conn.m_depth;
}

Statement::Statement(const Connection& conn, const QString& sql)
    : m_db(conn.handle()), m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    // Only the first statement of the text is compiled; the rest is ignored.
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        const QString msg = lastError(m_db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DbError(msg);
    }
    // Text holding only whitespace or comments compiles to no statement without an error.
    if (!m_stmt)
        throw DbError(QStringLiteral("Empty statement."));
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::bind(const QVariantList& params)
{
    // A statement is bound again for every row it writes.
    sqlite3_reset(m_stmt);
    // The reset lets a statement that was already stepped be bound again. The count must match
    // exactly: two "?" given three values throws "Statement expects 2 values, 3 given."
    if (params.size() != sqlite3_bind_parameter_count(m_stmt))
        throw DbError(QStringLiteral("Statement expects %1 values, %2 given.")
                          .arg(sqlite3_bind_parameter_count(m_stmt)).arg(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        const int pos = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(m_stmt, pos);
        } else {
            switch (v.typeId()) {
            // Every integral type, bool included, is stored as a 64-bit integer (true as 1).
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(m_stmt, pos, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, pos, v.toDouble());
                break;
            case QMetaType::QDateTime: {
                // Stored as text in the fixed format, in which text order is time order.
                const QByteArray t = v.toDateTime().toString(QLatin1String(kStoredDateTimeFormat)).toUtf8();
                rc = sqlite3_bind_text(m_stmt, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, pos, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            // Any other type is stored as its string form.
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, pos, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK)
            throw DbError(lastError(m_db));
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // A row gives true and the end gives false; any other result throws the connection's error
    // message.
    throw DbError(lastError(m_db));
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, i));
}

QString Statement::columnDeclType(int i) const
{
    return QString::fromUtf8(sqlite3_column_decltype(m_stmt, i));
}

QVariant Statement::columnValue(int i) const
{
    // One call into the statement per value (each such call takes the connection's lock);
    // the value is read at once, on the one thread that uses the connection.
    sqlite3_value* v = sqlite3_column_value(m_stmt, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        // Integers always come back as qlonglong, which RecordSet's storedAsType relies on.
        return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        // The length is taken in bytes, so text with embedded NUL characters keeps them.
        return QVariant(QString::fromUtf8(text, sqlite3_value_bytes(v)));
    }
    case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_value_blob(v));
        return QVariant(QByteArray(blob, sqlite3_value_bytes(v)));
    }
    default:
        return QVariant();
    }
}

// number is written only for integer and float values; for the other kinds it keeps the caller's
// value. Integers above 2^53 lose precision in the double.
Statement::Kind Statement::columnNumber(int i, double& number) const
{
    sqlite3_value* v = sqlite3_column_value(m_stmt, i);
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        number = double(sqlite3_value_int64(v));
        return Kind::Integer;
    case SQLITE_FLOAT:
        number = sqlite3_value_double(v);
        return Kind::Float;
    case SQLITE_TEXT: return Kind::Text;
    case SQLITE_BLOB: return Kind::Blob;
    default: return Kind::Null;
    }
}

QByteArrayView Statement::columnUtf8(int i) const
{
    sqlite3_value* v = sqlite3_column_value(m_stmt, i);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    // A NULL value gives a null pointer and so an empty view; numbers come back as their text.
    return QByteArrayView(text, text ? sqlite3_value_bytes(v) : 0);
}

} // namespace db
