#pragma once
#include "delivery/PdfPayslip.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDM;

// 生成PDF工资条: one PDF payslip per pay row of a month into a chosen folder, encrypted
// with the employee's password by default.
class TfrmPdfPayslips : public QDialog {
    Q_OBJECT
public:
    TfrmPdfPayslips(TDM& dm, const QString& month, const QString& folder, QWidget* parent = nullptr,
                    const paysheet::OutputScope& scope = {});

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

    TDM& m_dm;
    QString m_month;
    paysheet::OutputScope m_scope;
    bool m_stop = false;
    delivery::PdfRun m_run;
};

void ShowPdfPayslips(TDM& dm, const QString& month, const QString& folder, QWidget* parent,
                     const paysheet::OutputScope& scope = {});
