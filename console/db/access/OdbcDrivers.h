#pragma once

#include <QString>
#include <QStringList>

// The ODBC drivers installed on this machine, as unixODBC lists them
// (odbcinst.ini, in file order), and the choice of the SQL Server driver.

// Prefixes of the SQL Server driver names, in the order they are tried:
// Microsoft's drivers first, then FreeTDS.
const QStringList &msSqlDriverPrefixes();
// The driver name kept when no installed driver matches a prefix.
QString msSqlDefaultDriver();

// Names of the installed drivers in the order unixODBC lists them; empty
// when the list cannot be read.
QStringList installedOdbcDrivers();

// True when an installed driver name begins with prefix (case ignored).
bool odbcDriverInstalled(const QString &prefix);

// The first installed driver that begins with one of the prefixes, the
// prefixes tried in list order and, for each, the drivers in list order;
// defaultName when none matches.
QString findOdbcDriver(const QStringList &prefixes, const QString &defaultName);

// The same two rules over a given list of driver names.
bool odbcDriverInstalledIn(const QStringList &installed, const QString &prefix);
QString findOdbcDriverIn(const QStringList &installed, const QStringList &prefixes,
                         const QString &defaultName);

// The "Driver" value (the driver's library) of a driver; empty when missing.
QString odbcDriverLibrary(const QString &driverName);
