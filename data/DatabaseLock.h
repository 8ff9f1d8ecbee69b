#pragma once
#include "platform/db/Key.h"

#include <QString>

#include <functional>
#include <optional>

namespace db {
class Connection;
}

namespace data {

// The operator's password is the key of the database file: without it the file is noise.
// No password (empty or the initial one) keeps the key every installation shares.

// The key a password stands for: the shared one for no password, else the passphrase.
db::Key DatabaseKeyFor(const QString& password);

// The recovery file: the password in force sealed under a key derived from the recovery
// code, beside the database folder (not in it: a restore, which replaces that folder's
// files, never brings back an older one).
QString RecoveryFilePath(const QString& databasePath);

// True when a password guards the data: the file is keyed by one, or (a file from before
// passwords keyed it) TPara.LogPass holds one.
bool HasPassword(db::Connection& conn);
// True for the older kind: the shared key and a password in TPara.LogPass.
bool HasStoredPassword(db::Connection& conn);
// True when typed is the password in force; with none, true for nothing typed or the
// initial password. Throws db::DbError.
bool IsPasswordInForce(db::Connection& conn, const QString& typed);

// Makes password the one that opens the database (no password: the shared key again, the
// recovery file gone). A password set where no recovery code was made makes one and
// returns it, to be shown once; a later change keeps it working. The file is re-keyed in
// one step (the old or the new file, whole, at any moment) and TPara.LogPass is cleared.
// Throws slip::Error; the database then opens as before.
std::optional<QString> ChangeDatabasePassword(db::Connection& conn, const QString& password);

// The password that the recovery code unseals and that opens the database at
// databasePath; nothing when the code is not the one (or no recovery file is kept).
std::optional<db::Secret> RecoverPassword(const QString& databasePath, const QString& typedCode);

// After a login by password: a change of password killed half way left the recovery file
// of the password before, or a stored LogPass; both are put right. Throws slip::Error.
void SettleAfterLogin(db::Connection& conn);

// The database file at path, opened by key, takes the key of today's database and its
// recovery data, and loses any password TPara.LogPass held: a restored backup then opens
// with today's password and recovery code. Throws slip::Error.
void AdoptKey(const QString& path, const db::Key& key, db::Connection& today);

// Wrong passwords in a row: from the fifth on, each try waits a few seconds first.
class LoginGate {
public:
    static LoginGate& instance();
    void waitBeforeTry();
    void failed() { ++m_failures; }
    void succeeded() { m_failures = 0; }
    int secondsToWait() const { return m_failures >= kFreeTries ? kWaitSeconds : 0; }
    // How a wait is spent; tests note it instead of sleeping.
    std::function<void(int seconds)> sleep;

    static constexpr int kFreeTries = 5;
    static constexpr int kWaitSeconds = 3;

private:
    LoginGate();
    int m_failures = 0;
};

} // namespace data
