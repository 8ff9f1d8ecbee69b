#include "app/About.h"
#include "app/uMain.h"

#include "common/StartValues.h"
#include "data/Schema.h"
#include "data/uDM.h"
#include "maintenance/Restore.h"
#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Ui.h"
#include "settings/uLogin.h"


#include <QApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    if (!ui::DesktopReachable())
        return 1;
    ui::Application app(argc, argv);
    slip::log::SetFile(ExecutableFolder() + kLogFile, QStringLiteral("SlipDesk"));
    slip::log::AddSecret(schema::kDatabasePassword);
    ui::SetApplicationTitle(QStringLiteral("鹪鹩工资条打印软件"));
    QApplication::setWindowIcon(QIcon(ProductPicture(64)));

    // A restore killed while it moved files into DB/ is rolled back before the database opens.
    const bool rolledBack = maintenance::RollBackInterruptedRestore(ExecutableFolder());
    TDM dm;
    if (!LogIn(dm, ExecutableFolder()))
        return 0; // the operator gave up at the login box

    if (rolledBack)
        ui::ShowMessage(maintenance::kRestoreRolledBack);
    TfrmMainGZT window(dm);
    // Sized to the screen too, for desktops without a window manager to maximize it.
    window.setGeometry(window.screen()->availableGeometry());
    window.showMaximized();
    return app.exec();
}
