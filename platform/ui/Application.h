#pragma once
#include <QApplication>

#include <exception>

namespace ui {

// True when a graphical desktop can be reached (DISPLAY or WAYLAND_DISPLAY, or a platform
// chosen explicitly); otherwise prints one line saying what is missing.
bool DesktopReachable();

// Makes zh_CN the default locale and loads the toolkit's zh_CN translation into the
// application; false when the translation is not installed.
bool InstallToolkitTranslation(QCoreApplication& app);

// The program's application object. An error that no user action caught is shown in a
// generic error box and the program goes on with the next event.
class Application : public QApplication {
public:
    // The toolkit's own texts (standard buttons, Page Setup, Print) are Chinese.
    Application(int& argc, char** argv) : QApplication(argc, argv) { InstallToolkitTranslation(*this); }
    bool notify(QObject* receiver, QEvent* event) override;
};

// The generic error box for an error no action caught.
void ReportUncaught(const std::exception& error);

} // namespace ui
