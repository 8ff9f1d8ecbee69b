/*
 * Start-up checks and toolkit translation for the Qt application, and a last catch for exceptions
 * thrown from event handlers.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"

#include "platform/error/SlipError.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace ui {

bool DesktopReachable()
{
    // QT_QPA_PLATFORM counts too, so a platform such as offscreen can run without a display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    std::fputs("需要图形桌面 (DISPLAY/WAYLAND_DISPLAY)\n", stderr);
    return false;
}

bool InstallToolkitTranslation(QCoreApplication& app)
{
    // Dates, month names and numbers of the toolkit's dialogs (the file chooser's
    // "2026/12/13", not "13 Dec 2026") in the program's language too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Owned by the application, and deleted here when the qtbase catalogue for zh_CN is not in
    // Qt's translations folder.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportUncaught(e);
        // Returning false after the report keeps the event loop running instead of ending the
        // program.
        return false;
    }
}

void ReportUncaught(const std::exception& error)
{
    // A slip::Error gives its own message; any other what() is read in the local 8-bit encoding.
    const auto* own = dynamic_cast<const slip::Error*>(&error);
    const QString what = own ? own->message() : QString::fromLocal8Bit(error.what());
    slip::log::Failure(QStringLiteral("uncaught"), what);
    ShowError(QStringLiteral("程序发生错误，当前操作已中止：\n%1").arg(what));
}

} // namespace ui
