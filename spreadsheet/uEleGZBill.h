#pragma once
#include "paysheet/OutputScope.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
namespace payroll {
class Company;
}

// Writes one payslip workbook per pay row of a month into a chosen folder.
class TfrmEleEleGZBill : public QDialog {
    Q_OBJECT
public:
    TfrmEleEleGZBill(payroll::Company& company, const QString& month, const QString& templatePath, QWidget* parent = nullptr,
                     const payroll::OutputScope& scope = {});

    void Button1Click();
    void Button2Click();
    void Button3Click();

    QLineEdit* EditPath;
    QPushButton* Button1;
    QLabel* lblHint;
    QPushButton* Button2;
    QPushButton* Button3;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    payroll::Company& m_company;
    QString m_month;
    QString m_template;
    payroll::OutputScope m_scope;
    bool m_running = false;
};

// Opens the payslip writer for a month and its template workbook.
void ShowEleGZBill(payroll::Company& company, const QString& month, const QString& templatePath, QWidget* parent = nullptr,
                   const payroll::OutputScope& scope = {});
