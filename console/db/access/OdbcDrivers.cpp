/*
 * Reads the installed ODBC driver names and a driver's library path through odbcinst, and picks a
 * SQL Server driver by matching name prefixes in priority order. Each odbcinst read holds one
 * process-wide mutex. The functions that take a list only do the matching. The others read the
 * installed list first and pass it on to them.
 */
#include "OdbcDrivers.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <sql.h>
#include <odbcinst.h>

namespace {

// The odbcinst profile functions keep a process-wide cache; one caller at a
// time (the connection probe builds its data module on a worker thread).
QMutex &odbcinstLock()
{
    static QMutex m;
    return m;
}

} // namespace

const QStringList &msSqlDriverPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("SQL Server Native Client"),
        QStringLiteral("ODBC Driver 17"),
        QStringLiteral("ODBC Driver 13"),
        QStringLiteral("ODBC Driver"),
        QStringLiteral("FreeTDS"),
    };
    return prefixes;
}

QString msSqlDefaultDriver()
{
    return QStringLiteral("SQL Server Native Client");
}

QStringList installedOdbcDrivers()
{
    // The list comes back as NUL-separated names ending with an empty one.
    QByteArray buffer(0xFFFF, '\0');
    WORD used = 0;
    {
        QMutexLocker locker(&odbcinstLock());
        // The size passed leaves the last byte unwritten, so the buffer still ends in NUL when the
        // list is cut short. A false return gives an empty list.
        if (!SQLGetInstalledDrivers(buffer.data(), WORD(buffer.size() - 1), &used))
            return {};
    }
    QStringList names;
    // Parsing stops at the reported byte count and never passes the reserved final byte. Example:
    // "A\0B\0\0" gives A, then B, and the empty name after B ends the loop.
    const qsizetype end = qMin<qsizetype>(used, buffer.size() - 1);
    qsizetype at = 0;
    while (at < end) {
        const qsizetype nul = buffer.indexOf('\0', at);
        // A name with no NUL inside the used range is cut at the end of that range.
        const qsizetype stop = (nul < 0 || nul > end) ? end : nul;
        if (stop == at)
            break;
        names << QString::fromUtf8(buffer.constData() + at, stop - at);
        at = stop + 1;
    }
    return names;
}

bool odbcDriverInstalledIn(const QStringList &installed, const QString &prefix)
{
    for (const QString &name : installed) {
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString findOdbcDriverIn(const QStringList &installed, const QStringList &prefixes,
                         const QString &defaultName)
{
    // Prefix order wins over list order. With installed {"FreeTDS", "ODBC Driver 17 for SQL
    // Server"} and the default prefixes, the ODBC Driver 17 name is returned because its prefix
    // comes first.
    for (const QString &prefix : prefixes) {
        for (const QString &name : installed) {
            if (name.startsWith(prefix, Qt::CaseInsensitive))
                return name;
        }
    }
    return defaultName;
}

bool odbcDriverInstalled(const QString &prefix)
{
    return odbcDriverInstalledIn(installedOdbcDrivers(), prefix);
}

QString findOdbcDriver(const QStringList &prefixes, const QString &defaultName)
{
    return findOdbcDriverIn(installedOdbcDrivers(), prefixes, defaultName);
}

QString odbcDriverLibrary(const QString &driverName)
{
    // For an empty name odbcinst would list the sections instead.
    if (driverName.isEmpty())
        return QString();
    const QByteArray section = driverName.toUtf8();
    QByteArray value(4096, '\0');
    int length = 0;
    {
        QMutexLocker locker(&odbcinstLock());
        // Reads the Driver key of the driver's section in ODBCINST.INI. The default is empty, so a
        // missing key yields no text and an empty result.
        length = SQLGetPrivateProfileString(section.constData(), "Driver", "", value.data(),
                                            int(value.size()), "ODBCINST.INI");
    }
    if (length <= 0)
        return QString();
    // The length is clamped to one less than the buffer, in case the returned count is larger than
    // what fits.
    return QString::fromUtf8(value.constData(), qMin(length, int(value.size()) - 1));
}
