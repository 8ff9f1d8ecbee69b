/*
 * Reads and writes the pay-item sets in TGZSet, where GZMonth names the owning set: a month, or
 * the template set. MonthItems pairs each Reader with its own test for falling back to the
 * template and its own read. The item dialog edits through OpenItemList, EditedItems and
 * StoreItemCaptions. CopyItemSet replaces a month's whole set in one transaction.
 */
#include "payroll/ItemSet.h"

#include "data/Schema.h"
#include "platform/db/RecordSet.h"

namespace payroll {

namespace {

// "from TGZSet where ..." for the items of a set: of one type or both, enabled or all.
QString itemsOf(const QString& owner, ItemType type, bool enabledOnly, QVariantList& params)
{
    // Assigning params here discards anything the caller put in it, so the first placeholder is
    // always the owner.
    QString sql = QStringLiteral(" from TGZSet where GZMonth=?");
    params = {owner};
    if (type != ItemType::Both) {
        sql += QStringLiteral(" and GZType=?");
        params << int(type);
    }
    if (enabledOnly)
        sql += QStringLiteral(" and ShowStu=0");
    return sql;
}

bool hasItems(db::Connection& conn, const QString& month, ItemType type, bool enabledOnly)
{
    QVariantList params;
    db::Statement st(conn, QStringLiteral("Select Count(*)") + itemsOf(month, type, enabledOnly, params));
    st.bind(params);
    // A statement that yields no row counts as no items.
    return st.step() && st.columnValue(0).toLongLong() > 0;
}

std::vector<PayItem> readItems(db::Connection& conn, const QString& owner, ItemType type, bool enabledOnly,
                               bool bySortIdx)
{
    QVariantList params;
    db::Statement st(conn, QStringLiteral("Select ID,GZField1,GZName,GZType,SortIdx,ShowStu,Formula,TaxKind") +
                               itemsOf(owner, type, enabledOnly, params) +
                               (bySortIdx ? QStringLiteral(" Order by SortIdx,ID") : QStringLiteral(" Order by ID")));
    st.bind(params);
    std::vector<PayItem> items;
    while (st.step()) {
        PayItem it;
        it.id = st.columnValue(0).toLongLong();
        it.field = st.columnValue(1).toString();
        it.name = st.columnValue(2).toString();
        it.type = st.columnValue(3).toInt();
        it.sortIdx = st.columnValue(4).toInt();
        it.showStu = st.columnValue(5).toInt();
        it.formula = st.columnValue(6).toString();
        it.taxKind = st.columnValue(7).toInt();
        items.push_back(std::move(it));
    }
    return items;
}

} // namespace

QStringList TaxKindCaptions(int type)
{
    // The list index equals the taxKind value, so a choice's index can be stored as it stands.
    if (type == int(ItemType::Earnings))
        return {QStringLiteral("计税"), QStringLiteral("免税"), QStringLiteral("全年一次性奖金")};
    // Any type other than earnings gets the deduction captions.
    return {QStringLiteral("税后扣款"), QStringLiteral("税前扣除"), QStringLiteral("个人所得税")};
}

int ItemList::enabledCount() const
{
    int n = 0;
    for (const PayItem& it : items)
        n += it.enabled() ? 1 : 0;
    return n;
}

ItemList MonthItems(db::Connection& conn, const QString& month, ItemType type, Reader reader)
{
    ItemList list;
    switch (reader) {
    case Reader::SheetColumns:
        list.owner = hasItems(conn, month, type, false) ? month : schema::kTemplateMonth;
        list.items = readItems(conn, list.owner, type, false, true);
        break;
    case Reader::EntrySlots:
        list.owner = hasItems(conn, month, type, true) ? month : schema::kTemplateMonth;
        list.items = readItems(conn, list.owner, type, true, true);
        break;
    case Reader::ItemDialog:
        // Only earnings decide the fallback here. A month holding deduction items but no earnings
        // items shows the template's deductions.
        list.owner = hasItems(conn, month, ItemType::Earnings, false) ? month : schema::kTemplateMonth;
        list.items = readItems(conn, list.owner, type, false, false);
        break;
    case Reader::WorkbookPayslips: {
        list.owner = hasItems(conn, month, ItemType::Both, false) ? month : schema::kTemplateMonth;
        // The type argument is ignored: earnings come first, then deductions, both read from one
        // owner.
        list.items = readItems(conn, list.owner, ItemType::Earnings, false, true);
        std::vector<PayItem> deductions = readItems(conn, list.owner, ItemType::Deductions, false, true);
        list.items.insert(list.items.end(), deductions.begin(), deductions.end());
        break;
    }
    case Reader::Payslips:
        list.owner = hasItems(conn, month, ItemType::Both, false) ? month : schema::kTemplateMonth;
        // Only deductions are read in ID order; any other type is read by SortIdx.
        list.items = readItems(conn, list.owner, type, true, type != ItemType::Deductions);
        break;
    case Reader::PayslipItems: {
        list.owner = hasItems(conn, month, ItemType::Both, false) ? month : schema::kTemplateMonth;
        list.items = readItems(conn, list.owner, ItemType::Earnings, false, true);
        // Unlike WorkbookPayslips, deductions here are read by ID, not SortIdx.
        std::vector<PayItem> deductions = readItems(conn, list.owner, ItemType::Deductions, false, false);
        list.items.insert(list.items.end(), deductions.begin(), deductions.end());
        break;
    }
    case Reader::CopySource:
        list.owner = hasItems(conn, month, ItemType::Both, false) ? month : schema::kTemplateMonth;
        list.items = readItems(conn, list.owner, ItemType::Both, false, false);
        break;
    }
    return list;
}

QStringList DeductionCaptions(db::Connection& conn)
{
    // The query spans every GZMonth and skips blank captions. Trimming merges "Tax" and " Tax".
    // Ordering by min(ID) lists each caption where it first appeared.
    db::Statement st(conn, QStringLiteral("Select trim(GZName) from TGZSet where GZType=1 and ShowStu=0 and trim(ifnull(GZName,''))<>'' "
                                          "group by trim(GZName) order by min(ID)"));
    QStringList captions;
    while (st.step())
        captions << st.columnValue(0).toString();
    return captions;
}

void OpenItemList(db::RecordSet& rs, ItemType type, const QString& owner)
{
    // Closing first lets the same record set be reopened on another type or owner.
    rs.close();
    rs.setSql(QStringLiteral("Select * from TGZSet where GZType=? and GZMonth=? Order by ID"), {int(type), owner});
    rs.open();
}

std::vector<PayItem> EditedItems(db::RecordSet& list)
{
    std::vector<PayItem> items;
    if (!list.isOpen())
        return items;
    // fieldIndex can give a negative index: GZField1, GZType, Formula and TaxKind then fall back
    // to an empty string or 0.
    const int id = list.fieldIndex(QStringLiteral("ID"));
    const int field = list.fieldIndex(QStringLiteral("GZField1"));
    const int name = list.fieldIndex(QStringLiteral("GZName"));
    const int type = list.fieldIndex(QStringLiteral("GZType"));
    const int state = list.fieldIndex(QStringLiteral("ShowStu"));
    const int formula = list.fieldIndex(QStringLiteral("Formula"));
    const int taxKind = list.fieldIndex(QStringLiteral("TaxKind"));
    // Rows are read in record order, so the result follows the dialog's rows.
    for (int r = 0; r < list.recordCount(); ++r) {
        PayItem item;
        item.id = list.valueAt(r, id).toLongLong();
        item.field = field < 0 ? QString() : list.valueAt(r, field).toString();
        item.name = list.valueAt(r, name).toString();
        item.type = type < 0 ? 0 : list.valueAt(r, type).toInt();
        item.showStu = list.valueAt(r, state).toInt();
        item.formula = formula < 0 ? QString() : list.valueAt(r, formula).toString();
        item.taxKind = taxKind < 0 ? 0 : list.valueAt(r, taxKind).toInt();
        items.push_back(std::move(item));
    }
    return items;
}

void StoreItemCaptions(db::Connection& conn, const std::vector<PayItem>& items)
{
    db::Transaction tx(conn);
    for (const PayItem& item : items)
        if (conn.execute(QStringLiteral("Update TGZSet set GZName=?, ShowStu=?, Formula=?, TaxKind=? where ID=?"),
                         {item.name, item.showStu, item.formula.trimmed().isEmpty() ? QVariant() : QVariant(item.formula.trimmed()),
                          item.taxKind, item.id})
            != 1)
            throw db::DbError(QStringLiteral("item %1 to store is gone").arg(item.id));
    tx.commit();
}

void CopyItemSet(db::Connection& conn, const QString& newMonth, const QString& sourceMonth)
{
    // The source rows are in memory before the target's old set goes, so copying a month
    // onto itself keeps its set.
    const ItemList source = MonthItems(conn, sourceMonth, ItemType::Both, Reader::CopySource);
    db::Transaction tx(conn);
    // Deleting by GZMonth and inserting fresh rows gives the copies new IDs; only the fields are
    // carried over.
    conn.execute(QStringLiteral("Delete from TGZSet where GZMonth=?"), {newMonth});
    db::Statement insert(conn, QStringLiteral("Insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu,Formula,TaxKind) "
                                              "values (?,?,?,?,?,?,?,?)"));
    for (const PayItem& it : source.items) {
        insert.bind({newMonth, it.field, it.name, it.type, it.sortIdx, it.showStu,
                     it.formula.isEmpty() ? QVariant() : QVariant(it.formula), it.taxKind});
        insert.step();
    }
    tx.commit();
}

} // namespace payroll
