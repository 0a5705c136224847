/*
 * Runs the config-xml subcommand. It parses the arguments with CtlArgs, then checks the target
 * folder and the console's settings. It gathers the server section, local address and computer
 * name into a ServerAddressQuery::Input and hands that, with a TAnyDBData, to ClientConfigFile,
 * which builds the content and writes it. The registry is opened first only on SQL Server, so that
 * only that back-end is asked where it listens. Every outcome returns a CtlExit code, and a
 * std::exception raised while building or writing ends as Failed.
 */
#include "ConfigXmlCommand.h"

#include "AnyDBDataU.h"
#include "ClientConfigFile.h"
#include "CtlArgs.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "DiscoveryProtocol.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

ConfigXmlCommand::ConfigXmlCommand(CtlContext &context)
    : m_ctx(context)
{
}

QString ConfigXmlCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl config-xml [FOLDER] [--user NAME] [--password-file FILE]\n"
        "\n"
        "Writes the clients' configuration file config.xml into FOLDER (default: the current\n"
        "folder), naming the databases as the console's discovery answer does. An existing file is\n"
        "updated: its other sections and values stay. On SQL Server the server is asked for its\n"
        "name and port (the administrator's login); on the other back-ends the settings say them.\n"
        "Prints the file written.\n");
}

int ConfigXmlCommand::run(const QStringList &argv)
{
    CtlIo &io = m_ctx.io();
    CtlArgs args(argv, {QStringLiteral("user"), QStringLiteral("password-file")}, {QStringLiteral("help")});
    if (args.isSet(QStringLiteral("help"))) {
        io.out() << help();
        return CtlExit::Ok;
    }
    // Naming two folders, e.g. "config-xml a b", parses fine but is still a usage error; the
    // message then states the one-folder rule instead of a parse error.
    if (!args.ok() || args.operands().size() > 1) {
        io.error(QStringLiteral("zubvantryctl config-xml: %1")
                     .arg(args.ok() ? QStringLiteral("name at most one folder") : args.errorText()));
        return CtlExit::Usage;
    }
    const QString folder = args.operands().isEmpty() ? QStringLiteral(".") : args.operands().first();
    if (!QFileInfo(folder).isDir()) {
        io.error(QStringLiteral("zubvantryctl config-xml: %1: no such folder").arg(folder));
        return CtlExit::NotFound;
    }
    // The folder is checked before the settings, so a missing folder reports NotFound even on a
    // console that is not configured.
    if (!m_ctx.configured())
        return m_ctx.notConfigured();
    // User and password file are set before the registry can be opened below; an option not given
    // yields an empty value.
    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));

    ServerAddressQuery::Input in;
    in.settings = m_ctx.settings().serverSection();
    in.localAddress = ServerAddressQuery::localAddress();
    in.computerName = Discovery::computerName();
    TAnyDBData dm;
    // Only a SQL Server is asked where it listens; the registry connection
    // is the console's.
    if (m_ctx.driver() == dtMSSQL) {
        if (const int r = m_ctx.openRegistry(dm); r != CtlExit::Ok)
            return r;
        in.connected = true;
    }
    // cleanPath turns e.g. "out/../conf/" into "conf" before the file name is built in it.
    const QString fileName = ClientConfigFile::fileInFolder(QDir::cleanPath(folder));
    try {
        ClientConfigFile::write(fileName, ClientConfigFile::contentFor(&dm, in));
    } catch (const std::exception &e) {
        io.error(QStringLiteral("zubvantryctl config-xml: %1").arg(QString::fromUtf8(e.what())));
        return CtlExit::Failed;
    }
    io.out() << fileName << '\n';
    io.flush();
    return CtlExit::Ok;
}
