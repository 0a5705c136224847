#include "LocationFields.h"

#include "SqlUtils.h"
#include "TextFormat.h"

namespace {

QString vendorName(int driver)
{
    const QString name = backEndDisplayName(driver);
    if (!name.isEmpty())
        return name;
    return driver == 3 ? QStringLiteral("MySQL") : QString();
}

// The database as the clients name it: the bare name on SQL Server, the
// database part elsewhere.
QString databaseField(int driver, const QString &location)
{
    if (location.isEmpty())
        return QString();
    const QString part = databasePart(location);
    return driver == 1 ? databaseName(part) : part;
}

QString serverOf(const QString &location)
{
    QString rest = location;
    return splitLocation(rest);
}

} // namespace

LocationFields LocationFields::compute(const Input &in)
{
    LocationFields f;
    f.fUiEnabled = in.uiEnabled;
    const bool mssql = in.driver == 1;
    f.windowsGroup = mssql;
    f.macGroup = mssql;
    if (mssql) {
        f.phrasesLabel = 141;
        f.licenseLabel = 142;
        f.statsLabel = 509;
    }

    const bool anyLocation = !in.licenseLocation.isEmpty() || !in.phrasesLocation.isEmpty();
    QString values[FieldCount];
    if (anyLocation) {
        values[Vendor] = vendorName(in.driver);
        values[Authentication] = in.osAuth ? QStringLiteral("Windows Authentication") : numberedText(256);
        if (values[Authentication].isEmpty())
            values[Authentication] = QStringLiteral("SQL Authentication");
    }
    QString server = serverOf(in.licenseLocation);
    if (server.isEmpty())
        server = serverOf(in.phrasesLocation);
    if (server.isEmpty() && anyLocation && !mssql)
        server = QStringLiteral("localhost");
    values[Server] = server;
    values[PhrasesDb] = databaseField(in.driver, in.phrasesLocation);
    values[LicenseDb] = databaseField(in.driver, in.licenseLocation);
    values[StatsDb] = databaseField(in.driver, in.statsLocation);

    for (int i = 0; i < FieldCount; ++i) {
        f.hasValue[i] = !values[i].isEmpty();
        f.text[i] = f.hasValue[i] ? values[i] : textOr(77, QStringLiteral("Not available"));
    }
    f.statsVisible = f.hasValue[StatsDb];
    f.generateEnabled = f.hasValue[Vendor] && f.hasValue[Authentication] && f.hasValue[Server]
                        && f.hasValue[PhrasesDb] && f.hasValue[LicenseDb];
    if (mssql) {
        QString host = server;
        QString port = QStringLiteral("1433");
        const int comma = host.indexOf(u',');
        if (comma >= 0) {
            port = host.mid(comma + 1);
            host = host.left(comma);
        }
        f.macServer = host;
        f.macPort = port;
        f.macPhrasesDb = values[PhrasesDb];
        f.macLicenseDb = values[LicenseDb];
    }
    return f;
}
