/*
 * The employee directory dialog: ReadyData loads the stored entries into an editable table, the
 * buttons add, delete, complete from the pay rows or import from an Excel sheet, and SaveData
 * checks every entry and stores the whole directory at once. Each table row carries its entry's ID
 * in kIdRole of its first cell. showEntries writes entries into the table and shownEntries reads
 * them back, both through the descriptors of EmployeeFields, column c being field c. m_modified
 * records unsaved edits: it is set by itemChanged and by the buttons, cleared by ReadyData, and
 * consulted by reject. ReadyData must succeed before the dialog is shown.
 */
#include "delivery/uEmployees.h"

#include "data/uDM.h"
#include "delivery/DirectorySheet.h"
#include "payroll/Company.h"
#include "platform/ui/Ui.h"
#include "platform/xls/XlsTable.h"
#include "spreadsheet/Import.h"
#include "spreadsheet/uExcelLoadIn.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The entry's ID rides along in the first cell of its row.
constexpr int kIdRole = Qt::UserRole + 1;

// The index of the caption among DirectoryCaptions, or -1 when no caption matches.
int columnOf(const char* caption)
{
    return int(payroll::DirectoryCaptions().indexOf(QString::fromUtf8(caption)));
}

// Email and ID card columns get 170, text fields 90, and other fields grow with their caption: a
// 4-character caption gives 4*14+16 = 72, raised to 80; a 6-character one gives 100.
int widthOf(const payroll::EmployeeField& f)
{
    if (f.caption == QStringLiteral("电子邮箱") || f.caption == QStringLiteral("身份证号"))
        return 170;
    if (f.kind == payroll::EmployeeField::Kind::Text)
        return 90;
    return std::max(80, int(f.caption.size()) * 14 + 16);
}

// The payslip password column: dots unless the operator asks to see it, typed as a
// password box.
class PasswordDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Read on every paint and whenever an editor is made; the show-password checkbox sets it.
    bool reveal = false;
    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        const QString text = value.toString();
        // An empty cell stays blank; any other text shows one dot per character, so "123456" is
        // drawn as six dots.
        return reveal || text.isEmpty() ? QStyledItemDelegate::displayText(value, locale) : QString(text.size(), QChar(0x25CF));
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only a line edit is masked, and only while reveal is off; an editor already open keeps
        // the echo mode it was made with.
        if (auto* box = qobject_cast<QLineEdit*>(editor); box && !reveal)
            box->setEchoMode(QLineEdit::Password);
        return editor;
    }
};

} // namespace

TfrmEmployees::TfrmEmployees(payroll::Company& company, QWidget* parent)
    : QDialog(parent), m_company(company)
{
    setWindowTitle(QStringLiteral("职员档案"));
    const std::vector<payroll::EmployeeField>& fields = payroll::EmployeeFields();
    // Header labels come from DirectoryCaptions and widths from EmployeeFields, both by the same
    // column index.
    gridEmp = new QTableWidget(0, int(fields.size()), this);
    gridEmp->setHorizontalHeaderLabels(payroll::DirectoryCaptions());
    gridEmp->verticalHeader()->setDefaultSectionSize(24);
    for (int c = 0; c < int(fields.size()); ++c)
        gridEmp->setColumnWidth(c, widthOf(fields[size_t(c)]));
    gridEmp->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridEmp->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Parented to the grid so it lives as long as the grid; the checkbox lambda keeps the raw
    // pointer.
    auto* passwords = new PasswordDelegate(gridEmp);
    gridEmp->setItemDelegateForColumn(columnOf("工资条密码"), passwords);
    // Loading blocks this signal (see showEntries), so only the operator's edits mark the table
    // modified.
    connect(gridEmp, &QTableWidget::itemChanged, this, [this] { m_modified = true; });

    chkShowPassword = new QCheckBox(QStringLiteral("显示工资条密码"), this);
    connect(chkShowPassword, &QCheckBox::toggled, this, [this, passwords](bool on) {
        // The viewport is repainted so displayText runs again with the new reveal.
        passwords->reveal = on;
        gridEmp->viewport()->update();
    });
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
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmEmployees::reject);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAdd, cmdDelete, cmdFromSheet, cmdImport})
        buttons->addWidget(b);
    buttons->addWidget(chkShowPassword);
    buttons->addStretch();
    buttons->addWidget(cmdSH);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gridEmp);
    layout->addLayout(buttons);
    resize(1100, 560);
}

void TfrmEmployees::showEntries(const std::vector<payroll::Employee>& entries)
{
    const std::vector<payroll::EmployeeField>& fields = payroll::EmployeeFields();
    // Blocks itemChanged while the table is refilled, so a reload does not set m_modified.
    const QSignalBlocker quiet(gridEmp);
    gridEmp->setRowCount(int(entries.size()));
    for (int r = 0; r < int(entries.size()); ++r) {
        for (int c = 0; c < int(fields.size()); ++c) {
            auto* item = new QTableWidgetItem(fields[size_t(c)].text(entries[size_t(r)]));
            if (c == 0)
                item->setData(kIdRole, entries[size_t(r)].id);
            if (fields[size_t(c)].kind == payroll::EmployeeField::Kind::Amount || fields[size_t(c)].kind == payroll::EmployeeField::Kind::Percent)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gridEmp->setItem(r, c, item);
        }
    }
    // No value cut: a column is widened to its widest text (never narrowed below its width).
    const QFontMetrics fm = gridEmp->fontMetrics();
    for (int c = 0; c < int(fields.size()); ++c) {
        // Starts from the current width, so a column is only widened; 16 px is added as padding,
        // e.g. text 150 px wide in a 90 px column gives 166.
        int widest = gridEmp->columnWidth(c);
        for (int r = 0; r < gridEmp->rowCount(); ++r)
            widest = std::max(widest, fm.horizontalAdvance(gridEmp->item(r, c)->text()) + 16);
        gridEmp->setColumnWidth(c, widest);
    }
    gridEmp->viewport()->update();
}

std::vector<payroll::Employee> TfrmEmployees::shownEntries(QStringList* faults) const
{
    const std::vector<payroll::EmployeeField>& fields = payroll::EmployeeFields();
    std::vector<payroll::Employee> out;
    for (int r = 0; r < gridEmp->rowCount(); ++r) {
        payroll::Employee e;
        // A row without a first cell gets ID 0, the same ID a row added by cmdAddClick carries.
        e.id = gridEmp->item(r, 0) ? gridEmp->item(r, 0)->data(kIdRole).toLongLong() : 0;
        for (int c = 0; c < int(fields.size()); ++c) {
            QString why;
            const QString text = gridEmp->item(r, c) ? gridEmp->item(r, c)->text() : QString();
            // Every field of every row is tried, so all faults come out at once, rows numbered
            // from 1; the entry is kept even when a field fails.
            if (!fields[size_t(c)].set(e, text, why) && faults)
                *faults << QStringLiteral("第%1行 %2：%3").arg(r + 1).arg(fields[size_t(c)].caption, why);
        }
        out.push_back(std::move(e));
    }
    return out;
}

bool TfrmEmployees::ReadyData()
{
    std::vector<payroll::Employee> entries;
    if (!ui::RunStep(kReadDbError, [&] { entries = payroll::ReadDirectory(m_company.conn()); }))
        return false;
    showEntries(entries);
    m_modified = false;
    return true;
}

bool TfrmEmployees::SaveData()
{
    QStringList faults;
    const std::vector<payroll::Employee> entries = shownEntries(&faults);
    // Faults across entries are added to those of single cells.
    faults << payroll::DirectoryFaults(entries);
    // An empty password is allowed; any other must have at least kMinSlipPassword (6) characters,
    // so "12345" is a fault on row i+1.
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].slipPassword.isEmpty() && entries[i].slipPassword.size() < kMinSlipPassword)
            faults << QStringLiteral("第%1行 工资条密码：至少%2个字符").arg(i + 1).arg(kMinSlipPassword);
    if (!faults.isEmpty()) {
        // With any fault nothing is stored and the dialog stays open.
        ui::ShowError(ui::FaultList(QStringLiteral("以下%1处需要改正，职员档案没有保存：").arg(faults.size()), faults));
        return false;
    }
    if (!ui::RunStep(kStoreDbError, [&] { payroll::StoreDirectory(m_company.conn(), entries); }))
        return false;
    // Reloading shows the stored order and IDs and clears m_modified.
    return ReadyData(); // the stored order and IDs
}

void TfrmEmployees::cmdAddClick()
{
    const int row = gridEmp->rowCount();
    gridEmp->insertRow(row);
    for (int c = 0; c < gridEmp->columnCount(); ++c)
        gridEmp->setItem(row, c, new QTableWidgetItem);
    // ID 0 marks an entry not yet stored.
    gridEmp->item(row, 0)->setData(kIdRole, 0);
    // Editing starts in column 1, the column cmdDeleteClick reads the name from.
    gridEmp->setCurrentCell(row, 1);
    gridEmp->editItem(gridEmp->item(row, 1));
    m_modified = true;
}

void TfrmEmployees::cmdDeleteClick()
{
    // -1 when no row is current, and then nothing is deleted.
    const int row = gridEmp->currentRow();
    if (row < 0)
        return;
    const QString name = gridEmp->item(row, 1) ? gridEmp->item(row, 1)->text() : QString();
    if (!ui::current().question(QStringLiteral("您确认删除职员“%1”的档案吗？").arg(name)))
        return;
    // Removed from the table only; the store happens in SaveData.
    gridEmp->removeRow(row);
    m_modified = true;
}

void TfrmEmployees::cmdFromSheetClick()
{
    // No fault list is given, so values that fail their column are dropped here without a message.
    std::vector<payroll::Employee> entries = shownEntries();
    std::vector<payroll::Employee> missing;
    if (!ui::RunStep(kReadDbError, [&] { missing = payroll::MissingFromPayRows(m_company.conn(), entries); }))
        return;
    payroll::MergeEntries(entries, missing);
    showEntries(entries);
    // Keeps an earlier modification; only entries actually added mark the table modified.
    m_modified = m_modified || !missing.empty();
    ui::ShowMessage(missing.empty() ? QStringLiteral("工资表中的职员都已经在档案中了。")
                                    : QStringLiteral("从工资表补全了%1名职员，请核对后保存。").arg(missing.size()));
}

void TfrmEmployees::cmdImportClick()
{
    const QString path = ui::current().openFileName(kImportFileCaption, QString(), kImportFilter);
    if (path.isEmpty())
        return;
    delivery::SheetEntries read;
    try {
        xls::XlsConnection book;
        book.open(spreadsheet::SourceConnectionString(path));
        const QStringList tables = book.tableNames();
        if (tables.isEmpty())
            throw xls::XlsError(QStringLiteral("The workbook has no sheet"));
        // Only the first sheet of the workbook is read.
        const std::unique_ptr<xls::Table> table = book.openTable(tables.first());
        read = delivery::EntriesOfSheet(*table);
    } catch (const slip::Error& e) {
        ui::ShowError(QStringLiteral("确认选择的数据文件是正确的数据文件！\n原因：") + spreadsheet::UnreadableReason(path, e.message()));
        return;
    }
    // Every fault of the file at once, by its rows; nothing is taken from a file with one.
    QStringList faults = read.faults + payroll::DirectoryFaults(read.entries, read.rowNames);
    if (!faults.isEmpty()) {
        ui::ShowError(ui::FaultList(QStringLiteral("Excel表中以下%1处需要改正，没有导入：").arg(faults.size()), faults));
        return;
    }
    std::vector<payroll::Employee> entries = shownEntries();
    // The merge changes entries in place; the table is rebuilt from the merged list.
    const auto [added, replaced] = payroll::MergeEntries(entries, read.entries, read.given);
    showEntries(entries);
    m_modified = true;
    ui::ShowMessage(QStringLiteral("导入%1名职员，其中新增%2名、更新%3名，请核对后保存。").arg(added + replaced).arg(added).arg(replaced));
}

void TfrmEmployees::cmdSHClick()
{
    // The dialog closes only after a successful save; otherwise the faults were shown and it stays
    // open.
    if (SaveData())
        accept();
}

void TfrmEmployees::reject()
{
    // An unmodified table closes without a question; Esc reaches here too.
    if (m_modified && !ui::AskYesNo(QStringLiteral("职员档案有修改还没有保存，退出将放弃这些修改。确认退出吗？")))
        return;
    QDialog::reject();
}

bool ShowEmployees(payroll::Company& company, QWidget* parent)
{
    TfrmEmployees dlg(company, parent);
    // When the directory cannot be read the dialog is never shown and false is returned, as when
    // not saved.
    if (!dlg.ReadyData())
        return false;
    return ui::current().execDialog(dlg) == QDialog::Accepted;
}
