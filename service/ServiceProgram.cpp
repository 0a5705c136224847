/*
 * Parses the ZubConnectService command line and carries out the form it selects. run() turns argv
 * into a QStringList and lets parse() fill one Options record. It then prints help or the version,
 * rejects a bad port, installs or uninstalls the unit through ServiceInstaller, or runs
 * TsqlInfoMain under a Qt event loop until a termination signal quits it. The port and the
 * settings path are kept in Options so that install can write them into the unit's command line.
 */
#include "ServiceProgram.h"

#include "DiscoveryProtocol.h"
#include "ServerSection.h"
#include "ServiceInstaller.h"
#include "TerminationSignals.h"
#include "sqlInfoMainU.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// "install", "-install", "--INSTALL" and "/install" are the same switch.
QString switchName(const QString &arg)
{
    // Examples: "--Install" gives "install", "/SILENT" gives "silent" and "-?" gives "?"; a bare
    // word is only lowercased.
    QString s = arg;
    if (s.startsWith(QStringLiteral("--")))
        s = s.mid(2);
    else if (s.startsWith(u'-') || s.startsWith(u'/'))
        s = s.mid(1);
    return s.toLower();
}

// One record for the whole command line: later options overwrite earlier ones, and error keeps the
// message for the last invalid port.
struct Options
{
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    bool help = false;
    bool version = false;
    quint16 port = Discovery::DefaultPort;
    QString config;
    QStringList passOn; // options that the installed unit keeps, but --config
    QString error;
};

Options parse(const QStringList &args)
{
    Options o;
    // Index 0 is the program itself.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        QString value;
        auto optionValue = [&](const QString &name) {
            const QString prefix = QStringLiteral("--") + name;
            // "--port 2000" takes the next argument as its value and moves i past it. A "--port"
            // that is the last argument matches neither form and falls through to the switch
            // names, where it is ignored.
            if (a == prefix && i + 1 < args.size()) {
                value = args[++i];
                return true;
            }
            if (a.startsWith(prefix + u'=')) {
                value = a.mid(prefix.size() + 1);
                return true;
            }
            return false;
        };
        if (optionValue(QStringLiteral("port"))) {
            bool ok = false;
            const uint p = value.toUInt(&ok);
            // A bad value is only recorded here; run() ends with exit code 2 before the port is
            // used. Example: "--port=70000" converts but fails the range check.
            if (!ok || p < 1 || p > 65535)
                o.error = QStringLiteral("Invalid port: %1").arg(value);
            o.port = quint16(p);
            // The number is written back in normalised form, so "--port 02000" reaches the unit as
            // "--port=2000".
            o.passOn << QStringLiteral("--port=") + QString::number(o.port);
        } else if (optionValue(QStringLiteral("config"))) {
            // Made absolute against the current directory, since the installed unit is started
            // elsewhere.
            o.config = QFileInfo(value).absoluteFilePath();
        } else {
            const QString s = switchName(a);
            if (s == u"install")
                o.install = true;
            else if (s == u"uninstall")
                o.uninstall = true;
            else if (s == u"silent")
                o.silent = true;
            else if (s == u"help" || s == u"h" || s == u"?")
                o.help = true;
            else if (s == u"version")
                o.version = true;
            // anything else is ignored, as by the service framework
        }
    }
    return o;
}

int installOrUninstall(const Options &o, const ServiceProgram::UnitPlaces &places)
{
    ServiceInstaller installer(places.unitDir, places.systemctl);
    // The unit names the settings file: the one given, else the shared copy
    // as the console finds it (the same rule, applied here).
    const QString config = o.config.isEmpty() ? ServerSection::sharedConfigFile() : o.config;
    // When both install and uninstall are given, install is done.
    const bool ok = o.install
        ? installer.install(ServiceInstaller::command(QCoreApplication::applicationFilePath(), config, o.passOn))
        : installer.uninstall();
    if (ok) {
        if (!o.silent)
            std::printf("%s\n", o.install ? "Service installed successfully"
                                          : "Service uninstalled successfully");
        return 0;
    }
    // The message names the display name, the action and the installer's error text.
    const QString text = QStringLiteral("Service \"%1\" failed to %2 with error: \"%3\"")
                             .arg(QString::fromLatin1(ServiceInstaller::DisplayName),
                                  o.install ? QStringLiteral("install") : QStringLiteral("uninstall"),
                                  installer.errorString());
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Exit code 1 for a failed install or uninstall; run() uses 2 for a bad command line.
    return 1;
}

QStringList arguments(int argc, char **argv)
{
    QStringList args;
    // fromLocal8Bit decodes argv in the locale's encoding; QCoreApplication does not exist yet to
    // supply arguments().
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace

ServiceProgram::UnitPlaces ServiceProgram::UnitPlaces::system()
{
    return {QStringLiteral("/etc/systemd/system"), QStringLiteral("systemctl")};
}

QString ServiceProgram::versionText()
{
    return QStringLiteral("ZubConnectService %1.%2.%3")
        .arg(ZUB_VERSION_MAJOR)
        .arg(ZUB_VERSION_MINOR)
        .arg(ZUB_VERSION_RELEASE);
}

QString ServiceProgram::helpText()
{
    return QStringLiteral(
        "Usage: ZubConnectService [--port=PORT] [--config=FILE]\n"
        "       ZubConnectService install|uninstall [silent] [--port=PORT] [--config=FILE]\n"
        "\n"
        "Answers the Wordlark clients' discovery requests (UDP port 1047) from the\n"
        "[Server] section of the shared copy of config.ini while the console is not\n"
        "running. Without a switch it runs in the foreground until SIGTERM, SIGINT or\n"
        "SIGHUP; systemd starts it as unit sqlInfoMain.service.\n"
        "\n"
        "  --port=PORT     listen on this UDP port instead of 1047\n"
        "  --config=FILE   read this settings file instead of the shared copy\n"
        "  install         write /etc/systemd/system/sqlInfoMain.service and enable it (root)\n"
        "  uninstall       disable and stop the unit and remove its file (root)\n"
        "  silent          leave out the success message of install and uninstall\n"
        "  --help          show this text and end\n"
        "  --version       show the version and end\n"
        "\n"
        "The switches may also be written with \"-\" or \"/\" and in any case.\n"
        "See ZubConnectService(8).\n");
}

int ServiceProgram::run(int &argc, char **argv, const UnitPlaces &places)
{
    // Answered before anything else starts: no event loop, no socket.
    const Options o = parse(arguments(argc, argv));
    // Help and version are checked before the port error, and help before version: "--help
    // --port=0" prints the help and returns 0.
    if (o.help || o.version) {
        const QString text = o.help ? helpText() : versionText() + u'\n';
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!o.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", o.error.toLocal8Bit().constData());
        return 2;
    }
    // From here on the application object is needed: installOrUninstall() asks it for
    // applicationFilePath(), and the service needs its event loop.
    QCoreApplication app(argc, argv);
    if (o.install || o.uninstall)
        return installOrUninstall(o, places);

    // SIGTERM (systemd's stop), SIGINT and SIGHUP end the event loop cleanly.
    TerminationSignals termination;
    // When the signals cannot be caught, the service is not started at all and the exit code is 1.
    if (!termination.installed())
        return 1;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    // An empty config makes the service use config.ini in the shared settings folder.
    TsqlInfoMain service(o.port, o.config);
    service.ServiceStart();
    // Returns after quit(), which a termination signal triggers.
    return app.exec();
}
