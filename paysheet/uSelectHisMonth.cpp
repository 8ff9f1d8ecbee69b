/*
 * A dialog that lists the distinct months that have pay rows and returns the one the operator
 * picks. SelectHisMonth builds it and calls ReadyData to open the list, stopping if the read
 * fails. It then runs the dialog and reads chosenMonth only when the dialog was accepted.
 * cmdSelectClick sets the chosen month from the current grid row.
 */
#include "paysheet/uSelectHisMonth.h"
#include "payroll/Company.h"
#include "paysheet/PaySheet.h"

#include "data/uDM.h"
#include "platform/grid/RecordSetModel.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TfrmSelectHisMonth::TfrmSelectHisMonth(payroll::Company& company, QWidget* parent)
    : QDialog(parent), dsHisMonth(company.conn(), this)
{
    setWindowTitle(QStringLiteral("选择历史发放月度"));
    auto* model = new grid::RecordSetModel(this);
    model->setColumns({grid::Column(QStringLiteral("GZMonth"), QStringLiteral("发放月度"))});
    // The model reads the dialog's own record set, which was built on the company's connection.
    model->setRecordSet(&dsHisMonth);
    gridMonths = new QTableView(this);
    gridMonths->setModel(model);
    gridMonths->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridMonths->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridMonths->setSelectionMode(QAbstractItemView::SingleSelection);
    gridMonths->verticalHeader()->hide();
    gridMonths->horizontalHeader()->setStretchLastSection(true);
    // A double click goes through the same handler as the Select button, with the same checks.
    connect(gridMonths, &QTableView::doubleClicked, this, &TfrmSelectHisMonth::cmdSelectClick);
    cmdSelect = new QPushButton(QStringLiteral("选中(&S)"), this);
    cmdSelect->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    connect(cmdSelect, &QPushButton::clicked, this, &TfrmSelectHisMonth::cmdSelectClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = ui::ButtonRow({cmdSelect, cmdCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridMonths);
    layout->addLayout(buttons);
    resize(260, 360);
}

bool TfrmSelectHisMonth::ReadyData()
{
    // When opening the month list fails, RunStep returns false and the dialog is never shown.
    if (!ui::RunStep(kReadDbError, [this] { paysheet::OpenHistoryMonths(dsHisMonth); }))
        return false;
    if (!dsHisMonth.isEmpty())
        gridMonths->setCurrentIndex(gridMonths->model()->index(0, 0));
    return true;
}

void TfrmSelectHisMonth::cmdSelectClick()
{
    const QModelIndex current = gridMonths->currentIndex();
    // With no list, no rows or no current row nothing is chosen, and the dialog stays open.
    if (!dsHisMonth.isOpen() || dsHisMonth.isEmpty() || !current.isValid())
        return;
    // Field 0 is GZMonth, the only column the history query selects.
    m_chosen = dsHisMonth.valueAt(current.row(), 0).toString();
    accept();
}

bool SelectHisMonth(payroll::Company& company, QString& month, QWidget* parent)
{
    TfrmSelectHisMonth dlg(company, parent);
    if (!dlg.ReadyData())
        return false;
    // On cancel or a failed read, the caller's month is left unchanged.
    if (ui::current().execDialog(dlg) != QDialog::Accepted)
        return false;
    month = dlg.chosenMonth();
    return true;
}
