/*
 * Keeps the database's password and the means to recover a forgotten one. With no password the
 * file uses the delivered key; setting one re-keys it with a passphrase key. A sealing key and its
 * salt, made once from a recovery code and kept in table TLock inside the encrypted file, seal
 * that password into a recovery file one folder above the database. ChangeDatabasePassword writes
 * that file, RecoverPassword reopens it from the code, and SettleAfterLogin aligns it with the
 * password a login used.
 */
#include "data/DatabaseLock.h"

#include "data/ParameterRow.h"
#include "data/Schema.h"
#include "platform/db/Connection.h"
#include "platform/error/SlipError.h"
#include "platform/seal/Seal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cstdio>

namespace data {

namespace {

// The eight bytes that open every recovery file; readRecoveryFile refuses a file without them.
constexpr char kRecoveryMagic[] = "SLIPREC1";
constexpr int kMagicBytes = 8;
constexpr int kSaltBytes = 16;

QString nextRecoveryPath(const QString& databasePath)
{
    return RecoveryFilePath(databasePath) + QStringLiteral(".next");
}

// The sealing key and its salt, kept inside the encrypted file so that a change of
// password can seal the new one without the code.
struct SealingKey {
    db::Secret key;
    QByteArray salt;
};

std::optional<SealingKey> readSealingKey(db::Connection& conn)
{
    // Checks that TLock exists first, so a database that never had a password gives nothing
    // instead of a failed query.
    db::Statement table(conn, QStringLiteral("select count(*) from sqlite_master where type='table' and name='TLock'"));
    if (!table.step() || table.columnValue(0).toInt() == 0)
        return std::nullopt;
    db::Statement row(conn, QStringLiteral("select SealKey, Salt from TLock"));
    if (!row.step())
        return std::nullopt;
    const QByteArray key = row.columnValue(0).toByteArray();
    SealingKey out{db::Secret(key.constData(), size_t(key.size())), row.columnValue(1).toByteArray()};
    // A key that is not 32 bytes, or a salt that is not 16, counts as no sealing key at all.
    if (out.key.size() != 32 || out.salt.size() != kSaltBytes)
        return std::nullopt;
    return out;
}

void storeSealingKey(db::Connection& conn, const SealingKey& sealing)
{
    // Delete then insert keeps TLock at exactly one row.
    conn.execute(QStringLiteral("Create table if not exists TLock (SealKey BLOB, Salt BLOB)"));
    conn.execute(QStringLiteral("Delete from TLock"));
    conn.execute(QStringLiteral("Insert into TLock (SealKey, Salt) values (?, ?)"),
                 {QByteArray(sealing.key.data(), qsizetype(sealing.key.size())), sealing.salt});
}

void writeRecoveryFile(const QString& path, const SealingKey& sealing, const db::Secret& password)
{
    // QSaveFile replaces the target only on commit, so a failure leaves any earlier file whole;
    // the file is readable by its owner only. Its layout is the magic, the 16-byte salt, then the
    // sealed password.
    QSaveFile f(path);
    const QByteArray bytes = QByteArray(kRecoveryMagic, kMagicBytes) + sealing.salt + seal::Sealed(sealing.key, password);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || f.write(bytes) != bytes.size() || !f.commit())
        throw slip::Error(QStringLiteral("Cannot write the recovery file '%1': %2").arg(path, f.errorString()));
}

// The salt and sealed password of a recovery file; nothing for a missing or foreign file.
std::optional<std::pair<QByteArray, QByteArray>> readRecoveryFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4096)
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    // At least one byte must follow the magic and the salt; a file of exactly 24 bytes gives
    // nothing.
    if (!bytes.startsWith(QByteArray(kRecoveryMagic, kMagicBytes)) || bytes.size() <= kMagicBytes + kSaltBytes)
        return std::nullopt;
    return std::make_pair(bytes.mid(kMagicBytes, kSaltBytes), bytes.mid(kMagicBytes + kSaltBytes));
}

void clearStoredPassword(db::Connection& conn)
{
    // Resets any other stored login password to the initial value; rows already holding it, or
    // null, are left alone.
    conn.execute(QStringLiteral("Update TPara Set LogPass=? where LogPass is not null and LogPass<>?"),
                 {schema::kInitialPassword, schema::kInitialPassword});
}

bool isNoPassword(const QString& password)
{
    return password.isEmpty() || password == schema::kInitialPassword;
}

QString storedPassword(db::Connection& conn)
{
    return data::ReadParameterRow(conn).logPass.toString();
}

} // namespace

db::Key DatabaseKeyFor(const QString& password)
{
    return isNoPassword(password) ? schema::DeliveredKey() : db::Key::passphrase(password);
}

QString RecoveryFilePath(const QString& databasePath)
{
    const QFileInfo db(databasePath);
    // For example, /a/data/pay.db gives /a/pay.recovery.
    return QDir::cleanPath(db.absoluteDir().absoluteFilePath(QStringLiteral("..")) + QLatin1Char('/')
                           + db.completeBaseName() + QStringLiteral(".recovery"));
}

bool HasStoredPassword(db::Connection& conn)
{
    // A password kept in the parameter row counts only while the file still uses the delivered
    // key.
    return conn.key().format == db::Key::Format::Delivered && !isNoPassword(storedPassword(conn));
}

bool HasPassword(db::Connection& conn)
{
    return conn.key().format == db::Key::Format::Passphrase || HasStoredPassword(conn);
}

bool IsPasswordInForce(db::Connection& conn, const QString& typed)
{
    // Under a passphrase key the typed text must equal the key's secret; otherwise it is compared
    // with the stored password, where empty and the initial value both mean none.
    if (conn.key().format == db::Key::Format::Passphrase)
        return db::Secret(typed) == conn.key().secret;
    const QString stored = storedPassword(conn);
    if (isNoPassword(stored))
        return isNoPassword(typed);
    return typed == stored;
}

std::optional<QString> ChangeDatabasePassword(db::Connection& conn, const QString& password)
{
    const QString databasePath = conn.dataSource();
    const QString recovery = RecoveryFilePath(databasePath);
    // Removing the password drops the sealing key and both recovery files, so a later password
    // gets a new recovery code.
    if (isNoPassword(password)) {
        conn.rekey(schema::DeliveredKey());
        conn.execute(QStringLiteral("Drop table if exists TLock"));
        clearStoredPassword(conn);
        QFile::remove(recovery);
        QFile::remove(nextRecoveryPath(databasePath));
        return std::nullopt;
    }
    std::optional<QString> newCode;
    std::optional<SealingKey> sealing = readSealingKey(conn);
    // A sealing key is made only when none is stored; only then is a new recovery code returned,
    // and later changes reuse the same code.
    if (!sealing) {
        newCode = seal::NewRecoveryCode();
        SealingKey made;
        made.salt = seal::RandomBytes(kSaltBytes);
        made.key = seal::SealingKey(seal::NormalizedRecoveryCode(*newCode), made.salt);
        storeSealingKey(conn, made);
        sealing = std::move(made);
    }
    const db::Key key = db::Key::passphrase(password);
    // The recovery file of the new password waits beside the current one until the file is
    // re-keyed; a recovery in between tries both.
    writeRecoveryFile(nextRecoveryPath(databasePath), *sealing, key.secret);
    // The new file is fully written before the re-key, so if re-keying throws, the current
    // recovery file still matches the password in force.
    conn.rekey(key);
    clearStoredPassword(conn);
    // Only after the re-key does the new file replace the current one; if that fails, both files
    // remain and RecoverPassword tries each.
    if (std::rename(QFile::encodeName(nextRecoveryPath(databasePath)).constData(), QFile::encodeName(recovery).constData()) != 0)
        throw slip::Error(QStringLiteral("Cannot put the recovery file in place: '%1'").arg(recovery));
    return newCode;
}

std::optional<db::Secret> RecoverPassword(const QString& databasePath, const QString& typedCode)
{
    const QString code = seal::NormalizedRecoveryCode(typedCode);
    if (code.isEmpty())
        return std::nullopt;
    for (const QString& path : {RecoveryFilePath(databasePath), nextRecoveryPath(databasePath)}) {
        const auto file = readRecoveryFile(path);
        if (!file)
            continue;
        std::optional<db::Secret> password = seal::Unsealed(seal::SealingKey(code, file->first), file->second);
        // A password counts only if the database actually opens with it, which also settles which
        // of the two files is current.
        if (password && db::Connection::opensWith(databasePath, {db::Key::Format::Passphrase, *password}))
            return password;
    }
    return std::nullopt;
}

void SettleAfterLogin(db::Connection& conn)
{
    if (conn.key().format != db::Key::Format::Passphrase)
        return;
    clearStoredPassword(conn);
    const QString databasePath = conn.dataSource();
    const std::optional<SealingKey> sealing = readSealingKey(conn);
    if (!sealing)
        return;
    const auto file = readRecoveryFile(RecoveryFilePath(databasePath));
    // The recovery file is rewritten only when it is missing or foreign, or holds another salt or
    // another password.
    const bool current = file && file->first == sealing->salt
                         && seal::Unsealed(sealing->key, file->second) == std::optional<db::Secret>(conn.key().secret);
    if (!current)
        writeRecoveryFile(RecoveryFilePath(databasePath), *sealing, conn.key().secret);
    QFile::remove(nextRecoveryPath(databasePath));
}

void AdoptKey(const QString& path, const db::Key& key, db::Connection& today)
{
    const std::optional<SealingKey> sealing = readSealingKey(today);
    db::Connection staged;
    // The file at path opens with its own key, receives the sealing key of the database in use,
    // loses any stored password and is re-keyed to today's key, so it opens with today's password.
    staged.open(path, key);
    staged.execute(QStringLiteral("Drop table if exists TLock"));
    if (sealing)
        storeSealingKey(staged, *sealing);
    clearStoredPassword(staged);
    staged.rekey(today.key());
}

LoginGate::LoginGate()
    : sleep([](int seconds) { QThread::sleep(unsigned(seconds)); })
{
}

LoginGate& LoginGate::instance()
{
    // One gate for the process, created on first use.
    static LoginGate gate;
    return gate;
}

void LoginGate::waitBeforeTry()
{
    // secondsToWait sets the delay; zero or less means no wait.
    if (const int seconds = secondsToWait(); seconds > 0)
        sleep(seconds);
}

} // namespace data
