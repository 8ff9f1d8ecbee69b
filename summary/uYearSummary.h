#pragma once
#include "summary/YearSummary.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
namespace payroll {
class Company;
}

// 年度工资汇总: the pay of chosen months per department and name, an item per caption.
// A year is chosen from the "yyyyMM" month names; any month can be ticked on or off.
class TfrmYearSummary : public QDialog {
    Q_OBJECT
public:
    TfrmYearSummary(payroll::Company& company, const QString& programFolder, QWidget* parent = nullptr);

    // Lists the months and years and sums the latest year; false when the months cannot
    // be read (the operator has been told).
    bool ReadyData();
    // Ticks the months of a year (and only them) and sums them again.
    void ChooseYear(const QString& year);
    // The ticked months, in the list's order.
    QStringList CheckedMonths() const;
    // Sums the ticked months and shows them; false when they cannot be read.
    bool Summarize();

    void cmdPersonClick();
    void cmdPrintClick();
    void cmdExportClick();
    void cmdStatementsClick();

    const summary::YearSummary& shownSummary() const { return m_summary; }
    QString period() const { return summary::PeriodName(m_summary.months); }

    QComboBox* cmbYear;
    QListWidget* lstMonths;
    QLabel* lblCount;
    QTableWidget* gridSummary;
    QPushButton* cmdPerson;
    QPushButton* cmdPrint;
    QPushButton* cmdExport;
    QPushButton* cmdStatements;
    QPushButton* cmdCancel;

private:
    QString title() const;
    bool haveRows();

    payroll::Company& m_company;
    QString m_programFolder;
    summary::YearSummary m_summary;
    bool m_filling = false;
};

// 个人明细: one person's months of the summary, with their sums.
class TfrmPersonYear : public QDialog {
    Q_OBJECT
public:
    TfrmPersonYear(const summary::YearSummary& summary, const summary::YearPerson& person, QWidget* parent = nullptr);
    void cmdPrintClick();

    QTableWidget* gridMonths;
    QPushButton* cmdPrint;
    QPushButton* cmdCancel;

private:
    QString m_title;
    paysheet::ShownSheet m_sheet;
};

// Fills a table with a sheet: its titles (two levels on two lines), its rows and its
// footer as a last, bold row.
void ShowSheetInTable(QTableWidget& table, const paysheet::ShownSheet& sheet);

void ShowYearSummary(payroll::Company& company, const QString& programFolder, QWidget* parent);
