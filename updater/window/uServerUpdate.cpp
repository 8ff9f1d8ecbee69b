/*
 * Drives the updater's window through a chain of timer steps. The first step opens the database
 * and reads the installed client version. The second checks whether the update host resolves, then
 * either fetches the catalogue, its signature and the files over HTTP, or reads them from a
 * package folder the operator picks. Both paths pass through selectFrom, which verifies the
 * catalogue and selects the newer entries, and prove every file before apply runs the updates and
 * restarts the payslip program. endUpdater records the outcome, closes the connection and ends the
 * event loop, and every branch returns straight after calling it.
 */
#include "updater/window/uServerUpdate.h"
#include "updater/Catalogue.h"
#include "updater/Download.h"
#include "updater/Processes.h"

#include "common/IniFile.h"
#include "common/StartValues.h"
#include "common/uCommon.h"
#include "data/ParameterRow.h"
#include "data/DatabaseLock.h"
#include "data/Schema.h"
#include "settings/uLogin.h"
#include "settings/uPassInput.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kNoUpdate = QStringLiteral("没有需要更新的内容，您的版本已经是最新！");
const QString kCatalogueName = QStringLiteral("UpdateCnt.txt");
const QString kSignatureName = QStringLiteral("UpdateCnt.sig"); // the catalogue's signature, beside it
// Read limit for the NowUpLoad.txt marker; only whether it can be fetched matters, and its content
// is never used.
constexpr qint64 kMostMarkerBytes = 64 * 1024;
// Upper bound on signature bytes, applied online through Fetch and offline through QFile::read.
constexpr qint64 kMostSignatureBytes = 4096;
const QString kDefaultUpdateUrl = QStringLiteral("https://update.slipdesk.example");

// The label is parented to the page, so the page owns it and frees it.
QLabel* pageLabel(QWidget* page, const QString& text)
{
    auto* l = new QLabel(text, page);
    l->setWordWrap(true);
    return l;
}

} // namespace

// A caller-given HTTP client is used but not owned; without one the window builds its own, which
// m_ownHttp keeps alive as long as the window.
TfrmServerUpdate::TfrmServerUpdate(const QString& programFolder, updater::HttpClient* http, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_programFolder(programFolder.isEmpty() ? ExecutableFolder() : programFolder),
      m_http(http)
{
    const IniFile ini(m_programFolder + QStringLiteral("IIS.INI"));
    if (!m_http) {
        // The whole update has a time; the branding may set it (seconds).
        const int seconds = ini.value(QStringLiteral("Last"), QStringLiteral("UpdateTimeout"), QString()).toInt();
        // A missing, zero or non-numeric UpdateTimeout (toInt gives 0) falls back to the client's
        // whole-run default; UpdateTimeout=90 gives 90 seconds.
        m_ownHttp = std::make_unique<updater::QtHttpClient>(updater::QtHttpClient::kSilenceMs,
                                                              seconds > 0 ? seconds : updater::QtHttpClient::kWholeRunSeconds);
        m_http = m_ownHttp.get();
    }
    PageControl1 = new QTabWidget(this);
    auto* page1 = new QWidget(PageControl1);
    Label1 = pageLabel(page1, QStringLiteral("正在连接数据库……"));
    auto* l1 = new QVBoxLayout(page1);
    l1->addWidget(Label1);
    l1->addStretch();
    auto* page2 = new QWidget(PageControl1);
    Label2 = pageLabel(page2, QStringLiteral("正在下载更新目录文件……"));
    ProgressBar1 = new QProgressBar(page2);
    ProgressBar1->setTextVisible(false);
    auto* l2 = new QVBoxLayout(page2);
    l2->addWidget(Label2);
    l2->addWidget(ProgressBar1);
    l2->addStretch();
    PageControl1->addTab(page1, QStringLiteral("连接数据库"));
    PageControl1->addTab(page2, QStringLiteral("下载更新文件"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    setFixedSize(460, 180);

    // Both timers are single-shot at 500 ms. FormActivate starts the first, and only a successful
    // first step starts the second, so database work always comes before network work.
    TimerUpdateCheck = new QTimer(this);
    TimerUpdateCheck->setSingleShot(true);
    TimerUpdateCheck->setInterval(500);
    TimerGetList = new QTimer(this);
    TimerGetList->setSingleShot(true);
    TimerGetList->setInterval(500);
    connect(TimerUpdateCheck, &QTimer::timeout, this, &TfrmServerUpdate::TimerUpdateCheckTimer);
    connect(TimerGetList, &QTimer::timeout, this, &TfrmServerUpdate::TimerGetListTimer);
    FormCreate();
}

TfrmServerUpdate::~TfrmServerUpdate() = default;

void TfrmServerUpdate::FormCreate()
{
    const IniFile ini(m_programFolder + QStringLiteral("IIS.INI"));
    // Trailing slashes are stripped because paths are later appended with a leading slash; a base
    // ending in "upd//" becomes "upd".
    m_base = ini.value(QStringLiteral("Last"), QStringLiteral("UpdateURL"), kDefaultUpdateUrl).trimmed();
    while (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
    // TimerGetListTimer resolves this host to choose between the online and offline paths.
    m_host = QUrl(m_base).host();
    // The publisher's key that signs the catalogues (Ed25519, 32 bytes in base64).
    m_publicKey = ini.value(QStringLiteral("Last"), QStringLiteral("UpdateKey"), QString()).trimmed().toLatin1();
    setWindowTitle(kUpdaterTitle);
    ui::SetApplicationTitle(windowTitle());
}

void TfrmServerUpdate::FormActivate()
{
    // The sequence runs once, however often the window becomes active again.
    if (m_started)
        return;
    m_started = true;
    TimerUpdateCheck->start();
}

void TfrmServerUpdate::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Only a change that leaves this window active counts; deactivations do nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmServerUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without a window manager a window may never become active: the first show counts.
    QTimer::singleShot(0, this, &TfrmServerUpdate::FormActivate);
}

void TfrmServerUpdate::setStatus(const QString& text)
{
    Label2->setText(text);
    // Repaints the status during the synchronous network and apply work, which would otherwise
    // block painting; user input is excluded so no input is handled in the middle of a step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmServerUpdate::endUpdater(int outcome)
{
    m_outcome = outcome;
    // ended() reports this flag to callers once the run is over.
    m_ended = true;
    m_conn.close();
    // The window cannot be closed by the operator, so it would refuse the close that
    // quit() asks of every window first: hide it and end the event loop outright, once
    // this step has returned to it.
    hide();
    // The event loop always exits with 0; callers read the real result through outcome().
    QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
}

bool TfrmServerUpdate::openDatabase()
{
    const QString path = m_programFolder + schema::kDatabaseFile;
    // The delivered key is tried only when no key was given through GiveDatabaseKey; if it opens
    // the file, no password is asked.
    if (!m_key && db::Connection::opensWith(path, schema::DeliveredKey()))
        m_key = schema::DeliveredKey();
    while (!m_key) {
        // Keyed by the operator's password: no script runs before it is given.
        const std::optional<QString> password = AskPassword(kUpdaterTitle, kUpdaterPasswordPrompt);
        // Cancelling the prompt gives up; a wrong password shows an error and the loop asks again.
        if (!password)
            return false;
        const db::Key key = data::DatabaseKeyFor(*password);
        if (db::Connection::opensWith(path, key))
            m_key = key;
        else
            ui::ShowError(kWrongPassword);
    }
    // opensWith only tested the key; this real open, run through Quietly, decides the result.
    return ui::Quietly([&] { m_conn.open(path, *m_key); });
}

void TfrmServerUpdate::TimerUpdateCheckTimer()
{
    TimerUpdateCheck->stop();
    if (openDatabase()) {
        Label1->setText(QStringLiteral("数据库连接成功！"));
    } else {
        Label1->setText(QStringLiteral("连接数据库失败."));
        ui::ShowError(QStringLiteral("连接数据库失败，请首先确认软件是否正确安装！"));
        endUpdater(1);
        return;
    }
    try {
        // The installed version feeds selection, the catalogue check and the window title.
        m_installed = data::ReadParameterRow(m_conn).clientVer.toString();
    } catch (const slip::Error&) {
        ui::ShowError(QStringLiteral("读取数据库参数表发生错误！"));
        endUpdater(1);
        return;
    }
    PageControl1->setCurrentIndex(1);
    TimerGetList->start();
}

void TfrmServerUpdate::IdHTTP1WorkBegin(qint64 total)
{
    // Progress is counted in units of 100 bytes and clamped to INT_MAX so large totals fit the
    // bar; a 250000-byte file gives a range of 0 to 2500.
    ProgressBar1->setRange(0, int(std::min<qint64>(total / 100, INT_MAX)));
    ProgressBar1->setValue(0);
}

void TfrmServerUpdate::IdHTTP1Work(qint64 received)
{
    // Clamped to the current maximum, since received can pass the announced total.
    ProgressBar1->setValue(int(std::min<qint64>(received / 100, ProgressBar1->maximum())));
}

bool TfrmServerUpdate::download(const QString& url, const QString& file, const updater::Entry& entry)
{
    ProgressBar1->setValue(0);
    bool begun = false;
    QString why;
    // The bar is started on the first report with a positive total, once per download; the entry's
    // size and SHA-256 go to DownLoadFile, and a mismatch comes back as WrongFile.
    const auto result = updater::DownLoadFile(*m_http, QUrl(url), file, entry.size, entry.sha256, [&](qint64 received, qint64 total) {
        if (!begun && total > 0) {
            IdHTTP1WorkBegin(total);
            begun = true;
        }
        IdHTTP1Work(received);
    }, why);
    // The reason goes to the log only; the operator sees the message chosen by the result.
    if (!why.isEmpty())
        slip::log::Failure(QStringLiteral("download %1").arg(url), why);
    switch (result) {
    case updater::DownloadResult::Stored:
        return true;
    case updater::DownloadResult::FolderNotMade:
        ui::ShowError(QStringLiteral("创建本地文件夹失败，请以管理员身份登陆操作系统！"));
        break;
    case updater::DownloadResult::FileNotWritten:
        ui::ShowError(QStringLiteral("创建本地文件失败，请以管理员身份登陆操作系统！"));
        break;
    case updater::DownloadResult::WrongFile:
        ui::ShowError(QStringLiteral("下载文件") + entry.remoteName + QStringLiteral("失败！\n文件校验失败：") + entry.remoteName);
        break;
    case updater::DownloadResult::NotFetched:
        ui::ShowError(QStringLiteral("下载文件") + entry.remoteName + QStringLiteral("失败！"));
        break;
    }
    return false;
}

bool TfrmServerUpdate::selectFrom(const QByteArray& catalogue, const QByteArray& signature)
{
    try {
        // Any of these three calls refuses the catalogue by throwing CatalogueError, which ends
        // with outcome 2; the lists and m_selected are replaced only after CheckCatalogue passes.
        std::vector<updater::CatalogueLine> lines = updater::ParseCatalogue(catalogue);
        setStatus(QStringLiteral("获取更新目录成功！正在校验更新信息……"));
        const updater::Selection s = updater::SelectEntries(lines, m_installed);
        updater::CheckCatalogue(catalogue, signature, m_publicKey, s, m_installed);
        ListBoxML.clear();
        for (const updater::CatalogueLine& l : lines)
            ListBoxML << l.version + l.entry;
        m_selected = s.entries;
        ListUpdateFiles.clear();
        for (const updater::Entry& e : m_selected)
            ListUpdateFiles << e.text();
        m_target = s.targetVersion;
    } catch (const updater::CatalogueError& e) {
        slip::log::Failure(QStringLiteral("catalogue refused"), e.message());
        ui::ShowError(QStringLiteral("不能升级：") + e.message());
        endUpdater(2);
        return false;
    }
    // An accepted catalogue with nothing newer ends with outcome 0, the same as a completed
    // update.
    if (m_selected.empty()) {
        ui::ShowMessage(kNoUpdate);
        endUpdater(0);
        return false;
    }
    return true;
}

void TfrmServerUpdate::TimerGetListTimer()
{
    TimerGetList->stop();
    setStatus(QStringLiteral("正在连接到Internet......"));
    // A host that resolves means online; an empty result sends the operator to the offline package
    // path.
    if (!updater::ResolveHostAddress(m_host).isEmpty())
        runOnline();
    else
        runOffline();
}

void TfrmServerUpdate::runOnline()
{
    const QString folder = m_programFolder + QStringLiteral("NetUpdate/");
    const QString remote = m_base + QStringLiteral("/WrenGZ/");
    setStatus(QStringLiteral("正在连机获取更新目录！"));
    QString why;
    // A fetchable marker means the server is publishing; the run stops with outcome 0 before the
    // catalogue is read.
    if (updater::Fetch(*m_http, QUrl(remote + QStringLiteral("NowUpLoad.txt")), kMostMarkerBytes, why)) {
        ui::ShowMessage(QStringLiteral("服务器正在发布更新文件，请稍后再更新数据！"));
        return endUpdater(0);
    }
    why.clear();
    const std::optional<QByteArray> catalogue = updater::Fetch(*m_http, QUrl(remote + kCatalogueName), updater::kMaxCatalogueBytes, why);
    if (!catalogue) {
        slip::log::Failure(QStringLiteral("catalogue"), why);
        // The over-size case is told apart by the start of Fetch's reason text and counts as a
        // refused catalogue (2), unlike other fetch failures (1).
        if (why.startsWith(QLatin1String("the body is larger"))) {
            ui::ShowError(QStringLiteral("不能升级：更新目录文件过大"));
            return endUpdater(2);
        }
        ui::ShowError(QStringLiteral("下载更新目录文件失败！确认您的电脑已经连接到Internet"));
        return endUpdater(1);
    }
    QDir().mkpath(folder);
    QSaveFile kept(folder + kCatalogueName); // what was fetched, for whoever looks after the installation
    // The copy is kept only when fully written; a failed save is ignored, and the update goes on
    // with the bytes in memory.
    if (kept.open(QIODevice::WriteOnly) && kept.write(*catalogue) == catalogue->size())
        kept.commit();
    why.clear();
    // A missing signature becomes empty bytes, and CheckCatalogue decides whether to accept that.
    const QByteArray signature = updater::Fetch(*m_http, QUrl(remote + kSignatureName), kMostSignatureBytes, why).value_or(QByteArray());
    if (!selectFrom(*catalogue, signature))
        return;
    // The running program is stopped only after the catalogue is accepted and something is
    // selected, and before its files are replaced.
    updater::StopProgram(m_programFolder + QStringLiteral("SlipDesk"));
    setWindowTitle(QStringLiteral("鹪鹩工资条软件单机版自动升级  ") + m_installed + QStringLiteral(" To ") + m_target);
    setStatus(QStringLiteral("开始下载文件……"));
    // Every file is fetched and proven before any script runs or any file is copied.
    for (const updater::Entry& e : m_selected) {
        // Only CLIENT and SQL entries, in any letter case, are downloaded.
        const QString tag = e.tag.toUpper();
        if (tag != QLatin1String("CLIENT") && tag != QLatin1String("SQL"))
            continue;
        if (!updater::IsSafeLocalName(e.localName)) {
            m_refused << e.localName; // never written outside the download folder
            continue;
        }
        setStatus(QStringLiteral("开始下载") + e.remoteName + QStringLiteral("……"));
        // Backslashes become slashes, so "bin\a.dll" under CLIENT is stored as
        // NetUpdate/CLIENT/bin/a.dll.
        const QString local = folder + tag + QLatin1Char('/') + QString(e.localName).replace(QLatin1Char('\\'), QLatin1Char('/'));
        QDir().mkpath(QFileInfo(local).absolutePath()); // sub-folders of the entry's name
        // The first failed download ends the run with outcome 1 before anything is applied.
        if (!download(remote + tag + QLatin1Char('/') + e.remoteName, local, e))
            return endUpdater(1);
    }
    apply(folder);
}

void TfrmServerUpdate::runOffline()
{
    ui::ShowError(QStringLiteral("域名解析失败！确认您的电脑已经连接到Internet"));
    if (!ui::AskYesNo(QStringLiteral("不能联网的情况下，可以通过其他渠道获得更新包文件！可以直接选择更新包\r是否选择更新包？")))
        return endUpdater(1);
    const QString chosen = ui::current().openFileName(QStringLiteral("选择更新目录文件"), m_programFolder + kCatalogueName,
                                                      QStringLiteral("UpdateCnt.txt|UpdateCnt.txt"));
    if (chosen.isEmpty())
        return endUpdater(1);
    // The package folder is the chosen catalogue's folder; the signature and the tag sub-folders
    // are looked up beside it.
    const QString package = QFileInfo(chosen).absolutePath() + QLatin1Char('/');
    ListUpdateFiles.clear();
    QFile catalogue(package + kCatalogueName), signature(package + kSignatureName);
    if (!catalogue.open(QIODevice::ReadOnly)) {
        ui::ShowError(QStringLiteral("读取更新目录文件失败！"));
        return endUpdater(1);
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (catalogue.size() > updater::kMaxCatalogueBytes) {
        ui::ShowError(QStringLiteral("不能升级：更新目录文件过大"));
        return endUpdater(2);
    }
    const QByteArray sig = signature.open(QIODevice::ReadOnly) ? signature.read(kMostSignatureBytes) : QByteArray();
    if (!selectFrom(catalogue.readAll(), sig))
        return;
    // The package's files are proven before any script runs or any file is copied.
    for (const updater::Entry& e : m_selected) {
        const QString tag = e.tag.toUpper();
        if ((tag != QLatin1String("CLIENT") && tag != QLatin1String("SQL")) || !updater::IsSafeLocalName(e.localName))
            continue;
        const QString file = package + tag + QLatin1Char('/') + QString(e.localName).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The first kept file that does not match its entry ends the run with outcome 1, before
        // apply.
        if (!updater::FileMatches(file, e)) {
            ui::ShowError(QStringLiteral("不能升级：文件校验失败：") + e.localName);
            return endUpdater(1);
        }
    }
    apply(package);
}

void TfrmServerUpdate::apply(const QString& updateFolder)
{
    // ApplyUpdates gets two callbacks: one closes and reopens the connection with the key in use,
    // or the delivered key if there is none, and one shows status text.
    const updater::ApplyResult r = updater::ApplyUpdates(
        m_conn, m_selected, updateFolder, m_programFolder, m_target,
        [this] {
            m_conn.close();
            // A failed reconnection shows later as an unwritten version; nothing else to do here.
            ui::Quietly([this] { m_conn.open(m_programFolder + schema::kDatabaseFile, m_key.value_or(schema::DeliveredKey())); });
        },
        [this](const QString& text) { setStatus(text); });
    QString text = QStringLiteral("升级已完成！");
    // Each name once, and no line for an empty catalogue entry.
    QStringList skipped;
    // Merges names not replaced, names refused by apply and names refused while downloading;
    // "a.dll" in two lists appears once, and a blank name not at all.
    for (const QString& name : r.notReplaced + r.refused + m_refused)
        if (!name.trimmed().isEmpty() && !skipped.contains(name))
            skipped << name;
    if (!skipped.isEmpty())
        text += QStringLiteral("\n以下文件没有更新：\n") + skipped.join(QLatin1Char('\n'));
    ui::ShowMessage(text);
    // The program is restarted whatever was skipped; a failed start only shows an error.
    if (!RunFile(m_programFolder + QStringLiteral("SlipDesk"), QString()))
        ui::ShowError(CannotOpenMessage(m_programFolder + QStringLiteral("SlipDesk")));
    // Any skipped file makes the outcome 1, even though the update ran.
    endUpdater(skipped.isEmpty() ? 0 : 1);
}
