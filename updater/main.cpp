#include "updater/uServerUpdate.h"

#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"

#include <cstring>

// SlipRenew [--quiet]: with --quiet no message box is shown; every message is a line on
// standard output and every question is answered No, for unattended updates.
int main(int argc, char** argv)
{
    if (!ui::DesktopReachable())
        return 1;
    ui::Application app(argc, argv);
    ui::ConsoleUi console;
    const bool quiet = argc > 1 && std::strcmp(argv[1], "--quiet") == 0;
    if (quiet)
        ui::setCurrent(&console);
    ui::SetApplicationTitle(kUpdaterTitle);
    TfrmServerUpdate window;
    window.show();
    const int code = window.ended() ? 0 : app.exec();
    ui::setCurrent(nullptr);
    return code;
}
