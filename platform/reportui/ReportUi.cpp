/*
 * Sends a laid-out report to the output the operator picks. TfrmOutputDialog collects the
 * destination (printer, PDF file or preview), copies, collation, duplex, an optional page range
 * and an optional paper. Execute lays the first report out with that paper and then prints the
 * plan, writes it as a PDF, or writes a temporary PDF and shows it in TfrmReportPreview. Printing
 * and PDF writing both draw through Render, trimmed by pagesIn, while a StatusWindow shows
 * progress and its Cancel ends the drawing. The preview reads the PDF back, can print the same
 * plan again, save a copy, or open another PDF.
 */
#include "platform/reportui/ReportUi.h"

#include "platform/ui/Ui.h"
#include "platform/ui/UiHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPdfDocument>
#include <QPainter>
#include <QPdfWriter>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

namespace {

// Pages of a plan within a range (1-based, 0: to the end).
std::vector<PagePlan> pagesIn(const std::vector<PagePlan>& plan, int from, int to)
{
    // Both bounds at 0 or below returns the whole plan unchanged.
    if (from <= 0 && to <= 0)
        return plan;
    std::vector<PagePlan> out;
    // A bound of 0 or less leaves that end open: on 5 pages, from 2 to 0 keeps pages 2 to 5, and
    // from 0 to 3 keeps pages 1 to 3.
    for (int i = 0; i < int(plan.size()); ++i)
        if (i + 1 >= std::max(1, from) && (to <= 0 || i + 1 <= to))
            out.push_back(plan[size_t(i)]);
    return out;
}

// The status window while pages are made: "Generating page %p" and "Cancel".
class StatusWindow : public QDialog {
public:
    // The window is shown, not run modally, as soon as it is built. The caller keeps drawing in
    // the same thread and calls page() between steps.
    StatusWindow(const QString& verb, QWidget* parent) : QDialog(parent), m_verb(verb)
    {
        setWindowTitle(QStringLiteral("状态"));
        m_label = new QLabel(this);
        m_label->setMinimumWidth(220);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        // Only sets a flag. The drawing stops when page() next reports it.
        connect(cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
        layout->addLayout(ui::ButtonRow({cancel}));
        show();
    }
    // False once the operator cancelled.
    bool page(int p)
    {
        // Each call fills in the verb afresh from the template, so "Printing page %p" with p = 3
        // reads "Printing page 3".
        m_label->setText(QString(m_verb).replace(QStringLiteral("%p"), QString::number(p)));
        // The drawing holds the event loop, so this is where the label repaints and a click on
        // Cancel gets through.
        QCoreApplication::processEvents();
        return !m_cancelled;
    }

private:
    QString m_verb;
    QLabel* m_label;
    bool m_cancelled = false;
};

// Prints on the default printer, or on the first installed printer when there is no default.
// Returns false only when no printer exists. A cancelled print still returns true.
bool printPlan(const std::vector<PagePlan>& plan, const Sources& sources, const OutputSettings& s, QWidget* parent)
{
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    // No default and no installed printers: report it and print nothing.
    if (target.isNull() && QPrinterInfo::availablePrinterNames().isEmpty()) {
        ui::ShowError(kNoPrinterMessage);
        return false;
    }
    QPrinter printer(target.isNull() ? QPrinterInfo::availablePrinters().constFirst() : target, QPrinter::HighResolution);
    // Full-page mode puts the painter's origin at the paper's corner, matching the margin-free
    // layouts of PaperLayout.
    printer.setFullPage(true);
    printer.setCopyCount(s.copies);
    printer.setCollateCopies(s.collate);
    printer.setDuplex(s.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    StatusWindow status(QStringLiteral("Printing page %p"), parent);
    // The operator's range is cut from the plan first, so the status numbers count the pages
    // actually printed.
    Render(pagesIn(plan, s.fromPage, s.toPage), sources, printer, [&](int p) { return status.page(p); });
    return true;
}

} // namespace

void WritePdf(const std::vector<PagePlan>& plan, const Sources& sources, const QString& path, int fromPage, int toPage,
              const std::function<bool(int)>& beforePage)
{
    // Written whole or not at all: an earlier file of that name stays until the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
    {
        QPdfWriter pdf(&file);
        // 300 dots per inch for the PDF's drawing.
        pdf.setResolution(300);
        Render(pagesIn(plan, fromPage, toPage), sources, pdf, beforePage);
    }
    // Commit puts the finished file in place of any earlier one. On failure the earlier file
    // stays.
    if (!file.commit())
        throw ReportError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
}

TfrmOutputDialog::TfrmOutputDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("打印设置"));
    auto* printerBox = new QGroupBox(QStringLiteral("选择打印机"), this);
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    // The printer is named once, when the dialog opens.
    lblPrinter = new QLabel(def.isNull() ? QStringLiteral("（没有安装打印机）") : def.printerName(), printerBox);
    cmdSetup = new QPushButton(QStringLiteral("打印设置"), printerBox);
    auto* pl = new QHBoxLayout(printerBox);
    pl->addWidget(lblPrinter, 1);
    pl->addWidget(cmdSetup);
    connect(cmdSetup, &QPushButton::clicked, this, &TfrmOutputDialog::cmdSetupClick);

    auto* paramBox = new QGroupBox(QStringLiteral("参数"), this);
    editCopies = new QSpinBox(paramBox);
    // Between 1 and 999 copies.
    editCopies->setRange(1, 999);
    chkCollate = new QCheckBox(QStringLiteral("校对"), paramBox);
    chkDuplex = new QCheckBox(QStringLiteral("套打"), paramBox);
    auto* pf = new QFormLayout(paramBox);
    pf->addRow(QStringLiteral("份数"), editCopies);
    pf->addRow(chkCollate);
    pf->addRow(chkDuplex);

    auto* destBox = new QGroupBox(QStringLiteral("打印到..."), this);
    optPrinter = new QRadioButton(QStringLiteral("打印机"), destBox);
    optPreview = new QRadioButton(QStringLiteral("预览"), destBox);
    optFile = new QRadioButton(QStringLiteral("文件"), destBox);
    // Preview is the destination and all pages the range, unless the operator changes them.
    optPreview->setChecked(true);
    editFileName = new QLineEdit(destBox);
    cmbFormat = new QComboBox(destBox);
    cmbFormat->addItem(QStringLiteral("PDF"));
    auto* dl = new QGridLayout(destBox);
    dl->addWidget(optPrinter, 0, 0);
    dl->addWidget(optPreview, 1, 0);
    dl->addWidget(optFile, 2, 0);
    dl->addWidget(editFileName, 2, 1);
    dl->addWidget(new QLabel(QStringLiteral("格式:"), destBox), 3, 0);
    dl->addWidget(cmbFormat, 3, 1);

    auto* rangeBox = new QGroupBox(QStringLiteral("打印范围"), this);
    optAll = new QRadioButton(QStringLiteral("全部"), rangeBox);
    optPages = new QRadioButton(QStringLiteral("页"), rangeBox);
    optSelection = new QRadioButton(QStringLiteral("选定"), rangeBox);
    optAll->setChecked(true);
    editFrom = new QSpinBox(rangeBox);
    editTo = new QSpinBox(rangeBox);
    editFrom->setRange(1, 99999);
    editTo->setRange(1, 99999);
    auto* rl = new QGridLayout(rangeBox);
    rl->addWidget(optAll, 0, 0);
    rl->addWidget(optPages, 1, 0);
    rl->addWidget(new QLabel(QStringLiteral("从"), rangeBox), 1, 1);
    rl->addWidget(editFrom, 1, 2);
    rl->addWidget(new QLabel(QStringLiteral("到"), rangeBox), 1, 3);
    rl->addWidget(editTo, 1, 4);
    rl->addWidget(optSelection, 2, 0);

    cmdOK = new QPushButton(QStringLiteral("确认"), this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmOutputDialog::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(printerBox, 0, 0, 1, 2);
    grid->addWidget(paramBox, 1, 0);
    grid->addWidget(destBox, 1, 1);
    grid->addWidget(rangeBox, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(ui::ButtonRow({cmdOK, cmdCancel}));
    // The dialog keeps the size its contents need and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Either check that fails shows its message and leaves the dialog open for another try.
void TfrmOutputDialog::cmdOKClick()
{
    if (optFile->isChecked() && editFileName->text().trimmed().isEmpty()) {
        ui::ShowError(QStringLiteral("请输入输出文件名！"));
        return;
    }
    // The same no-printer check runs again in printPlan, just before printing.
    if (optPrinter->isChecked() && QPrinterInfo::availablePrinterNames().isEmpty()) {
        ui::ShowError(kNoPrinterMessage);
        return;
    }
    accept();
}

// Opens the page setup for the default printer, already set to any paper chosen earlier. An
// accepted setup is kept as the paper's full size in inches, margins included.
void TfrmOutputDialog::cmdSetupClick()
{
    QPrinter printer(QPrinterInfo::defaultPrinter());
    if (m_paper.isValid())
        printer.setPageLayout(PaperLayout(m_paper));
    QPageSetupDialog setup(&printer, this);
    // A cancelled setup keeps the earlier paper. m_paper stays invalid when none was ever chosen,
    // and LayOut then uses each page's own size.
    if (ui::current().execDialog(setup) != QDialog::Accepted)
        return;
    m_paper = printer.pageLayout().fullRect(QPageLayout::Inch).size();
}

OutputSettings TfrmOutputDialog::settings() const
{
    OutputSettings s;
    s.paper = m_paper;
    // With neither printer nor file chosen, the destination is the preview.
    s.destination = optPrinter->isChecked() ? Destination::Printer : optFile->isChecked() ? Destination::File : Destination::Preview;
    s.fileName = editFileName->text().trimmed();
    // The extension is added unless it is already there in any letter case: "report" becomes
    // "report.pdf", while "A.PDF" is kept as is.
    if (s.destination == Destination::File && !s.fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        s.fileName += QStringLiteral(".pdf");
    s.copies = editCopies->value();
    s.collate = chkCollate->isChecked();
    s.duplex = chkDuplex->isChecked();
    // Only a chosen page range sets the bounds. "All" and "selection" leave them as OutputSettings
    // starts them.
    if (optPages->isChecked()) {
        s.fromPage = editFrom->value();
        s.toPage = editTo->value();
    }
    return s;
}

// The document is a child of the dialog and goes with it. The print callback is stored and run
// from the Print menu item when it is set.
TfrmReportPreview::TfrmReportPreview(const QString& pdf, std::function<bool()> print, QWidget* parent)
    : QDialog(parent, Qt::Window), m_file(pdf), m_print(std::move(print)), m_document(new QPdfDocument(this))
{
    setWindowTitle(QStringLiteral("打印预览"));
    resize(900, 700);
    auto* menus = new QMenuBar(this);
    QMenu* file = menus->addMenu(QStringLiteral("文件"));
    QMenu* pages = menus->addMenu(QStringLiteral("页面"));
    QMenu* zoom = menus->addMenu(QStringLiteral("缩放"));
    // Adds a menu item, gives it a shortcut when the key is not empty, and connects it to the
    // given handler.
    auto act = [this](QMenu* menu, const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = menu->addAction(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    act(file, QStringLiteral("打印"), QKeySequence(QStringLiteral("Ctrl+P")), [this] {
        if (m_print)
            m_print();
    });
    act(file, QStringLiteral("另存为"), QKeySequence(QStringLiteral("Ctrl+S")), [this] {
        const QString path = ui::current().saveFileName(QStringLiteral("另存为"), QString(), QStringLiteral("PDF 文件(*.pdf)|*.pdf"));
        if (!path.isEmpty())
            ui::RunStep(QStringLiteral("保存文件发生错误！"), [&] { saveAs(path); });
    });
    act(file, QStringLiteral("打开"), QKeySequence(QStringLiteral("Ctrl+O")), [this] {
        const QString path = ui::current().openFileName(QStringLiteral("打开"), QString(), QStringLiteral("PDF 文件(*.pdf)|*.pdf"));
        if (!path.isEmpty())
            ui::RunStep(QStringLiteral("打开文件发生错误！"), [&] { openPdf(path); });
    });
    file->addSeparator();
    act(file, QStringLiteral("退出"), QKeySequence(), [this] { accept(); });
    act(pages, QStringLiteral("第一页"), QKeySequence(QStringLiteral("Ctrl+Home")), [this] { showPage(1); });
    // showPage clamps, so Previous on page 1 and Next on the last page stay where they are.
    act(pages, QStringLiteral("上一页"), QKeySequence(QStringLiteral("Ctrl+PgUp")), [this] { showPage(m_page - 1); });
    act(pages, QStringLiteral("下一页"), QKeySequence(QStringLiteral("Ctrl+PgDown")), [this] { showPage(m_page + 1); });
    act(pages, QStringLiteral("末页"), QKeySequence(QStringLiteral("Ctrl+End")), [this] { showPage(pageCount()); });
    act(pages, QStringLiteral("跳转到"), QKeySequence(QStringLiteral("Ctrl+G")), [this] {
        editPage->setFocus();
        editPage->selectAll();
    });
    act(zoom, QStringLiteral("放大"), QKeySequence(), [this] { setZoom(m_zoom * 1.25); });
    act(zoom, QStringLiteral("缩小"), QKeySequence(), [this] { setZoom(m_zoom / 1.25); });
    // Fit to width makes the page's width at 100% fill the viewport less 8 pixels. A 595-point
    // page at 96 dpi is about 793 pixels, so an 800-pixel viewport gives 792 / 793 ≈ 0.998.
    act(zoom, QStringLiteral("自适应页宽"), QKeySequence(QStringLiteral("Ctrl+W")), [this] {
        const QSizeF size = m_document->pagePointSize(m_page - 1);
        if (size.width() > 0)
            setZoom((m_area->viewport()->width() - 8) / (size.width() / 72.0 * logicalDpiX()));
    });
    // Fit page takes the smaller of the width and height ratios, so the whole page shows.
    act(zoom, QStringLiteral("页面自适应"), QKeySequence(QStringLiteral("Ctrl+F")), [this] {
        const QSizeF size = m_document->pagePointSize(m_page - 1);
        if (size.height() > 0)
            setZoom(std::min((m_area->viewport()->width() - 8) / (size.width() / 72.0 * logicalDpiX()),
                             (m_area->viewport()->height() - 8) / (size.height() / 72.0 * logicalDpiY())));
    });

    auto* bar = new QToolBar(this);
    bar->addWidget(new QLabel(QStringLiteral("页 "), bar));
    editPage = new QSpinBox(bar);
    editPage->setMinimum(1);
    bar->addWidget(editPage);
    lblPageCount = new QLabel(bar);
    bar->addWidget(lblPageCount);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("缩放 "), bar));
    editZoom = new QSpinBox(bar);
    editZoom->setRange(10, 800);
    editZoom->setSuffix(QStringLiteral(" %"));
    editZoom->setValue(100);
    bar->addWidget(editZoom);
    // showPage sets this box with its signals blocked. The check skips a redraw when the value
    // typed is the page already shown.
    connect(editPage, &QSpinBox::valueChanged, this, [this](int p) {
        if (p != m_page)
            showPage(p);
    });
    // Zooms when editing ends, not on each keystroke.
    connect(editZoom, &QSpinBox::editingFinished, this, [this] { setZoom(editZoom->value() / 100.0); });

    m_image = new QLabel;
    m_image->setAlignment(Qt::AlignCenter);
    m_area = new QScrollArea(this);
    m_area->setWidget(m_image);
    m_area->setWidgetResizable(true);
    m_area->setBackgroundRole(QPalette::Dark); // the desk the paper lies on
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addWidget(bar);
    layout->addWidget(m_area, 1);
    // The page keys work from the start: the pages have the focus, not the page box.
    for (QSpinBox* box : {editPage, editZoom}) {
        box->setFocusPolicy(Qt::ClickFocus);
        ui::LetPageKeysThrough(box);
    }
    m_area->setFocusPolicy(Qt::StrongFocus);
    m_area->setFocus();
    // A PDF that cannot be loaded throws out of the constructor to whoever built the preview.
    openPdf(pdf);
}

TfrmReportPreview::~TfrmReportPreview() = default;

int TfrmReportPreview::pageCount() const
{
    return m_document->pageCount();
}

void TfrmReportPreview::openPdf(const QString& path)
{
    if (m_document->load(path) != QPdfDocument::Error::None)
        throw ReportError(QStringLiteral("\"%1\" is no PDF file that can be shown").arg(path));
    m_file = path;
    // The box's upper bound stays at least 1, even for a document with no pages.
    editPage->setMaximum(std::max(1, pageCount()));
    lblPageCount->setText(QStringLiteral(" / %1 ").arg(pageCount()));
    m_page = 1;
    showPage(1);
}

void TfrmReportPreview::showPage(int page)
{
    // The page is held between 1 and the page count: with 5 pages, 7 becomes 5 and 0 becomes 1.
    m_page = std::clamp(page, 1, std::max(1, pageCount()));
    // Signals are blocked so setting the box does not call back into showPage through its
    // valueChanged handler.
    editPage->blockSignals(true);
    editPage->setValue(m_page);
    editPage->blockSignals(false);
    render();
}

void TfrmReportPreview::setZoom(double zoom)
{
    // 10% to 800%, the same range as the zoom box.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    editZoom->blockSignals(true);
    // The box is rounded to the nearest percent: 0.8 shows 80, and 1.5625 shows 156.
    editZoom->setValue(int(m_zoom * 100 + 0.5));
    editZoom->blockSignals(false);
    render();
}

void TfrmReportPreview::render()
{
    // With no pages there is nothing to draw, and the picture is cleared.
    if (pageCount() == 0) {
        m_image->setPixmap(QPixmap());
        return;
    }
    const QSizeF points = m_document->pagePointSize(m_page - 1);
    // Points are 1/72 inch, scaled by the screen's dots per inch and the zoom. A 612-point-wide
    // page at 96 dpi and zoom 1 is 816 pixels wide.
    const QSize pixels(int(points.width() / 72.0 * logicalDpiX() * m_zoom), int(points.height() / 72.0 * logicalDpiY() * m_zoom));
    // White paper with an edge and a shadow; the page's drawing over it.
    constexpr int kShadow = 4;
    // One pixel more than the shadow's offset makes room for the shadow and for the frame's right
    // and bottom edge.
    QPixmap sheet(pixels + QSize(kShadow + 1, kShadow + 1));
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    // Order matters here. The shadow is drawn first, then white paper covers all but its offset
    // edge, then the page, then the frame on top.
    p.fillRect(QRect(QPoint(kShadow, kShadow), pixels), QColor(0, 0, 0, 90));
    p.fillRect(QRect(QPoint(0, 0), pixels), Qt::white);
    p.drawImage(QPoint(0, 0), m_document->render(m_page - 1, pixels));
    p.setPen(QColor(80, 80, 80));
    p.drawRect(QRect(QPoint(0, 0), pixels));
    p.end();
    m_image->setPixmap(sheet);
}

void TfrmReportPreview::saveAs(const QString& path) const
{
    // Any file already at the target is removed first, because QFile::copy does not overwrite an
    // existing file.
    QFile::remove(path);
    if (!QFile::copy(m_file, path))
        throw ReportError(QStringLiteral("Cannot write \"%1\"").arg(path));
}

// Returns false when the operator cancels the output dialog, and printPlan's result when printing.
// It returns true otherwise.
bool Execute(const Project& project, const Sources& sources, QWidget* parent)
{
    TfrmOutputDialog output(parent);
    if (ui::current().execDialog(output) != QDialog::Accepted)
        return false;
    const OutputSettings s = output.settings();
    // An invalid paper, when none was chosen, leaves each page at its own size.
    const std::vector<PagePlan> plan = LayOut(project, sources, s.paper);
    switch (s.destination) {
    case Destination::Printer:
        return printPlan(plan, sources, s, parent);
    case Destination::File: {
        StatusWindow status(QStringLiteral("Generating page %p"), parent);
        WritePdf(plan, sources, s.fileName, s.fromPage, s.toPage, [&](int p) { return status.page(p); });
        return true;
    }
    case Destination::Preview:
        break;
    }
    // The temporary file is removed when `pages` goes out of scope, which happens after the
    // preview has closed.
    QTemporaryFile pages(QDir::temp().filePath(QStringLiteral("slip-preview-XXXXXX.pdf")));
    if (!pages.open())
        throw ReportError(QStringLiteral("Cannot make a file for the preview: %1").arg(pages.errorString()));
    // Closed so that WritePdf can write the file again by its name.
    pages.close();
    {
        StatusWindow status(QStringLiteral("Generating page %p"), parent);
        // The preview always gets every page. The operator's range applies only to printing and
        // file output.
        WritePdf(plan, sources, pages.fileName(), 0, 0, [&](int p) { return status.page(p); });
    }
    // Printing from the preview sends the whole plan with fresh OutputSettings, not the dialog's
    // copies or range. The plan and sources are captured by reference, and they outlive the modal
    // preview.
    TfrmReportPreview preview(pages.fileName(), [&] {
        OutputSettings all;
        return printPlan(plan, sources, all, parent);
    }, parent);
    ui::current().execDialog(preview);
    return true;
}

} // namespace report
