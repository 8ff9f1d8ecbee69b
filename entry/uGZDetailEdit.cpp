/*
 * Edits one pay row of a month in a dialog. The department, name and position go into editable
 * lists, and each earnings and deduction item gets a labelled box. The totals are recomputed as
 * the boxes change, and the row is then stored. The constructor builds every slot; ReadyData then
 * sets input limits, fills the lists, reads the month's totals rule and the row, and fills or
 * hides the slots. SaveData checks the inputs and passes the new row, the rule and the row as read
 * to StorePayRow. A box whose text is unchanged since loading keeps its stored amount exactly,
 * because each box remembers the text it was loaded with.
 */
#include "entry/uGZDetailEdit.h"
#include "entry/uBMYCalcEdit.h"

#include "common/Clock.h"
#include "common/Text.h"
#include "common/uCommon.h"
#include "data/Schema.h"
#include "data/uDM.h"
#include "entry/EntryLists.h"
#include "payroll/Company.h"
#include "payroll/ItemSet.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Each slot takes two grid rows, with the label above the box. Slot index 7, for example, lands in
// column 2, grid rows 2 and 3.
constexpr int kSlotsPerRow = 5;
constexpr int kAmountDigits = 10; // up to 9,999,999,999.99 typed; longer values still show whole
// These captions name the two day boxes in error messages.
const QString kDayRateCaption = QStringLiteral("工资/天");
const QString kWorkDaysCaption = QStringLiteral("出勤天数");
// The lengths of the row's text columns, in GBK bytes.
const int kDepartBytes = schema::PayRowTextBytes(QStringLiteral("DepartName"));
const int kNameBytes = schema::PayRowTextBytes(QStringLiteral("EmpName"));
const int kPositionBytes = schema::PayRowTextBytes(QStringLiteral("ZWName"));
const int kRemarkBytes = schema::PayRowTextBytes(QStringLiteral("QM"));

// The limit counts the length GbkLength gives, the same measure as the column lengths above.
void limitToColumn(QLineEdit* box, int bytes)
{
    ui::LimitLength(box, bytes, &GbkLength);
}

// NoInsert keeps typed text out of the drop-down list; the lists hold only what ReadEntryLists
// read.
QComboBox* editableList(QWidget* parent, int bytes)
{
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(130);
    limitToColumn(c->lineEdit(), bytes);
    return c;
}

// The three total boxes are read-only and are written only by AutoCalc.
QLineEdit* readOnlyBox(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TfrmGZDetailEdit::TfrmGZDetailEdit(payroll::Company& company, QWidget* parent)
    : QDialog(parent), m_company(company)
{
    setWindowTitle(QStringLiteral("新增/修改工资明细"));

    EditMonth = new QLineEdit(this);
    EditMonth->setReadOnly(true);
    cmbDepart = editableList(this, kDepartBytes);
    cmbEmpName = editableList(this, kNameBytes);
    cmbZWName = editableList(this, kPositionBytes);
    EditWorkDays = new QLineEdit(this);
    ui::LimitToNumber(EditWorkDays, 2, 2);
    EditWorkDays->setAlignment(Qt::AlignRight);
    EditWorkDays->setMaximumWidth(70);
    EditOneDayMOney = new QLineEdit(this);
    EditOneDayMOney->setMaximumWidth(90);
    EditOneDayMOney->setAlignment(Qt::AlignRight);
    // No decimals at first; SetEditFormat sets the limit again with the amount format's decimals.
    ui::LimitToNumber(EditOneDayMOney, kAmountDigits, 0);
    cmdDayCalc = new QPushButton(QStringLiteral("第一应发工资项目=出勤天数X(工资/天)"), this);

    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("月度"), this), 0, 0);
    head->addWidget(EditMonth, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("部门"), this), 0, 2);
    head->addWidget(cmbDepart, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 4);
    head->addWidget(cmbEmpName, 0, 5);
    head->addWidget(new QLabel(QStringLiteral("职务"), this), 0, 6);
    head->addWidget(cmbZWName, 0, 7);
    auto* days = new QHBoxLayout;
    days->addWidget(new QLabel(QStringLiteral("出勤天数"), this));
    days->addWidget(EditWorkDays);
    days->addWidget(new QLabel(QStringLiteral("工资/天"), this));
    days->addWidget(EditOneDayMOney);
    days->addWidget(cmdDayCalc);
    days->addStretch();

    GroupBoxGZ = new QGroupBox(QStringLiteral("应发工资项目"), this);
    // Every slot widget is created here; fillSlots later hides the ones the month's items do not
    // use.
    buildSlots(GroupBoxGZ, gzSlots.data(), int(gzSlots.size()), QStringLiteral("GZ"));
    cmdBMYCalc = new QPushButton(QStringLiteral("应发工资不满1月自动计算"), this);
    GroupBoxKK = new QGroupBox(QStringLiteral("应扣代扣工资项目"), this);
    buildSlots(GroupBoxKK, kkSlots.data(), int(kkSlots.size()), QStringLiteral("KK"));

    cmdCalc = new QPushButton(QStringLiteral("调用系统计算器"), this);
    EditYF = readOnlyBox(this);
    EditKK = readOnlyBox(this);
    EditSF = readOnlyBox(this);
    EditQM = new QLineEdit(this);
    limitToColumn(EditQM, kRemarkBytes);
    auto* totals = new QHBoxLayout;
    totals->addWidget(cmdCalc);
    totals->addSpacing(12);
    for (auto [caption, box] : {std::pair{QStringLiteral("应发合计"), EditYF}, std::pair{QStringLiteral("应扣合计"), EditKK},
                                std::pair{QStringLiteral("实发工资"), EditSF}, std::pair{QStringLiteral("备注信息"), EditQM}}) {
        totals->addWidget(new QLabel(caption, this));
        totals->addWidget(box);
    }

    cmdSH = new QPushButton(QStringLiteral("保存(&S)"), this);
    cmdCancel = new QPushButton(QStringLiteral("取消(&X)"), this);
    auto* buttons = ui::ButtonRow({cmdSH, cmdCancel});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(days);
    layout->addWidget(GroupBoxGZ);
    layout->addWidget(cmdBMYCalc, 0, Qt::AlignLeft);
    layout->addWidget(GroupBoxKK);
    layout->addLayout(totals);
    layout->addLayout(buttons);

    // Enter moves on like Tab, so no button may take it as the default.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // The filter is installed on every child that exists at this point, so it must stay after all
    // widgets are built.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    connect(cmdSH, &QPushButton::clicked, this, &TfrmGZDetailEdit::cmdSHClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdCalc, &QPushButton::clicked, this, &TfrmGZDetailEdit::cmdCalcClick);
    connect(cmdBMYCalc, &QPushButton::clicked, this, &TfrmGZDetailEdit::cmdBMYCalcClick);
    connect(cmdDayCalc, &QPushButton::clicked, this, &TfrmGZDetailEdit::cmdDayCalcClick);
    cmbDepart->setFocus();
}

// Each slot gets object names such as LabelGZ3 and EditGZ3, with a 1-based index. Every text
// change reruns AutoCalc, so the totals follow each keystroke.
void TfrmGZDetailEdit::buildSlots(QGroupBox* group, ValueSlot* boxes, int count, const QString& prefix)
{
    auto* grid = new QGridLayout(group);
    for (int s = 0; s < count; ++s) {
        ValueSlot& slot = boxes[s];
        slot.label = new QLabel(group);
        slot.label->setObjectName(QStringLiteral("Label%1%2").arg(prefix).arg(s + 1));
        slot.box = new QLineEdit(group);
        slot.box->setObjectName(QStringLiteral("Edit%1%2").arg(prefix).arg(s + 1));
        slot.box->setAlignment(Qt::AlignRight);
        slot.box->setMinimumWidth(110);
        const int row = s / kSlotsPerRow, col = s % kSlotsPerRow;
        grid->addWidget(slot.label, row * 2, col);
        grid->addWidget(slot.box, row * 2 + 1, col);
        connect(slot.box, &QLineEdit::textChanged, this, [this] { AutoCalc(); });
    }
}

// Only Return and Enter key presses are acted on. Returning false lets the control still receive
// the key after focus has been moved.
bool TfrmGZDetailEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Only the focused control moves on, not the parents the key travels through.
        if (widget && widget == QApplication::focusWidget())
            ui::EnterToNextControl(widget, key->key(), key->modifiers());
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

// ReadyData calls this before any value is put into the boxes.
void TfrmGZDetailEdit::SetEditFormat()
{
    // Decimals can be typed only when amounts show them.
    const int decimals = m_company.amountFormat().decimals;
    for (ValueSlot& s : gzSlots)
        ui::LimitToNumber(s.box, kAmountDigits, decimals);
    for (ValueSlot& s : kkSlots)
        ui::LimitToNumber(s.box, kAmountDigits, decimals);
    ui::LimitToNumber(EditOneDayMOney, kAmountDigits, decimals);
}

// Each list is cleared and refilled; ReadyData calls this before putting the row's texts into the
// lists.
void TfrmGZDetailEdit::fillLists(const QString& month)
{
    const entry::EntryLists lists = entry::ReadEntryLists(m_company.conn(), month);
    for (auto [box, items] : {std::pair{cmbDepart, &lists.departs}, std::pair{cmbEmpName, &lists.names},
                              std::pair{cmbZWName, &lists.positions}}) {
        box->clear();
        box->addItems(*items);
    }
}

// Fills the boxes in the order of the month's items of this type; as called, 0 is earnings and 1
// is deductions. Items beyond count are left out. An item whose field has no slot throws, and
// ReadyData's RunStep turns that into a failed open.
void TfrmGZDetailEdit::fillSlots(ValueSlot* boxes, int count, int type, const QString& month)
{
    using namespace payroll;
    const ItemList list = MonthItems(m_company.conn(), month, ItemType(type), Reader::EntrySlots);
    int s = 0;
    for (const PayItem& item : list.items) {
        if (s == count)
            break;
        const int slot = ItemSlot(item.field);
        if (slot < 0)
            throw db::DbError(QStringLiteral("Item column '%1' does not exist").arg(item.field));
        ValueSlot& box = boxes[s++];
        box.caption = item.name;
        box.field = SlotField(slot);
        box.slot = slot;
        box.label->setText(box.caption);
        // A new row (no m_row) shows the default amount. A text of exactly "0" becomes an empty
        // box, and loadedText records that empty text.
        QString text = m_company.amountFormat().text(m_row ? m_row->amounts[size_t(slot)] : Amount());
        if (text == QLatin1String("0"))
            text.clear();
        box.loadedText = text;
        box.box->setText(text);
    }
    // Unused slots lose their field and caption, get slot -1, and are hidden.
    for (; s < count; ++s) {
        boxes[s].field.clear();
        boxes[s].caption.clear();
        boxes[s].slot = -1;
        boxes[s].box->clear();
        boxes[s].label->hide();
        boxes[s].box->hide();
    }
}

bool TfrmGZDetailEdit::ReadyData(qint64 id, const QString& month)
{
    m_id = id;
    SetEditFormat();
    EditMonth->setText(month);
    fillLists(month);
    const payroll::AmountFormat format = m_company.amountFormat();
    const bool read = ui::RunStep(kReadDbError, [&] {
        // The rule and the row are read inside one step, so any database failure leaves the dialog
        // unopened.
        m_rule = payroll::TotalsRule::ofMonth(m_company.conn(), month, format);
        m_row = payroll::ReadPayRow(m_company.conn(), id);
        cmbDepart->setCurrentText(m_row ? m_row->department : QString());
        cmbEmpName->setCurrentText(m_row ? m_row->name : QString());
        cmbZWName->setCurrentText(m_row ? m_row->position : QString());
        EditQM->setText(m_row ? m_row->remark : QString());
        m_loadedRate = format.text(m_row ? m_row->dayRate : payroll::Amount());
        EditOneDayMOney->setText(m_loadedRate);
        // A missing work-days value shows as 0 with two decimals. The shown text is remembered, so
        // SaveData rewrites workDays only when the text changes.
        m_loadedDays = payroll::Money::fromStored(m_row ? m_row->workDays.value_or(0.0) : 0.0).text(2);
        EditWorkDays->setText(m_loadedDays);
        fillSlots(gzSlots.data(), int(gzSlots.size()), 0, month);
        fillSlots(kkSlots.data(), int(kkSlots.size()), 1, month);
    });
    if (!read)
        return false;
    // A final pass fills the totals once every slot holds its loaded text.
    AutoCalc();
    return true;
}

// Parses as a plain double after NormalizeNumText and gives nullopt for text that is not a number;
// only the work-days check uses it.
std::optional<double> TfrmGZDetailEdit::BoxValue(const QLineEdit* box)
{
    bool ok = false;
    const double v = NormalizeNumText(box->text()).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Parses as Money after NormalizeNumText and gives nullopt when the text is not an amount.
std::optional<payroll::Money> TfrmGZDetailEdit::BoxAmount(const QLineEdit* box)
{
    return payroll::Money::parse(NormalizeNumText(box->text()));
}

// A changed box, or any box of a new row, is parsed instead. Text that fails to parse counts as
// zero, and the result is kept at the format's precision.
payroll::Amount TfrmGZDetailEdit::boxAmount(const QLineEdit* box, const QString& loaded, const payroll::Amount& stored) const
{
    if (m_row && box->text() == loaded)
        return stored; // untouched: what is stored stays, to the byte
    return m_company.amountFormat().kept(BoxAmount(box).value_or(payroll::Money()));
}

// Setting the text fires textChanged, so a slot box written here also triggers AutoCalc.
void TfrmGZDetailEdit::putAmount(QLineEdit* box, payroll::Money amount)
{
    box->setText(m_company.amountFormat().text(amount));
}

// Gives the first shown slot whose text does not parse, looking at earnings before deductions.
const ValueSlot* TfrmGZDetailEdit::badSlot() const
{
    for (const ValueSlot& s : gzSlots)
        if (s.shown() && !BoxAmount(s.box))
            return &s;
    for (const ValueSlot& s : kkSlots)
        if (s.shown() && !BoxAmount(s.box))
            return &s;
    return nullptr;
}

void TfrmGZDetailEdit::reportBadSlot(const ValueSlot& slot)
{
    // The field and the text are joined by a newline and remembered, so AutoCalc does not repeat
    // the same message.
    m_lastReported = slot.field + QLatin1Char('\n') + slot.box->text();
    reportNoNumber(slot.caption, slot.box);
}

void TfrmGZDetailEdit::reportNoNumber(const QString& caption, const QLineEdit* box)
{
    ui::ShowError(QStringLiteral("“%1”中的“%2”不是有效的数字！").arg(caption, box->text()));
}

// Work days are checked before the day rate, and only the first bad box is named.
bool TfrmGZDetailEdit::checkDayBoxes()
{
    for (auto [caption, box] : {std::pair{kWorkDaysCaption, EditWorkDays}, std::pair{kDayRateCaption, EditOneDayMOney}})
        if (!BoxAmount(box)) {
            reportNoNumber(caption, box);
            return false;
        }
    return true;
}

bool TfrmGZDetailEdit::checkTextLengths()
{
    // Each text is measured in GBK length against its column; the first one too long is named.
    const std::tuple<QString, QString, int> texts[] = {
        {QStringLiteral("部门"), cmbDepart->currentText(), kDepartBytes},
        {QStringLiteral("姓名"), cmbEmpName->currentText(), kNameBytes},
        {QStringLiteral("职务"), cmbZWName->currentText(), kPositionBytes},
        {QStringLiteral("备注信息"), EditQM->text(), kRemarkBytes}};
    for (const auto& [caption, text, limit] : texts)
        if (GbkLength(text) > limit) {
            ui::ShowError(TooLongMessage(caption, limit));
            return false;
        }
    return true;
}

bool TfrmGZDetailEdit::AutoCalc()
{
    if (const ValueSlot* bad = badSlot()) {
        // Told once per bad text, not at every keystroke.
        if (m_lastReported != bad->field + QLatin1Char('\n') + bad->box->text())
            reportBadSlot(*bad);
        return false;
    }
    // Clearing the key after a good pass means the same bad text, typed again later, is reported
    // again.
    m_lastReported.clear();
    const payroll::RowTotals t = m_rule.totals(rowFromBoxes().amounts);
    const payroll::AmountFormat& format = m_rule.format();
    EditYF->setText(format.text(t.earnings));
    EditKK->setText(format.text(t.deductions));
    EditSF->setText(format.text(t.net));
    return true;
}

// Starts from the row as read, so the text fields and the hidden slots keep their stored values;
// only the shown slots are replaced.
payroll::PayRow TfrmGZDetailEdit::rowFromBoxes() const
{
    payroll::PayRow row = m_row.value_or(payroll::PayRow());
    auto take = [&](const ValueSlot& s) {
        if (s.shown())
            row.amounts[size_t(s.slot)] = boxAmount(s.box, s.loadedText, row.amounts[size_t(s.slot)]);
    };
    std::for_each(gzSlots.begin(), gzSlots.end(), take);
    std::for_each(kkSlots.begin(), kkSlots.end(), take);
    return row;
}

bool TfrmGZDetailEdit::SaveData()
{
    if (cmbDepart->currentText().isEmpty()) {
        ui::ShowError(QStringLiteral("请选择或输入部门！"));
        return false;
    }
    if (cmbEmpName->currentText().isEmpty()) {
        ui::ShowError(QStringLiteral("请选择或输入姓名！"));
        return false;
    }
    // An empty position is stored as a single space.
    if (cmbZWName->currentText().isEmpty())
        cmbZWName->setCurrentText(QStringLiteral(" "));
    // The bad slot is reported here even if AutoCalc already named it, because AutoCalc would stay
    // silent for the same text.
    if (const ValueSlot* bad = badSlot()) {
        reportBadSlot(*bad);
        return false;
    }
    if (!AutoCalc() || !checkDayBoxes() || !checkTextLengths())
        return false;
    payroll::PayRow row = rowFromBoxes();
    // Only a new row gets a log time; an edited row keeps the one it was read with.
    if (!m_row)
        row.logTime = Clock::now();
    row.month = EditMonth->text();
    row.department = cmbDepart->currentText();
    row.name = cmbEmpName->currentText();
    row.position = cmbZWName->currentText();
    row.remark = EditQM->text();
    row.dayRate = boxAmount(EditOneDayMOney, m_loadedRate, row.dayRate);
    if (!m_row || EditWorkDays->text() != m_loadedDays)
        row.workDays = BoxAmount(EditWorkDays).value_or(payroll::Money()).toStored();
    // The row as read (null for a new one) goes to StorePayRow together with the rule; m_savedId
    // receives what StorePayRow returns.
    const payroll::PayRow* before = m_row ? &*m_row : nullptr;
    return ui::RunStep(QStringLiteral("存储数据库发生错误！"),
                       [&] { m_savedId = payroll::StorePayRow(m_company.conn(), row, m_rule, before); });
}

void TfrmGZDetailEdit::cmdSHClick()
{
    if (SaveData())
        accept();
}

void TfrmGZDetailEdit::cmdCalcClick()
{
    // Starts the program named calc with no arguments and shows a message if it cannot be started.
    if (!RunFile(QStringLiteral("calc"), QString()))
        ui::ShowError(CannotOpenMessage(QStringLiteral("系统计算器")));
}

void TfrmGZDetailEdit::cmdBMYCalcClick()
{
    // Work days must parse as a plain number before the part-month dialog opens.
    if (!BoxValue(EditWorkDays)) {
        reportNoNumber(kWorkDaysCaption, EditWorkDays);
        return;
    }
    double worked = *BoxValue(EditWorkDays);
    double due = 0;
    if (!ShowBMYCalcEdit(worked, due, this))
        return;
    // Each shown earnings box is scaled by worked days over due days, kept to hundredths. For
    // example, 15.5 of 31 days gives scaled(1550, 3100), so 3000 becomes 1500. Deduction boxes are
    // not touched. A bad box stops the loop, and the boxes before it are already changed.
    for (ValueSlot& s : gzSlots) {
        if (!s.shown())
            continue;
        if (!BoxAmount(s.box)) {
            reportBadSlot(s);
            return;
        }
        // Days to the hundredth: the amount (the stored one while the box is as loaded)
        // scaled exactly, then kept at the format's precision, so that what the box shows
        // is what is stored and the totals add up.
        const payroll::Money amount = boxAmount(s.box, s.loadedText, m_row ? m_row->amounts[size_t(s.slot)] : payroll::Amount())
                                          .value_or(payroll::Money());
        putAmount(s.box, m_company.amountFormat().kept(amount.scaled(std::llround(worked * 100), std::llround(due * 100))));
    }
    AutoCalc();
}

void TfrmGZDetailEdit::cmdDayCalcClick()
{
    // The first earnings box must be shown, and both day boxes must parse.
    if (!gzSlots[0].shown() || !checkDayBoxes())
        return; // a box holding no number is named; nothing changes
    const payroll::Money rate = boxAmount(EditOneDayMOney, m_loadedRate, m_row ? m_row->dayRate : payroll::Amount())
                                    .value_or(payroll::Money());
    // Days become hundredths: 21.5 days gives 2150, so a rate of 200 scaled by 2150/100 gives
    // 4300.
    const payroll::Money amount = rate.scaled(BoxAmount(EditWorkDays)->cents(), 100);
    putAmount(gzSlots[0].box, m_company.amountFormat().kept(amount));
}

bool ShowGZDetailEdit(payroll::Company& company, qint64 id, const QString& month, QWidget* parent, qint64* savedId)
{
    TfrmGZDetailEdit dlg(company, parent);
    if (!dlg.ReadyData(id, month))
        return false;
    if (ui::current().execDialog(dlg) != QDialog::Accepted)
        return false;
    // savedId is written only when the dialog was accepted and the pointer is not null.
    if (savedId)
        *savedId = dlg.savedId();
    return true;
}
