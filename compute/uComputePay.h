#pragma once
#include "payroll/ComputePay.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
namespace payroll {
class Company;
}

// 计算工资 - <月度>: what computing the month would change (person, item, old → new), what
// it could not compute and why, and the schemes' costs; 确定 stores it all at once, 取消
// stores nothing.
class TfrmComputePay : public QDialog {
    Q_OBJECT
public:
    TfrmComputePay(payroll::Company& company, payroll::MonthComputation computation, QWidget* parent = nullptr);

    // Fills the lists from the computation.
    void ReadyData();
    // Stores the computation; false after the message when it is refused or fails.
    bool SaveData();
    void cmdOKClick();

    QLabel* lblSummary;
    QLabel* lblFault;
    QTabWidget* tabs;
    QTableWidget* gridChanges;
    QTableWidget* gridProblems;
    QTableWidget* gridCosts;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    payroll::Company& m_company;
    payroll::MonthComputation m_c;
};

// Computes the month within the scope and shows the result; the month's tax month is
// asked first when its name is none and none is stored. True when the operator stored it.
bool ShowComputePay(payroll::Company& company, const QString& month, const payroll::OutputScope& scope, QWidget* parent);
