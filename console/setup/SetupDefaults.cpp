/*
 * Computes the wizard's starting field texts and turns fields into the locations the console
 * stores. defaultName picks the base and extension, defaultField puts that into the kind's folder
 * through inFolder, and selectedLocation adds the host, and a non-standard port, according to the
 * kind. Every function here is stateless and works on strings only.
 */
#include "SetupDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace SetupDefaults {

QString msSqlDataFolder()
{
    return QStringLiteral("/var/opt/mssql/data/");
}

QString firebirdDataFolder()
{
    return QStringLiteral("/var/lib/firebird/3.0/data/");
}

QString defaultName(TSetupServer server, TSetupField field)
{
    // A field the kind lacks yields empty, which defaultField passes on unchanged.
    if (field == TSetupField::Stats && !SetupServers::hasStatistics(server))
        return QString();
    const QString base = field == TSetupField::Phrases    ? QStringLiteral("zubphrases")
                         : field == TSetupField::Registry ? QStringLiteral("zublicense")
                                                          : QStringLiteral("zubstats");
    switch (server) {
    case TSetupServer::LocalMSSQL:
        return base + QStringLiteral(".mdf");
    case TSetupServer::FirebirdServer:
    case TSetupServer::FirebirdLocal:
        return base + QStringLiteral(".fdb");
    case TSetupServer::RemoteMSSQL:
    case TSetupServer::MySQLServer:
        break;
    }
    // Kinds that name databases instead of files keep the bare base, e.g. zublicense for Registry.
    return base;
}

QString defaultField(TSetupServer server, TSetupField field, const QString &localFolder)
{
    const QString name = defaultName(server, field);
    if (name.isEmpty())
        return name;
    switch (server) {
    case TSetupServer::LocalMSSQL:
        return inFolder(msSqlDataFolder(), name);
    case TSetupServer::FirebirdServer:
        return inFolder(firebirdDataFolder(), name);
    case TSetupServer::FirebirdLocal:
        // With an empty localFolder, inFolder returns the name alone, without any folder.
        return inFolder(localFolder, name);
    case TSetupServer::RemoteMSSQL:
    case TSetupServer::MySQLServer:
        break;
    }
    return name;
}

QString defaultPort(TSetupServer server)
{
    switch (server) {
    case TSetupServer::FirebirdServer:
        return QStringLiteral("3050");
    case TSetupServer::MySQLServer:
        return QStringLiteral("3306");
    default:
        return QString();
    }
}

QString defaultSysUser(TSetupServer server)
{
    return server == TSetupServer::MySQLServer ? QStringLiteral("root") : QString();
}

QString selectedLocation(TSetupServer server, const QString &host, const QString &port, const QString &field)
{
    const QString h = host.trimmed();
    switch (server) {
    case TSetupServer::LocalMSSQL:
    case TSetupServer::RemoteMSSQL:
        if (h.isEmpty() || h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || h == QLatin1String("127.0.0.1"))
            return field;
        return h + QLatin1Char(':') + field;
    case TSetupServer::FirebirdServer:
    case TSetupServer::MySQLServer: {
        if (h.isEmpty())
            return field;
        const QString p = port.trimmed();
        // Example: FirebirdServer, host db1, port 3050 gives db1:field; port 3051 gives
        // db1/3051:field; an empty port counts as the standard one.
        const QString serverPart = p.isEmpty() || p == defaultPort(server) ? h : h + QLatin1Char('/') + p;
        return serverPart + QLatin1Char(':') + field;
    }
    case TSetupServer::FirebirdLocal:
        break;
    }
    return field;
}

QString configPath(const QString &outputFolder)
{
    if (outputFolder.isEmpty())
        return QStringLiteral("config.xml");
    // cleanPath folds the doubled slash, so /out/ gives /out/config.xml.
    return QDir::cleanPath(outputFolder + QStringLiteral("/config.xml"));
}

bool sameFolder(const QString &file1, const QString &file2)
{
    // Only the folder parts are compared after cleanPath; a bare file name has the path ".", so
    // two bare names count as one folder.
    return QDir::cleanPath(QFileInfo(file1).path()) == QDir::cleanPath(QFileInfo(file2).path());
}

QString inFolder(const QString &folder, const QString &fileName)
{
    if (folder.isEmpty())
        return fileName;
    // Only the file name of fileName is kept, so its folder is replaced: /data with /old/x.fdb
    // gives /data/x.fdb.
    return QDir::cleanPath(folder + QLatin1Char('/') + QFileInfo(fileName).fileName());
}

} // namespace SetupDefaults
