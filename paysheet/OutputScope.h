#pragma once
#include "payroll/OutputScope.h"
#include "paysheet/ShownSheet.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <optional>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace grid {
class DBGrid;
}

namespace paysheet {

// The rows of a shown sheet within the scope, in the sheet's order (its footer left out
// unless all rows are kept).
ShownSheet InScope(const ShownSheet& sheet, const payroll::OutputScope& scope);

// The IDs of the rows selected on a pay sheet grid, in the shown order.
std::vector<qint64> SelectedPayRows(const grid::DBGrid& grid);

// 输出范围: "全部" / "选中的N行" / "部门：" with a list.
class TfrmOutputScope : public QDialog {
    Q_OBJECT
public:
    TfrmOutputScope(const std::vector<qint64>& selected, const QStringList& departments, QWidget* parent = nullptr);
    payroll::OutputScope scope() const;

    QRadioButton* rbAll;
    QRadioButton* rbSelected;
    QRadioButton* rbDepartment;
    QComboBox* cmbDepartment;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    std::vector<qint64> m_selected;
};

// The scope of an output: asked when two or more rows are selected or the month has
// several departments, else all rows. None when the operator cancels.
std::optional<payroll::OutputScope> AskOutputScope(const std::vector<qint64>& selected, const QStringList& departments,
                                          QWidget* parent = nullptr);

} // namespace paysheet
