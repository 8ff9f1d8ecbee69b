#pragma once
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace db {
class Connection;
}
namespace xls {
class Table;
}

namespace delivery {

// One entry of the employee directory (TEmployee).
struct Employee {
    qint64 id = 0; // 0 for an entry not stored yet
    QString department, name, position, mobile, email, idCard, slipPassword, memo;
};

// What tells employees apart: their department and name, trimmed.
QString EmployeeKey(const QString& department, const QString& name);

// The directory's columns as the dialog and an imported workbook title them, in order.
QStringList DirectoryCaptions();

// An 18-character ID card number whose check character is right (GB 11643: weights
// 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2 on the first 17 digits, check "10X98765432"[sum % 11]);
// a lower-case x counts as X.
bool ValidIdCard(const QString& id);
// A mainland mobile number: 11 digits starting with 1.
bool ValidMobile(const QString& mobile);
// An e-mail address of the form local@domain.tld, without blanks.
bool ValidEmail(const QString& email);

// The first fault of the entries as the operator is told it, naming the row (1-based) and
// the field: an empty name, a department and name twice, a bad ID card, mobile or e-mail,
// a text longer than its column in GBK bytes. Empty when all are sound.
QString CheckDirectory(const std::vector<Employee>& entries);

// The directory in department and name order (pinyin). Throws db::DbError.
std::vector<Employee> ReadDirectory(db::Connection& conn);

// The entry of a department and name; none when the directory has no such entry.
// Throws db::DbError.
std::optional<Employee> FindEmployee(db::Connection& conn, const QString& department, const QString& name);

// The whole directory by EmployeeKey, for looking up many people at once. Throws
// db::DbError.
std::map<QString, Employee> DirectoryByKey(db::Connection& conn);

// Makes the directory hold exactly these entries (by ID: updated, added, the others
// deleted), in one transaction; an ID card's x is stored as X. Throws db::DbError; on
// failure nothing has changed.
void StoreDirectory(db::Connection& conn, const std::vector<Employee>& entries);

// Entries for every department and name of the pay rows that the given entries lack,
// with the position and e-mail of its latest pay row. Throws db::DbError.
std::vector<Employee> MissingFromPayRows(db::Connection& conn, const std::vector<Employee>& entries);

// The entries of a sheet whose column titles are those of DirectoryCaptions (matched as
// the pay import matches them); rows without a name are left out.
std::vector<Employee> EntriesOfSheet(xls::Table& table);

// Adds each of `more` to `entries`, or replaces the texts it brings of an entry with its
// department and name; returns how many were added and replaced.
std::pair<int, int> MergeEntries(std::vector<Employee>& entries, const std::vector<Employee>& more);

} // namespace delivery
