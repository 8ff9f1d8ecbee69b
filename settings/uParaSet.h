#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
namespace payroll {
class Company;
}

// The basic parameters: company name, payslip height, day printing, decimals, zero items.
class TfrmParaSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmParaSet(payroll::Company& company, QWidget* parent = nullptr);

    // Loads the stored parameters into the controls (defaults where unreadable).
    void ReadyData();
    // Checks and stores; true when stored (the dialog may close).
    bool SaveData();
    void cmdSHClick();
    // Puts a standard height ("A4", "A5", "B5") into the height box.
    void SetStandardHeight(const QString& paper);
    // The height box's text, as typed.
    QString heightText() const;

    QLineEdit* EditEntName;
    QLineEdit* EditBillHeight;
    QPushButton* Button1;
    QMenu* PopupMenu1;
    QComboBox* cmbPrintDays;
    QComboBox* cmbShowFloat;
    QCheckBox* chkHideZero;
    QPushButton* cmdSH;
    QPushButton* cmdCancel;

private:
    void showHeight(double height);

    payroll::Company& m_company;
};

// Creates the dialog, loads it and shows it modally; true when the operator saved.
bool ShowParaSet(payroll::Company& company, QWidget* parent);

inline const QString kMinHeightMessage = QStringLiteral("工资条的最小高度为43毫米！");
