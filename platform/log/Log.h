#pragma once
#include <QString>

// The causes of failures, for whoever looks after the installation: the engine's own
// message that the operator's message leaves out. One line each, with the time and the
// program's name, appended to one file that is rotated at kMostBytes (one older file is
// kept as "<file>.1"). Registered secrets are masked in every line; callers never pass a
// pay amount, a password or an e-mail body.
namespace slip::log {

inline constexpr qint64 kMostBytes = 256 * 1024;

// Where lines go from now on ("<program folder>Log/SlipDesk.log"); the folder is made.
// Until it is set, lines go nowhere.
void SetFile(const QString& path, const QString& program);

// A text that must never reach the log (the database key, a password): masked as "***".
void AddSecret(const QString& secret);

// Appends "<time> <program> <what>: <cause>". Never throws; a log that cannot be written
// is given up quietly.
void Failure(const QString& what, const QString& cause);

} // namespace slip::log
