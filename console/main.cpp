#include "BusyWaiter.h"
#include "CommandLine.h"
#include "ConsoleApplication.h"
#include "ConsoleAssembly.h"
#include "DatabaseEngines.h"
#include "FTLanguage.h"
#include "FormTranslator.h"
#include "SingleInstance.h"
#include "StartupContext.h"
#include "TerminationSignals.h"
#include "TscmMain.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

// The embedded Firebird engine keeps its lock files in a system folder that
// only the database server's group may write (/tmp/firebird on Debian), so an
// ordinary user could not open the embedded databases. Those are the user's
// own files: their lock files go to a folder of the user's own (in the
// runtime folder), unless FIREBIRD_LOCK names one. Set before the engine
// starts, which reads the variable once.
void useOwnFirebirdLockFolder()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return;
    const QString folder = QDir(runtime).filePath(QStringLiteral("firebird"));
    if (QDir().mkpath(folder))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

} // namespace

int main(int argc, char *argv[])
{
    // --help and --version end here: no display, no window, no database.
    QStringList tokens;
    for (int i = 1; i < argc; ++i)
        tokens << QString::fromLocal8Bit(argv[i]);
    if (const auto request = CommandLine::infoRequest(tokens); request != CommandLine::InfoRequest::None) {
        const QString text = request == CommandLine::InfoRequest::Help ? CommandLine::helpText()
                                                                       : CommandLine::versionText() + u'\n';
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    ConsoleApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zubvantry"));
    // Installed before any database library: the console ends itself on
    // SIGTERM, SIGINT and SIGHUP.
    TerminationSignals termination;
    useOwnFirebirdLockFolder();

    // One console per user: a second start brings the first to the front.
    SingleInstance instance;
    if (!instance.claim())
        return 0;
    // The database libraries' process-wide set-up, now rather than with the
    // first connection: a signal then finds the console's handler only.
    DatabaseEngines::prepare();
    // No database call waits on the window's thread: calls made there run on
    // a worker while the window keeps answering, and a server that stops
    // answering is noticed within seconds (DatabaseCalls, BusyWaiter).
    BusyWaiter busyWaiter;
    busyWaiter.install();
    // Errors of the language data (missing or unreadable file) as boxes.
    ShowLanguageErrorsInBoxes(TFTLanguage::instance());

    StartupContext context;
    context.arguments = QApplication::arguments().mid(1);
    CommandLine::hidePasswords(argc, argv);
    context.programFolder = QApplication::applicationDirPath();

    {
        TscmMain mainWindow(context);
        ConsoleAssembly assembly(mainWindow);
        assembly.enableDiscovery();
        QObject::connect(&termination, &TerminationSignals::received, &mainWindow, &TscmMain::endSession);
        QObject::connect(&instance, &SingleInstance::raiseRequested, &mainWindow, &TscmMain::raiseFromOtherInstance);

        mainWindow.show();
        app.exec();
    }
    // The window has closed every connection: the database engines end now,
    // in order, before the exit handlers tear their libraries down (on a
    // signal as after a normal close).
    DatabaseEngines::shutdown();
    return 0;
}
