#pragma once
#include "delivery/PdfPayslip.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace payroll {
class Company;
}

// What the window writes with the chosen options, telling progress; the run's outcome.
using PdfJob = std::function<delivery::PdfRun(const delivery::PdfRunOptions&, const delivery::PdfProgress&)>;

// 生成PDF工资条: one PDF payslip per pay row of a month into a chosen folder, encrypted
// with the employee's password by default. The same window writes other private PDFs
// (a person's year statement) through a job of its own.
class TfrmPdfPayslips : public QDialog {
    Q_OBJECT
public:
    TfrmPdfPayslips(payroll::Company& company, const QString& month, const QString& folder, QWidget* parent = nullptr,
                    const payroll::OutputScope& scope = {});
    // `what` names the files in the closing message.
    TfrmPdfPayslips(const QString& title, const QString& what, PdfJob job, const QString& folder, QWidget* parent = nullptr);

    // The options as the controls hold them.
    delivery::PdfRunOptions options() const;
    // Writes the files with progress; false when the folder is missing. The closing
    // message names what was not written.
    bool cmdStartClick();
    void cmdFolderClick();
    void cmdStopClick() { m_stop = true; }

    QLineEdit* EditFolder;
    QPushButton* cmdFolder;
    QCheckBox* chkEncrypt;
    QComboBox* cmbRule;
    QProgressBar* ProgressBar1;
    QLabel* lblProgress;
    QPushButton* cmdStart;
    QPushButton* cmdStop;
    QPushButton* cmdCancel;

    const delivery::PdfRun& lastRun() const { return m_run; }

private:
    void setRunning(bool running);

    QString m_what;
    PdfJob m_job;
    bool m_stop = false;
    delivery::PdfRun m_run;
};

// Opens the window for another private PDF job, modal.
void ShowPrivatePdfs(const QString& title, const QString& what, PdfJob job, const QString& folder, QWidget* parent);

void ShowPdfPayslips(payroll::Company& company, const QString& month, const QString& folder, QWidget* parent,
                     const payroll::OutputScope& scope = {});
