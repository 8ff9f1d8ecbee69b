#pragma once
#include "payroll/Employees.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTableWidget;
namespace payroll {
class Company;
}

// 职员档案: the employee directory, edited in place and stored as a whole.
class TfrmEmployees : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEmployees(payroll::Company& company, QWidget* parent = nullptr);

    // Loads the stored directory; false (and the message shown) when it cannot be read.
    bool ReadyData();
    // Checks every entry and stores the directory; false, with every fault named at once
    // and nothing stored, when an entry is wrong or the database refuses.
    bool SaveData();
    // The entries as the table shows them now, in its order; each value that is no value
    // of its column goes to faults (when given), naming the row and the column.
    std::vector<payroll::Employee> shownEntries(QStringList* faults = nullptr) const;
    // Whether the table holds edits not stored yet.
    bool modified() const { return m_modified; }

    void cmdAddClick();
    void cmdDeleteClick();
    void cmdFromSheetClick();
    void cmdImportClick();
    void cmdSHClick();

    QTableWidget* gridEmp;
    QCheckBox* chkShowPassword;
    QPushButton* cmdAdd;
    QPushButton* cmdDelete;
    QPushButton* cmdFromSheet;
    QPushButton* cmdImport;
    QPushButton* cmdSH;
    QPushButton* cmdCancel;

    // 退出 and Esc: edits not stored are given up only when the operator says so.
    void reject() override;

private:
    void showEntries(const std::vector<payroll::Employee>& entries);

    payroll::Company& m_company;
    bool m_modified = false;
};

// The shortest payslip password the directory takes.
inline constexpr int kMinSlipPassword = 6;

// Shows the directory modally; true when the operator saved.
bool ShowEmployees(payroll::Company& company, QWidget* parent);
