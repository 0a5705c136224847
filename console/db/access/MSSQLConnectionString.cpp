/*
 * Turns a connection's parameter list into an ODBC connection string, and decides whether an
 * encrypted FreeTDS connection must be refused. build reads the driver name first because
 * driverKind picks the encryption and time-out keywords that follow; every other value goes
 * through quoteValue, while the driver name is always braced. problem reads the same Encrypt and
 * TrustServerCertificate parameters as build and asks freeTdsCaFile about the files from
 * freeTdsConfigFiles, so a caller runs it before connecting with the string that build returns.
 */
#include "MSSQLConnectionString.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The match is exact and ignores case, so " yes" with a blank fails; that is why most callers trim
// the value first.
bool isYes(const QString &v)
{
    return v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A value that is neither yes nor no, the empty one included, makes both isYes and isNo false,
// which build reads as "not given".
bool isNo(const QString &v)
{
    return v.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

enum class Driver { Microsoft, FreeTDS, MariaDB };

// The keywords for encryption differ between the drivers: Microsoft's
// ("Encrypt", "TrustServerCertificate"), FreeTDS ("Encryption") and
// MariaDB's, which stands in for SQL Server in the tests ("FORCETLS",
// "SSLVERIFY", "SSLCA").
Driver driverKind(const QString &driver)
{
    // The driver is matched by the start of its name or by its library file, so a path ending in
    // libtdsodbc.so also counts as FreeTDS.
    if (driver.startsWith(QLatin1String("FreeTDS"), Qt::CaseInsensitive)
        || driver.contains(QLatin1String("libtdsodbc"), Qt::CaseInsensitive))
        return Driver::FreeTDS;
    if (driver.startsWith(QLatin1String("MariaDB"), Qt::CaseInsensitive)
        || driver.contains(QLatin1String("libmaodbc"), Qt::CaseInsensitive))
        return Driver::MariaDB;
    // Any name not recognised, including the default driver, gets Microsoft's keywords.
    return Driver::Microsoft;
}

// Always braces, doubling each "}", so "a}b" becomes "{a}}b}"; "{" is left as it is.
QString braced(const QString &value)
{
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return u'{' + v + u'}';
}

} // namespace

namespace MSSQLConnectionString {

QString defaultDriver()
{
    return QStringLiteral("ODBC Driver 17 for SQL Server");
}

QString quoteValue(const QString &value)
{
    // An empty value needs no braces, so an empty password gives "PWD=".
    const bool needsBraces = value.contains(u';') || value.contains(u'{') || value.contains(u'}')
        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    return needsBraces ? braced(value) : value;
}

QString build(const ConnectionParams &params)
{
    QStringList parts;
    // A blank or missing ODBCDriver falls back to defaultDriver().
    QString driver = params.value(QStringLiteral("ODBCDriver")).trimmed();
    if (driver.isEmpty())
        driver = defaultDriver();
    // Braced without condition, since driver names hold blanks, for example "DRIVER={ODBC Driver
    // 17 for SQL Server}".
    parts << QStringLiteral("DRIVER=") + braced(driver);

    const auto add = [&](const QString &keyword, const QString &value) {
        parts << keyword + u'=' + quoteValue(value);
    };
    const QString server = params.value(QStringLiteral("Server")).trimmed();
    if (!server.isEmpty())
        add(QStringLiteral("SERVER"), server);
    const QString port = params.value(QStringLiteral("Port")).trimmed();
    if (!port.isEmpty())
        add(QStringLiteral("PORT"), port);
    // Unlike Server and Port, the database name is not trimmed, so a leading or trailing blank
    // survives and makes quoteValue brace it.
    const QString database = params.value(QStringLiteral("Database"));
    if (!database.isEmpty())
        add(QStringLiteral("DATABASE"), database);

    // OS authentication drops UID and PWD even when they are given.
    if (isYes(params.value(QStringLiteral("OSAuthent")))) {
        parts << QStringLiteral("Trusted_Connection=yes");
    } else {
        // The test is presence, not emptiness, so a Password given as empty still yields "PWD=".
        if (params.contains(QStringLiteral("User_Name")))
            add(QStringLiteral("UID"), params.value(QStringLiteral("User_Name")));
        if (params.contains(QStringLiteral("Password")))
            add(QStringLiteral("PWD"), params.value(QStringLiteral("Password")));
    }

    const QString encrypt = params.value(QStringLiteral("Encrypt")).trimmed();
    const Driver kind = driverKind(driver);
    // "mandatory" and "strict" also turn encryption on. Any other value, empty included, adds no
    // keyword, which leaves the driver's own default.
    if (isYes(encrypt) || encrypt.compare(QLatin1String("mandatory"), Qt::CaseInsensitive) == 0
        || encrypt.compare(QLatin1String("strict"), Qt::CaseInsensitive) == 0) {
        const bool strict = encrypt.compare(QLatin1String("strict"), Qt::CaseInsensitive) == 0;
        const bool trust = isYes(params.value(QStringLiteral("TrustServerCertificate")).trimmed());
        const QString caFile = params.value(QStringLiteral("CAFile")).trimmed();
        switch (kind) {
        // TrustServerCertificate and CAFile are not used for FreeTDS.
        case Driver::FreeTDS:
            // FreeTDS checks the certificate against the "ca file" of its
            // own configuration (see problem()).
            parts << QStringLiteral("Encryption=require");
            break;
        case Driver::MariaDB:
            parts << QStringLiteral("FORCETLS=1");
            parts << (trust ? QStringLiteral("SSLVERIFY=0") : QStringLiteral("SSLVERIFY=1"));
            // A CA file is passed only when the certificate is verified.
            if (!caFile.isEmpty() && !trust)
                add(QStringLiteral("SSLCA"), caFile);
            break;
        case Driver::Microsoft:
            parts << (strict ? QStringLiteral("Encrypt=strict") : QStringLiteral("Encrypt=yes"));
            // With "strict", no TrustServerCertificate keyword is written.
            if (!strict)
                parts << (trust ? QStringLiteral("TrustServerCertificate=yes")
                                : QStringLiteral("TrustServerCertificate=no"));
            break;
        }
    } else if (isNo(encrypt) || encrypt.compare(QLatin1String("optional"), Qt::CaseInsensitive) == 0) {
        // Only Microsoft's drivers get an explicit "Encrypt=no"; the other drivers keep their
        // defaults.
        if (kind == Driver::Microsoft)
            parts << QStringLiteral("Encrypt=no");
    }

    // MARS is written only when given as yes or no.
    const QString mars = params.value(QStringLiteral("MARS")).trimmed();
    if (isYes(mars))
        parts << QStringLiteral("MARS_Connection=yes");
    else if (isNo(mars))
        parts << QStringLiteral("MARS_Connection=no");

    // MariaDB's ODBC driver (the stand-in for SQL Server in the tests) bounds
    // a silent server only through its own read and write time-outs.
    if (kind == Driver::MariaDB) {
        // The same bound that MSSQLSession sets as its connection and query time-out.
        const QString seconds = QString::number(params.replyTimeoutSeconds());
        parts << QStringLiteral("READ_TIMEOUT=") + seconds << QStringLiteral("WRITE_TIMEOUT=") + seconds;
    }

    // Example: Server "db1", User_Name "ops", Password "p;w" and nothing else give "DRIVER={ODBC
    // Driver 17 for SQL Server};SERVER=db1;UID=ops;PWD={p;w};".
    return parts.join(u';') + u';';
}

QStringList freeTdsConfigFiles()
{
    // FreeTDS's own order: $FREETDSCONF, ~/.freetds.conf, the system file.
    QStringList files;
    // FREETDSCONF is listed only when it is set and not empty. The other two files are always
    // listed, and freeTdsCaFile skips the ones that do not exist.
    const QByteArray env = qgetenv("FREETDSCONF");
    if (!env.isEmpty())
        files << QString::fromLocal8Bit(env);
    files << QDir::homePath() + QStringLiteral("/.freetds.conf");
    files << QStringLiteral("/etc/freetds/freetds.conf");
    return files;
}

QString freeTdsCaFile(const QStringList &configFiles)
{
    // The first file that exists decides, as it does for FreeTDS.
    for (const QString &name : configFiles) {
        // The first existing file decides even when it has no "ca file"; the result is then empty,
        // and later files are not read.
        if (QFileInfo(name).isFile())
            return IniFile(name).readString(QStringLiteral("global"), QStringLiteral("ca file")).trimmed();
    }
    return QString();
}

// Returns a message only when encryption is on, the driver is FreeTDS, the certificate is not
// trusted, and no "ca file" is found; every other combination returns empty.
QString problem(const ConnectionParams &params, const QStringList &configFiles)
{
    const QString encrypt = params.value(QStringLiteral("Encrypt")).trimmed();
    const bool encrypted = isYes(encrypt) || encrypt.compare(QLatin1String("mandatory"), Qt::CaseInsensitive) == 0
        || encrypt.compare(QLatin1String("strict"), Qt::CaseInsensitive) == 0;
    if (!encrypted || driverKind(params.value(QStringLiteral("ODBCDriver")).trimmed()) != Driver::FreeTDS
        || isYes(params.value(QStringLiteral("TrustServerCertificate")).trimmed()))
        return QString();
    // FreeTDS takes the certificate authorities only from its configuration
    // file and, without them, encrypts without checking the certificate:
    // refuse rather than send the login to an unchecked peer.
    if (!freeTdsCaFile(configFiles).isEmpty())
        return QString();
    // Names the last file in the list, which is the system file when the list comes from
    // freeTdsConfigFiles.
    return QStringLiteral(
        "The FreeTDS driver would not check the SQL Server's certificate: set \"ca file = system\" (or the "
        "site's CA file) in the [global] section of %1, or turn on TrustServerCertificate in section "
        "[SQLServer] of config.ini to trust the server's certificate unchecked.")
        .arg(configFiles.isEmpty() ? QStringLiteral("freetds.conf") : configFiles.last());
}

// Uses the real environment and home directory; the two-argument form lets a caller pass its own
// list of files.
QString problem(const ConnectionParams &params)
{
    return problem(params, freeTdsConfigFiles());
}

} // namespace MSSQLConnectionString
