/*
 * Edits the social insurance and housing fund schemes as a name list in cmbScheme, a parts table
 * per scheme in stkParts and a stored ID per scheme in m_ids. These three are kept at the same
 * index, so every add or delete touches all three. ReadyData builds them from the stored schemes.
 * shownSchemes reads them back into payroll::Scheme values while collecting every bad cell, and
 * SaveData stores them all only when no fault remains, then rebuilds from the store. m_modified
 * records any edit, so leaving unsaved asks first.
 */
#include "compute/uSIScheme.h"

#include "data/uDM.h"
#include "payroll/Company.h"
#include "payroll/ItemSet.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// One title per column in Column order, so kHeaders[c] is the title of column c; fault messages
// quote these titles.
const QStringList kHeaders{QStringLiteral("项目名称"),   QStringLiteral("起始月份"),   QStringLiteral("缴费基数"),
                           QStringLiteral("个人比例%"), QStringLiteral("个人固定额"), QStringLiteral("单位比例%"),
                           QStringLiteral("单位固定额"), QStringLiteral("基数下限"),   QStringLiteral("基数上限"),
                           QStringLiteral("舍入到"),     QStringLiteral("舍入方式"),   QStringLiteral("填入扣款项目")};
// Index 0, 1 and 2 stand for a roundUnit of 1, 10 and 100; addPartRow and shownSchemes map between
// them in opposite directions.
const QStringList kUnits{QStringLiteral("0.01"), QStringLiteral("0.1"), QStringLiteral("1")};
// Index 0 is read back as Rounding::HalfAway and index 1 as Rounding::Up.
const QStringList kRoundings{QStringLiteral("四舍五入"), QStringLiteral("见分进角（向上）")};

// An absent amount shows as an empty cell, which the group box's caption explains as no limit.
QString amountText(const payroll::Amount& a)
{
    return a ? a->text(2) : QString();
}

QComboBox* comboIn(const QTableWidget* t, int row, int col)
{
    return qobject_cast<QComboBox*>(t->cellWidget(row, col));
}

// Reads the combo placed in the cell if there is one, else the plain item, trimmed; a cell with
// neither gives an empty string.
QString cellText(const QTableWidget* t, int row, int col)
{
    if (const QComboBox* c = comboIn(t, row, col))
        return c->currentText().trimmed();
    const QTableWidgetItem* item = t->item(row, col);
    return item ? item->text().trimmed() : QString();
}

} // namespace

TfrmSIScheme::TfrmSIScheme(payroll::Company& company, QWidget* parent) : QDialog(parent), m_company(company)
{
    setWindowTitle(QStringLiteral("社保公积金设置"));
    cmbScheme = new QComboBox(this);
    cmbScheme->setMinimumWidth(260);
    cmdAddScheme = new QPushButton(QStringLiteral("新增方案(&N)"), this);
    cmdRenameScheme = new QPushButton(QStringLiteral("重命名(&R)"), this);
    cmdDeleteScheme = new QPushButton(QStringLiteral("删除方案"), this);
    stkParts = new QStackedWidget(this);
    cmdAddPart = new QPushButton(QStringLiteral("增加项目(&A)"), this);
    cmdDeletePart = new QPushButton(QStringLiteral("删除项目(&D)"), this);
    cmdSH = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    // With auto-default off, Enter while editing a cell does not press whichever button last had
    // focus, such as 保存.
    for (QPushButton* b : {cmdAddScheme, cmdRenameScheme, cmdDeleteScheme, cmdAddPart, cmdDeletePart, cmdSH, cmdCancel})
        b->setAutoDefault(false);
    connect(cmdAddScheme, &QPushButton::clicked, this, &TfrmSIScheme::cmdAddSchemeClick);
    connect(cmdRenameScheme, &QPushButton::clicked, this, &TfrmSIScheme::cmdRenameSchemeClick);
    connect(cmdDeleteScheme, &QPushButton::clicked, this, &TfrmSIScheme::cmdDeleteSchemeClick);
    connect(cmdAddPart, &QPushButton::clicked, this, &TfrmSIScheme::cmdAddPartClick);
    connect(cmdDeletePart, &QPushButton::clicked, this, &TfrmSIScheme::cmdDeletePartClick);
    connect(cmdSH, &QPushButton::clicked, this, &TfrmSIScheme::cmdSHClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmSIScheme::reject);
    // The combo's index picks the table shown; -1 for an empty list shows none.
    connect(cmbScheme, &QComboBox::currentIndexChanged, stkParts, &QStackedWidget::setCurrentIndex);

    // The scheme chosen above, its parts below at the window's whole width.
    auto* schemeRow = new QHBoxLayout;
    schemeRow->addWidget(new QLabel(QStringLiteral("社保方案"), this));
    schemeRow->addWidget(cmbScheme);
    for (QPushButton* b : {cmdAddScheme, cmdRenameScheme, cmdDeleteScheme})
        schemeRow->addWidget(b);
    schemeRow->addStretch();
    auto* partBox = new QGroupBox(QStringLiteral("缴费项目（比例按百分数填写；基数下限、上限留空表示不限；同一项目可按起始月份分行，"
                                                 "计算某月时取不晚于该月的最近一行）"),
                                  this);
    auto* partLayout = new QVBoxLayout(partBox);
    partLayout->addWidget(stkParts, 1);
    auto* partButtons = new QHBoxLayout;
    partButtons->addWidget(cmdAddPart);
    partButtons->addWidget(cmdDeletePart);
    partButtons->addStretch();
    partLayout->addLayout(partButtons);
    auto* note = new QLabel(QStringLiteral("“缴费基数”取职员档案中的社保基数或公积金基数；按“公积金基数”计算的项目，职员档案填了公积金比例时按个人的比例。"
                                           "个人缴费填入所选的扣款项目，并作为专项扣除在计算个税时扣除；单位缴费只计入单位成本。"),
                            this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(schemeRow);
    layout->addWidget(partBox, 1);
    layout->addWidget(note);
    layout->addLayout(ui::ButtonRow({cmdSH, cmdCancel}));
    resize(1240, 520);
}

QTableWidget* TfrmSIScheme::newTable()
{
    auto* t = new QTableWidget(0, ColumnCount, stkParts);
    t->setHorizontalHeaderLabels(kHeaders);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 12);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    // Any item edit marks the window modified; addPartRow blocks this signal while it fills a row.
    connect(t, &QTableWidget::itemChanged, this, [this] { m_modified = true; });
    return t;
}

void TfrmSIScheme::addPartRow(QTableWidget* t, const payroll::SchemePart& p)
{
    // Blocks itemChanged while the row is filled, so loading stored parts does not count as an
    // edit.
    const QSignalBlocker quiet(t);
    const int row = t->rowCount();
    t->insertRow(row);
    // Only the columns up to ColCeiling get text; ColBase stays empty because a combo covers it,
    // and a validFrom of 0 shows as an empty cell.
    const QString texts[ColumnCount] = {p.name,
                                        p.validFrom > 0 ? QString::number(p.validFrom) : QString(),
                                        QString(),
                                        payroll::RateText(p.employeeRate),
                                        p.employeeFixed.isZero() ? QString() : p.employeeFixed.text(2),
                                        payroll::RateText(p.employerRate),
                                        p.employerFixed.isZero() ? QString() : p.employerFixed.text(2),
                                        amountText(p.floor),
                                        amountText(p.ceiling)};
    for (int c = 0; c <= ColCeiling; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        if (c >= ColEmpRate)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(row, c, item);
    }
    // Each combo's change signal is connected only after its current entry is set, so setting it
    // does not mark the window modified.
    auto combo = [&](int col, const QStringList& choices, int current, bool editable) {
        auto* box = new QComboBox(t);
        box->addItems(choices);
        box->setEditable(editable);
        if (editable)
            box->setCurrentText(choices.value(current));
        else
            box->setCurrentIndex(current);
        connect(box, &QComboBox::currentTextChanged, this, [this] { m_modified = true; });
        t->setCellWidget(row, col, box);
    };
    combo(ColBase, payroll::BaseKindCaptions(), int(p.base), false);
    // A roundUnit other than 10 or 100 shows as 0.01.
    combo(ColUnit, kUnits, p.roundUnit == 10 ? 1 : p.roundUnit == 100 ? 2 : 0, false);
    combo(ColRounding, kRoundings, p.rounding == payroll::Rounding::Up ? 1 : 0, false);
    // The item list starts with an empty choice for no item. A stored item that is not among the
    // deduction captions is appended so it still shows, so indexOf below never gives -1.
    QStringList items = QStringList{QString()} + m_itemCaptions;
    if (!p.item.isEmpty() && !items.contains(p.item))
        items << p.item;
    combo(ColItem, items, int(items.indexOf(p.item)), true);
}

void TfrmSIScheme::addScheme(const payroll::Scheme& scheme)
{
    // The table, the name and the ID are added together so their indices stay aligned.
    QTableWidget* t = newTable();
    for (const payroll::SchemePart& p : scheme.parts)
        addPartRow(t, p);
    fitColumns(t);
    stkParts->addWidget(t);
    cmbScheme->addItem(scheme.name);
    m_ids.push_back(scheme.id);
}

void TfrmSIScheme::fitColumns(QTableWidget* t)
{
    // Each column as wide as its title, its widest value or choice, and room for a typed amount.
    const QFontMetrics fm = t->fontMetrics();
    // Room for an amount of six digits and two decimals, plus padding.
    const int amount = fm.horizontalAdvance(QStringLiteral("000000.00")) + 16;
    t->resizeColumnsToContents();
    for (int c = 0; c < ColumnCount; ++c) {
        int width = std::max(t->columnWidth(c), fm.horizontalAdvance(kHeaders[c]) + 24);
        if (c >= ColEmpRate && c <= ColCeiling)
            width = std::max(width, amount);
        if (c == ColName || c == ColItem)
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("补充住房公积金")) + 24);
        t->setColumnWidth(c, width);
    }
}

QTableWidget* TfrmSIScheme::partsTable(int scheme) const
{
    return qobject_cast<QTableWidget*>(stkParts->widget(scheme));
}

bool TfrmSIScheme::ReadyData()
{
    // Both reads happen before any widget is touched, so a failed read leaves the window as it
    // was.
    std::vector<payroll::Scheme> schemes;
    if (!ui::RunStep(kReadDbError, [&] {
            schemes = payroll::ReadSchemes(m_company.conn());
            m_itemCaptions = payroll::DeductionCaptions(m_company.conn());
        }))
        return false;
    // Pages are taken from the front and deleted one by one, since removeWidget alone does not
    // delete the table.
    while (stkParts->count() > 0) {
        QWidget* w = stkParts->widget(0);
        stkParts->removeWidget(w);
        delete w;
    }
    cmbScheme->clear();
    m_ids.clear();
    for (const payroll::Scheme& s : schemes)
        addScheme(s);
    cmbScheme->setCurrentIndex(schemes.empty() ? -1 : 0);
    // Cleared because the window now matches the store.
    m_modified = false;
    return true;
}

std::vector<payroll::Scheme> TfrmSIScheme::shownSchemes(QStringList* faults) const
{
    std::vector<payroll::Scheme> out;
    for (int i = 0; i < cmbScheme->count(); ++i) {
        payroll::Scheme s;
        // m_ids is read at the combo's index, relying on the lists staying aligned.
        s.id = m_ids[size_t(i)];
        s.name = cmbScheme->itemText(i).trimmed();
        const QTableWidget* t = partsTable(i);
        for (int r = 0; r < t->rowCount(); ++r) {
            payroll::SchemePart p;
            // Each fault names the scheme, the 1-based row and the column title; with faults null,
            // the row is still read but nothing is reported.
            auto fault = [&](int col, const QString& what) {
                if (faults)
                    *faults << QStringLiteral("方案“%1”第%2行 %3：%4").arg(s.name).arg(r + 1).arg(kHeaders[col], what);
            };
            p.name = cellText(t, r, ColName);
            const QString from = cellText(t, r, ColFrom);
            if (!from.isEmpty()) {
                bool ok = false;
                p.validFrom = from.toInt(&ok);
                // Both a number and exactly six characters are required, for example 202507;
                // 2025-7 or 20257 is a fault, and an empty cell keeps validFrom at its default.
                if (!ok || from.size() != 6)
                    fault(ColFrom, QStringLiteral("“%1”应为yyyyMM（如202507），或留空表示一直适用").arg(from));
            }
            // A combo with no current entry gives -1, which is read as the first kind.
            p.base = payroll::BaseKind(std::max(0, comboIn(t, r, ColBase)->currentIndex()));
            // Rate cells go through ParseRate; a text it rejects is a fault and leaves the part's
            // rate at its default.
            for (const auto& [col, member] : {std::pair{int(ColEmpRate), &payroll::SchemePart::employeeRate},
                                             std::pair{int(ColErRate), &payroll::SchemePart::employerRate}}) {
                const std::optional<qint64> rate = payroll::ParseRate(cellText(t, r, col));
                if (rate)
                    p.*member = *rate;
                else
                    fault(col, QStringLiteral("“%1”不是0到100之间、最多4位小数的百分比").arg(cellText(t, r, col)));
            }
            for (const auto& [col, member] : {std::pair{int(ColEmpFixed), &payroll::SchemePart::employeeFixed},
                                             std::pair{int(ColErFixed), &payroll::SchemePart::employerFixed}}) {
                const QString text = cellText(t, r, col);
                const std::optional<payroll::Money> m = payroll::Money::parse(text);
                // A fixed amount must parse and must not be negative. An empty cell is no fault
                // and keeps the default, while -5 or a non-amount text is one.
                if (m && *m >= payroll::Money())
                    p.*member = *m;
                else if (!text.isEmpty())
                    fault(col, QStringLiteral("“%1”不是金额").arg(text));
            }
            for (const auto& [col, member] : {std::pair{int(ColFloor), &payroll::SchemePart::floor},
                                             std::pair{int(ColCeiling), &payroll::SchemePart::ceiling}}) {
                const QString text = cellText(t, r, col);
                // Floor and ceiling keep the parse result as it is; a non-empty text that gives no
                // amount, or gives a negative one, is a fault.
                p.*member = payroll::Money::parse(text);
                if (!text.isEmpty() && (!(p.*member) || *(p.*member) < payroll::Money()))
                    fault(col, QStringLiteral("“%1”不是金额").arg(text));
            }
            const int unit = comboIn(t, r, ColUnit)->currentIndex();
            // Maps the combo index back to roundUnit (0 gives 1, 1 gives 10, 2 gives 100), the
            // inverse of addPartRow.
            p.roundUnit = unit == 1 ? 10 : unit == 2 ? 100 : 1;
            p.rounding = comboIn(t, r, ColRounding)->currentIndex() == 1 ? payroll::Rounding::Up : payroll::Rounding::HalfAway;
            p.item = cellText(t, r, ColItem);
            s.parts.push_back(std::move(p));
        }
        out.push_back(std::move(s));
    }
    return out;
}

bool TfrmSIScheme::SaveData()
{
    QStringList faults;
    const std::vector<payroll::Scheme> schemes = shownSchemes(&faults);
    // Cell faults and the faults payroll::SchemeFaults finds across the schemes are shown
    // together, so the operator sees all of them in one message.
    faults << payroll::SchemeFaults(schemes);
    if (!faults.isEmpty()) {
        ui::ShowError(ui::FaultList(QStringLiteral("以下%1处需要改正，社保方案没有保存：").arg(faults.size()), faults));
        return false;
    }
    if (!ui::RunStep(kStoreDbError, [&] { payroll::StoreSchemes(m_company.conn(), schemes); }))
        return false;
    const int current = cmbScheme->currentIndex();
    // Reloading replaces m_ids with the IDs now stored and clears m_modified.
    if (!ReadyData())
        return false;
    // Keeps the former selection where it still exists. With 3 schemes and the third selected,
    // index 2 is restored; with none left, min(current, -1) gives -1.
    cmbScheme->setCurrentIndex(std::min(current, cmbScheme->count() - 1));
    return true;
}

void TfrmSIScheme::cmdAddSchemeClick()
{
    const std::optional<QString> name =
        ui::current().inputText(QStringLiteral("新增方案"), QStringLiteral("方案名称（如：北京2025年7月起）："), QString());
    if (!name || name->trimmed().isEmpty())
        return;
    payroll::Scheme s;
    s.name = name->trimmed();
    s.parts = payroll::StarterParts(); // the usual four parts to adjust
    addScheme(s);
    // Selecting the new scheme brings its table to the front through the index connection.
    cmbScheme->setCurrentIndex(cmbScheme->count() - 1);
    m_modified = true;
}

void TfrmSIScheme::cmdRenameSchemeClick()
{
    const int row = cmbScheme->currentIndex();
    if (row < 0)
        return;
    const std::optional<QString> name = ui::current().inputText(QStringLiteral("重命名方案"), QStringLiteral("方案名称："), cmbScheme->itemText(row));
    if (!name || name->trimmed().isEmpty() || name->trimmed() == cmbScheme->itemText(row))
        return;
    // Only the shown name changes; the ID at this index stays as it was.
    cmbScheme->setItemText(row, name->trimmed());
    m_modified = true;
    ui::ShowMessage(QStringLiteral("方案已改名为“%1”。职员档案中仍使用原名的职员，请一并改为新名称。").arg(name->trimmed()));
}

void TfrmSIScheme::cmdDeleteSchemeClick()
{
    const int row = cmbScheme->currentIndex();
    if (row < 0 || !ui::AskYesNo(QStringLiteral("您确认删除方案“%1”吗？").arg(cmbScheme->itemText(row))))
        return;
    // The page is removed before the combo item, so when removeItem moves the current index, the
    // stack already has matching indices.
    QWidget* w = stkParts->widget(row);
    stkParts->removeWidget(w);
    delete w;
    m_ids.erase(m_ids.begin() + row);
    cmbScheme->removeItem(row);
    m_modified = true;
}

void TfrmSIScheme::cmdAddPartClick()
{
    QTableWidget* t = partsTable(cmbScheme->currentIndex());
    if (!t) {
        ui::ShowError(QStringLiteral("请先新增或选择一个方案！"));
        return;
    }
    payroll::SchemePart p;
    addPartRow(t, p);
    // The new row is selected and its name cell opened for typing.
    t->setCurrentCell(t->rowCount() - 1, ColName);
    t->editItem(t->item(t->rowCount() - 1, ColName));
    m_modified = true;
}

void TfrmSIScheme::cmdDeletePartClick()
{
    QTableWidget* t = partsTable(cmbScheme->currentIndex());
    if (!t || t->currentRow() < 0)
        return;
    t->removeRow(t->currentRow());
    m_modified = true;
}

void TfrmSIScheme::cmdSHClick()
{
    if (SaveData())
        accept();
}

void TfrmSIScheme::reject()
{
    // Esc, the title bar's close and 退出 all arrive here; an unsaved change asks before the window
    // is left.
    if (m_modified && !ui::AskYesNo(QStringLiteral("社保方案已修改但没有保存，确认放弃修改并退出吗？")))
        return;
    QDialog::reject();
}

bool ShowSIScheme(payroll::Company& company, QWidget* parent)
{
    TfrmSIScheme dlg(company, parent);
    // The window is shown only after the schemes are read; a read failure returns false without
    // showing it.
    if (!dlg.ReadyData())
        return false;
    return ui::current().execDialog(dlg) == QDialog::Accepted;
}
