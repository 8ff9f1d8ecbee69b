/*
 * A dialog for the company's basic parameters. ShowParaSet builds it, calls ReadyData to reload
 * the company and fill the boxes, and then runs it. Save goes through SaveData, which trims and
 * checks the name and the height, stores them with SaveParameters and reloads the company. Only a
 * successful save closes the dialog as accepted. The standard-height menu only rewrites the height
 * box, and nothing is stored until Save.
 */
#include "settings/uParaSet.h"

#include "settings/Parameters.h"
#include "payroll/Company.h"
#include "common/Text.h"
#include "common/uCommon.h"
#include "data/uDM.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// The smallest paper height accepted on save, in millimetres.
constexpr double kMinHeight = 43.0;
constexpr int kCompanyNameBytes = 100; // TPara.EntName

struct Paper {
    const char* name;
    double height;
};
// Heights are in millimetres; A4 is the schema default.
constexpr Paper kPapers[] = {{"A4", schema::kDefaultBillHeight}, {"A5", 209.85}, {"B5", 256.80}};

// Leading and trailing blanks and control characters go.
QString trimControls(const QString& text)
{
    qsizetype from = 0, to = text.size();
    // Code points up to 32 cover the space and the C0 controls; only the ends are cut, so "
    // Acme\t" gives "Acme" and inner blanks stay.
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

} // namespace

TfrmParaSet::TfrmParaSet(payroll::Company& company, QWidget* parent)
    : QDialog(parent), m_company(company)
{
    setWindowTitle(QStringLiteral("基本参数设置"));
    EditEntName = new QLineEdit(this);
    EditEntName->setMinimumWidth(260);
    // The limit counts GBK bytes, not characters, matching the check in SaveData.
    ui::LimitLength(EditEntName, kCompanyNameBytes, &GbkLength);
    EditBillHeight = new QLineEdit(this);
    ui::LimitToNumber(EditBillHeight, 3, 2); // three places, point, two places
    EditBillHeight->setAlignment(Qt::AlignRight);
    EditBillHeight->setMaximumWidth(90);
    Button1 = new QPushButton(QStringLiteral("标准高度"), this);
    PopupMenu1 = new QMenu(this);
    for (const Paper& p : kPapers) {
        const QString name = QString::fromLatin1(p.name);
        // name is captured by value, since the loop's QString ends with each pass.
        PopupMenu1->addAction(name, this, [this, name] { SetStandardHeight(name); });
    }
    connect(Button1, &QPushButton::clicked, this,
            [this] { PopupMenu1->popup(Button1->mapToGlobal(QPoint(0, Button1->height()))); });
    cmbPrintDays = new QComboBox(this);
    cmbPrintDays->addItems({QStringLiteral("不打印"), QStringLiteral("打印")});
    cmbShowFloat = new QComboBox(this);
    cmbShowFloat->addItems({QStringLiteral("不打印/显示"), QStringLiteral("打印/显示")});
    chkHideZero = new QCheckBox(QStringLiteral("不打印金额为0的项目"), this);
    chkHideZero->setToolTip(QStringLiteral("工资条、小票、电子工资条和PDF工资条不列出本人金额为0的项目；工资表照常显示全部项目"));
    cmdSH = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    connect(cmdSH, &QPushButton::clicked, this, &TfrmParaSet::cmdSHClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the name box runs the same save as the button.
    connect(EditEntName, &QLineEdit::returnPressed, this, &TfrmParaSet::cmdSHClick);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("公司名称"), this), 0, 0);
    grid->addWidget(EditEntName, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("纸张高度"), this), 1, 0);
    auto* heightRow = new QHBoxLayout;
    heightRow->addWidget(EditBillHeight);
    heightRow->addWidget(new QLabel(QStringLiteral("毫米"), this));
    heightRow->addWidget(Button1);
    heightRow->addStretch();
    grid->addLayout(heightRow, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("打印出勤天数及日单价"), this), 2, 0);
    grid->addWidget(cmbPrintDays, 2, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("是否显示和打印小数"), this), 3, 0);
    grid->addWidget(cmbShowFloat, 3, 1, 1, 3);
    grid->addWidget(chkHideZero, 4, 0, 1, 4);
    auto* buttons = ui::ButtonRow({cmdSH, cmdCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);
    // Enter in the name box saves; no button may take it as the default.
    cmdSH->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    Button1->setAutoDefault(false);
    EditEntName->setFocus();
}

void TfrmParaSet::showHeight(double height)
{
    EditBillHeight->setText(FormatFloat(height, kDecimalFormat));
}

void TfrmParaSet::ReadyData()
{
    // Unreadable parameters show the row read before (or the defaults); the cause is logged.
    ui::Quietly([this] { m_company.reload(); });
    const settings::Parameters p = settings::ParametersOf(m_company.para());
    EditEntName->setText(p.companyName);
    showHeight(p.billHeight);
    // ParametersOf clamps these to 0 or 1, the two items each combo has.
    cmbPrintDays->setCurrentIndex(p.printDays);
    cmbShowFloat->setCurrentIndex(p.showFloat);
    chkHideZero->setChecked(p.hideZero);
}

QString TfrmParaSet::heightText() const
{
    return EditBillHeight->text();
}

void TfrmParaSet::SetStandardHeight(const QString& paper)
{
    for (const Paper& p : kPapers)
        if (paper == QLatin1String(p.name))
            showHeight(p.height);
}

bool TfrmParaSet::SaveData()
{
    const QString name = trimControls(EditEntName->text());
    // The trimmed name is written back, so the box shows what gets stored.
    EditEntName->setText(name);
    if (GbkLength(name) > kCompanyNameBytes) {
        ui::ShowError(TooLongMessage(QStringLiteral("公司名称"), kCompanyNameBytes));
        return false;
    }
    const double h = NormalizeNumText(heightText()).toDouble();
    if (h < kMinHeight) {
        ui::ShowError(kMinHeightMessage);
        return false;
    }
    // The combo indices are stored as they are, 0 or 1.
    const settings::Parameters p{name, h, cmbPrintDays->currentIndex(), cmbShowFloat->currentIndex(),
                                   chkHideZero->isChecked()};
    // A failed write keeps the dialog open with the values as typed.
    if (!ui::RunStep(kStoreDbError, [&] { settings::SaveParameters(m_company.conn(), p); }))
        return false;
    // The stored row is in force from now on; one that cannot be read again is read at the
    // next load of the parameters.
    ui::Quietly([this] { m_company.reload(); });
    return true;
}

void TfrmParaSet::cmdSHClick()
{
    // The dialog is accepted only after a successful save, which is what ShowParaSet's true means.
    if (SaveData())
        accept();
}

bool ShowParaSet(payroll::Company& company, QWidget* parent)
{
    TfrmParaSet dlg(company, parent);
    dlg.ReadyData();
    return ui::current().execDialog(dlg) == QDialog::Accepted;
}
