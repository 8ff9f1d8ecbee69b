/*
 * A dialog that writes one month's electronic payslip workbooks into a folder the operator picks,
 * using a template workbook. The path box is read-only: a double-click on it or the choose button
 * opens the folder chooser. Start calls WritePayslips, which reports progress as done/total in a
 * label. While that runs, m_running is set and the dialog will not close. After a completed run
 * the summary is shown and the folder is opened. ShowEleGZBill builds the dialog on the stack and
 * runs it.
 */
#include "spreadsheet/uEleGZBill.h"
#include "spreadsheet/Payslips.h"

#include "common/Text.h"
#include "common/uCommon.h"
#include "data/uDM.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmEleEleGZBill::TfrmEleEleGZBill(payroll::Company& company, const QString& month, const QString& templatePath, QWidget* parent,
                                   const payroll::OutputScope& scope)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_company(company), m_month(month),
      m_template(templatePath), m_scope(scope)
{
    setWindowTitle(QStringLiteral("生成电子工资条(直接按打印格式，生成Excel工资条文件，用于通过Excel发送工资条)"));
    EditPath = new QLineEdit(this);
    EditPath->setReadOnly(true);
    EditPath->setMinimumWidth(360);
    // The filter lets eventFilter turn a double-click on the read-only path into the folder
    // chooser.
    EditPath->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("选择"), this);
    lblHint = new QLabel(this);
    lblHint->setMinimumWidth(120);
    Button2 = new QPushButton(QStringLiteral("开始生成"), this);
    Button3 = new QPushButton(QStringLiteral("关闭"), this);
    connect(Button1, &QPushButton::clicked, this, &TfrmEleEleGZBill::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmEleEleGZBill::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmEleEleGZBill::Button3Click);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("指定电子工资条的存放路径："), this), 0, 0, 1, 2);
    grid->addWidget(EditPath, 1, 0);
    grid->addWidget(Button1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("电子工资条生成进度提示："), this), 2, 0, 1, 2);
    grid->addWidget(lblHint, 3, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(ui::ButtonRow({Button2, Button3}));
    // SetFixedSize holds the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmEleEleGZBill::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditPath && event->type() == QEvent::MouseButtonDblClick) {
        Button1Click();
        // Returning true consumes the double-click, so the line edit does not also act on it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmEleEleGZBill::Button1Click()
{
    QString folder = EditPath->text();
    // folder goes in holding the current path; the edit changes only when SelectFolder returns
    // true.
    if (ui::SelectFolder(this, QStringLiteral("选择电子工资条存放路径"), QString(), folder))
        EditPath->setText(folder);
}

void TfrmEleEleGZBill::Button2Click()
{
    const QString folder = EditPath->text();
    if (folder.isEmpty()) {
        ui::ShowError(QStringLiteral("请指定电子工资条的存放路径！"));
        return;
    }
    spreadsheet::PayslipRun run;
    m_running = true;
    Button2->setEnabled(false);
    // read is false when the step did not complete, and then nothing follows but re-enabling
    // Start.
    const bool read = ui::RunStep(kReadDbError, [&] {
        run = spreadsheet::WritePayslips(m_company, m_month, m_template, folder, [this](int done, int total) {
                                             lblHint->setText(QStringLiteral("%1/%2").arg(done).arg(total));
                                             // Only non-input events are pumped, so the label
                                             // repaints while clicks and keys wait; a second Start
                                             // or a close cannot slip in mid-run.
                                             QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                         },
                                         m_scope);
    });
    // Cleared before any message, so the dialog can close again whether or not the run succeeded.
    m_running = false;
    if (!read) {
        Button2->setEnabled(true); // nothing was written
        return;
    }
    // After a completed run Start stays disabled; only a failed read enables it again.
    ui::ShowMessage(spreadsheet::PayslipRunSummary(run));
    // Opening the folder is a separate step: if it fails, a message is shown and the written files
    // stay.
    if (!RunFile(folder, QString()))
        ui::ShowError(CannotOpenMessage(folder));
}

void TfrmEleEleGZBill::Button3Click()
{
    reject();
}

void TfrmEleEleGZBill::reject()
{
    // Both Button3 and Escape arrive here; while m_running is set the request is dropped.
    if (!m_running) // a generation under way ends first
        QDialog::reject();
}

void ShowEleGZBill(payroll::Company& company, const QString& month, const QString& templatePath, QWidget* parent,
                   const payroll::OutputScope& scope)
{
    // dlg holds a reference to company, which must outlive the modal run.
    TfrmEleEleGZBill dlg(company, month, templatePath, parent, scope);
    ui::current().execDialog(dlg);
}
