/*
 * Opens addresses and files and starts programs on a freedesktop system, falling back to
 * QDesktopServices where xdg-open is absent. openUrl turns existing paths into file URLs. runFile
 * sends folders and non-executable files through openUrl and starts other programs detached.
 * hasSpreadsheetProgram and findCalculator search PATH for known program names.
 */
#include "platform/shell/Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace shell {

namespace {

// xdg-open tells whether the desktop has a program for the address; it may also stay with
// the program it started, so a short wait decides.
bool openWithDesktop(const QUrl& url)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return QDesktopServices::openUrl(url);
    // Parented to the application and deleted when it finishes, so the process can outlive this
    // call while xdg-open still runs.
    auto* p = new QProcess(QCoreApplication::instance());
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start(xdgOpen, {url.toString()});
    if (!p->waitForStarted()) {
        // A process that never started emits no finished signal, so it is removed here.
        p->deleteLater();
        return false;
    }
    // After 1.5 s with no exit, opening counts as done.
    if (!p->waitForFinished(1500))
        return true; // still with the program it started
    // A non-zero exit code is taken as no program found.
    return p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
}

} // namespace

bool DesktopShell::openUrl(const QString& address)
{
    const QFileInfo local(address);
    // Text that is not an existing path goes through fromUserInput to become a URL.
    const QUrl url = local.exists() ? QUrl::fromLocalFile(local.absoluteFilePath()) : QUrl::fromUserInput(address);
    const bool opened = openWithDesktop(url);
    if (!opened)
        qWarning("No program of the desktop opens %s", qPrintable(url.toString()));
    return opened;
}

bool DesktopShell::runFile(const QString& file, const QString& parameters)
{
    const QStringList args = QProcess::splitCommand(parameters);
    if (file.compare(QLatin1String("calc"), Qt::CaseInsensitive) == 0) {
        const QString calc = findCalculator();
        return !calc.isEmpty() && QProcess::startDetached(calc, args);
    }
    const QFileInfo info(file);
    // A folder, or a file without the execute bit, is opened with the desktop's program for it.
    if (info.isDir() || (info.isFile() && !info.isExecutable()))
        return openUrl(info.absoluteFilePath());
    const QString program = info.exists() ? info.absoluteFilePath() : QStandardPaths::findExecutable(file);
    // Names that are not paths are looked up in PATH, and the program starts in its own folder.
    return !program.isEmpty() && QProcess::startDetached(program, args, QFileInfo(program).absolutePath());
}

bool DesktopShell::hasSpreadsheetProgram()
{
    static const char* const programs[] = {"libreoffice", "soffice", "localc", "et", "wps", "gnumeric"};
    for (const char* name : programs)
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    // Whatever the desktop opens .xls files with.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/vnd.ms-excel")});
    // Any non-empty answer within 3 s counts as a program.
    return query.waitForFinished(3000) && !query.readAllStandardOutput().trimmed().isEmpty();
}

QString findCalculator()
{
    static const char* const candidates[] = {
        "gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "qalculate-qt", "xcalc",
    };
    for (const char* name : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

} // namespace shell
