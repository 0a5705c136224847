#include "AnyDBDataU.h"
#include "MonitorPage.h"
#include "SingleInstance.h"
#include "StartupContext.h"
#include "TscmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zubvantry"));

    // One console per user: a second start brings the first to the front.
    SingleInstance instance;
    if (instance.notifyRunningInstance())
        return 0;
    instance.listen();

    StartupContext context;
    context.arguments = QApplication::arguments().mid(1);
    context.programFolder = QApplication::applicationDirPath();

    TscmMain mainWindow(context);
    // The Monitor page: the client list, its grid and the actions on clients.
    auto *monitor = new MonitorPage(mainWindow.AnyDBData(), &mainWindow.settings(), mainWindow.doBlock);
    monitor->setRefreshGuard([&mainWindow] { return mainWindow.SkipDBUpdate || mainWindow.SkipDisconnect; });
    monitor->setDatabaseErrorBox([&mainWindow](const DbException &e) {
        TscmMain::ShowDBError(&mainWindow, e.kind(), e.nativeCode(), e.message());
    });
    mainWindow.installMonitorPage(monitor);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow, &TscmMain::raiseFromOtherInstance);
    mainWindow.show();
    app.exec();
    return 0;
}
