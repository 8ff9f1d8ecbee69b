/*
 * Runs a PDF-writing job from a small dialog. The operator picks a folder, whether to encrypt, and
 * a password rule; cmdStartClick then hands those options to the job. The job reports progress
 * through a callback, which repaints the window and carries the stop request back. The payslip
 * constructor wraps delivery::WritePdfPayslips for one month and scope, while ShowPrivatePdfs
 * passes any other job. The outcome of the last run stays in m_run for the closing summary and
 * lastRun().
 */
#include "delivery/uPdfPayslips.h"
#include "payroll/Company.h"

#include "data/uDM.h"
#include "platform/ui/Ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPdfPayslips::TfrmPdfPayslips(payroll::Company& company, const QString& month, const QString& folder, QWidget* parent,
                                 const payroll::OutputScope& scope)
    : TfrmPdfPayslips(QStringLiteral("生成PDF工资条 - %1").arg(month), QStringLiteral("PDF工资条"),
                      [&company, month, scope](const delivery::PdfRunOptions& chosen, const delivery::PdfProgress& progress) {
                          // The company is held by reference, and the month and scope are copied
                          // into the job. The scope given here replaces whatever scope the chosen
                          // options carry.
                          delivery::PdfRunOptions o = chosen;
                          o.scope = scope;
                          return delivery::WritePdfPayslips(company, month, o, progress);
                      },
                      folder, parent)
{
}

TfrmPdfPayslips::TfrmPdfPayslips(const QString& title, const QString& what, PdfJob job, const QString& folder, QWidget* parent)
    : QDialog(parent), m_what(what), m_job(std::move(job))
{
    setWindowTitle(title);
    // The folder is shown with native separators and converted back in options().
    EditFolder = new QLineEdit(QDir::toNativeSeparators(folder), this);
    EditFolder->setMinimumWidth(320);
    cmdFolder = new QPushButton(QStringLiteral("选择"), this);
    chkEncrypt = new QCheckBox(QStringLiteral("加密（需要密码才能打开）"), this);
    chkEncrypt->setChecked(true);
    cmbRule = new QComboBox(this);
    cmbRule->addItems(delivery::PasswordRuleCaptions());
    // The rule list is enabled only while encryption is ticked; setRunning keeps the same
    // condition.
    connect(chkEncrypt, &QCheckBox::toggled, cmbRule, &QWidget::setEnabled);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setTextVisible(false);
    lblProgress = new QLabel(this);
    lblProgress->setMinimumWidth(90);
    cmdStart = new QPushButton(QStringLiteral("开始生成"), this);
    cmdStop = new QPushButton(QStringLiteral("停止"), this);
    cmdStop->setEnabled(false);
    cmdCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    connect(cmdFolder, &QPushButton::clicked, this, &TfrmPdfPayslips::cmdFolderClick);
    connect(cmdStart, &QPushButton::clicked, this, &TfrmPdfPayslips::cmdStartClick);
    connect(cmdStop, &QPushButton::clicked, this, &TfrmPdfPayslips::cmdStopClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("存放文件夹"), this), 0, 0);
    grid->addWidget(EditFolder, 0, 1);
    grid->addWidget(cmdFolder, 0, 2);
    grid->addWidget(chkEncrypt, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密码规则"), this), 2, 0);
    grid->addWidget(cmbRule, 2, 1, 1, 2);
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProgressBar1, 1);
    progress->addWidget(lblProgress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdStart, cmdStop, cmdCancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(progress);
    layout->addLayout(buttons);
}

delivery::PdfRunOptions TfrmPdfPayslips::options() const
{
    delivery::PdfRunOptions o;
    o.folder = QDir::fromNativeSeparators(EditFolder->text().trimmed());
    o.encrypt = chkEncrypt->isChecked();
    // The combo's index is cast straight to PasswordRule, so the captions from
    // PasswordRuleCaptions must stay in the enum's order.
    o.rule = delivery::PasswordRule(cmbRule->currentIndex());
    return o;
}

void TfrmPdfPayslips::cmdFolderClick()
{
    const QString folder = ui::current().folderName(QStringLiteral("选择存放PDF工资条的文件夹"), EditFolder->text());
    // An empty answer (the chooser was cancelled) leaves the typed folder as it is.
    if (!folder.isEmpty())
        EditFolder->setText(QDir::toNativeSeparators(folder));
}

void TfrmPdfPayslips::setRunning(bool running)
{
    // Everything but 停止 is locked during a run, including 退出, so the dialog cannot be dismissed
    // from its buttons while the job is inside the callback.
    for (QWidget* w : std::initializer_list<QWidget*>{EditFolder, cmdFolder, chkEncrypt, cmdStart, cmdCancel})
        w->setEnabled(!running);
    cmbRule->setEnabled(!running && chkEncrypt->isChecked());
    cmdStop->setEnabled(running);
}

bool TfrmPdfPayslips::cmdStartClick()
{
    const delivery::PdfRunOptions o = options();
    // A blank or absent folder stops here, and the job never starts.
    if (o.folder.isEmpty() || !QDir(o.folder).exists()) {
        ui::ShowError(QStringLiteral("请选择存在的文件夹用来存放PDF工资条！"));
        return false;
    }
    // The stop flag is cleared for each run, so a stop pressed during an earlier run does not cut
    // this one.
    m_stop = false;
    setRunning(true);
    m_run = m_job(o, [this](int done, int total) {
        // The maximum is at least 1, because a total of 0 would make both bounds 0, which shows a
        // busy bar. For example, 3 done of 10 fills 3/10 of the bar and the label reads 3/10.
        ProgressBar1->setMaximum(std::max(total, 1));
        ProgressBar1->setValue(done);
        lblProgress->setText(QStringLiteral("%1/%2").arg(done).arg(total));
        QCoreApplication::processEvents(); // the window repaints and 停止 can be pressed
        // Returning false is the job's signal to stop; 停止 sets m_stop during the processEvents
        // call above.
        return !m_stop;
    });
    setRunning(false);
    // The summary is built from the run's outcome even after a stop, and the method still returns
    // true.
    ui::ShowMessage(delivery::PdfRunSummary(m_run, m_what));
    return true;
}

// Opens the dialog modally and ignores how it closed; the operator learns the result only from the
// summary message.
void ShowPrivatePdfs(const QString& title, const QString& what, PdfJob job, const QString& folder, QWidget* parent)
{
    TfrmPdfPayslips dlg(title, what, std::move(job), folder, parent);
    ui::current().execDialog(dlg);
}

void ShowPdfPayslips(payroll::Company& company, const QString& month, const QString& folder, QWidget* parent,
                     const payroll::OutputScope& scope)
{
    TfrmPdfPayslips dlg(company, month, folder, parent, scope);
    ui::current().execDialog(dlg);
}
