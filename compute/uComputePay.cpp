/*
 * Shows what computing one pay month would change, and stores it only on 确定. ShowComputePay reads
 * the month's tax month and asks the operator for one when none is found. It then runs
 * payroll::ComputeMonth under a wait cursor and hands the resulting MonthComputation to
 * TfrmComputePay, which owns it. ReadyData turns that computation into three read-only lists and a
 * summary. SaveData passes the same object unchanged to payroll::StoreComputation, so what is
 * stored is what was shown.
 */
#include "compute/uComputePay.h"

#include "common/Clock.h"
#include "data/uDM.h"
#include "payroll/Company.h"
#include "payroll/Formula.h"
#include "payroll/TaxYear.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds a read-only list whose rows are selected whole, each row as high as the font plus 10
// pixels.
QTableWidget* listTable(const QStringList& headers, QWidget* parent)
{
    auto* t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 10);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Appends one row; from column firstNumber on, the text is right-aligned so amounts line up, and
// the default -1 leaves every cell left-aligned. For example, firstNumber 3 on the changes list
// aligns only 原金额 and 新金额.
void addRow(QTableWidget* t, const QStringList& cells, int firstNumber = -1)
{
    const int row = t->rowCount();
    t->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        item->setToolTip(cells[c]); // a reason longer than its column is read whole
        if (firstNumber >= 0 && c >= firstNumber)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(row, c, item);
    }
}

// The wait cursor while a step runs, restored however it ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Columns as wide as their widest text, the last one stretching.
void fitColumns(QTableWidget* t)
{
    t->resizeColumnsToContents();
    // resizeColumnsToContents leaves no margin, so 16 pixels are added to each column.
    for (int c = 0; c < t->columnCount(); ++c)
        t->setColumnWidth(c, t->columnWidth(c) + 16);
}

} // namespace

TfrmComputePay::TfrmComputePay(payroll::Company& company, payroll::MonthComputation computation, QWidget* parent)
    : QDialog(parent), m_company(company), m_c(std::move(computation))
{
    setWindowTitle(QStringLiteral("计算工资 - %1").arg(m_c.month));
    lblSummary = new QLabel(this);
    lblSummary->setWordWrap(true);
    lblFault = new QLabel(this);
    lblFault->setWordWrap(true);
    lblFault->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    tabs = new QTabWidget(this);
    gridChanges = listTable({QStringLiteral("部门"), QStringLiteral("姓名"), QStringLiteral("工资项目"), QStringLiteral("原金额"),
                             QStringLiteral("新金额")},
                            tabs);
    gridProblems = listTable({QStringLiteral("部门"), QStringLiteral("姓名"), QStringLiteral("未能计算的原因或提示")}, tabs);
    gridCosts = listTable({QStringLiteral("缴费项目"), QStringLiteral("个人缴费"), QStringLiteral("单位缴费"), QStringLiteral("合计")}, tabs);
    cmdOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    // Cancel is the default until ReadyData finds something storable, so Enter on a faulty result
    // stores nothing.
    cmdCancel->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmComputePay::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSummary);
    layout->addWidget(lblFault);
    layout->addWidget(tabs, 1);
    layout->addLayout(ui::ButtonRow({cmdOK, cmdCancel}));
    resize(860, 560);
    ReadyData();
}

void TfrmComputePay::ReadyData()
{
    const payroll::AmountFormat format = m_company.amountFormat();
    // An absent amount shows as a marker instead of zero, so a change from nothing to 0 stays
    // visible; present amounts use the company's decimals.
    auto amount = [&format](const payroll::Amount& a) { return a ? a->text(format.decimals) : QStringLiteral("（空）"); };
    gridChanges->setRowCount(0);
    for (const payroll::ItemChange& c : m_c.changes)
        addRow(gridChanges, {c.department, c.name, c.item, amount(c.before), amount(c.after)}, 3);
    gridProblems->setRowCount(0);
    for (const payroll::ComputeProblem& p : m_c.problems)
        addRow(gridProblems, {p.name.isEmpty() ? QStringLiteral("（本月）") : p.department, p.name, p.reason});
    gridCosts->setRowCount(0);
    payroll::Money employee, employer;
    for (const payroll::PartCost& p : m_c.costs) {
        // Scheme costs always show two decimals, whatever the company's format, and each row's
        // total is the employee plus the employer share; for example, 200.00 and 500.00 give
        // 700.00.
        addRow(gridCosts, {p.part, p.employee.text(2), p.employer.text(2), (p.employee + p.employer).text(2)}, 1);
        employee += p.employee;
        employer += p.employer;
    }
    // The total row is added only when there is at least one part, so an empty list stays empty.
    if (!m_c.costs.empty())
        addRow(gridCosts, {QStringLiteral("合计"), employee.text(2), employer.text(2), (employee + employer).text(2)}, 1);
    for (QTableWidget* t : {gridChanges, gridProblems, gridCosts})
        fitColumns(t);
    // clear() removes the tabs without deleting the tables, so they can be added back and
    // ReadyData can run again on the same dialog.
    tabs->clear();
    tabs->addTab(gridChanges, QStringLiteral("变动明细（%1项）").arg(m_c.changes.size()));
    tabs->addTab(gridProblems, QStringLiteral("未能计算及提示（%1条）").arg(m_c.problems.size()));
    tabs->addTab(gridCosts, QStringLiteral("社保公积金成本"));
    lblSummary->setText(QStringLiteral("纳税月份：%1　范围内%2人，计算了%3人，%4项金额将变动。依次计算：社保公积金、公式项目、个人所得税（累计预扣法）。")
                            .arg(payroll::TaxMonthText(m_c.taxMonth))
                            .arg(m_c.inScope)
                            .arg(m_c.computed)
                            .arg(m_c.changes.size()));
    lblFault->setText(m_c.fault);
    lblFault->setVisible(!m_c.storable());
    // Storing needs a storable computation with at least one row; a fault shows in red and leaves
    // 确定 disabled.
    cmdOK->setEnabled(m_c.storable() && !m_c.rows.empty());
    if (m_c.storable() && !m_c.rows.empty())
        cmdOK->setDefault(true);
    // When nothing would change but problems exist, the problems tab opens first so the operator
    // sees why.
    if (m_c.changes.empty() && !m_c.problems.empty())
        tabs->setCurrentWidget(gridProblems);
}

bool TfrmComputePay::SaveData()
{
    // Checked again here although 确定 is disabled, since SaveData is public.
    if (!m_c.storable()) {
        ui::ShowError(m_c.fault);
        return false;
    }
    return ui::RunStep(kStoreDbError, [&] { payroll::StoreComputation(m_company.conn(), m_c, m_company.amountFormat()); });
}

void TfrmComputePay::cmdOKClick()
{
    if (!SaveData())
        return;
    // Accepting here is what makes ShowComputePay report that the result was stored.
    accept();
    ui::ShowMessage(QStringLiteral("工资已计算并保存：%1人，%2项金额变动。").arg(m_c.computed).arg(m_c.changes.size()));
}

bool ShowComputePay(payroll::Company& company, const QString& month, const payroll::OutputScope& scope, QWidget* parent)
{
    int taxMonth = 0;
    // TaxMonthOf gives 0 when the month's name is no tax month and none is stored; a read failure
    // has already shown kReadDbError.
    if (!ui::RunStep(kReadDbError, [&] { taxMonth = payroll::TaxMonthOf(company.conn(), month); }))
        return false;
    int given = 0;
    if (taxMonth == 0) {
        const std::optional<QString> answer = ui::current().inputText(
            QStringLiteral("纳税月份"),
            QStringLiteral("“%1”不是按年月命名的工资月度，请输入它所属的纳税月份（yyyyMM，如%2）：")
                .arg(month, Clock::now().toString(QStringLiteral("yyyyMM"))),
            Clock::now().toString(QStringLiteral("yyyyMM")));
        if (!answer)
            return false;
        // The answer must pass TaxMonthOfName as a yyyyMM name; an answer it rejects ends the step
        // with an example built from the current month.
        given = payroll::TaxMonthOfName(*answer);
        if (given == 0) {
            ui::ShowError(QStringLiteral("“%1”不是纳税月份，请按yyyyMM输入，如%2。").arg(answer->trimmed(), Clock::now().toString(QStringLiteral("yyyyMM"))));
            return false;
        }
    }
    payroll::MonthComputation c;
    try {
        // The cursor is restored as the try block is left, before any error message below appears.
        const WaitCursor busy;
        c = payroll::ComputeMonth(company.conn(), month, given, scope, company.amountFormat());
    } catch (const payroll::FormulaError& e) {
        ui::ShowError(e.message() + QStringLiteral("\n请在“工资项目参数设置”中改正公式后再计算。"));
        return false;
    } catch (const slip::Error& e) {
        slip::log::Failure(QStringLiteral("computing the pay of a month"), e.message());
        ui::ShowError(kReadDbError);
        return false;
    }
    TfrmComputePay dlg(company, std::move(c), parent);
    return ui::current().execDialog(dlg) == QDialog::Accepted;
}
