#pragma once
#include "delivery/Directory.h"

#include <QDialog>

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
    // Checks every entry and stores the directory; false, with the fault named and nothing
    // stored, when an entry is wrong or the database refuses.
    bool SaveData();
    // The entries as the table shows them now, in its order.
    std::vector<delivery::Employee> shownEntries() const;

    void cmdAddClick();
    void cmdDeleteClick();
    void cmdFromSheetClick();
    void cmdImportClick();
    void cmdSHClick();

    QTableWidget* gridEmp;
    QPushButton* cmdAdd;
    QPushButton* cmdDelete;
    QPushButton* cmdFromSheet;
    QPushButton* cmdImport;
    QPushButton* cmdSH;
    QPushButton* cmdCancel;

private:
    void showEntries(const std::vector<delivery::Employee>& entries);

    payroll::Company& m_company;
};

// Shows the directory modally; true when the operator saved.
bool ShowEmployees(payroll::Company& company, QWidget* parent);
