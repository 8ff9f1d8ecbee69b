/*
 * A dialog over the item set that owns a month: the earnings and deduction items sit side by side,
 * each list a table view bound to a record set through a RecordSetModel whose columns come from
 * itemColumns. ReadyData must run before the dialog is shown, since it resolves the owning set and
 * opens both record sets. Editing goes through the item editor, which is handed both lists' items
 * as edited so far, and the result is posted into the current record. Save compiles all formulas
 * of both lists together before StoreItemCaptions is called, and ShowGZBaseSet runs these steps in
 * order.
 */
#include "payitems/uGZBaseSet.h"
#include "payroll/Company.h"
#include "payitems/uGZSetEdit.h"

#include "payroll/Formula.h"
#include "payroll/ItemSet.h"
#include "data/uDM.h"
#include "platform/grid/RecordSetModel.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Type 0 is the earnings list and 1 the deduction list; only the tax column's caption and its
// captions differ by type. ShowStu reads 启用 only for 0, and 禁用 for any other value.
std::vector<grid::Column> itemColumns(int type)
{
    grid::Column no{QStringLiteral("SortIdx"), QStringLiteral("序号")};
    no.width = 44;
    no.alignment = Qt::AlignCenter;
    grid::Column name{QStringLiteral("GZName"), QStringLiteral("工资项目名称")};
    name.width = 120;
    grid::Column state{QStringLiteral("ShowStu"), QStringLiteral("是否启用")};
    state.width = 70;
    state.alignment = Qt::AlignCenter;
    state.textOf = [](const QVariant& v) {
        return v.toInt() == 0 ? QStringLiteral("启用") : QStringLiteral("禁用");
    };
    grid::Column tax{QStringLiteral("TaxKind"), type == 0 ? QStringLiteral("计税方式") : QStringLiteral("个税处理")};
    tax.width = 96;
    tax.alignment = Qt::AlignCenter;
    // The stored tax kind is clamped to 0..2 before lookup, so 5 shows caption 2 and -1 shows
    // caption 0.
    tax.textOf = [type](const QVariant& v) { return payroll::TaxKindCaptions(type).value(std::clamp(v.toInt(), 0, 2)); };
    grid::Column formula{QStringLiteral("Formula"), QStringLiteral("计算公式")};
    formula.width = 160;
    formula.textTip = true;
    // Trimmed first, so a formula of only spaces also reads as typed by hand.
    formula.textOf = [](const QVariant& v) {
        const QString f = v.toString().trimmed();
        return f.isEmpty() ? QStringLiteral("（手工录入）") : f;
    };
    return {no, name, state, tax, formula};
}

} // namespace

// Both record sets are bound to the company's connection but left closed; the lists stay empty
// until ReadyData opens them.
TfrmGZBaseSet::TfrmGZBaseSet(payroll::Company& company, QWidget* parent)
    : QDialog(parent), dsGZ(company.conn(), this), dsKK(company.conn(), this), m_company(company)
{
    setWindowTitle(QStringLiteral("基本工资项目设置"));

    EditGZMonth = new QLineEdit(this);
    EditGZMonth->setReadOnly(true);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("所属月度"), this));
    top->addWidget(EditGZMonth);
    auto* note = new QLabel(
        QStringLiteral("BASE为基本的工资项，新增月度后，则可为指定月度设置与基本项不同的工资项。"), this);
    note->setWordWrap(true);
    top->addWidget(note, 1);

    auto* gzBox = new QGroupBox(QStringLiteral("应发工资项目(最多20项)"), this);
    auto* kkBox = new QGroupBox(QStringLiteral("应扣(代扣)工资项目(最多10项)"), this);
    gridGZ = makeList(dsGZ, m_gzModel, 0);
    gridKK = makeList(dsKK, m_kkModel, 1);
    cmdEditGZ = new QPushButton(QStringLiteral("修改(&E)"), this);
    cmdEditKK = new QPushButton(QStringLiteral("修改(&E)"), this);
    auto* gzLayout = new QVBoxLayout(gzBox);
    gzLayout->addWidget(gridGZ);
    gzLayout->addWidget(cmdEditGZ, 0, Qt::AlignRight);
    auto* kkLayout = new QVBoxLayout(kkBox);
    kkLayout->addWidget(gridKK);
    kkLayout->addWidget(cmdEditKK, 0, Qt::AlignRight);
    // A button click and a double-click on a row both edit the current record of the same list.
    connect(cmdEditGZ, &QPushButton::clicked, this, [this] { EditItem(dsGZ); });
    connect(cmdEditKK, &QPushButton::clicked, this, [this] { EditItem(dsKK); });
    connect(gridGZ, &QTableView::doubleClicked, this, [this] { EditItem(dsGZ); });
    connect(gridKK, &QTableView::doubleClicked, this, [this] { EditItem(dsKK); });

    cmdSH = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    // Auto-default is off, so Enter does not press whichever of these buttons last had focus.
    for (QPushButton* b : {cmdEditGZ, cmdEditKK, cmdSH, cmdCancel})
        b->setAutoDefault(false);
    connect(cmdSH, &QPushButton::clicked, this, &TfrmGZBaseSet::cmdSHClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* lists = new QHBoxLayout;
    lists->addWidget(gzBox);
    lists->addWidget(kkBox);
    auto* buttons = ui::ButtonRow({cmdSH, cmdCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);
    resize(1180, 600);
}

// The new model is written into the caller's member through the pointer reference. Each column
// takes its width from the column description.
QTableView* TfrmGZBaseSet::makeList(db::RecordSet& rs, grid::RecordSetModel*& model, int type)
{
    model = new grid::RecordSetModel(this);
    model->setColumns(itemColumns(type));
    model->setRecordSet(&rs);
    auto* view = new QTableView(this);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < int(model->columns().size()); ++c)
        view->setColumnWidth(c, model->columns()[c].width);
    // The list's current row is the record set's current row.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [&rs](const QModelIndex& current) {
                // RecNo is 1-based, so view row 0 is record 1. The check keeps an invalid index or
                // a set that is not yet open from moving the record.
                if (current.isValid() && rs.isOpen())
                    rs.setRecNo(current.row() + 1);
            });
    return view;
}

// The month is shown first and then replaced by the owner the lookup returns. Both lists open with
// that owner, so the deduction list follows the earnings list's choice. When the step fails,
// RunStep reports it and false is returned.
bool TfrmGZBaseSet::ReadyData(const QString& month)
{
    using namespace payroll;
    EditGZMonth->setText(month);
    const bool read = ui::RunStep(kReadDbError, [&] {
        // BASE stands in for both lists when the month has no earnings items.
        const QString owner = MonthItems(m_company.conn(), month, ItemType::Earnings, Reader::ItemDialog).owner;
        EditGZMonth->setText(owner);
        OpenItemList(dsGZ, ItemType::Earnings, owner);
        OpenItemList(dsKK, ItemType::Deductions, owner);
    });
    if (!read)
        return false;
    // Selecting row 0 fires currentRowChanged, which puts each record set on record 1 as well.
    for (QTableView* v : {gridGZ, gridKK})
        if (v->model()->rowCount() > 0)
            v->setCurrentIndex(v->model()->index(0, 0));
    return true;
}

// Closed, empty or past-the-end lists are ignored. The whole set is gathered first, so the editor
// checks a formula against the other items' unsaved changes. The item is taken at recNo − 1; for
// example, record 3 is index 2. When the editor is cancelled, the record is left untouched.
void TfrmGZBaseSet::EditItem(db::RecordSet& list)
{
    if (!list.isOpen() || list.isEmpty() || list.eof())
        return;
    const std::vector<payroll::PayItem> set = editedSet();
    payroll::PayItem item = payroll::EditedItems(list).at(size_t(list.recNo() - 1));
    if (!EditGZSetItem(item, set, this))
        return;
    list.edit();
    list.fieldByName(QStringLiteral("GZName")).setValue(item.name);
    list.fieldByName(QStringLiteral("ShowStu")).setValue(item.showStu);
    list.fieldByName(QStringLiteral("TaxKind")).setValue(item.taxKind);
    // An empty formula is written as a null value, not as an empty string.
    list.fieldByName(QStringLiteral("Formula")).setValue(item.formula.isEmpty() ? QVariant() : QVariant(item.formula));
    list.post();
}

std::vector<payroll::PayItem> TfrmGZBaseSet::editedSet()
{
    // Earnings items come first, followed by deduction items.
    std::vector<payroll::PayItem> items = payroll::EditedItems(dsGZ);
    for (payroll::PayItem& item : payroll::EditedItems(dsKK))
        items.push_back(std::move(item));
    return items;
}

// A formula error is shown with a note that nothing was saved, and false is returned before
// anything is stored.
bool TfrmGZBaseSet::SaveData()
{
    const std::vector<payroll::PayItem> items = editedSet();
    // Formulas are checked together before anything is stored: a name the set lost, a
    // cycle through a renamed item.
    try {
        payroll::CompileMonthFormulas(items);
    } catch (const payroll::FormulaError& e) {
        ui::ShowError(e.message() + QStringLiteral("\n工资项目没有保存。"));
        return false;
    }
    return ui::RunStep(kStoreDbError, [&] { payroll::StoreItemCaptions(m_company.conn(), items); });
}

void TfrmGZBaseSet::cmdSHClick()
{
    // The dialog closes only after a successful save; otherwise it stays open for correction.
    if (SaveData())
        accept();
}

bool ShowGZBaseSet(payroll::Company& company, const QString& month, QWidget* parent)
{
    TfrmGZBaseSet dlg(company, parent);
    // When loading fails, the dialog is never shown and the result is false.
    if (!dlg.ReadyData(month))
        return false;
    return ui::current().execDialog(dlg) == QDialog::Accepted;
}
