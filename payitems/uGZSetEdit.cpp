/*
 * A dialog editing one pay item: its fields are filled from the item, item() reads them back, and
 * SaveData checks the caption and then compiles the whole set with the edited item swapped in.
 * EditGZSetItem runs it modally and copies item() back to the caller only when the operator saves.
 * The set is held as a copy, so checks never change the caller's items.
 */
#include "payitems/uGZSetEdit.h"

#include "common/Text.h"
#include "payroll/Formula.h"
#include "payroll/PayRow.h"

#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString formulaHelp(bool deduction)
{
    // %1 adds 应发合计 to the usable names only for deduction items; earnings items get an empty
    // string there.
    return QStringLiteral("留空则金额手工录入。可用：数字，+ - × ÷（也可写 * /），括号；工资项目名称或列名（GZ1…GZ20、KK1…KK10），"
                          "名称含符号时写在方括号中，如[补发(扣)工资]；出勤天数、日工资、社保基数、公积金基数%1；"
                          "ROUND(数值,小数位数)、MAX(甲,乙,…)、MIN(甲,乙,…)、IF(条件,甲,乙)，条件可用 = <> < <= > >= 和 且、或。\n"
                          "例：基本工资/21.75*出勤天数　　IF(出勤天数>=21.75,200,0)")
        .arg(deduction ? QStringLiteral("、应发合计") : QString());
}

} // namespace

TfrmGZSetEdit::TfrmGZSetEdit(const payroll::PayItem& item, std::vector<payroll::PayItem> set, QWidget* parent)
    : QDialog(parent), m_item(item), m_set(std::move(set))
{
    setWindowTitle(QStringLiteral("修改工资设置"));
    // An item counts as a deduction when its field's slot is a deduction slot or its type is 1.
    const bool deduction = payroll::IsDeductionSlot(payroll::ItemSlot(item.field)) || item.type == 1;
    EditName = new QLineEdit(item.name, this);
    ui::LimitLength(EditName, 50, &GbkLength); // the caption column's length
    EditName->setMinimumWidth(200);
    cmbUseStu = new QComboBox(this);
    cmbUseStu->addItems({QStringLiteral("启用"), QStringLiteral("禁用")});
    // A showStu of 0 selects 启用 and any other value selects 禁用, so a saved item holds 0 or 1.
    cmbUseStu->setCurrentIndex(item.showStu == 0 ? 0 : 1);
    cmbTaxKind = new QComboBox(this);
    cmbTaxKind->addItems(payroll::TaxKindCaptions(deduction ? 1 : 0));
    // Out-of-range tax kinds are clamped to the three listed captions.
    cmbTaxKind->setCurrentIndex(std::clamp(item.taxKind, 0, 2));
    EditFormula = new QLineEdit(item.formula, this);
    ui::LimitLength(EditFormula, 500, &GbkLength);
    EditFormula->setMinimumWidth(420);
    EditFormula->setPlaceholderText(QStringLiteral("（手工录入）"));
    lblFormulaHelp = new QLabel(formulaHelp(deduction), this);
    lblFormulaHelp->setWordWrap(true);
    lblFormulaHelp->setMaximumWidth(520);
    cmdSH = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdSH->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    connect(cmdSH, &QPushButton::clicked, this, &TfrmGZSetEdit::cmdSHClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The income tax is computed by the program: it takes no formula.
    auto taxItem = [this, deduction] { return deduction && cmbTaxKind->currentIndex() == 2; };
    connect(cmbTaxKind, &QComboBox::currentIndexChanged, this, [this, taxItem] { EditFormula->setEnabled(!taxItem()); });
    // Set once here as well, because the signal only fires on a later change.
    EditFormula->setEnabled(!taxItem());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("工资项目名称"), EditName);
    form->addRow(QStringLiteral("是否启用"), cmbUseStu);
    form->addRow(deduction ? QStringLiteral("个税处理") : QStringLiteral("计税方式"), cmbTaxKind);
    form->addRow(QStringLiteral("计算公式"), EditFormula);
    form->addRow(QString(), lblFormulaHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(ui::ButtonRow({cmdSH, cmdCancel}));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    EditName->setFocus();
}

payroll::PayItem TfrmGZSetEdit::item() const
{
    payroll::PayItem it = m_item;
    it.name = EditName->text();
    it.showStu = cmbUseStu->currentIndex();
    it.taxKind = cmbTaxKind->currentIndex();
    // A disabled field yields no formula; otherwise the text is trimmed.
    it.formula = EditFormula->isEnabled() ? EditFormula->text().trimmed() : QString();
    return it;
}

bool TfrmGZSetEdit::SaveData()
{
    // Only an empty caption is refused; a caption of spaces passes.
    if (EditName->text().isEmpty()) {
        ui::ShowError(QStringLiteral("请务必输入工资项目名称！"));
        return false;
    }
    std::vector<payroll::PayItem> set = m_set;
    const payroll::PayItem edited = item();
    // The edited item replaces the one with the same id. When no id matches, the set is checked
    // without it.
    for (payroll::PayItem& it : set)
        if (it.id == edited.id)
            it = edited;
    try {
        payroll::CompileMonthFormulas(set);
    } catch (const payroll::FormulaError& e) {
        ui::ShowError(e.message());
        EditFormula->setFocus();
        return false;
    }
    return true;
}

void TfrmGZSetEdit::cmdSHClick()
{
    if (SaveData())
        accept();
}

bool EditGZSetItem(payroll::PayItem& item, const std::vector<payroll::PayItem>& set, QWidget* parent)
{
    TfrmGZSetEdit dlg(item, set, parent);
    if (ui::current().execDialog(dlg) != QDialog::Accepted)
        return false;
    // On cancel, the caller's item is left as it was.
    item = dlg.item();
    return true;
}
