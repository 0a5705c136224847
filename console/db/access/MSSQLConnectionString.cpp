#include "MSSQLConnectionString.h"

#include <QStringList>

namespace {

bool isYes(const QString &v)
{
    return v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool isNo(const QString &v)
{
    return v.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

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
    const bool needsBraces = value.contains(u';') || value.contains(u'{') || value.contains(u'}')
        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    return needsBraces ? braced(value) : value;
}

QString build(const ConnectionParams &params)
{
    QStringList parts;
    QString driver = params.value(QStringLiteral("ODBCDriver")).trimmed();
    if (driver.isEmpty())
        driver = defaultDriver();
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
    const QString database = params.value(QStringLiteral("Database"));
    if (!database.isEmpty())
        add(QStringLiteral("DATABASE"), database);

    if (isYes(params.value(QStringLiteral("OSAuthent")))) {
        parts << QStringLiteral("Trusted_Connection=yes");
    } else {
        if (params.contains(QStringLiteral("User_Name")))
            add(QStringLiteral("UID"), params.value(QStringLiteral("User_Name")));
        if (params.contains(QStringLiteral("Password")))
            add(QStringLiteral("PWD"), params.value(QStringLiteral("Password")));
    }

    const QString encrypt = params.value(QStringLiteral("Encrypt")).trimmed();
    if (isYes(encrypt) || encrypt.compare(QLatin1String("mandatory"), Qt::CaseInsensitive) == 0)
        parts << QStringLiteral("Encrypt=yes");
    else if (isNo(encrypt) || encrypt.compare(QLatin1String("optional"), Qt::CaseInsensitive) == 0)
        parts << QStringLiteral("Encrypt=no");
    else if (encrypt.compare(QLatin1String("strict"), Qt::CaseInsensitive) == 0)
        parts << QStringLiteral("Encrypt=strict");

    const QString mars = params.value(QStringLiteral("MARS")).trimmed();
    if (isYes(mars))
        parts << QStringLiteral("MARS_Connection=yes");
    else if (isNo(mars))
        parts << QStringLiteral("MARS_Connection=no");

    // MariaDB's ODBC driver (the stand-in for SQL Server in the tests) bounds
    // a silent server only through its own read and write time-outs.
    if (driver.startsWith(QLatin1String("MariaDB"), Qt::CaseInsensitive)) {
        const QString seconds = QString::number(params.replyTimeoutSeconds());
        parts << QStringLiteral("READ_TIMEOUT=") + seconds << QStringLiteral("WRITE_TIMEOUT=") + seconds;
    }

    return parts.join(u';') + u';';
}

} // namespace MSSQLConnectionString
