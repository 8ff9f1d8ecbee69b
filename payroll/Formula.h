#pragma once
#include "payroll/Decimal.h"
#include "payroll/ItemSet.h"

#include "platform/error/SlipError.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace payroll {

// What a formula reads besides numbers.
struct FormulaRef {
    enum class Kind { Item, WorkDays, DayRate, EarningsTotal, SocialBase, FundBase };
    Kind kind = Kind::Item;
    int slot = -1; // an item's column (GZ1..KK10 as 0..29)
    bool operator==(const FormulaRef&) const = default;
};

// A formula refused, naming the item and the place (the first character is 1).
class FormulaError : public slip::Error {
public:
    using slip::Error::Error;
};

// The names a month's formulas may use: each item's caption and column (基本工资, GZ1 …
// KK10), 出勤天数, 日工资, 社保基数, 公积金基数, and in deductions 应发合计.
class FormulaNames {
public:
    explicit FormulaNames(const std::vector<PayItem>& items);
    // The reference of a name (captions as written, columns in any letter case); none for an
    // unknown name.
    std::optional<FormulaRef> find(const QString& name) const;

private:
    QHash<QString, FormulaRef> m_names;
};

// One item's formula, compiled once: numbers, + − × ÷ (also * /), parentheses, the names
// above (a caption that holds other characters in square brackets: [补发(扣)工资]),
// ROUND(x,n), MAX(a,b,…), MIN(a,b,…), IF(条件,甲,乙) with = <> < <= > >= and 且/或 (AND/OR).
// Full-width brackets and commas are read as their plain kind.
class Formula {
public:
    // Compiles the formula of the item captioned `item` (a deduction when `deduction`).
    // Throws FormulaError: "项目“绩效工资”的公式第5个字符处：…".
    static Formula compile(const QString& text, const QString& item, bool deduction, const FormulaNames& names);

    // Every reference the formula reads.
    const std::vector<FormulaRef>& references() const { return m_refs; }
    // The value with the references' values; throws Decimal::Error (a division by zero, a
    // value too large).
    using Values = std::function<Decimal(const FormulaRef&)>;
    Decimal evaluate(const Values& values) const;

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
    std::vector<FormulaRef> m_refs;
};

// A month's formula items in the order they can be computed: each after every formula
// item it reads (an item reading 应发合计 after every earnings formula). Disabled items
// are not computed. Throws FormulaError for a formula that does not compile, for the income
// tax item with a formula, and naming a cycle in order ("公式循环引用：甲→乙→甲").
struct CompiledItem {
    PayItem item;
    int slot = -1;
    Formula formula;
};
std::vector<CompiledItem> CompileMonthFormulas(const std::vector<PayItem>& items);

} // namespace payroll
