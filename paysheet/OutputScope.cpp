/*
 * Narrows a pay sheet output to all rows, the selected rows, or one department. SelectedPayRows
 * collects the IDs of the grid's selected pay rows. AskOutputScope shows TfrmOutputScope only when
 * two or more rows are selected or there are two or more departments. InScope then filters a shown
 * sheet's rows by the resulting scope.
 */
#include "paysheet/OutputScope.h"

#include "paysheet/PaySheet.h"
#include "platform/db/Connection.h"
#include "platform/grid/DBGrid.h"
#include "platform/ui/Ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace paysheet {

ShownSheet InScope(const ShownSheet& sheet, const payroll::OutputScope& scope)
{
    if (scope.kind == payroll::OutputScope::Kind::All)
        return sheet;
    // A missing ID column gives each row ID 0, and a missing department column an empty
    // department; both are still judged by scope.includes.
    const int id = sheet.columnOfField(QStringLiteral("ID"));
    const int department = sheet.columnOfField(QStringLiteral("DepartName"));
    ShownSheet out = sheet;
    out.texts.clear();
    out.values.clear();
    // Footer rows are cleared and not rebuilt here; only the body rows that pass are copied.
    out.footerTexts.clear();
    out.footerValues.clear();
    for (int r = 0; r < sheet.rowCount(); ++r) {
        const qint64 rowId = id < 0 ? 0 : sheet.values[size_t(r)][size_t(id)].toLongLong();
        const QString rowDepartment = department < 0 ? QString() : sheet.texts[size_t(r)][department];
        if (!scope.includes(rowId, rowDepartment))
            continue;
        out.texts.push_back(sheet.texts[size_t(r)]);
        out.values.push_back(sheet.values[size_t(r)]);
    }
    return out;
}

std::vector<qint64> SelectedPayRows(const grid::DBGrid& grid)
{
    std::vector<qint64> ids;
    const int id = grid.columnOfField(QStringLiteral("ID"));
    const db::RecordSet* rs = grid.recordSet();
    if (id < 0 || !rs || !rs->isOpen() || !grid.view()->selectionModel())
        return ids;
    // The record set's field index can differ from the grid's column index, so values are read by
    // the former.
    const int field = rs->fieldIndex(QStringLiteral("ID"));
    QModelIndexList rows = grid.view()->selectionModel()->selectedRows();
    // Sorting by row number keeps the IDs in grid order, not in the order the rows were selected.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& r : rows)
        ids.push_back(rs->valueAt(r.row(), field).toLongLong());
    return ids;
}

TfrmOutputScope::TfrmOutputScope(const std::vector<qint64>& selected, const QStringList& departments, QWidget* parent)
    : QDialog(parent), m_selected(selected)
{
    setWindowTitle(QStringLiteral("输出范围"));
    rbAll = new QRadioButton(QStringLiteral("全部"), this);
    rbSelected = new QRadioButton(QStringLiteral("选中的%1行").arg(selected.size()), this);
    // The selection choice needs at least two selected rows, and the department choice at least
    // two departments.
    rbSelected->setEnabled(selected.size() > 1);
    rbDepartment = new QRadioButton(QStringLiteral("部门："), this);
    rbDepartment->setEnabled(departments.size() > 1);
    cmbDepartment = new QComboBox(this);
    for (const QString& d : departments)
        cmbDepartment->addItem(d.isEmpty() ? QStringLiteral("（无部门）") : d, d);
    cmbDepartment->setEnabled(false);
    connect(rbDepartment, &QRadioButton::toggled, cmbDepartment, &QWidget::setEnabled);
    (selected.size() > 1 ? rbSelected : rbAll)->setChecked(true);
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* department = new QHBoxLayout;
    department->addWidget(rbDepartment);
    department->addWidget(cmbDepartment, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbAll);
    layout->addWidget(rbSelected);
    layout->addLayout(department);
    layout->addLayout(buttons);
}

payroll::OutputScope TfrmOutputScope::scope() const
{
    payroll::OutputScope s;
    // With 全部 checked, the default-constructed scope is returned.
    if (rbSelected->isChecked()) {
        s.kind = payroll::OutputScope::Kind::Selected;
        s.ids = QSet<qint64>(m_selected.begin(), m_selected.end());
    } else if (rbDepartment->isChecked()) {
        s.kind = payroll::OutputScope::Kind::Department;
        s.department = cmbDepartment->currentData().toString();
    }
    return s;
}

std::optional<payroll::OutputScope> AskOutputScope(const std::vector<qint64>& selected, const QStringList& departments, QWidget* parent)
{
    // With nothing to choose, the dialog is skipped and the default-constructed scope is returned;
    // a cancelled dialog gives nullopt.
    if (selected.size() < 2 && departments.size() < 2)
        return payroll::OutputScope{};
    TfrmOutputScope dlg(selected, departments, parent);
    if (ui::current().execDialog(dlg) != QDialog::Accepted)
        return std::nullopt;
    return dlg.scope();
}

} // namespace paysheet
