#include "delivery/uEmployees.h"
#include "payroll/Company.h"

#include "common/uCommon.h"
#include "data/uDM.h"
#include "platform/ui/Ui.h"
#include "platform/xls/XlsTable.h"
#include "spreadsheet/Import.h"
#include "spreadsheet/uExcelLoadIn.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kColumns = 8;
const int kWidths[kColumns] = {90, 80, 70, 100, 170, 160, 90, 120};

// The entry's ID rides along in the first cell of its row.
constexpr int kIdRole = Qt::UserRole + 1;

QStringList textsOf(const delivery::Employee& e)
{
    return {e.department, e.name, e.position, e.mobile, e.email, e.idCard, e.slipPassword, e.memo};
}

} // namespace

TfrmEmployees::TfrmEmployees(payroll::Company& company, QWidget* parent)
    : QDialog(parent), m_company(company)
{
    setWindowTitle(QStringLiteral("职员档案"));
    gridEmp = new QTableWidget(0, kColumns, this);
    gridEmp->setHorizontalHeaderLabels(delivery::DirectoryCaptions());
    gridEmp->verticalHeader()->setDefaultSectionSize(24);
    for (int c = 0; c < kColumns; ++c)
        gridEmp->setColumnWidth(c, kWidths[c]);
    gridEmp->horizontalHeader()->setStretchLastSection(true);
    gridEmp->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridEmp->setEditTriggers(QAbstractItemView::AllEditTriggers);

    cmdAdd = new QPushButton(QStringLiteral("增加"), this);
    cmdDelete = new QPushButton(QStringLiteral("删除"), this);
    cmdFromSheet = new QPushButton(QStringLiteral("从工资表补全"), this);
    cmdImport = new QPushButton(QStringLiteral("从Excel导入"), this);
    cmdSH = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdCancel = new QPushButton(QStringLiteral("退出(&X)"), this);
    connect(cmdAdd, &QPushButton::clicked, this, &TfrmEmployees::cmdAddClick);
    connect(cmdDelete, &QPushButton::clicked, this, &TfrmEmployees::cmdDeleteClick);
    connect(cmdFromSheet, &QPushButton::clicked, this, &TfrmEmployees::cmdFromSheetClick);
    connect(cmdImport, &QPushButton::clicked, this, &TfrmEmployees::cmdImportClick);
    connect(cmdSH, &QPushButton::clicked, this, &TfrmEmployees::cmdSHClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAdd, cmdDelete, cmdFromSheet, cmdImport})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdSH);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridEmp);
    layout->addLayout(buttons);
    resize(980, 520);
}

void TfrmEmployees::showEntries(const std::vector<delivery::Employee>& entries)
{
    gridEmp->setRowCount(int(entries.size()));
    for (int r = 0; r < int(entries.size()); ++r) {
        const QStringList texts = textsOf(entries[size_t(r)]);
        for (int c = 0; c < kColumns; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c == 0)
                item->setData(kIdRole, entries[size_t(r)].id);
            gridEmp->setItem(r, c, item);
        }
    }
}

std::vector<delivery::Employee> TfrmEmployees::shownEntries() const
{
    std::vector<delivery::Employee> out;
    for (int r = 0; r < gridEmp->rowCount(); ++r) {
        auto text = [&](int c) { return gridEmp->item(r, c) ? gridEmp->item(r, c)->text().trimmed() : QString(); };
        delivery::Employee e;
        e.id = gridEmp->item(r, 0) ? gridEmp->item(r, 0)->data(kIdRole).toLongLong() : 0;
        e.department = text(0);
        e.name = text(1);
        e.position = text(2);
        e.mobile = text(3);
        e.email = text(4);
        e.idCard = text(5);
        e.slipPassword = text(6);
        e.memo = text(7);
        out.push_back(std::move(e));
    }
    return out;
}

bool TfrmEmployees::ReadyData()
{
    std::vector<delivery::Employee> entries;
    if (!ui::RunStep(kReadDbError, [&] { entries = delivery::ReadDirectory(m_company.conn()); }))
        return false;
    showEntries(entries);
    return true;
}

bool TfrmEmployees::SaveData()
{
    const std::vector<delivery::Employee> entries = shownEntries();
    const QString fault = delivery::CheckDirectory(entries);
    if (!fault.isEmpty()) {
        ui::ShowError(fault);
        return false;
    }
    if (!ui::RunStep(kStoreDbError, [&] { delivery::StoreDirectory(m_company.conn(), entries); }))
        return false;
    return ReadyData(); // the stored order and IDs
}

void TfrmEmployees::cmdAddClick()
{
    const int row = gridEmp->rowCount();
    gridEmp->insertRow(row);
    for (int c = 0; c < kColumns; ++c)
        gridEmp->setItem(row, c, new QTableWidgetItem);
    gridEmp->item(row, 0)->setData(kIdRole, 0);
    gridEmp->setCurrentCell(row, 1);
    gridEmp->editItem(gridEmp->item(row, 1));
}

void TfrmEmployees::cmdDeleteClick()
{
    const int row = gridEmp->currentRow();
    if (row < 0)
        return;
    const QString name = gridEmp->item(row, 1) ? gridEmp->item(row, 1)->text() : QString();
    if (!ui::current().question(QStringLiteral("您确认删除职员“%1”的档案吗？").arg(name)))
        return;
    gridEmp->removeRow(row);
}

void TfrmEmployees::cmdFromSheetClick()
{
    std::vector<delivery::Employee> entries = shownEntries();
    std::vector<delivery::Employee> missing;
    if (!ui::RunStep(kReadDbError, [&] { missing = delivery::MissingFromPayRows(m_company.conn(), entries); }))
        return;
    delivery::MergeEntries(entries, missing);
    showEntries(entries);
    ui::ShowMessage(missing.empty() ? QStringLiteral("工资表中的职员都已经在档案中了。")
                                    : QStringLiteral("从工资表补全了%1名职员，请核对后保存。").arg(missing.size()));
}

void TfrmEmployees::cmdImportClick()
{
    const QString path = ui::current().openFileName(kImportFileCaption, QString(), kImportFilter);
    if (path.isEmpty())
        return;
    std::vector<delivery::Employee> read;
    try {
        xls::XlsConnection book;
        book.open(spreadsheet::SourceConnectionString(path));
        const QStringList tables = book.tableNames();
        if (tables.isEmpty())
            throw xls::XlsError(QStringLiteral("The workbook has no sheet"));
        const std::unique_ptr<xls::Table> table = book.openTable(tables.first());
        read = delivery::EntriesOfSheet(*table);
    } catch (const slip::Error& e) {
        ui::ShowError(QStringLiteral("确认选择的数据文件是正确的数据文件！\n原因：") + spreadsheet::UnreadableReason(path, e.message()));
        return;
    }
    std::vector<delivery::Employee> entries = shownEntries();
    const auto [added, replaced] = delivery::MergeEntries(entries, read);
    showEntries(entries);
    ui::ShowMessage(QStringLiteral("导入%1名职员，其中新增%2名、更新%3名，请核对后保存。").arg(added + replaced).arg(added).arg(replaced));
}

void TfrmEmployees::cmdSHClick()
{
    if (SaveData())
        accept();
}

bool ShowEmployees(payroll::Company& company, QWidget* parent)
{
    TfrmEmployees dlg(company, parent);
    if (!dlg.ReadyData())
        return false;
    return ui::current().execDialog(dlg) == QDialog::Accepted;
}
