// ZubConnectService: answers the Wordlark clients' discovery requests while
// the console is not running. Without a switch it runs in the foreground, as
// systemd starts it, until SIGTERM, SIGINT or SIGHUP. The switches "install" and
// "uninstall" (with "-", "--" or "/", any case; "silent" suppresses the
// success message) set up or remove the systemd unit.
//
// For tests and special set-ups: --port=N (discovery port, default 1047),
// --config=FILE (settings file, default config.ini in the shared settings
// folder; the installed unit always names it, so the service reads the file
// the console writes whatever the environment systemd gives it);
// ZUB_UNIT_DIR and ZUB_SYSTEMCTL override the unit folder and the systemctl
// program for install and uninstall.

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
    QString s = arg;
    if (s.startsWith(QStringLiteral("--")))
        s = s.mid(2);
    else if (s.startsWith(u'-') || s.startsWith(u'/'))
        s = s.mid(1);
    return s.toLower();
}

struct Options
{
    bool install = false;
    bool uninstall = false;
    bool silent = false;
    quint16 port = Discovery::DefaultPort;
    QString config;
    QStringList passOn; // options that the installed unit keeps, but --config
    QString error;
};

Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        QString value;
        auto optionValue = [&](const QString &name) {
            const QString prefix = QStringLiteral("--") + name;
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
            if (!ok || p < 1 || p > 65535)
                o.error = QStringLiteral("Invalid port: %1").arg(value);
            o.port = quint16(p);
            o.passOn << QStringLiteral("--port=") + QString::number(o.port);
        } else if (optionValue(QStringLiteral("config"))) {
            o.config = QFileInfo(value).absoluteFilePath();
        } else {
            const QString s = switchName(a);
            if (s == u"install")
                o.install = true;
            else if (s == u"uninstall")
                o.uninstall = true;
            else if (s == u"silent")
                o.silent = true;
            // anything else is ignored, as by the service framework
        }
    }
    return o;
}

int installOrUninstall(const Options &o)
{
    ServiceInstaller installer(ServiceInstaller::defaultUnitDir(), ServiceInstaller::defaultSystemctl());
    // The unit names the settings file: the one given, else the shared copy
    // as the console finds it (the same rule, applied here).
    const QString config = o.config.isEmpty() ? ServerSection::sharedConfigFile() : o.config;
    const bool ok = o.install
        ? installer.install(ServiceInstaller::command(QCoreApplication::applicationFilePath(), config, o.passOn))
        : installer.uninstall();
    if (ok) {
        if (!o.silent)
            std::printf("%s\n", o.install ? "Service installed successfully"
                                          : "Service uninstalled successfully");
        return 0;
    }
    const QString text = QStringLiteral("Service \"%1\" failed to %2 with error: \"%3\"")
                             .arg(QString::fromLatin1(ServiceInstaller::DisplayName),
                                  o.install ? QStringLiteral("install") : QStringLiteral("uninstall"),
                                  installer.errorString());
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options o = parse(app.arguments());
    if (!o.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", o.error.toLocal8Bit().constData());
        return 2;
    }
    if (o.install || o.uninstall)
        return installOrUninstall(o);

    // SIGTERM (systemd's stop), SIGINT and SIGHUP end the event loop cleanly.
    TerminationSignals termination;
    if (!termination.installed())
        return 1;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    TsqlInfoMain service(o.port, o.config);
    service.ServiceStart();
    return app.exec();
}
