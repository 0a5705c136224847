/*
 * Works out, without widgets, what the Phrases page's location fields show. compute copies the
 * settings into a ServerAddressQuery input and asks Discovery for each location as clients receive
 * it. It fills the six fields, putting a "Not available" text wherever a value is empty, and
 * derives the colours' basis, the statistics field's visibility and the generate button's state.
 * For SQL Server it swaps the label numbers and fills the Mac group from
 * ServerAddressQuery::resolve.
 */
#include "LocationFields.h"

#include "DiscoveryProtocol.h"
#include "SqlUtils.h"
#include "TextFormat.h"

namespace {

QString vendorName(int driver)
{
    // When no display name exists, driver 3 gets a fixed fallback name and any other driver gets
    // an empty value, which shows as "Not available".
    const QString name = backEndDisplayName(driver);
    if (!name.isEmpty())
        return name;
    return driver == 3 ? QStringLiteral("MySQL") : QString();
}

// The database as the clients name it: the bare name on SQL Server, the
// database part elsewhere.
QString databaseField(int driver, const QString &clientLocation)
{
    // An empty location gives an empty field rather than asking databasePart.
    if (clientLocation.isEmpty())
        return QString();
    const QString part = databasePart(clientLocation);
    return driver == Discovery::SqlServerDriver ? databaseName(part) : part;
}

} // namespace

ServerAddressQuery::Input LocationFields::addressInput(const Input &in)
{
    ServerAddressQuery::Input a;
    a.settings.driver = in.driver;
    a.settings.osAuth = in.osAuth;
    a.settings.location = in.licenseLocation;
    a.settings.phrasesLocation = in.phrasesLocation;
    a.settings.statsLocation = in.statsLocation;
    a.connected = in.uiEnabled;
    a.localAddress = in.localAddress;
    a.computerName = in.computerName;
    return a;
}

LocationFields LocationFields::compute(const Input &in)
{
    LocationFields f;
    f.fUiEnabled = in.uiEnabled;
    const bool mssql = in.driver == Discovery::SqlServerDriver;
    f.windowsGroup = mssql;
    f.macGroup = mssql;
    if (mssql) {
        f.phrasesLabel = 141;
        f.licenseLabel = 142;
        f.statsLabel = 509;
    }

    // The locations as the console hands them to clients (discovery reply,
    // configuration file): a database of this computer under its name.
    const ServerAddressQuery::Input address = addressInput(in);
    const ServerSection &s = address.settings;
    // The phrases and license locations are only computed when set, while the statistics location
    // is always asked for.
    const QString phrases =
        in.phrasesLocation.isEmpty() ? QString() : Discovery::consolePhrasesLocation(s, in.computerName);
    const QString license =
        in.licenseLocation.isEmpty() ? QString() : Discovery::consoleRegistryLocation(s, in.computerName);
    const QString stats = Discovery::consoleStatsLocation(s, in.computerName);

    // Vendor and authentication are only filled when the license or the phrases location is set.
    const bool anyLocation = !in.licenseLocation.isEmpty() || !in.phrasesLocation.isEmpty();
    QString values[FieldCount];
    if (anyLocation) {
        values[Vendor] = vendorName(in.driver);
        values[Authentication] = in.osAuth ? QStringLiteral("Windows Authentication") : numberedText(256);
        if (values[Authentication].isEmpty())
            values[Authentication] = QStringLiteral("SQL Authentication");
    }
    // The server comes from the license location, or from the phrases location when the first
    // gives none.
    QString server = serverPartWithDefault(license, QString());
    if (server.isEmpty())
        server = serverPartWithDefault(phrases, QString());
    values[Server] = server;
    values[PhrasesDb] = databaseField(in.driver, phrases);
    values[LicenseDb] = databaseField(in.driver, license);
    values[StatsDb] = databaseField(in.driver, stats);

    for (int i = 0; i < FieldCount; ++i) {
        f.hasValue[i] = !values[i].isEmpty();
        f.text[i] = f.hasValue[i] ? values[i] : textOr(77, QStringLiteral("Not available"));
    }
    f.statsVisible = f.hasValue[StatsDb];
    // Generating needs every field except statistics. For example, with only the phrases location
    // set the license field is empty, so the button stays disabled.
    f.generateEnabled = f.hasValue[Vendor] && f.hasValue[Authentication] && f.hasValue[Server]
                        && f.hasValue[PhrasesDb] && f.hasValue[LicenseDb];
    if (mssql && anyLocation) {
        // Server and port as the server address query gives them: what the
        // connected server says, else the phrases location's server.
        const ServerAddressQuery::Result a = ServerAddressQuery::resolve(
            address, in.uiEnabled ? in.serverAnswer : ServerAddressQuery::ServerAnswer{});
        f.macServer = a.server;
        f.macPort = a.port;
        f.macPhrasesDb = in.phrasesLocation.isEmpty() ? QString() : a.phrasesName;
        f.macLicenseDb = in.licenseLocation.isEmpty() ? QString() : a.registryName;
    }
    return f;
}
