/*
 * Implements the "settings show" subcommand. It checks the arguments, builds an ordered list of
 * key and value pairs from the settings that the context has read, and writes that list either as
 * "key: value" lines or as one JSON object. Passwords are reduced to whether one is set, and the
 * shared client password only to whether it differs from the built-in default. All output goes
 * through the context's io streams, and the exit code comes from CtlExit.
 */
#include "SettingsCommand.h"

#include "AnyDBDataU.h"
#include "CtlArgs.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "CtlTable.h"
#include "Secrets.h"

#include <QVariant>

SettingsCommand::SettingsCommand(CtlContext &context)
    : m_ctx(context)
{
}

QString SettingsCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl settings show [--json]\n"
        "\n"
        "The console's settings as it reads them: the per-user config.ini, else the shared copy.\n"
        "Passwords are never shown, only whether one is set. One 'section.key: value' line each,\n"
        "or one JSON object with --json.\n");
}

int SettingsCommand::run(const QStringList &argv)
{
    CtlIo &io = m_ctx.io();
    // An empty argument list prints the help but returns Usage, while an explicit --help or -h
    // returns Ok; either flag counts anywhere in argv, even after "show".
    if (argv.isEmpty() || argv.contains(QStringLiteral("--help")) || argv.contains(QStringLiteral("-h"))) {
        io.out() << help();
        return argv.isEmpty() ? CtlExit::Usage : CtlExit::Ok;
    }
    // "show" is the only subcommand and must come first; anything else in that place is a usage
    // error that names the word found there.
    if (argv.first() != QLatin1String("show")) {
        io.error(QStringLiteral("zubvantryctl settings: unknown command '%1' (see 'zubvantryctl settings --help')")
                     .arg(argv.first()));
        return CtlExit::Usage;
    }
    // Parses what follows "show" with no value options and the single flag "json", so any other
    // option makes ok() false and any bare word ends up in operands().
    CtlArgs args(argv.mid(1), {}, {QStringLiteral("json")});
    if (!args.ok() || !args.operands().isEmpty()) {
        // When parsing itself succeeded, the fault must be a stray operand, and only the first one
        // is named; otherwise the parser's own error text is used.
        io.error(QStringLiteral("zubvantryctl settings show: %1")
                     .arg(args.ok() ? QStringLiteral("unexpected operand '%1'").arg(args.operands().first())
                                    : args.errorText()));
        return CtlExit::Usage;
    }
    const ConsoleSettings &s = m_ctx.settings();
    // Only an empty string counts as "not set", so a password of a single space is reported as
    // "set".
    auto isSet = [](const QString &secret) { return secret.isEmpty() ? QStringLiteral("not set") : QStringLiteral("set"); };
    // Compares the shared client password with the built-in default from Secrets, so
    // Server.UserData shows only "set" or "default" and never the value.
    const bool customClientPassword = TAnyDBData::sharedClientPassword() != Secrets::defaultValue(Secrets::SharedClientPassword);
    // A list rather than a map keeps this exact order in both output forms, and QVariant keeps
    // each value's type so that booleans can be told apart when printed.
    const QList<QPair<QString, QVariant>> values{
        {QStringLiteral("file"), m_ctx.settingsFile()},
        {QStringLiteral("userFile"), s.userFileName()},
        {QStringLiteral("sharedFile"), s.sharedFileName()},
        {QStringLiteral("Server.Location"), s.LicenseDBLocation},
        {QStringLiteral("Server.PhrasesLocation"), s.PhrasesDBLocation},
        {QStringLiteral("Server.StatsLocation"), s.StatsDBLocation},
        {QStringLiteral("Server.Driver"), s.DBDriver},
        {QStringLiteral("Server.DriverName"), CtlContext::backendName(s.DBDriver)},
        {QStringLiteral("Server.OSAuth"), s.DoOsAuth},
        {QStringLiteral("Server.AdminUser"), s.AdminUserName},
        {QStringLiteral("Server.ForceMSSQLDriver"), s.ForceMSSQLDriver},
        {QStringLiteral("Server.UserData"), customClientPassword ? QStringLiteral("set") : QStringLiteral("default")},
        {QStringLiteral("Updates.UpdateMode"), s.updateMode},
        {QStringLiteral("Updates.AutoInstall"), s.autoInstall},
        {QStringLiteral("Updates.ServiceAddress"), s.updateServiceAddress},
        {QStringLiteral("Proxy.UseProxy"), s.useProxy},
        {QStringLiteral("Proxy.ProxyServer"), s.proxyServer},
        {QStringLiteral("Proxy.ProxyPort"), s.proxyPort},
        {QStringLiteral("Proxy.Username"), s.proxyUsername},
        {QStringLiteral("Proxy.Password"), isSet(s.proxyPassword)},
        {QStringLiteral("Events.DoErrorEvent"), s.doErrorEvent},
        {QStringLiteral("Events.DoUpdateEvent"), s.doUpdateEvent},
        {QStringLiteral("Events.DoOutdatedEvent"), s.doOutdatedEvent},
        {QStringLiteral("Email.Address"), s.emailAddress},
        {QStringLiteral("Email.Server"), s.emailServer},
        {QStringLiteral("Email.Port"), s.emailPort},
        {QStringLiteral("Email.Username"), s.emailUsername},
        {QStringLiteral("Email.Auth"), s.emailAuth},
        {QStringLiteral("Email.Password"), isSet(s.emailPassword)},
        {QStringLiteral("Dialogs.ShowConfigConfirm"), s.showConfigConfirm},
        {QStringLiteral("Dialogs.ShowCloseConfirm"), s.showCloseConfirm},
        {QStringLiteral("Dialogs.NoPortCheck"), s.noPortCheck},
    };
    QTextStream &out = io.out();
    // In JSON every entry after the first gets a leading comma, and each goes on its own line with
    // a two-space indent: two entries give {, "file": …, then "userFile": … and a closing } line.
    if (args.isSet(QStringLiteral("json"))) {
        out << '{';
        for (int i = 0; i < values.size(); ++i) {
            if (i)
                out << ',';
            out << "\n  ";
            CtlTable::writeJsonString(out, values[i].first);
            out << ": ";
            CtlTable::writeJsonValue(out, values[i].second);
        }
        out << "\n}\n";
    } else {
        for (const auto &[key, value] : values) {
            // Only boolean values become yes or no; every other value is printed through
            // QVariant::toString, so a number prints as its digits.
            const QString text = value.typeId() == QMetaType::Bool ? (value.toBool() ? QStringLiteral("yes") : QStringLiteral("no"))
                                                                   : value.toString();
            out << key << ": " << text << '\n';
        }
    }
    // Flushed before returning, so all the output is written before the exit code is handed back.
    io.flush();
    return CtlExit::Ok;
}
