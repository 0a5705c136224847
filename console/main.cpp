#include "CommandLine.h"
#include "ConsoleApplication.h"
#include "ConsoleAssembly.h"
#include "FTLanguage.h"
#include "FormTranslator.h"
#include "SingleInstance.h"
#include "StartupContext.h"
#include "TerminationSignals.h"
#include "TscmMain.h"

int main(int argc, char *argv[])
{
    ConsoleApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zubvantry"));
    // Installed before any database library: the console ends itself on
    // SIGTERM, SIGINT and SIGHUP.
    TerminationSignals termination;

    // One console per user: a second start brings the first to the front.
    SingleInstance instance;
    if (!instance.claim())
        return 0;
    // Errors of the language data (missing or unreadable file) as boxes.
    ShowLanguageErrorsInBoxes(TFTLanguage::instance());

    StartupContext context;
    context.arguments = QApplication::arguments().mid(1);
    CommandLine::hidePasswords(argc, argv);
    context.programFolder = QApplication::applicationDirPath();

    TscmMain mainWindow(context);
    ConsoleAssembly assembly(mainWindow);
    assembly.enableDiscovery();
    QObject::connect(&termination, &TerminationSignals::received, &mainWindow, &TscmMain::endSession);
    QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow, &TscmMain::raiseFromOtherInstance);

    mainWindow.show();
    app.exec();
    return 0;
}
