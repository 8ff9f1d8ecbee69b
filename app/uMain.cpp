/*
 * Builds and drives the main payroll window: a list of pay months on the left and the pay sheet of
 * the current month on the right, both bound to record sets on the data module's connection.
 * Moving in the month list calls dsGZMonthAfterScroll, which reloads the sheet only when the
 * current month id differs from m_shownMonthId. The constructor builds the widgets and then runs
 * FormCreate (clean-up, parameters, schema upgrade, month list, formats). A one-time FormActivate,
 * queued by the first show or activation, handles the login password and the first-run help. Each
 * button or menu slot checks that a month is chosen, runs its database step through ui::RunStep or
 * ui::Quietly so failures become messages, and reloads the list or sheet so it shows what is
 * stored. The output actions share AskOutputTarget to pick the month and the rows to cover.
 */
#include "app/uMain.h"
#include "app/About.h"

#include "common/Clock.h"
#include "compute/TaxClientFile.h"
#include "compute/uComputePay.h"
#include "compute/uSIScheme.h"
#include "payroll/ItemSet.h"
#include "payroll/PayRow.h"
#include "paysheet/PayMonths.h"
#include "paysheet/PaySheet.h"
#include "common/IniFile.h"
#include "data/ParameterRow.h"
#include "data/Schema.h"
#include "common/StartValues.h"
#include "common/Text.h"
#include "common/uCommon.h"
#include "data/uDM.h"
#include "payitems/uGZBaseSet.h"
#include "entry/uGZDetailEdit.h"
#include "maintenance/Backup.h"
#include "maintenance/Restore.h"
#include "maintenance/uReBulid.h"
#include "paysheet/ShownSheet.h"
#include "printing/PosText.h"
#include "printing/Strips.h"
#include "platform/reportui/ReportUi.h"
#include "printing/Preview.h"
#include "printing/SignOff.h"
#include "printing/uPOSPrint.h"
#include "delivery/uEmployees.h"
#include "summary/uYearSummary.h"
#include "delivery/uMailSend.h"
#include "delivery/uPdfPayslips.h"
#include "spreadsheet/Export.h"
#include "spreadsheet/SheetFile.h"
#include "spreadsheet/uEleGZBill.h"
#include "spreadsheet/uExcelLoadIn.h"
#include "payroll/TemplateChoice.h"
#include "paysheet/uSelectHisMonth.h"
#include "settings/uParaSet.h"
#include "data/DatabaseLock.h"
#include "settings/uLogin.h"
#include "settings/uPassInput.h"
#include "settings/uPassSet.h"
#include "platform/grid/DBGrid.h"
#include "platform/ui/Ui.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fallbacks ReadyPara uses when IIS.INI has no maker name or home page of its own.
const QString kMakerName = QStringLiteral("鹪鹩软件工作室");
const QString kHomePage = QStringLiteral("https://www.slipdesk.example/");
// A file in the company folder whose presence means the first-run help was already shown.
const QString kFirstRunMarker = QStringLiteral("NotFirst.txt");
const QString kHelpPage = QStringLiteral("Help/WrenGZ.htm");
// The program ToolButton11Click starts from the company folder.
const QString kUpdater = QStringLiteral("SlipRenew");
const QString kSaveError = QStringLiteral("保存数据发生错误！");
const QString kAddMonthFirst = QStringLiteral("请首先增加月度！");
const QString kCopyFailed = QStringLiteral("复制数据失败！");
const QString kDeleteError = QStringLiteral("删除数据发生错误！");
const QString kNoMonthMessage = QStringLiteral("请首先建立/选择工资发放月度！");

// Gives the button an object name and a caption; placing it in a layout is left to the caller.
QPushButton* panelButton(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// Widgets are built before FormCreate fills them. m_programFolder falls back to the executable's
// folder when none is given. m_company is built from m_programFolder, so the class must declare
// m_programFolder first.
TfrmMainGZT::TfrmMainGZT(TDM& dm, const QString& programFolder, QWidget* parent)
    : QMainWindow(parent),
      dsGZMonth(dm.ADOLocal, this),
      dsGZDetail(dm.ADOLocal, this),
      m_dm(dm),
      m_programFolder(programFolder.isEmpty() ? ExecutableFolder() : programFolder),
      m_company(m_programFolder, dm.ADOLocal)
{
    setObjectName(QStringLiteral("frmMainGZT"));
    buildToolBar();
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    buildMonthPanel(central);
    buildSheetPanel(central);
    layout->addWidget(GroupBoxMonth);
    layout->addWidget(GroupBoxDetail, 1);
    setCentralWidget(central);
    FormCreate();
}

TfrmMainGZT::~TfrmMainGZT() = default;

// icon arrives as an int and is cast back to a QStyle::StandardPixmap. Buttons are appended to bar
// in call order, with the caption under the icon.
QToolButton* TfrmMainGZT::addToolButton(QToolBar* bar, const char* name, const QString& caption, int icon)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
}

// Two fixed toolbars, with addToolBarBreak putting the second on its own line in the top area. The
// database and help buttons only pop up menus; the menu actions do the work.
void TfrmMainGZT::buildToolBar()
{
    auto* row1 = new QToolBar(QStringLiteral("ToolBar1"), this);
    row1->setMovable(false);
    row1->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, row1);
    addToolBarBreak();
    auto* row2 = new QToolBar(QStringLiteral("ToolBar2"), this);
    row2->setMovable(false);
    row2->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, row2);

    ToolButton15 = addToolButton(row1, "ToolButton15", QStringLiteral("工资编辑与打印"), QStyle::SP_FileDialogDetailedView);
    ToolButton21 = addToolButton(row1, "ToolButton21", QStringLiteral("工资项目参数设置"), QStyle::SP_FileDialogListView);
    TBSIScheme = addToolButton(row1, "TBSIScheme", QStringLiteral("社保公积金设置"), QStyle::SP_FileDialogContentsView);
    ToolButton1 = addToolButton(row1, "ToolButton1", QStringLiteral("基本参数"), QStyle::SP_FileDialogInfoView);
    ToolButton8 = addToolButton(row1, "ToolButton8", QStringLiteral("设置登陆密码"), QStyle::SP_DialogApplyButton);
    row1->addSeparator();
    ToolButton5 = addToolButton(row1, "ToolButton5", QStringLiteral("发送Excel"), QStyle::SP_ArrowForward);
    TBExportFile = addToolButton(row1, "TBExportFile", spreadsheet::kExportFileCaption, QStyle::SP_DialogSaveButton);
    ToolButton7 = addToolButton(row1, "ToolButton7", QStringLiteral("从Excel导入"), QStyle::SP_ArrowBack);

    TBEmployees = addToolButton(row2, "TBEmployees", QStringLiteral("职员档案"), QStyle::SP_DirHomeIcon);
    TBYearSummary = addToolButton(row2, "TBYearSummary", QStringLiteral("年度汇总"), QStyle::SP_FileDialogContentsView);
    TBTaxReturn = addToolButton(row2, "TBTaxReturn", QStringLiteral("导出个税申报表"), QStyle::SP_DialogSaveButton);
    TBDatabase = addToolButton(row2, "TBDatabase", QStringLiteral("数据库维护"), QStyle::SP_DriveHDIcon);
    row2->addSeparator();
    ToolButton11 = addToolButton(row2, "ToolButton11", QStringLiteral("在线升级"), QStyle::SP_BrowserReload);
    TBHelp = addToolButton(row2, "TBHelp", QStringLiteral("帮助"), QStyle::SP_DialogHelpButton);
    row2->addSeparator();
    ToolButton2 = addToolButton(row2, "ToolButton2", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton);

    // Database menu. Restore and data clearing both check the manage password in their slots
    // before doing anything.
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    MenuItem1 = PopupMenu2->addAction(QStringLiteral("数据库备份"));
    MenuItem2 = PopupMenu2->addAction(QStringLiteral("数据库还原"));
    PopupMenu2->addSeparator();
    N2 = PopupMenu2->addAction(QStringLiteral("数据清除"));

    // The help menu also serves as the month list's right-click menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N13 = PopupMenu1->addAction(QStringLiteral("动画教程"));
    PopupMenu1->addSeparator();
    N15 = PopupMenu1->addAction(QStringLiteral("关于.."));



    connect(ToolButton1, &QToolButton::clicked, this, &TfrmMainGZT::ToolButton1Click);
    connect(ToolButton21, &QToolButton::clicked, this, &TfrmMainGZT::ToolButton21Click);
    connect(ToolButton8, &QToolButton::clicked, this, &TfrmMainGZT::ToolButton8Click);
    connect(ToolButton11, &QToolButton::clicked, this, &TfrmMainGZT::ToolButton11Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TfrmMainGZT::ToolButton2Click);
    connect(TBDatabase, &QToolButton::clicked, this, &TfrmMainGZT::TBDatabaseClick);
    connect(TBEmployees, &QToolButton::clicked, this, &TfrmMainGZT::TBEmployeesClick);
    connect(TBYearSummary, &QToolButton::clicked, this, &TfrmMainGZT::TBYearSummaryClick);
    connect(TBSIScheme, &QToolButton::clicked, this, &TfrmMainGZT::TBSISchemeClick);
    connect(TBTaxReturn, &QToolButton::clicked, this, &TfrmMainGZT::TBTaxReturnClick);
    connect(TBHelp, &QToolButton::clicked, this, &TfrmMainGZT::TBHelpClick);
    connect(N13, &QAction::triggered, this, &TfrmMainGZT::N13Click);
    connect(N15, &QAction::triggered, this, &TfrmMainGZT::N15Click);
    connect(ToolButton5, &QToolButton::clicked, this, &TfrmMainGZT::ToolButton5Click);
    connect(TBExportFile, &QToolButton::clicked, this, &TfrmMainGZT::TBExportFileClick);
    connect(ToolButton7, &QToolButton::clicked, this, &TfrmMainGZT::ToolButton7Click);
    connect(MenuItem1, &QAction::triggered, this, &TfrmMainGZT::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TfrmMainGZT::MenuItem2Click);
    connect(N2, &QAction::triggered, this, &TfrmMainGZT::N2Click);
}

void TfrmMainGZT::buildMonthPanel(QWidget* parent)
{
    GroupBoxMonth = new QGroupBox(QStringLiteral("工资发放月度"), parent);
    GroupBoxMonth->setFixedWidth(175);
    auto* monthLayout = new QVBoxLayout(GroupBoxMonth);
    gridMonth = new grid::DBGrid(GroupBoxMonth);
    gridMonth->setObjectName(QStringLiteral("gridMonth"));
    grid::Column id(QStringLiteral("ID"), QStringLiteral("编号"));
    id.width = 40;
    id.alignment = Qt::AlignCenter;
    grid::Column name(QStringLiteral("GZMonth"), QStringLiteral("发放月度"));
    name.width = 100;
    gridMonth->setColumns({id, name});
    gridMonth->setFooterVisible(false);
    gridMonth->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    gridMonth->view()->horizontalHeader()->setStretchLastSection(true);
    gridMonth->setRecordSet(&dsGZMonth);
    // Every change of current month row goes through dsGZMonthAfterScroll, which skips the reload
    // when the month id is unchanged.
    connect(&dsGZMonth, &db::RecordSet::currentChanged, this, &TfrmMainGZT::dsGZMonthAfterScroll);
    gridMonth->setContextMenuPolicy(Qt::CustomContextMenu);
    gridMonth->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The click point is in viewport coordinates, so it is mapped to the screen before the menu
    // pops up there.
    connect(gridMonth->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(gridMonth->view()->viewport()->mapToGlobal(p)); });
    monthLayout->addWidget(gridMonth);
    auto* monthButtons = new QHBoxLayout;
    monthButtons->setSpacing(2);
    Button1 = panelButton("Button1", QStringLiteral("增加月度"), GroupBoxMonth);
    Button2 = panelButton("Button2", QStringLiteral("修改"), GroupBoxMonth);
    Button3 = panelButton("Button3", QStringLiteral("删除"), GroupBoxMonth);
    for (QPushButton* b : {Button1, Button2, Button3}) {
        b->setStyleSheet(QStringLiteral("padding: 3px 4px;")); // three fit in the narrow panel
        b->setMinimumWidth(0);
        // Stretch factors 4:3:3 give the add button the widest share of the row.
        monthButtons->addWidget(b, b == Button1 ? 4 : 3);
    }
    connect(Button1, &QPushButton::clicked, this, &TfrmMainGZT::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmMainGZT::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmMainGZT::Button3Click);
    monthLayout->addLayout(monthButtons);
}

void TfrmMainGZT::buildSheetPanel(QWidget* parent)
{
    GroupBoxDetail = new QGroupBox(paysheet::kInitialCaption, parent);
    auto* detailLayout = new QVBoxLayout(GroupBoxDetail);
    // SortIdx is computed, not stored: row r shows r + 1, so the first row shows 1 and the numbers
    // follow row position.
    dsGZDetail.addCalculatedField(QStringLiteral("SortIdx"), db::FieldType::Integer,
                                  [](const db::RecordSet&, int row) { return QVariant(row + 1); });
    gridDetail = new grid::DBGrid(GroupBoxDetail);
    gridDetail->setObjectName(QStringLiteral("gridDetail"));
    gridDetail->setColumns(paysheet::SheetColumns());
    gridDetail->setRecordSet(&dsGZDetail);
    connect(gridDetail, &grid::DBGrid::titleClicked, this, &TfrmMainGZT::gridDetailTitleClick);
    // Enter and a double-click on a row both edit it, the same as the edit button.
    connect(gridDetail, &grid::DBGrid::enterPressed, this, &TfrmMainGZT::Button5Click);
    connect(gridDetail, &grid::DBGrid::rowDoubleClicked, this, &TfrmMainGZT::Button5Click);
    PopupMenuGrid = new QMenu(this);
    Excel1 = PopupMenuGrid->addAction(QStringLiteral("发送到&Excel"));
    connect(Excel1, &QAction::triggered, this, &TfrmMainGZT::Excel1Click);
    gridDetail->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gridDetail->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenuGrid->popup(gridDetail->view()->viewport()->mapToGlobal(p)); });
    detailLayout->addWidget(gridDetail);
    auto* detailButtons = new QHBoxLayout;
    Button4 = panelButton("Button4", QStringLiteral("增加明细"), GroupBoxDetail);
    Button5 = panelButton("Button5", QStringLiteral("修改明细"), GroupBoxDetail);
    Button6 = panelButton("Button6", QStringLiteral("删除明细"), GroupBoxDetail);
    Button7 = panelButton("Button7", QStringLiteral("打印明细表"), GroupBoxDetail);
    Button8 = panelButton("Button8", QStringLiteral("打印工资条"), GroupBoxDetail);
    Button14 = panelButton("Button14", QStringLiteral("POS工资条"), GroupBoxDetail);
    Button9 = panelButton("Button9", QStringLiteral("月度数据复制"), GroupBoxDetail);
    Button10 = panelButton("Button10", QStringLiteral("职员数据复制"), GroupBoxDetail);
    Button13 = panelButton("Button13", QStringLiteral("生成电子工资条"), GroupBoxDetail);
    ButtonPdf = panelButton("ButtonPdf", QStringLiteral("PDF工资条"), GroupBoxDetail);
    ButtonMail = panelButton("ButtonMail", QStringLiteral("邮件发送"), GroupBoxDetail);
    ButtonSignOff = panelButton("ButtonSignOff", QStringLiteral("打印签收单"), GroupBoxDetail);
    ButtonCompute = panelButton("ButtonCompute", QStringLiteral("计算工资"), GroupBoxDetail);
    connect(ButtonCompute, &QPushButton::clicked, this, &TfrmMainGZT::ButtonComputeClick);
    connect(ButtonSignOff, &QPushButton::clicked, this, &TfrmMainGZT::ButtonSignOffClick);
    for (QPushButton* b : {Button4, Button5, Button6, Button7, Button8, Button14, Button9, Button10, Button13})
        detailButtons->addWidget(b);
    // Computing, the private and the sign-off outputs on a row of their own: one row of all
    // would not fit a screen 1024 pixels wide.
    auto* outputButtons = new QHBoxLayout;
    for (QPushButton* b : {ButtonCompute, ButtonPdf, ButtonMail, ButtonSignOff})
        outputButtons->addWidget(b);
    outputButtons->addStretch();
    connect(ButtonPdf, &QPushButton::clicked, this, &TfrmMainGZT::ButtonPdfClick);
    connect(ButtonMail, &QPushButton::clicked, this, &TfrmMainGZT::ButtonMailClick);
    // Features that arrive later stay visible but disabled until then.
    connect(Button8, &QPushButton::clicked, this, &TfrmMainGZT::Button8Click);
    connect(Button13, &QPushButton::clicked, this, &TfrmMainGZT::Button13Click);
    connect(Button7, &QPushButton::clicked, this, &TfrmMainGZT::Button7Click);
    connect(Button14, &QPushButton::clicked, this, &TfrmMainGZT::Button14Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmMainGZT::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TfrmMainGZT::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TfrmMainGZT::Button6Click);
    connect(Button9, &QPushButton::clicked, this, &TfrmMainGZT::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TfrmMainGZT::Button10Click);
    detailButtons->addStretch();
    detailLayout->addLayout(detailButtons);
    detailLayout->addLayout(outputButtons);
}

void TfrmMainGZT::FormCreate()
{
    // Order matters here. Leftovers are removed before any data is read. ReadyPara fills
    // startValues before the title is built from its brand. StructUpdate upgrades the schema
    // before ReadyMonth reads the month list.
    maintenance::RemoveLeftovers(m_programFolder); // of a backup or restore that was killed
    maintenance::KeepToOwner(m_programFolder);
    ui::Quietly([this] { m_company.reload(); });
    ReadyPara();
    const QString title = startValues().brand + kProductName;
    setWindowTitle(title);
    ui::SetApplicationTitle(title);
    StructUpdate();
    ReadyMonth();
    LoadRegPara();
    // The first sheet was prepared before the parameters were read: its day columns
    // follow the stored setting now, not the start value.
    paysheet::ApplyDayColumns(*gridDetail, m_company.printDays());
    // Cleared so that the first show or activation runs FormActivate exactly once.
    m_activated = false;
}

void TfrmMainGZT::ReadyPara()
{
    // Each value falls back to its default when the [Last] section lacks the key. The results go
    // into the shared startValues, which the titles and the About box read.
    const IniFile ini(m_company.path(QStringLiteral("IIS.INI")));
    const QString section = QStringLiteral("Last");
    StartValues& sv = startValues();
    sv.makerName = ini.value(section, QStringLiteral("EntName"), kMakerName);
    sv.homePage = ini.value(section, QStringLiteral("HomePage"), kHomePage);
    sv.brand = ini.value(section, QStringLiteral("Brand"), kDefaultBrand);
}

void TfrmMainGZT::StructUpdate()
{
    // A template that cannot be upgraded stays as it is; start-up goes on unasked.
    ui::Quietly([this] { schema::StructUpdate(m_dm.ADOLocal); });
}

void TfrmMainGZT::LoadRegPara()
{
    // Unreadable parameters keep those read before, and the formats stay as designed.
    if (!ui::Quietly([this] { m_company.reload(); }) || !m_company.para().found)
        return;
    SetFloatFormat();
    paysheet::ApplyDayColumns(*gridDetail, m_company.printDays());
}

void TfrmMainGZT::SetFloatFormat()
{
    // Only amount columns take the picture, in both cell and footer; the other columns keep their
    // own formats.
    m_amountFormat = m_company.amountFormat().picture();
    for (int c = 0; c < gridDetail->columnCount(); ++c) {
        if (!paysheet::IsAmountColumn(gridDetail->column(c).fieldName))
            continue;
        gridDetail->setColumnFormat(c, m_amountFormat);
        gridDetail->setFooterFormat(c, m_amountFormat);
    }
    // Every floating-point field of the sheet, days and rate too; their columns keep
    // their own formats.
    dsGZDetail.setDisplayFormat(paysheet::FloatFields(), m_amountFormat);
}

void TfrmMainGZT::ReadyMonth()
{
    // A list that cannot be read stays empty.
    ui::Quietly([this] { paysheet::OpenMonthList(dsGZMonth); });
    // Lets the sheet follow the reopened list's current row. If that row's month id equals the one
    // already shown, nothing reloads.
    dsGZMonthAfterScroll();
}

// An empty result means there is no month and the error has already been shown, so callers just
// return.
QString TfrmMainGZT::RequireMonth()
{
    const QString month = CurrentMonth();
    if (month.isEmpty())
        ui::ShowError(kNoMonthMessage);
    return month;
}

QString TfrmMainGZT::CurrentMonth() const
{
    // A closed or past-the-end list means no current month. recNo is 1-based while valueAt takes a
    // 0-based row, hence the minus one.
    if (!dsGZMonth.isOpen() || dsGZMonth.eof())
        return QString();
    return dsGZMonth.valueAt(dsGZMonth.recNo() - 1, dsGZMonth.fieldIndex(QStringLiteral("GZMonth"))).toString();
}

qint64 TfrmMainGZT::currentMonthId() const
{
    // -1 stands for no month, matching the id < 0 branch in dsGZMonthAfterScroll.
    if (!dsGZMonth.isOpen() || dsGZMonth.eof())
        return -1;
    return dsGZMonth.valueAt(dsGZMonth.recNo() - 1, dsGZMonth.fieldIndex(QStringLiteral("ID"))).toLongLong();
}

void TfrmMainGZT::selectMonthRow(int row)
{
    // Clamps a 0-based row into range and turns it into a 1-based recNo. For example, after
    // deleting the last of 5 months, row 4 clamps to 3 and recNo 4 becomes current.
    if (dsGZMonth.isOpen() && !dsGZMonth.isEmpty())
        dsGZMonth.setRecNo(std::clamp(row, 0, dsGZMonth.recordCount() - 1) + 1);
}

// The id guard skips a reload when the same month stays current, such as after ReadyMonth reopens
// the list. This is why Button2Click reloads the sheet itself after a rename, since the id does
// not change.
void TfrmMainGZT::dsGZMonthAfterScroll()
{
    const qint64 id = currentMonthId();
    if (id == m_shownMonthId)
        return;
    m_shownMonthId = id;
    if (id < 0)
        showEmptySheet();
    else
        ReadyGZList(CurrentMonth());
}

void TfrmMainGZT::showEmptySheet()
{
    // Closes the rows but still shows the template month's item titles, so the columns look as a
    // new month's will.
    dsGZDetail.close();
    // The template's captions, not the bare column names, and what to do first; without a
    // readable database the bare names stay, unannounced (start-up has said so).
    if (ui::Quietly([this] { paysheet::ApplyItemTitles(*gridDetail, payroll::ReadItemTitles(m_dm.ADOLocal, schema::kTemplateMonth)); }))
        paysheet::ApplyDayColumns(*gridDetail, m_company.printDays());
    GroupBoxDetail->setTitle(paysheet::kNoMonthCaption);
}

bool TfrmMainGZT::ReadyGZList(const QString& month)
{
    // Titles come first, so the columns match this month's item set before its rows open. The sort
    // markers are cleared because the reopened rows are unsorted, though m_sortAscending keeps its
    // last value.
    ReadyGrid(month);
    dsGZDetail.close();
    // Rows that cannot be read leave the sheet empty; the caller learns it from the result.
    if (!ui::Quietly([&] { paysheet::OpenSheetRows(dsGZDetail, month); }))
        return false;
    for (int c = 0; c < gridDetail->columnCount(); ++c)
        gridDetail->setSortMarker(c, grid::SortMarker::None);
    GroupBoxDetail->setTitle(paysheet::SheetCaption(month));
    return true;
}

void TfrmMainGZT::ReadyGrid(const QString& month)
{
    // A failed read shows kReadDbError, and the day columns are then left as they were.
    const bool read = ui::RunStep(kReadDbError, [&] {
        paysheet::ApplyItemTitles(*gridDetail, payroll::ReadItemTitles(m_dm.ADOLocal, month));
    });
    if (read)
        paysheet::ApplyDayColumns(*gridDetail, m_company.printDays());
}

// Both changeEvent and showEvent may queue this call; m_activated turns the second call into a
// no-op.
void TfrmMainGZT::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    // No pay data behind the login prompt; without a prompt the loaded sheet stays. A file
    // keyed by a password was opened by it before this window; one whose password sits in
    // the parameters row asks it here and is then keyed by it.
    bool prompts = false;
    ui::Quietly([this, &prompts] { prompts = data::HasStoredPassword(m_dm.ADOLocal); });
    const bool sheetWasOpen = dsGZDetail.isOpen();
    if (prompts)
        dsGZDetail.close();
    // A failed or cancelled password check ends the program instead of showing the pay data.
    if (prompts && !CheckLoginPassword(m_dm.ADOLocal, kLoginPrompt)) {
        endProgram();
        return;
    }
    if (prompts)
        KeyByStoredPassword(m_dm.ADOLocal, this);
    // A sheet that cannot be opened again stays empty; the next change of month loads it.
    if (prompts && sheetWasOpen)
        ui::Quietly([this] { dsGZDetail.open(); });
    // Runs after the password step, so the help never appears ahead of the login prompt.
    showFirstRunHelp();
}

void TfrmMainGZT::showFirstRunHelp()
{
    // The marker holds the month grid's two column widths as GBK text with CRLF lines. QSaveFile
    // writes it whole or not at all, so a failed write leaves no marker and the help shows again
    // on the next start.
    const QString marker = m_company.path(kFirstRunMarker);
    if (QFile::exists(marker))
        return;
    ui::ShowMessage(kFirstRunMessage);
    N13Click();
    QSaveFile f(marker);
    const QString layout = QStringLiteral("[gridMonth]\r\n编号=%1\r\n发放月度=%2\r\n")
                               .arg(gridMonth->columnWidth(0)).arg(gridMonth->columnWidth(1));
    if (!f.open(QIODevice::WriteOnly) || f.write(ToGbk(layout)) < 0 || !f.commit())
        ui::ShowError(QStringLiteral("无法创建文件“%1”：%2").arg(marker, f.errorString()));
}

void TfrmMainGZT::endProgram()
{
    // Sets the end flag and closes the connection first. The window closes on a later turn of the
    // event loop, and exit(0) makes the application's exec return.
    m_endRequested = true;
    m_dm.ADOLocal.close();
    QTimer::singleShot(0, this, &QWidget::close);
    QCoreApplication::exit(0);
}

void TfrmMainGZT::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Deferred with a zero timer, so the login prompt runs after this event is handled, not inside
    // it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activated)
        QTimer::singleShot(0, this, &TfrmMainGZT::FormActivate);
}

void TfrmMainGZT::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Without a window manager a window may never become active: the first show counts.
    if (!m_activated)
        QTimer::singleShot(0, this, &TfrmMainGZT::FormActivate);
}

void TfrmMainGZT::ToolButton1Click()
{
    ShowParaSet(m_company, this);
    LoadRegPara(); // saved or not: the stored row is in force, days and decimals at once
}

void TfrmMainGZT::ToolButton8Click()
{
    ShowPassSet(m_dm, this);
}

void TfrmMainGZT::ToolButton21Click()
{
    // With no month chosen, the template month's item set is the one edited.
    const QString month = CurrentMonth();
    ShowGZBaseSet(m_company, month.isEmpty() ? schema::kTemplateMonth : month, this);
    // Saved or not, the sheet shows the item set as stored now.
    if (month.isEmpty())
        ReadyGrid(schema::kTemplateMonth);
    else
        ReadyGZList(month);
}

bool TfrmMainGZT::AddBaseGZSet(const QString& newMonth, const QString& sourceMonth)
{
    // Copies sourceMonth's item set to newMonth. Returns false after RunStep has shown
    // kCopyItemSetFailed.
    return ui::RunStep(kCopyItemSetFailed, [&] { payroll::CopyItemSet(m_dm.ADOLocal, newMonth, sourceMonth); });
}

void TfrmMainGZT::ToolButton11Click()
{
    // Starts the updater with no arguments; on failure the message names the updater's path.
    if (!RunFile(m_company.path(kUpdater), QString()))
        ui::ShowError(CannotOpenMessage(m_company.path(kUpdater)));
}

void TfrmMainGZT::ToolButton2Click()
{
    close();
}

void TfrmMainGZT::TBDatabaseClick()
{
    // Pops the menu just below the button's bottom-left corner; TBHelpClick does the same for its
    // menu.
    PopupMenu2->popup(TBDatabase->mapToGlobal(QPoint(0, TBDatabase->height())));
}

void TfrmMainGZT::TBHelpClick()
{
    PopupMenu1->popup(TBHelp->mapToGlobal(QPoint(0, TBHelp->height())));
}

void TfrmMainGZT::N13Click()
{
    if (!OpenInBrowser(m_company.path(kHelpPage)))
        ui::ShowError(CannotOpenMessage(m_company.path(kHelpPage)));
}

void TfrmMainGZT::N15Click()
{
    ShowAbout(this);
}

void TfrmMainGZT::ToolButton5Click()
{
    Excel1Click();
}

void TfrmMainGZT::TBExportFileClick()
{
    const QString month = CurrentMonth();
    // Both a month and an open sheet are needed, because the export reads the grid as shown.
    if (month.isEmpty() || !dsGZDetail.isOpen()) {
        ui::ShowError(kNoMonthMessage);
        return;
    }
    spreadsheet::ExportSheetAs(spreadsheet::ProposedExportName(month), GroupBoxDetail->title(),
                               paysheet::ReadShownSheet(*gridDetail), QStringLiteral("工资表已导出到："));
}

void TfrmMainGZT::Excel1Click()
{
    // The grid is disabled during the export and re-enabled afterwards. The file name is built
    // from the program folder, the month and the current time.
    gridDetail->setEnabled(false);
    // The export tells the operator of its own failures; one it cannot name (the file
    // cannot be written) gets the general message.
    const QString file = ExportFilePath(m_programFolder, CurrentMonth(), Clock::now());
    ui::RunStep(QStringLiteral("保存文件发生错误！\n") + QDir::toNativeSeparators(file),
                [&] { SendGridToExcel(windowTitle(), paysheet::ReadShownSheet(*gridDetail), file); });
    gridDetail->setEnabled(true);
}

void TfrmMainGZT::ToolButton7Click()
{
    // Import targets the current month and offers the fields of the sheet as shown.
    const QString month = RequireMonth();
    if (month.isEmpty())
        return;
    ShowExcelLoadIn(m_company, month, spreadsheet::ImportFieldList(paysheet::ReadShownSheet(*gridDetail)), this);
    ReadyGZList(month); // imported or not
}

void TfrmMainGZT::MenuItem1Click()
{
    // The proposed backup path carries today's date. A cancelled dialog returns an empty path and
    // nothing happens.
    const QString path = ui::current().saveFileName(
        QStringLiteral(" 存储工资条数据库"), maintenance::ProposedBackupPath(m_programFolder, Clock::now().date()),
        maintenance::kBackupFilter);
    if (path.isEmpty())
        return;
    if (ui::RunStep(QStringLiteral("备份文件发生错误，确认目标位置可写入！"),
                    [&] { maintenance::BackupDatabaseFolder(m_dm.ADOLocal, m_programFolder, path); }))
        ui::ShowMessage(QStringLiteral("数据文件备份成功！"));
}

void TfrmMainGZT::MenuItem2Click()
{
    // Restore needs the manage password. AskBackupPassword is handed to the restore for a backup
    // that asks for one. Success or failure, the program then ends.
    if (!CheckLoginPassword(m_dm.ADOLocal, kManagePrompt))
        return;
    const QString path = ui::current().openFileName(QStringLiteral("选择工资条数据备份文件"),
                                                    maintenance::BackupFolder(m_programFolder), maintenance::kRestoreFilter);
    if (path.isEmpty())
        return;
    if (ui::RunStep(QStringLiteral("数据文件还原失败，确认选择的文件是本系统的数据备份文件，或该备份文件已损坏！\n"
                                   "软件将关闭，请手工重新启动系统。"),
                    [&] { maintenance::RestoreDatabaseFolder(m_dm.ADOLocal, m_programFolder, path, Clock::now(), AskBackupPassword); }))
        ui::ShowMessage(QStringLiteral("还原数据成功，软件将关闭，请手工重新启动系统。"));
    endProgram(); // the data on disk may have changed: the next start reads it afresh
}

void TfrmMainGZT::N2Click()
{
    if (!CheckLoginPassword(m_dm.ADOLocal, kManagePrompt))
        return;
    // When ShowReBulid returns true the program ends; otherwise the month list is reloaded to show
    // what remains.
    if (ShowReBulid(m_dm.ADOLocal, m_programFolder, this)) {
        endProgram();
        return;
    }
    ReadyMonth();
}

void TfrmMainGZT::Button1Click()
{
    // Proposes the current year and month as six digits in yyyyMM form.
    const QString proposed = Clock::now().toString(QStringLiteral("yyyyMM"));
    const auto answer = ui::current().inputText(QStringLiteral("请输入新的工资发放月度"),
                                                QStringLiteral("请输入新的工资发放月度："), proposed);
    if (!answer || answer->isEmpty())
        return;
    const QString name = *answer;
    // BASE names the template items and is never a month.
    if (paysheet::MonthNameTaken(m_dm, name)) {
        ui::ShowError(QStringLiteral("名称为[") + name + QStringLiteral("]的月度已经存在！"));
        return;
    }
    if (!ui::RunStep(kSaveError, [&] { paysheet::InsertMonth(m_dm.ADOLocal, name); }))
        return;
    // The new month gets a copy of the template item set. The result is ignored, so a failed copy
    // shows its message but the month stays.
    AddBaseGZSet(name, schema::kTemplateMonth);
    ReadyMonth(); // the new month is the newest: at the top, and current
}

void TfrmMainGZT::Button2Click()
{
    if (!dsGZMonth.isOpen() || dsGZMonth.isEmpty())
        return;
    const QString oldName = CurrentMonth();
    const qint64 id = currentMonthId();
    const auto answer = ui::current().inputText(QStringLiteral("请输入新的工资发放月度名称"),
                                                QStringLiteral("请输入新的工资发放月度名称："), oldName);
    if (!answer || answer->isEmpty())
        return;
    const QString name = *answer;
    // The month's own id is passed so that its current name does not count as taken.
    if (paysheet::MonthNameTaken(m_dm, name, id)) {
        ui::ShowError(QStringLiteral("名称为：") + name + QStringLiteral("的月度已经存在！"));
        return;
    }
    if (!ui::RunStep(kSaveError, [&] { paysheet::RenameMonth(m_dm.ADOLocal, id, oldName, name); }))
        return;
    // The 0-based row is saved before ReadyMonth reopens the list, so the renamed month can be
    // selected again. The sheet reloads explicitly because the id did not change.
    const int row = dsGZMonth.recNo() - 1;
    ReadyMonth();
    selectMonthRow(row);
    ReadyGZList(CurrentMonth());
}

void TfrmMainGZT::Button3Click()
{
    if (!dsGZMonth.isOpen() || dsGZMonth.isEmpty())
        return;
    if (!ui::current().question(QStringLiteral("您确认删除选定月度的数据吗？相应的工资发放明细也将一并删除！")))
        return;
    // Saved before the delete so selectMonthRow can put the following month in the same place.
    const int row = dsGZMonth.recNo() - 1;
    // The id and name are read from the current row inside the step, before the list is reopened.
    if (!ui::RunStep(kDeleteError, [&] { paysheet::DeleteMonth(m_dm.ADOLocal, currentMonthId(), CurrentMonth()); }))
        return;
    ReadyMonth();
    selectMonthRow(row); // the next month takes the deleted one's place
}

void TfrmMainGZT::Button4Click()
{
    editPayRow(-1);
}

void TfrmMainGZT::Button5Click()
{
    // On an empty sheet the dialog starts a new row.
    editPayRow(dsGZDetail.isOpen() && !dsGZDetail.eof() ? dsGZDetail.fieldByName(QStringLiteral("ID")).asInteger() : 0);
}

// id is -1 from the add button, 0 for an empty sheet, or else the row's ID. saved receives the id
// of the stored row, which is then located in the reloaded sheet.
void TfrmMainGZT::editPayRow(qint64 id)
{
    if (CurrentMonth().isEmpty()) {
        ui::ShowError(kAddMonthFirst);
        return;
    }
    qint64 saved = -1;
    // A false result from the dialog means nothing was stored, so the sheet keeps its rows and
    // position.
    if (!ShowGZDetailEdit(m_company, id, CurrentMonth(), this, &saved))
        return;
    ReadyGZList(CurrentMonth());
    // The row just stored is the current one of the reloaded sheet.
    if (dsGZDetail.isOpen())
        dsGZDetail.locate(QStringLiteral("ID"), saved, false);
}

void TfrmMainGZT::Button9Click()
{
    const QString target = CurrentMonth();
    if (target.isEmpty()) {
        ui::ShowError(QStringLiteral("请首先增加新的工资发放月度作为数据复制的目的月度！"));
        return;
    }
    // Copying into a month that already has rows needs confirmation, because it can duplicate
    // rows.
    if (dsGZDetail.isOpen() && !dsGZDetail.isEmpty()
        && !ui::current().question(QStringLiteral("月度数据复制应针对新的月度！您确认继续复制吗？\n"
                                                  "选定月度下已经有数据，可能会造成数据重复！")))
        return;
    QString source;
    if (!SelectHisMonth(m_company, source, this))
        return;
    // The copy is stamped with the current time and uses the company's amount format; the target
    // sheet reloads only on success.
    if (ui::RunStep(kCopyFailed, [&] { payroll::CopyMonthData(m_dm.ADOLocal, source, target, Clock::now(), m_company.amountFormat()); }))
        ReadyGZList(target);
}

void TfrmMainGZT::Button10Click()
{
    if (!dsGZDetail.isOpen() || dsGZDetail.isEmpty() || dsGZDetail.eof()) {
        ui::ShowError(QStringLiteral("没有可复制的职员工资数据记录！"));
        return;
    }
    if (!ui::current().question(QStringLiteral("您确认复制选定的工资记录为新记录吗？")))
        return;
    // Only the current row is copied; the reloaded sheet then shows the new record.
    const qint64 id = dsGZDetail.fieldByName(QStringLiteral("ID")).asInteger();
    if (ui::RunStep(kCopyFailed, [&] { payroll::CopyPayRow(m_dm.ADOLocal, id, Clock::now()); }))
        ReadyGZList(CurrentMonth());
}

void TfrmMainGZT::Button6Click()
{
    if (!dsGZDetail.isOpen() || dsGZDetail.isEmpty() || dsGZDetail.eof())
        return;
    if (!ui::current().question(QStringLiteral("您确认删除选定的工资记录吗？")))
        return;
    const qint64 id = dsGZDetail.fieldByName(QStringLiteral("ID")).asInteger();
    // The database delete comes first, and the row leaves the record set only on success, so a
    // failed delete keeps it shown.
    if (ui::RunStep(kDeleteError, [&] { payroll::DeletePayRow(m_dm.ADOLocal, id); }))
        dsGZDetail.deleteRow();
}

void TfrmMainGZT::Button7Click()
{
    PreviewGrid(GroupBoxDetail->title(), paysheet::ReadShownSheet(*gridDetail), this);
}

std::optional<TfrmMainGZT::OutputTarget> TfrmMainGZT::AskOutputTarget()
{
    // Gives nullopt when there is no month, when the departments cannot be read, or when
    // AskOutputScope returns none. The first two cases have already shown their message.
    const QString month = RequireMonth();
    if (month.isEmpty())
        return std::nullopt;
    QStringList departments;
    if (!ui::RunStep(kReadDbError, [&] { departments = payroll::MonthDepartments(m_dm.ADOLocal, month); }))
        return std::nullopt;
    const std::optional<payroll::OutputScope> scope =
        paysheet::AskOutputScope(paysheet::SelectedPayRows(*gridDetail), departments, this);
    if (!scope)
        return std::nullopt;
    return OutputTarget{month, *scope};
}

void TfrmMainGZT::Button8Click()
{
    const std::optional<OutputTarget> target = AskOutputTarget();
    if (!target)
        return;
    // Database errors become the general read message; any other slip::Error is shown in its own
    // words.
    try {
        printing::PrepareStrips(RvProject1, m_company, target->month);
        const printing::StripRows strips(
            m_company, target->month,
            payroll::PayslipsAsShown(m_company, target->month, paysheet::ViewOf(*gridDetail), target->scope));
        report::Execute(RvProject1, strips.sources(), this);
    } catch (const db::DbError&) {
        ui::ShowError(kReadDbError);
    } catch (const slip::Error& e) {
        ui::ShowError(e.message()); // the report engine's own words: a missing or damaged template
    }
}

void TfrmMainGZT::Button14Click()
{
    // The sheet must be open, because the POS lines are built from the grid's view and columns.
    if (!dsGZDetail.isOpen()) {
        ui::ShowError(QStringLiteral("没有用于打印的工资数据！"));
        return;
    }
    const std::optional<OutputTarget> target = AskOutputTarget();
    if (!target)
        return;
    QStringList lines;
    const payroll::SheetView view = paysheet::ViewOf(*gridDetail);
    if (!ui::RunStep(kReadDbError, [&] {
            lines = printing::BuildPosLines(payroll::PayslipsAsShown(m_company, target->month, view, target->scope),
                                            printing::PosLayoutOf(view.columns));
        }))
        return;
    // The lines go to the POS file in the program folder, which ShowPosPrint is then opened on; a
    // failed write stops before the dialog.
    const QString file = m_programFolder + printing::kPosFile;
    if (!ui::RunStep(QStringLiteral("无法写入文件“%1”！").arg(file), [&] { printing::WritePosFile(file, lines); }))
        return;
    ShowPosPrint(m_programFolder, this);
}

void TfrmMainGZT::Button13Click()
{
    const std::optional<OutputTarget> target = AskOutputTarget();
    if (!target)
        return;
    payroll::TemplateChoice choice;
    // The month's template choice depends on whether days are printed, and yields the .xls path
    // inside the program folder.
    if (!ui::RunStep(kReadDbError, [&] { choice = payroll::ChooseMonthTemplate(m_dm.ADOLocal, target->month, m_company.printDays()); }))
        return;
    ShowEleGZBill(m_company, target->month, choice.path(m_programFolder, QStringLiteral(".xls")), this, target->scope);
}

void TfrmMainGZT::ButtonPdfClick()
{
    if (const std::optional<OutputTarget> target = AskOutputTarget())
        ShowPdfPayslips(m_company, target->month, delivery::DefaultPdfFolder(m_programFolder, target->month), this, target->scope);
}

void TfrmMainGZT::ButtonMailClick()
{
    if (const std::optional<OutputTarget> target = AskOutputTarget())
        ShowMailSend(m_company, target->month, this, target->scope);
}

void TfrmMainGZT::ButtonSignOffClick()
{
    // The sign-off sheet covers the whole month without asking for a scope. MonthSignOffSheet
    // fills in title for the preview.
    const QString month = RequireMonth();
    if (month.isEmpty())
        return;
    QString title;
    paysheet::ShownSheet sheet;
    if (ui::RunStep(kReadDbError, [&] { sheet = printing::MonthSignOffSheet(m_company, month, title); }))
        PreviewGrid(title, sheet, this);
}

void TfrmMainGZT::ButtonComputeClick()
{
    const std::optional<OutputTarget> target = AskOutputTarget();
    // The sheet reloads only when ShowComputePay returns true.
    if (target && ShowComputePay(m_company, target->month, target->scope, this))
        ReadyGZList(target->month);
}

void TfrmMainGZT::TBSISchemeClick()
{
    ShowSIScheme(m_company, this);
}

void TfrmMainGZT::TBTaxReturnClick()
{
    // RequireMonth has already reported the missing month, so nothing more is said here.
    if (const QString month = RequireMonth(); !month.isEmpty())
        compute::ExportTaxClientFile(m_company, month);
}

void TfrmMainGZT::TBEmployeesClick()
{
    ShowEmployees(m_company, this);
}

void TfrmMainGZT::TBYearSummaryClick()
{
    ShowYearSummary(m_company, m_programFolder, this);
}

void TfrmMainGZT::gridDetailTitleClick(int column)
{
    const QString field = gridDetail->column(column).fieldName;
    // The row number is no stored field: its title does not sort.
    if (!dsGZDetail.isOpen() || field.compare(QLatin1String("SortIdx"), Qt::CaseInsensitive) == 0)
        return;
    // The direction flips on every title click, whichever column is clicked, so clicking column A
    // and then column B sorts B in the opposite direction to A. Ascending shows the Down marker.
    m_sortAscending = !m_sortAscending;
    dsGZDetail.sort(field, m_sortAscending);
    for (int c = 0; c < gridDetail->columnCount(); ++c)
        gridDetail->setSortMarker(c, grid::SortMarker::None);
    gridDetail->setSortMarker(column, m_sortAscending ? grid::SortMarker::Down : grid::SortMarker::Up);
}
