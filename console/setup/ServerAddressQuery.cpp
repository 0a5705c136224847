#include "ServerAddressQuery.h"

#include "AnyDBDataU.h"
#include "DiscoveryProtocol.h"
#include "SqlUtils.h"

#include <QNetworkInterface>

namespace {

// The database name of a location as the clients get it: the file name
// without extension of its database part, else the database part itself.
QString clientDatabaseName(const QString &clientLocation)
{
    return databaseName(databasePart(clientLocation));
}

} // namespace

ServerAddressQuery::Result ServerAddressQuery::query(TAnyDBData *dm, const Input &in)
{
    return resolve(in, askServer(dm, in));
}

ServerAddressQuery::ServerAnswer ServerAddressQuery::askServer(TAnyDBData *dm, const Input &in)
{
    if (!dm || !in.connected || in.settings.driver != Discovery::SqlServerDriver)
        return {};
    const TAnyDBData::TMSServerAddress a = dm->ReadMSServerAddress();
    return {a.server, a.port};
}

ServerAddressQuery::Result ServerAddressQuery::resolve(const Input &in, const ServerAnswer &answer)
{
    const ServerSection &s = in.settings;
    Result r;
    r.server = answer.server;
    r.port = answer.port;
    if (r.port.isEmpty())
        r.port = defaultPort(s.driver);
    if (r.server.isEmpty()) {
        QString rest = s.phrasesLocation;
        QString server = splitLocation(rest);
        // A server part may carry its port ("host/3307", a port other than
        // the standard one): the clients get the host and that port.
        r.port = defaultPort(s.driver);
        const qsizetype slash = server.indexOf(u'/');
        if (slash >= 0) {
            const QString port = server.mid(slash + 1).trimmed();
            server.truncate(slash);
            if (!port.isEmpty())
                r.port = port;
        }
        // A full name or address is kept, and so is a plain name of a
        // Firebird server; a local or plain name gives this computer's
        // address, which the clients reach.
        const int protocol = hostProtocol(server);
        const bool keep = protocol == 1 || (protocol == 2 && s.driver == int(dtFirebird));
        r.server = keep ? server : in.localAddress;
    }
    r.phrasesName = clientDatabaseName(Discovery::consolePhrasesLocation(s, in.computerName));
    r.registryName = clientDatabaseName(Discovery::consoleRegistryLocation(s, in.computerName));
    r.statsName = clientDatabaseName(Discovery::consoleStatsLocation(s, in.computerName));
    return r;
}

QString ServerAddressQuery::defaultPort(int driver)
{
    switch (driver) {
    case dtFirebird:
        return QStringLiteral("3050");
    case dtMSSQL:
        return QStringLiteral("1433");
    case dtMySQL:
        return QStringLiteral("3306");
    default:
        return QString();
    }
}

QString ServerAddressQuery::localAddress(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &a : addresses) {
        // An IPv6 address may have 7 to 15 characters too ("fe80::1").
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = a.toString();
        if (text.size() >= 7 && text.size() <= 15 && text != QLatin1String("127.0.0.1"))
            return text;
    }
    return QString();
}

QString ServerAddressQuery::localAddress()
{
    return localAddress(QNetworkInterface::allAddresses());
}
