/*
 * Shows the pay of chosen months as one summary in a dialog. The month names read from the
 * database fill a checkable list and a year box, and each change of year or of a tick reruns
 * SummarizeMonths on the ticked months, stores the result in m_summary and shows it as a sheet.
 * The person, print, export and statement actions all work from that stored summary, not from the
 * list. m_filling is set while the code itself fills or ticks the list, so those changes start no
 * summing. ReadyData must run before the dialog is shown.
 */
#include "summary/uYearSummary.h"
#include "payroll/Company.h"

#include "common/Text.h"
#include "data/uDM.h"
#include "delivery/uPdfPayslips.h"
#include "printing/Preview.h"
#include "spreadsheet/SheetFile.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Used by both dialogs here. clear() drops the old items and titles before the counts are set; the
// footer takes one row more, so a sheet of 3 people with sums gets 4 rows.
void ShowSheetInTable(QTableWidget& table, const paysheet::ShownSheet& sheet)
{
    table.clear();
    table.setColumnCount(sheet.columnCount());
    table.setRowCount(sheet.rowCount() + (sheet.hasFooter() ? 1 : 0));
    QStringList titles;
    for (const paysheet::ShownColumn& c : sheet.columns)
        titles << (c.group.isEmpty() ? c.caption : c.group + QLatin1Char('\n') + c.caption);
    table.setHorizontalHeaderLabels(titles);
    // Each cell takes its column's alignment and is selectable but not editable, since the flags
    // leave out ItemIsEditable; only footer cells are bold.
    auto put = [&](int r, int c, const QString& text, bool bold) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(sheet.columns[size_t(c)].alignment);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        table.setItem(r, c, item);
    };
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c)
            put(r, c, sheet.texts[size_t(r)].value(c), false);
    if (sheet.hasFooter())
        for (int c = 0; c < sheet.columnCount(); ++c)
            put(sheet.rowCount(), c, sheet.footerTexts.value(c), true);
    // Widths are fitted after filling, so they follow the texts just put in.
    table.resizeColumnsToContents();
}

namespace {

// Whole-row single selection matters: cmdPersonClick reads currentRow() as an index into the
// summary's people.
QTableWidget* newTable(QWidget* parent)
{
    auto* t = new QTableWidget(parent);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return t;
}

} // namespace

// Only builds and wires the widgets; nothing is read from the database until ReadyData.
TfrmYearSummary::TfrmYearSummary(payroll::Company& company, const QString& programFolder, QWidget* parent)
    : QDialog(parent), m_company(company), m_programFolder(programFolder)
{
    setWindowTitle(QStringLiteral("年度工资汇总"));
    cmbYear = new QComboBox(this);
    cmbYear->setMinimumWidth(100);
    lstMonths = new QListWidget(this);
    lstMonths->setFixedWidth(150);
    lblCount = new QLabel(this);
    gridSummary = newTable(this);
    cmdPerson = new QPushButton(QStringLiteral("个人明细"), this);
    cmdPrint = new QPushButton(QStringLiteral("打印"), this);
    cmdExport = new QPushButton(spreadsheet::kExportFileCaption, this);
    cmdStatements = new QPushButton(QStringLiteral("个人年度明细"), this);
    cmdStatements->setToolTip(QStringLiteral("为每人生成一个年度明细PDF文件，按PDF工资条的密码规则加密"));
    cmdCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    // Both handlers do nothing while m_filling is set, so ReadyData and ChooseYear can fill and
    // tick the list without a summing per changed item; they sum once themselves afterwards.
    connect(cmbYear, &QComboBox::currentTextChanged, this, [this](const QString& year) {
        if (!m_filling)
            ChooseYear(year);
    });
    connect(lstMonths, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            Summarize();
    });
    // A double click on a row opens that person's months, as the button does.
    connect(gridSummary, &QTableWidget::cellDoubleClicked, this, &TfrmYearSummary::cmdPersonClick);
    connect(cmdPerson, &QPushButton::clicked, this, &TfrmYearSummary::cmdPersonClick);
    connect(cmdPrint, &QPushButton::clicked, this, &TfrmYearSummary::cmdPrintClick);
    connect(cmdExport, &QPushButton::clicked, this, &TfrmYearSummary::cmdExportClick);
    connect(cmdStatements, &QPushButton::clicked, this, &TfrmYearSummary::cmdStatementsClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    auto* yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(QStringLiteral("年度"), this));
    yearRow->addWidget(cmbYear, 1);
    left->addLayout(yearRow);
    left->addWidget(new QLabel(QStringLiteral("汇总的月度"), this));
    left->addWidget(lstMonths, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(gridSummary, 1);
    right->addWidget(lblCount);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(ui::ButtonRow({cmdPerson, cmdPrint, cmdExport, cmdStatements, cmdCancel}));
    resize(980, 600);
}

bool TfrmYearSummary::ReadyData()
{
    QStringList months;
    // On a failed read RunStep has told the operator, and ShowYearSummary then does not show the
    // dialog.
    if (!ui::RunStep(kReadDbError, [&] { months = summary::PayMonthNames(m_company.conn()); }))
        return false;
    // Clearing and filling the year box changes its current text, which would otherwise start
    // ChooseYear before all months are listed.
    m_filling = true;
    lstMonths->clear();
    for (const QString& m : months) {
        auto* item = new QListWidgetItem(m, lstMonths);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    cmbYear->clear();
    cmbYear->addItems(summary::YearsOfMonths(months));
    m_filling = false;
    // The box now shows its first entry, the latest year as YearsOfMonths orders them, and that
    // year is ticked and summed once; with no yyyyMM months the text is empty.
    ChooseYear(cmbYear->currentText());
    return true;
}

// Ticks exactly the months MonthsOfYear gives for the year and unticks all others, e.g. year 2026
// over 202512, 202601, 202602 ticks the last two; an empty year unticks everything, so the summary
// comes out empty.
void TfrmYearSummary::ChooseYear(const QString& year)
{
    QStringList all;
    for (int i = 0; i < lstMonths->count(); ++i)
        all << lstMonths->item(i)->text();
    const QStringList of = summary::MonthsOfYear(all, year);
    m_filling = true;
    for (int i = 0; i < lstMonths->count(); ++i)
        lstMonths->item(i)->setCheckState(!year.isEmpty() && of.contains(lstMonths->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    // One summing after all ticks are set, rather than one per tick.
    Summarize();
}

// The order is the list's, not the order of ticking.
QStringList TfrmYearSummary::CheckedMonths() const
{
    QStringList months;
    for (int i = 0; i < lstMonths->count(); ++i)
        if (lstMonths->item(i)->checkState() == Qt::Checked)
            months << lstMonths->item(i)->text();
    return months;
}

bool TfrmYearSummary::Summarize()
{
    summary::YearSummary s;
    const QStringList months = CheckedMonths();
    // The result goes into a local first and replaces m_summary only when the read succeeded, so a
    // failed read leaves the previous summary and table in place.
    if (!ui::RunStep(kReadDbError, [&] { s = summary::SummarizeMonths(m_company, months); }))
        return false;
    m_summary = std::move(s);
    ShowSheetInTable(*gridSummary, summary::SummarySheet(m_summary));
    // The count line uses the new summary's period and number of people; with nothing ticked it
    // asks for months instead.
    lblCount->setText(months.isEmpty() ? QStringLiteral("请勾选要汇总的月度")
                                       : QStringLiteral("%1：%2个月，%3人").arg(period()).arg(months.size()).arg(m_summary.people.size()));
    return true;
}

QString TfrmYearSummary::title() const
{
    // The outer trimmed() drops the blank left when the company name or the period is empty.
    return QStringLiteral("%1 %2工资汇总").arg(m_summary.company.trimmed(), period()).trimmed();
}

bool TfrmYearSummary::haveRows()
{
    // Every action that needs people refuses here with a message when the stored summary has none,
    // e.g. when nothing is ticked.
    if (m_summary.people.empty()) {
        ui::ShowError(QStringLiteral("所选月度没有工资数据！"));
        return false;
    }
    return true;
}

void TfrmYearSummary::cmdPersonClick()
{
    if (!haveRows())
        return;
    const int row = gridSummary->currentRow();
    // The row is taken as an index into people; no selection (-1) and the footer row, at index
    // people.size(), fall outside and get the message.
    if (row < 0 || size_t(row) >= m_summary.people.size()) {
        ui::ShowError(QStringLiteral("请首先选择要查看的职员！"));
        return;
    }
    TfrmPersonYear dlg(m_summary, m_summary.people[size_t(row)], this);
    ui::current().execDialog(dlg);
}

void TfrmYearSummary::cmdPrintClick()
{
    if (haveRows())
        PreviewGrid(title(), summary::SummarySheet(m_summary), this);
}

void TfrmYearSummary::cmdExportClick()
{
    if (haveRows())
        spreadsheet::ExportSheetAs(SafeFileName(QStringLiteral("工资汇总_%1.xlsx").arg(period())), title(),
                                   summary::SummarySheet(m_summary), QStringLiteral("工资汇总已导出到："));
}

// The statement files are written under the default PDF folder of the period, through the same
// private-PDF dialog as the payslips.
void TfrmYearSummary::cmdStatementsClick()
{
    if (!haveRows())
        return;
    const QString p = period();
    const QString folder = delivery::DefaultPdfFolder(m_programFolder, p);
    // The window's summary is the one the files show, whatever is ticked meanwhile.
    auto job = [this, s = m_summary, p](const delivery::PdfRunOptions& o, const delivery::PdfProgress& progress) {
        // Each entry holds the person's department, name and file name and a function that builds
        // the PDF from the copied summary only when it is called.
        std::vector<delivery::PrivatePdf> files;
        for (const summary::YearPerson& person : s.people)
            files.push_back({person.department, person.name, summary::PersonStatementFileName(person, p),
                             [&s, &person, &p] { return summary::PersonStatementPdf(s, person, p); }});
        return delivery::WritePrivatePdfs(m_company.conn(), files, o, progress);
    };
    ShowPrivatePdfs(QStringLiteral("生成个人年度明细 - %1").arg(p), QStringLiteral("个人年度明细"), job, folder, this);
}

// Title and sheet are built once here and kept as the dialog's own values, so printing uses
// exactly the sheet shown.
TfrmPersonYear::TfrmPersonYear(const summary::YearSummary& summary, const summary::YearPerson& person, QWidget* parent)
    : QDialog(parent),
      m_title(QStringLiteral("%1 %2 %3工资明细").arg(person.department, person.name, summary::PeriodName(summary.months)).trimmed()),
      m_sheet(summary::PersonSheet(summary, person))
{
    setWindowTitle(QStringLiteral("个人明细 - %1 %2").arg(person.department, person.name).trimmed());
    gridMonths = newTable(this);
    ShowSheetInTable(*gridMonths, m_sheet);
    cmdPrint = new QPushButton(QStringLiteral("打印"), this);
    cmdCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    connect(cmdPrint, &QPushButton::clicked, this, &TfrmPersonYear::cmdPrintClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(m_title, this));
    layout->addWidget(gridMonths, 1);
    layout->addLayout(ui::ButtonRow({cmdPrint, cmdCancel}));
    resize(900, 420);
}

void TfrmPersonYear::cmdPrintClick()
{
    PreviewGrid(m_title, m_sheet, this);
}

// The dialog opens only when the month names could be read.
void ShowYearSummary(payroll::Company& company, const QString& programFolder, QWidget* parent)
{
    TfrmYearSummary dlg(company, programFolder, parent);
    if (dlg.ReadyData())
        ui::current().execDialog(dlg);
}
