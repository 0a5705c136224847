/*
 * Dispatches one run: the first argument picks a subcommand and the rest go to it. Help and
 * version are answered before anything else is set up. For every other command, the shared
 * language texts are switched to built-in English and a context is made for the run. The settings
 * are then read unless help was asked for, and the named command's object runs on the remaining
 * arguments with that context. Both standard streams are flushed before the status is returned.
 */
#include "CtlProgram.h"

#include "CheckCommand.h"
#include "ClientsCommand.h"
#include "ConfigXmlCommand.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "FTLanguage.h"
#include "HistoryCommand.h"
#include "InstallerCommand.h"
#include "LanguageChoice.h"
#include "ProgramInfo.h"
#include "SchemaCommand.h"
#include "SettingsCommand.h"
#include "StatusCommand.h"

#include <QLocale>

CtlProgram::CtlProgram(CtlIo &io)
    : m_io(io)
{
}

QString CtlProgram::versionText()
{
    return QStringLiteral("zubvantryctl %1").arg(ProgramInfo::versionText());
}

QString CtlProgram::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl [--help] [--version] COMMAND [ARGS]\n"
        "\n"
        "The administration of Wordlark Vantry from the shell, on the console's settings and databases.\n"
        "\n"
        "Commands:\n"
        "  status [--as-client]          where the settings point and whether each database opens\n"
        "  doctor                        status, with the checks of the shared client login\n"
        "  clients list|block|unblock|remove|master|push-config|rights\n"
        "                                the registered clients and the actions on them\n"
        "  installer list|upload|push|hold|delete\n"
        "                                the client installer stored in the registry\n"
        "  history stats|trim|limit      the phrase history and its stored limits\n"
        "  schema check|upgrade          the schema versions of the databases and their upgrade\n"
        "  config-xml [FOLDER]           write the clients' configuration file config.xml\n"
        "  settings show                 the console's settings (passwords never shown)\n"
        "  check                         a monitoring check (Nagios/Icinga plugin conventions)\n"
        "\n"
        "'zubvantryctl COMMAND --help' describes a command; zubvantryctl(1) describes them all,\n"
        "the output formats and the exit status.\n");
}

int CtlProgram::run(const QStringList &args)
{
    // With no arguments at all, the help goes to standard error with a usage status, since nothing
    // was asked for.
    if (args.isEmpty()) {
        m_io.err() << help();
        m_io.flush();
        return CtlExit::Usage;
    }
    const QString command = args.first();
    // Explicit help goes to standard output with success, so it can be piped or paged.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        m_io.out() << help();
        m_io.flush();
        return CtlExit::Ok;
    }
    if (command == QLatin1String("--version")) {
        m_io.out() << versionText() << '\n';
        m_io.flush();
        return CtlExit::Ok;
    }

    // Messages of the shared code come in the built-in English texts, so
    // that what scripts read does not change with the user's language.
    TFTLanguage &lang = TFTLanguage::instance();
    // The texts are switched only when no language source is loaded yet. When the English entry is
    // missing, the first language is taken instead.
    if (lang.Source().isEmpty()) {
        lang.setSource(builtInLanguageFile());
        const int english = lang.IndexOfLangID(windowsLanguageNumber(QLocale::English));
        lang.setCurrentLanguage(english >= 0 ? english : 0);
    }

    CtlContext context(m_io);
    const QStringList rest = args.mid(1);
    // Help for a subcommand is detected before the settings are read, so asking for it reads no
    // settings files.
    const bool wantsHelp = rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"));
    if (!wantsHelp)
        context.loadSettings();
    // An unknown command leaves this usage status in place, after a message that names the
    // command.
    int result = CtlExit::Usage;
    if (command == QLatin1String("clients"))
        result = ClientsCommand(context).run(rest);
    else if (command == QLatin1String("status") || command == QLatin1String("doctor"))
        result = StatusCommand(context, command == QLatin1String("doctor")).run(rest);
    else if (command == QLatin1String("installer"))
        result = InstallerCommand(context).run(rest);
    else if (command == QLatin1String("history"))
        result = HistoryCommand(context).run(rest);
    else if (command == QLatin1String("schema"))
        result = SchemaCommand(context).run(rest);
    else if (command == QLatin1String("config-xml"))
        result = ConfigXmlCommand(context).run(rest);
    else if (command == QLatin1String("settings"))
        result = SettingsCommand(context).run(rest);
    else if (command == QLatin1String("check"))
        result = CheckCommand(context).run(rest);
    else
        m_io.error(QStringLiteral("zubvantryctl: unknown command '%1' (see 'zubvantryctl --help')").arg(command));
    m_io.flush();
    return result;
}
