#include "updater/window/uServerUpdate.h"

#include "common/StartValues.h"
#include "data/Schema.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"

#include "data/DatabaseLock.h"

#include <openssl/crypto.h>

#include <cstring>
#include <iostream>
#include <string>

// SlipRenew [--quiet [--password-stdin]]: with --quiet no message box is shown; every
// message is a line on standard output and every question is answered No, for unattended
// updates, and the exit code tells how it ended: 0 updated or nothing to update, 1 the
// update failed, 2 the catalogue was refused. A database keyed by the operator's password
// takes it from the first line of standard input (never from the command line or the
// environment); the windowed run asks it. The windowed run ends with 0.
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
    if (quiet && argc > 2 && std::strcmp(argv[2], "--password-stdin") == 0) {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        window.GiveDatabaseKey(data::DatabaseKeyFor(QString::fromStdString(line)));
        OPENSSL_cleanse(line.data(), line.size());
    }
    window.show();
    if (!window.ended())
        app.exec();
    ui::setCurrent(nullptr);
    return quiet ? window.outcome() : 0;
}
