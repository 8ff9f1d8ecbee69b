#include "updater/window/uServerUpdate.h"

#include "common/StartValues.h"
#include "data/Schema.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"

#include <cstring>

// SlipRenew [--quiet]: with --quiet no message box is shown; every message is a line on
// standard output and every question is answered No, for unattended updates, and the exit
// code tells how it ended: 0 updated or nothing to update, 1 the update failed, 2 the
// catalogue was refused. The windowed run ends with 0.
int main(int argc, char** argv)
{
    if (!ui::DesktopReachable())
        return 1;
    ui::Application app(argc, argv);
    slip::log::SetFile(ExecutableFolder() + kLogFile, QStringLiteral("SlipRenew"));
    slip::log::AddSecret(schema::kDatabasePassword);
    ui::ConsoleUi console;
    const bool quiet = argc > 1 && std::strcmp(argv[1], "--quiet") == 0;
    if (quiet)
        ui::setCurrent(&console);
    ui::SetApplicationTitle(kUpdaterTitle);
    TfrmServerUpdate window;
    window.show();
    if (!window.ended())
        app.exec();
    ui::setCurrent(nullptr);
    return quiet ? window.outcome() : 0;
}
