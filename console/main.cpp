#include "AnyDBDataU.h"
#include "CommandLine.h"
#include "DiscoveryListener.h"
#include "EmbeddedInstall.h"
#include "MonitorWiring.h"
#include "SingleInstance.h"
#include "StartupContext.h"
#include "TerminationSignals.h"
#include "TscmMain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zubvantry"));
    // Installed before any database library: the console ends itself on
    // SIGTERM, SIGINT and SIGHUP.
    TerminationSignals termination;

    // One console per user: a second start brings the first to the front.
    SingleInstance instance;
    if (instance.notifyRunningInstance())
        return 0;
    instance.listen();

    StartupContext context;
    context.arguments = QApplication::arguments().mid(1);
    CommandLine::hidePasswords(argc, argv);
    context.programFolder = QApplication::applicationDirPath();

    TscmMain mainWindow(context);
    // The Monitor page: the client list, its grid and the actions on clients.
    installMonitorPage(mainWindow);
    QObject::connect(&termination, &TerminationSignals::received, &mainWindow, &TscmMain::endSession);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow, &TscmMain::raiseFromOtherInstance);

    // The discovery listener answers clients while the pages are enabled,
    // from the console's in-memory Server settings.
    DiscoveryListener listener;
    listener.setSettingsProvider([&mainWindow] { return mainWindow.settings().serverSection(); });
    QObject::connect(&listener, &DiscoveryListener::failed, &mainWindow, &TscmMain::DebugLog);
    mainWindow.SwitchDiscoveryListener = [&listener](bool on, QString *) {
        listener.setActive(on);
        return true;
    };

    // Without stored locations the console sets up its embedded default (a
    // local Firebird installation in the user's data folder, or in the
    // portable data folder) and connects to it, so it works with no
    // database server installed.
    mainWindow.OfferConfigWizard = [&mainWindow] {
        QString error;
        if (!EmbeddedInstall::install(mainWindow.settings(), &error, mainWindow.paths().embeddedDatabases)) {
            mainWindow.DebugLog(QStringLiteral("EmbeddedInstall -> ") + error);
            throw std::runtime_error(error.toStdString());
        }
        mainWindow.ConnectStep(mainWindow.settings().LicenseDBLocation, mainWindow.settings().AdminUserName);
    };
    mainWindow.show();
    app.exec();
    return 0;
}
