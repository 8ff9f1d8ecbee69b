#pragma once
#include "platform/db/TextOrder.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>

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

// Puts many items in that order, equals keeping theirs: one key per item instead of the
// collation at every comparison, which makes a sort of thousands of rows many times quicker.
template <class T, class Department, class Name>
void SortByPerson(std::vector<T>& items, Department department, Name name)
{
    struct Keys {
        db::ChineseKey department, name;
    };
    std::vector<Keys> keys;
    keys.reserve(items.size());
    for (const T& item : items)
        keys.push_back({db::ChineseKey(department(item)), db::ChineseKey(name(item))});
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        if (const int d = keys[a].department.compare(keys[b].department))
            return d < 0;
        return keys[a].name.compare(keys[b].name) < 0;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

} // namespace payroll
