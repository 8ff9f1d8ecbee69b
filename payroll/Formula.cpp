/*
 * Compiles and evaluates the formulas of pay items. The formula text is first mapped character by
 * character to plain ASCII punctuation, then parsed by recursive descent into an immutable tree of
 * shared nodes; each distinct reference the formula reads is recorded once in the formula's
 * reference list, and tree nodes point into that list by index. Evaluation asks the caller's
 * callback for every reference first, then walks the tree. FormulaNames decides which names
 * resolve to which reference. CompileMonthFormulas compiles a month's enabled formula items and
 * orders them depth first, so each comes after the items it reads, and it rejects cycles.
 */
#include "payroll/Formula.h"

#include "payroll/PayRow.h"

#include <QSet>

namespace payroll {

// Number uses `number`, Ref uses `ref`, and the rest use `args`: one for Neg, two for the binary
// operators and Round, three for If, and two or more for Max and Min. Nodes are shared and const,
// so copies of a Formula share one tree.
struct Formula::Node {
    enum class Op { Number, Ref, Neg, Add, Sub, Mul, Div, Eq, Ne, Lt, Le, Gt, Ge, And, Or, Round, Max, Min, If };
    Op op = Op::Number;
    Decimal number;
    int ref = -1; // into the formula's references
    std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using Node = Formula::Node;
using Op = Node::Op;
using NodePtr = std::shared_ptr<const Node>;

// Full-width forms, the ideographic space, the minus sign, ×, ÷ and the CJK lenticular brackets
// become their ASCII kind. The mapping is one character to one, so error positions still match the
// operator's text.
QChar plain(QChar c)
{
    switch (c.unicode()) {
    case 0xFF08: return QLatin1Char('(');
    case 0xFF09: return QLatin1Char(')');
    case 0xFF0C: return QLatin1Char(',');
    case 0xFF0B: return QLatin1Char('+');
    case 0xFF0D: case 0x2212: return QLatin1Char('-');
    case 0xFF0A: case 0x00D7: return QLatin1Char('*');
    case 0xFF0F: case 0x00F7: return QLatin1Char('/');
    case 0xFF1D: return QLatin1Char('=');
    case 0xFF1C: return QLatin1Char('<');
    case 0xFF1E: return QLatin1Char('>');
    case 0xFF3B: case 0x3010: return QLatin1Char('[');
    case 0xFF3D: case 0x3011: return QLatin1Char(']');
    case 0x3000: return QLatin1Char(' ');
    default: return c;
    }
}

// The middle dot counts as part of a name, so a caption holding one reads as a single word.
bool nameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QChar(0x00B7);
}

class Parser {
public:
    Parser(const QString& text, const QString& item, bool deduction, const FormulaNames& names, std::vector<FormulaRef>& refs)
        : m_item(item), m_deduction(deduction), m_names(names), m_refs(refs)
    {
        m_text.reserve(text.size());
        for (QChar c : text)
            m_text += plain(c);
    }

    // Precedence runs from lowest to highest: or, and, comparison, sum, product, unary sign,
    // primary. The whole text must be consumed; anything left over is reported with up to 8 of its
    // characters.
    NodePtr parseAll()
    {
        skip();
        if (m_at >= m_text.size())
            fail(m_at, QStringLiteral("公式是空的"));
        NodePtr n = parseOr();
        skip();
        if (m_at < m_text.size())
            fail(m_at, QStringLiteral("多出了“%1”").arg(m_text.mid(m_at, 8)));
        return n;
    }

private:
    // Positions are reported 1-based, so a fault at index 4 reads "第5个字符处".
    [[noreturn]] void fail(qsizetype at, const QString& what) const
    {
        throw FormulaError(QStringLiteral("项目“%1”的公式第%2个字符处：%3").arg(m_item).arg(at + 1).arg(what));
    }

    void skip()
    {
        while (m_at < m_text.size() && m_text[m_at].isSpace())
            ++m_at;
    }

    // The word at the place (letters, digits, …); empty when none.
    QString peekWord() const
    {
        qsizetype end = m_at;
        while (end < m_text.size() && nameChar(m_text[end]) && m_text[end] != QLatin1Char('.'))
            ++end;
        return m_text.mid(m_at, end - m_at);
    }

    // A one-character word that is not a letter is matched exactly. Any other word is matched
    // case-insensitively, and an ASCII word only counts at a word boundary, so "ORDER" stays a
    // name rather than OR followed by "DER". 或 and 且 are taken even when a name character follows.
    bool takeKeyword(const QStringList& words)
    {
        skip();
        for (const QString& w : words) {
            if (w.size() == 1 && !w.at(0).isLetter()) { // a symbol
                if (m_text.mid(m_at, w.size()) == w) {
                    m_at += w.size();
                    return true;
                }
                continue;
            }
            if (m_text.mid(m_at, w.size()).compare(w, Qt::CaseInsensitive) == 0
                && (w.at(0).unicode() >= 0x80 || m_at + w.size() >= m_text.size() || !nameChar(m_text[m_at + w.size()]))) {
                m_at += w.size();
                return true;
            }
        }
        return false;
    }

    bool takeSymbol(const QString& s)
    {
        skip();
        if (m_text.mid(m_at, s.size()) != s)
            return false;
        m_at += s.size();
        return true;
    }

    static NodePtr make(Op op, std::vector<NodePtr> args)
    {
        auto n = std::make_shared<Node>();
        n->op = op;
        n->args = std::move(args);
        return n;
    }

    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        // Or is left-associative: a OR b OR c is read as (a OR b) OR c.
        while (takeKeyword({QStringLiteral("或"), QStringLiteral("OR")}) || takeSymbol(QStringLiteral("||")))
            left = make(Op::Or, {left, parseAnd()});
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseCompare();
        while (takeKeyword({QStringLiteral("且"), QStringLiteral("AND")}) || takeSymbol(QStringLiteral("&&")))
            left = make(Op::And, {left, parseCompare()});
        return left;
    }

    NodePtr parseCompare()
    {
        NodePtr left = parseSum();
        // Two-character operators are tried before their one-character prefixes, so "<=" is not
        // read as "<" followed by "=". Comparisons do not chain: in a<b<c the leftover "<c" makes
        // parseAll fail.
        static const std::pair<const char16_t*, Op> ops[] = {{u"<=", Op::Le}, {u">=", Op::Ge}, {u"<>", Op::Ne}, {u"!=", Op::Ne},
                                                             {u"==", Op::Eq}, {u"≤", Op::Le},  {u"≥", Op::Ge},  {u"≠", Op::Ne},
                                                             {u"<", Op::Lt},  {u">", Op::Gt},  {u"=", Op::Eq}};
        for (const auto& [text, op] : ops)
            if (takeSymbol(QString::fromUtf16(text)))
                return make(op, {left, parseSum()});
        return left;
    }

    NodePtr parseSum()
    {
        NodePtr left = parseProduct();
        // Addition and subtraction are left-associative: 10-3-2 is (10-3)-2, which is 5.
        for (;;) {
            if (takeSymbol(QStringLiteral("+")))
                left = make(Op::Add, {left, parseProduct()});
            else if (takeSymbol(QStringLiteral("-")))
                left = make(Op::Sub, {left, parseProduct()});
            else
                return left;
        }
    }

    NodePtr parseProduct()
    {
        NodePtr left = parseUnary();
        for (;;) {
            if (takeSymbol(QStringLiteral("*")))
                left = make(Op::Mul, {left, parseUnary()});
            else if (takeSymbol(QStringLiteral("/")))
                left = make(Op::Div, {left, parseUnary()});
            else
                return left;
        }
    }

    // A sign binds tighter than * and /, so -2*3 is (-2)*3. Signs may repeat: "--5" is 5.
    NodePtr parseUnary()
    {
        if (takeSymbol(QStringLiteral("-")))
            return make(Op::Neg, {parseUnary()});
        if (takeSymbol(QStringLiteral("+")))
            return parseUnary();
        return parsePrimary();
    }

    // 应发合计 is refused outside deductions. A reference is deduplicated by FormulaRef equality, so
    // two names for one field (日工资 and 工资/天) share one index. When the reference is new, the index
    // computed before push_back equals the old size, which is the slot it is appended to.
    NodePtr reference(const QString& name, qsizetype at)
    {
        const std::optional<FormulaRef> ref = m_names.find(name);
        if (!ref)
            fail(at, QStringLiteral("“%1”不是本月的工资项目或可用的字段").arg(name));
        if (ref->kind == FormulaRef::Kind::EarningsTotal && !m_deduction)
            fail(at, QStringLiteral("“应发合计”只能用在扣款项目的公式中"));
        auto n = std::make_shared<Node>();
        n->op = Op::Ref;
        const auto found = std::find(m_refs.begin(), m_refs.end(), *ref);
        n->ref = int(found - m_refs.begin());
        if (found == m_refs.end())
            m_refs.push_back(*ref);
        return n;
    }

    // Cases are tried in this order: parenthesis, bracketed name, number, then a word. A word
    // followed by "(" must be a function.
    NodePtr parsePrimary()
    {
        skip();
        const qsizetype at = m_at;
        if (m_at >= m_text.size())
            fail(m_at, QStringLiteral("公式不完整"));
        const QChar c = m_text[m_at];
        if (c == QLatin1Char('(')) {
            ++m_at;
            NodePtr inner = parseOr();
            if (!takeSymbol(QStringLiteral(")")))
                fail(m_at, QStringLiteral("缺少“)”"));
            return inner;
        }
        if (c == QLatin1Char('[')) {
            // A bracketed name runs up to the first "]", so it may hold spaces and operators but
            // never "]".
            const qsizetype close = m_text.indexOf(QLatin1Char(']'), m_at);
            if (close < 0)
                fail(m_at, QStringLiteral("缺少“]”"));
            const QString name = m_text.mid(m_at + 1, close - m_at - 1).trimmed();
            m_at = close + 1;
            return reference(name, at);
        }
        // A run of digits and dots is taken greedily; whether it is a number is left to
        // Decimal::parse, and a failure quotes the whole run.
        if (c.isDigit() || c == QLatin1Char('.')) {
            qsizetype end = m_at;
            while (end < m_text.size() && (m_text[end].isDigit() || m_text[end] == QLatin1Char('.')))
                ++end;
            const std::optional<Decimal> v = Decimal::parse(m_text.mid(m_at, end - m_at));
            if (!v)
                fail(m_at, QStringLiteral("“%1”不是数字").arg(m_text.mid(m_at, end - m_at)));
            m_at = end;
            auto n = std::make_shared<Node>();
            n->number = *v;
            return n;
        }
        const QString word = peekWord();
        if (word.isEmpty())
            fail(m_at, QStringLiteral("不能理解“%1”").arg(c));
        m_at += word.size();
        skip();
        if (m_at < m_text.size() && m_text[m_at] == QLatin1Char('(')) {
            static const std::pair<const char*, Op> functions[] = {
                {"ROUND", Op::Round}, {"MAX", Op::Max}, {"MIN", Op::Min}, {"IF", Op::If}};
            for (const auto& [fn, op] : functions) {
                if (word.compare(QLatin1String(fn), Qt::CaseInsensitive) != 0)
                    continue;
                ++m_at;
                std::vector<NodePtr> args{parseOr()};
                while (takeSymbol(QStringLiteral(",")))
                    args.push_back(parseOr());
                if (!takeSymbol(QStringLiteral(")")))
                    fail(m_at, QStringLiteral("%1的参数后缺少“)”").arg(QString::fromLatin1(fn)));
                const size_t n = args.size();
                // ROUND needs exactly 2 arguments, IF exactly 3, and MAX and MIN at least 2.
                if ((op == Op::Round && n != 2) || (op == Op::If && n != 3) || ((op == Op::Max || op == Op::Min) && n < 2))
                    fail(at, QStringLiteral("%1的参数个数不对").arg(QString::fromLatin1(fn)));
                // The number of places must be a plain literal. A negative count parses as a Neg
                // node, so it is refused here.
                if (op == Op::Round && args[1]->op != Op::Number)
                    fail(at, QStringLiteral("ROUND的第二个参数应是小数位数"));
                return make(op, std::move(args));
            }
            fail(at, QStringLiteral("没有名为“%1”的函数").arg(word));
        }
        return reference(word, at);
    }

    QString m_text;
    qsizetype m_at = 0;
    QString m_item;
    bool m_deduction;
    const FormulaNames& m_names;
    std::vector<FormulaRef>& m_refs;
};

// Comparisons yield 1 or 0. And, Or and If treat any nonzero value as true.
Decimal truth(bool b)
{
    return Decimal::of(b ? 1 : 0);
}

// The `&&` and `||` below short-circuit, and If evaluates only its chosen branch, so a division by
// zero in an operand that is not evaluated never throws.
Decimal evaluate(const Node& n, const std::vector<Decimal>& refs)
{
    auto arg = [&](size_t i) { return evaluate(*n.args[i], refs); };
    switch (n.op) {
    case Op::Number: return n.number;
    case Op::Ref: return refs[size_t(n.ref)];
    case Op::Neg: return -arg(0);
    case Op::Add: return arg(0) + arg(1);
    case Op::Sub: return arg(0) - arg(1);
    case Op::Mul: return arg(0) * arg(1);
    case Op::Div: return arg(0) / arg(1);
    case Op::Eq: return truth(arg(0).compare(arg(1)) == 0);
    case Op::Ne: return truth(arg(0).compare(arg(1)) != 0);
    case Op::Lt: return truth(arg(0).compare(arg(1)) < 0);
    case Op::Le: return truth(arg(0).compare(arg(1)) <= 0);
    case Op::Gt: return truth(arg(0).compare(arg(1)) > 0);
    case Op::Ge: return truth(arg(0).compare(arg(1)) >= 0);
    case Op::And: return truth(!arg(0).isZero() && !arg(1).isZero());
    case Op::Or: return truth(!arg(0).isZero() || !arg(1).isZero());
    case Op::Round: {
        // The place count is rounded to a whole number and clamped to 0..6: ROUND(x,7) rounds to 6
        // places and ROUND(x,-1) to 0.
        const Decimal places = arg(1).rounded(0);
        return arg(0).rounded(places.compare(Decimal::of(6)) > 0 ? 6 : places.compare(Decimal()) < 0 ? 0 : int(places.toMoney().cents() / 100));
    }
    case Op::Max:
    case Op::Min: {
        Decimal best = arg(0);
        for (size_t i = 1; i < n.args.size(); ++i) {
            const Decimal v = arg(i);
            // Max replaces the best value when v is greater; Min replaces it when v is not
            // greater. For MIN(3,5,2): 5>3 is true, which differs from Max's false, so 3 is kept;
            // 2>3 is false, which matches, so the result is 2.
            if ((n.op == Op::Max) == (v.compare(best) > 0))
                best = v;
        }
        return best;
    }
    // A zero condition picks the third argument, and any other value picks the second.
    case Op::If: return arg(0).isZero() ? arg(2) : arg(1);
    }
    return Decimal();
}

} // namespace

// Fixed fields are inserted first, then column names, then captions. A caption that is blank,
// whose field is no column, or that is already taken is skipped, so built-in names win over
// captions and the first item wins among duplicate captions.
FormulaNames::FormulaNames(const std::vector<PayItem>& items)
{
    using K = FormulaRef::Kind;
    const std::pair<const char*, K> fields[] = {{"出勤天数", K::WorkDays}, {"日工资", K::DayRate},      {"工资/天", K::DayRate},
                                                {"应发合计", K::EarningsTotal}, {"社保基数", K::SocialBase}, {"公积金基数", K::FundBase}};
    for (const auto& [name, kind] : fields)
        m_names.insert(QString::fromUtf8(name), {kind, -1});
    for (int s = 0; s < kItemSlots; ++s)
        m_names.insert(SlotField(s), {K::Item, s});
    for (const PayItem& item : items)
        if (const int slot = ItemSlot(item.field); slot >= 0 && !item.name.trimmed().isEmpty() && !m_names.contains(item.name.trimmed()))
            m_names.insert(item.name.trimmed(), {K::Item, slot});
}

// The hash lookup is exact after trimming. Column names in another letter case are caught by the
// ItemSlot fallback.
std::optional<FormulaRef> FormulaNames::find(const QString& name) const
{
    const auto it = m_names.constFind(name.trimmed());
    if (it != m_names.constEnd())
        return *it;
    if (const int slot = ItemSlot(name.trimmed()); slot >= 0)
        return FormulaRef{FormulaRef::Kind::Item, slot};
    return std::nullopt;
}

// The parser appends references straight into f.m_refs while it builds the tree. Any FormulaError
// propagates, and no Formula is returned.
Formula Formula::compile(const QString& text, const QString& item, bool deduction, const FormulaNames& names)
{
    Formula f;
    Parser parser(text, item, deduction, names, f.m_refs);
    f.m_root = parser.parseAll();
    return f;
}

// The callback is called once per distinct reference, in order of first appearance, before
// evaluation begins. It is called even for references that sit only in an IF branch that is not
// taken.
Decimal Formula::evaluate(const Values& values) const
{
    std::vector<Decimal> refs;
    refs.reserve(m_refs.size());
    for (const FormulaRef& r : m_refs)
        refs.push_back(values(r));
    return payroll::evaluate(*m_root, refs);
}

// Items with a blank formula, no column, or not enabled are skipped. A deduction with taxKind 2 is
// the income tax item and may not have a formula. One failing formula aborts the whole month.
std::vector<CompiledItem> CompileMonthFormulas(const std::vector<PayItem>& items)
{
    const FormulaNames names(items);
    std::vector<CompiledItem> compiled;
    QHash<int, size_t> bySlot; // formula items by their column
    for (const PayItem& item : items) {
        const int slot = ItemSlot(item.field);
        if (item.formula.trimmed().isEmpty() || slot < 0 || !item.enabled())
            continue;
        if (IsDeductionSlot(slot) && item.taxKind == 2)
            throw FormulaError(QStringLiteral("项目“%1”是个人所得税，由系统按累计预扣法计算，不能再设计算公式").arg(item.name.trimmed()));
        compiled.push_back({item, slot, Formula::compile(item.formula, item.name, IsDeductionSlot(slot), names)});
        bySlot.insert(slot, compiled.size() - 1);
    }
    // What each formula item waits for: the formula items it reads (应发合计: every
    // earnings formula).
    std::vector<std::vector<size_t>> needs(compiled.size());
    for (size_t i = 0; i < compiled.size(); ++i)
        for (const FormulaRef& r : compiled[i].formula.references()) {
            // References to items without a formula, and to fixed fields, add no dependency.
            if (r.kind == FormulaRef::Kind::Item && bySlot.contains(r.slot))
                needs[i].push_back(bySlot.value(r.slot));
            else if (r.kind == FormulaRef::Kind::EarningsTotal)
                for (size_t j = 0; j < compiled.size(); ++j)
                    if (!IsDeductionSlot(compiled[j].slot))
                        needs[i].push_back(j);
        }
    // Depth first: each after what it needs; a path back to itself is a cycle, named.
    std::vector<int> state(compiled.size(), 0); // 0 new, 1 on the path, 2 done
    std::vector<size_t> path, order;
    // Post-order depth-first search. If A needs B, visiting A visits B first, so order becomes [B,
    // A]. Meeting a node still on the path (state 1) means a cycle: the names run from its first
    // place on the path, and it is named again at the end, as in 甲→乙→甲.
    std::function<void(size_t)> visit = [&](size_t i) {
        if (state[i] == 2)
            return;
        if (state[i] == 1) {
            QStringList cycle;
            for (auto it = std::find(path.begin(), path.end(), i); it != path.end(); ++it)
                cycle << compiled[*it].item.name.trimmed();
            cycle << compiled[i].item.name.trimmed();
            throw FormulaError(QStringLiteral("公式循环引用：%1").arg(cycle.join(QStringLiteral("→"))));
        }
        state[i] = 1;
        path.push_back(i);
        for (size_t j : needs[i])
            visit(j);
        path.pop_back();
        state[i] = 2;
        order.push_back(i);
    };
    // Roots are tried in item order, so items that do not depend on each other keep their relative
    // order.
    for (size_t i = 0; i < compiled.size(); ++i)
        visit(i);
    std::vector<CompiledItem> ordered;
    ordered.reserve(order.size());
    // Each index appears in `order` exactly once, so moving out of `compiled` never reads an
    // element that was already moved.
    for (size_t i : order)
        ordered.push_back(std::move(compiled[i]));
    return ordered;
}

} // namespace payroll
