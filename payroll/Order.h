#pragma once
#include <QString>
#include <QStringList>

// The order pay rows and people are listed in: department, then name, each in pinyin
// (platform/db/TextOrder), as the program's statements, its record sets and its lists in
// memory all keep it.
namespace payroll {

// The two fields, for a record set ordered in memory.
inline const QStringList kPersonOrderFields{QStringLiteral("DepartName"), QStringLiteral("EmpName")};
// The same as a statement's ending.
inline const QString kPayRowOrder = QStringLiteral(" order by DepartName COLLATE CHINESE,EmpName COLLATE CHINESE");
// The same for two people in memory: true when a comes before b.
bool PersonBefore(const QString& departmentA, const QString& nameA, const QString& departmentB, const QString& nameB);

} // namespace payroll
