/*
 * A dialog that imports a month's pay rows from a spreadsheet or .csv file. The operator opens a
 * file, picks one of its tables and maps each pay sheet field to a sheet column. m_rows holds that
 * mapping, and showMapping redraws sgMap from it. cmdJSClick rebuilds the rows from the field
 * list, keeping the columns already mapped, and refills the column menu from the open table.
 * Opening a file or switching tables runs the automatic match. A .csv gets an encoding box, and
 * changing it reopens the file. Before storing, importing checks the sheet's totals and the
 * month's existing rows, asking before each.
 */
#include "spreadsheet/uExcelLoadIn.h"

#include "payroll/Company.h"
#include "payroll/PayRow.h"

#include "common/Clock.h"
#include "data/uDM.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace spreadsheet {

// All rows of the open sheet, read once, for the preview grid.
class SheetPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Reads every record of table into memory in one pass; the view never touches the table
    // afterwards. This leaves the table's cursor at its end. Null gives an empty grid.
    void load(xls::Table* table)
    {
        // The reset brackets both the clear and the refill, so attached views drop their old
        // indexes first.
        beginResetModel();
        m_names = table ? table->columnNames() : QStringList();
        m_rows.clear();
        if (table) {
            // recordCount only sizes the reservation; the loop itself stops on eof().
            m_rows.reserve(size_t(table->recordCount()));
            for (table->first(); !table->eof(); table->next()) {
                QStringList row;
                // Each row gets exactly one cell per column name, read by position.
                for (int c = 0; c < m_names.size(); ++c)
                    row << table->value(c);
                m_rows.push_back(row);
            }
        }
        endResetModel();
    }

    // A flat table: a valid parent has no children, as Qt's table model contract requires.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_names.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // QStringList::value gives an empty string for a column past the row's end.
        return m_rows.at(size_t(index.row())).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Rows are numbered from 1 in the vertical header: row index 0 shows as 1.
        return o == Qt::Horizontal ? QVariant(m_names.value(section)) : QVariant(section + 1);
    }

private:
    QStringList m_names;
    std::vector<QStringList> m_rows;
};

} // namespace spreadsheet

namespace {

// A cap in pixels for a preview column sized to long cell text; a wider header title still wins.
constexpr int kPreviewMaxWidth = 100;
// Column positions in sgMap; kMapColumns is the count, used both for the header and for the cell
// arrays.
enum MapColumn { kCaption, kField, kType, kUnique, kRequired, kSource, kMapColumns };
const QString kOpenTableError = QStringLiteral("读取数据表发生错误！");

} // namespace

TfrmExcelLoadIn::TfrmExcelLoadIn(payroll::Company& company, const QString& month, const QString& fieldList, QWidget* parent)
    : QDialog(parent), m_company(company), m_month(month), m_fieldList(fieldList)
{
    setWindowTitle(QStringLiteral("Excel数据导入工具"));
    resize(820, 600);
    auto* page = new QGroupBox(QStringLiteral("请选择用于导入的Excel文件"), this);
    Button6 = new QPushButton(QStringLiteral("选择来源Excel数据"), page);
    cmbTables = new QComboBox(page);
    cmbTables->setEnabled(false);
    cmbTables->setMinimumWidth(160);
    cmbCharset = new QComboBox(page);
    cmbCharset->addItems({QStringLiteral("自动识别编码"), QStringLiteral("UTF-8"), QStringLiteral("GBK")});
    // Hidden until a .csv is opened; OpenSource shows it only for that suffix.
    cmbCharset->setVisible(false);
    gridPreview = new QTableView(page);
    m_preview = new spreadsheet::SheetPreviewModel(this);
    gridPreview->setModel(m_preview);
    gridPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* mapBox = new QGroupBox(QStringLiteral("字段对应设置"), page);
    sgMap = new QTableWidget(0, kMapColumns, mapBox);
    sgMap->setHorizontalHeaderLabels({QStringLiteral("指标名称"), QStringLiteral("字段名称"), QStringLiteral("指标类型"),
                                      QStringLiteral("唯一性关键字段"), QStringLiteral("必填字段"), QStringLiteral("对应Excel列")});
    // The unique and required flags are kept in m_rows and in the table but are not shown.
    sgMap->setColumnHidden(kUnique, true);
    sgMap->setColumnHidden(kRequired, true);
    sgMap->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgMap->setSelectionMode(QAbstractItemView::SingleSelection);
    sgMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgMap->horizontalHeader()->setStretchLastSection(true);
    sgMap->setColumnWidth(kCaption, 200);
    Button1 = new QPushButton(QStringLiteral("对应设定"), mapBox);
    PopupMenu1 = new QMenu(this);
    auto* mapLayout = new QHBoxLayout(mapBox);
    mapLayout->addWidget(sgMap, 1);
    auto* mapButtons = new QVBoxLayout;
    mapButtons->addWidget(Button1);
    mapButtons->addStretch();
    mapLayout->addLayout(mapButtons);

    Button4 = new QPushButton(QStringLiteral("导入数据"), this);
    // Import stays disabled until OpenSource has opened a file's table.
    Button4->setEnabled(false);
    Button3 = new QPushButton(QStringLiteral("退出(&X)"), this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setVisible(false);
    lblProgress = new QLabel(this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Button6);
    fileRow->addSpacing(16);
    fileRow->addWidget(new QLabel(QStringLiteral("Excel文件所包含表名称"), page));
    fileRow->addWidget(cmbTables);
    fileRow->addWidget(cmbCharset);
    fileRow->addStretch();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addLayout(fileRow);
    pageLayout->addWidget(gridPreview, 1);
    pageLayout->addWidget(mapBox, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(lblProgress);
    bottom->addLayout(ui::ButtonRow({Button4, Button3}));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page, 1);
    layout->addLayout(bottom);

    connect(Button6, &QPushButton::clicked, this, &TfrmExcelLoadIn::Button6Click);
    // activated fires only on the operator's choice, not on the setCurrentIndex calls in
    // OpenSource, so refilling the box does not reopen a table.
    connect(cmbTables, &QComboBox::activated, this, &TfrmExcelLoadIn::cmbTablesClick);
    connect(cmbCharset, &QComboBox::activated, this, &TfrmExcelLoadIn::cmbCharsetClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmExcelLoadIn::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmExcelLoadIn::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the mapping from the field list at once; the menu stays empty because no table is open
    // yet.
    cmdJSClick();
}

TfrmExcelLoadIn::~TfrmExcelLoadIn() = default;

void TfrmExcelLoadIn::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs again on every show, so the rows are rebuilt from m_fieldList while the mapped sources
    // are kept.
    cmdJSClick();
}

void TfrmExcelLoadIn::cmdJSClick()
{
    // Captions and fields come from the list again; the sheet columns mapped stay.
    std::vector<spreadsheet::MappingRow> rows = spreadsheet::ParseFieldList(m_fieldList);
    // Sources carry over by row position, not by field name. If m_rows had 5 rows and the list now
    // gives 6, rows 0-4 keep their source and row 5 keeps what ParseFieldList gave it.
    for (size_t i = 0; i < rows.size() && i < m_rows.size(); ++i)
        rows[i].source = m_rows[i].source;
    m_rows = std::move(rows);
    showMapping();
    // clear() deletes the old actions, and their connections go with them, before the open table's
    // columns are added.
    PopupMenu1->clear();
    if (!m_table)
        return;
    for (const QString& name : m_table->columnNames())
        connect(PopupMenu1->addAction(name), &QAction::triggered, this, [this, name] { MapSelectedRow(name); });
}

void TfrmExcelLoadIn::showMapping()
{
    // Every cell is replaced with a new item built from m_rows, so sgMap never holds text that
    // m_rows lacks.
    sgMap->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const spreadsheet::MappingRow& m = m_rows[size_t(r)];
        const QString cells[kMapColumns] = {m.caption, m.field, m.type, m.unique, m.required, m.source};
        for (int c = 0; c < kMapColumns; ++c)
            sgMap->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TfrmExcelLoadIn::Button6Click()
{
    const QString path = ui::current().openFileName(kImportFileCaption, QString(), kImportFilter);
    if (!path.isEmpty())
        OpenSource(path);
}

bool TfrmExcelLoadIn::OpenSource(const QString& path)
{
    // The table is released before the connection that opened it closes, and the preview drops its
    // rows.
    m_table.reset();
    m_source.close();
    m_preview->load(nullptr);
    // Only a .csv suffix, in any letter case, shows the encoding box and passes a chosen encoding.
    const bool csv = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    if (path != m_path)
        cmbCharset->setCurrentIndex(0); // a new file is guessed first
    m_path = path;
    cmbCharset->setVisible(csv);
    try {
        // An empty encoding is passed for other files and for index 0, the automatic item.
        m_source.open(spreadsheet::SourceConnectionString(path, csv && cmbCharset->currentIndex() > 0 ? cmbCharset->currentText()
                                                                                                       : QString()));
    } catch (const slip::Error& e) {
        ui::ShowError(QStringLiteral("确认选择的数据文件是正确的数据文件！\n原因：") + spreadsheet::UnreadableReason(path, e.message()));
        cmdJSClick(); // no sheet open: an empty column menu
        return false;
    }
    cmbTables->clear();
    // A sheet shows by its own name; the driver's "$" stays behind the list.
    for (const QString& table : m_source.tableNames())
        cmbTables->addItem(table.endsWith(QLatin1Char('$')) ? table.chopped(1) : table, table);
    // The first table is selected; an empty list leaves index -1, and openSelectedTable then
    // passes an empty name.
    cmbTables->setCurrentIndex(0);
    if (!openSelectedTable())
        return false;
    cmbTables->setEnabled(true);
    // The menu is rebuilt for the new table before Button2Click matches the columns automatically.
    cmdJSClick();
    Button2Click();
    Button4->setEnabled(true);
    return true;
}

bool TfrmExcelLoadIn::openSelectedTable()
{
    try {
        // The item data holds the full table name, '$' included, as OpenSource stored it.
        m_table = spreadsheet::WithTwoRowTitles(m_source.openTable(cmbTables->currentData().toString()));
    } catch (const slip::Error& e) {
        m_table.reset();
        m_preview->load(nullptr);
        ui::ShowError(kOpenTableError + QStringLiteral("\n原因：") + spreadsheet::UnreadableReason(m_path, e.message()));
        return false;
    }
    // Widths first follow content and are then clamped. For example, 240 px of content with a 60
    // px header gives 100, and 40 px of content with a 70 px header gives 70.
    m_preview->load(m_table.get());
    gridPreview->resizeColumnsToContents();
    // Long cell texts are capped; a column title always shows whole.
    for (int c = 0; c < m_preview->columnCount(); ++c)
        gridPreview->setColumnWidth(c, std::max(std::min(gridPreview->columnWidth(c), kPreviewMaxWidth),
                                                gridPreview->horizontalHeader()->sectionSizeHint(c)));
    return true;
}

void TfrmExcelLoadIn::cmbTablesClick()
{
    // Another sheet has other columns: its mapping is matched anew, as for a new file.
    if (!openSelectedTable())
        return;
    // Sources are cleared only after the new table opened, so a failed open leaves the old mapping
    // as it was.
    for (spreadsheet::MappingRow& r : m_rows)
        r.source.clear();
    cmdJSClick();
    Button2Click();
}

void TfrmExcelLoadIn::cmbCharsetClick()
{
    // Nothing can be reopened before a file was chosen.
    if (m_path.isEmpty())
        return;
    // Read in another encoding the titles are other texts: matched anew.
    for (spreadsheet::MappingRow& r : m_rows)
        r.source.clear();
    // Reopening the same path keeps the chosen encoding, since OpenSource resets the box only for
    // a new path.
    OpenSource(m_path);
}

void TfrmExcelLoadIn::Button2Click()
{
    if (!m_table)
        return;
    // MatchAutomatically writes sources into m_rows; showMapping then redraws the whole table from
    // them.
    spreadsheet::MatchAutomatically(m_rows, *m_table);
    showMapping();
}

void TfrmExcelLoadIn::Button1Click()
{
    // An empty menu stops here with a message; otherwise the menu drops down just below the
    // button.
    if (PopupMenu1->isEmpty()) {
        ui::ShowError(QStringLiteral("请首先选择源Excel数据文件，然后再指定列对应关系。"));
        return;
    }
    PopupMenu1->popup(Button1->mapToGlobal(QPoint(0, Button1->height())));
}

void TfrmExcelLoadIn::MapSelectedRow(const QString& sheetColumn)
{
    // currentRow is -1 with no selection, so a menu choice then does nothing.
    const int row = sgMap->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_rows[size_t(row)].source = sheetColumn;
    // m_rows and the cell change together. The source item exists because showMapping creates
    // every cell for each row of m_rows.
    sgMap->item(row, kSource)->setText(sheetColumn);
}

void TfrmExcelLoadIn::showProgress(int done, int total)
{
    // The maximum is at least 1, so an empty sheet (total 0) shows an empty bar rather than
    // QProgressBar's busy indicator.
    ProgressBar1->setMaximum(std::max(total, 1));
    ProgressBar1->setValue(done);
    lblProgress->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
    // The window repaints; the operator's input waits for the end of the import.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TfrmExcelLoadIn::UpdateData()
{
    if (!m_table) {
        ui::ShowError(QStringLiteral("请首先选择源Excel数据文件，然后再指定列对应关系。"));
        return false;
    }
    // The sheet's own totals are checked before anything is stored.
    std::vector<spreadsheet::TotalsMismatch> mismatches;
    if (!ui::RunStep(kReadDbError, [&] {
            // The month's totals rule is read inside RunStep, so a database error ends the import
            // before any question is asked.
            const payroll::TotalsRule rule = payroll::TotalsRule::ofMonth(m_company.conn(), m_month, m_company.amountFormat());
            mismatches = spreadsheet::CheckSheetTotals(*m_table, m_rows, rule);
        }))
        return false;
    // Mismatches only warn: a yes imports anyway, and a no returns without storing anything.
    if (!mismatches.empty() && !ui::AskYesNo(spreadsheet::TotalsQuestion(mismatches)))
        return false;
    int already = 0;
    if (!ui::RunStep(kStoreDbError, [&] { already = spreadsheet::MonthRowCount(m_company.conn(), m_month); }))
        return false;
    // When the month already has rows, ImportRows runs only after the operator says yes.
    if (already > 0 && !ui::AskYesNo(spreadsheet::AppendQuestion(already)))
        return false;
    ProgressBar1->setVisible(true);
    // Reset first, so a failed store leaves lastImport() empty rather than showing the previous
    // run.
    m_result = {};
    const bool stored = ui::RunStep(kStoreDbError, [&] {
        // The time is read once and passed along for the whole import.
        m_result = spreadsheet::ImportRows(m_company.conn(), *m_table, m_rows, m_month, Clock::now(), m_company.amountFormat(),
                                           [this](int done, int total) { showProgress(done, total); });
    });
    // The bar hides whether or not the store succeeded; the summary shows only on success.
    ProgressBar1->setVisible(false);
    if (stored)
        ui::ShowMessage(spreadsheet::ImportSummary(m_result));
    return stored;
}

void TfrmExcelLoadIn::Button4Click()
{
    // After a successful import the button stays disabled until OpenSource opens a file; after a
    // failure it stays enabled for another try.
    if (UpdateData())
        Button4->setEnabled(false);
}

void ShowExcelLoadIn(payroll::Company& company, const QString& month, const QString& fieldList, QWidget* parent)
{
    TfrmExcelLoadIn dlg(company, month, fieldList, parent);
    // dlg holds a reference to company, which must outlive the modal run.
    ui::current().execDialog(dlg);
}
