#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbScript.h"
#include "SqlEscapes.h"
#include "ZubExceptions.h"

// The schema check after connecting: the options row is read and its version
// compared with the one this program is built for. The upgrade steps run
// behind runUpgrade().

void TAnyDBData::ProcVersionChanges(int AVer, bool CanUpdate, TDriverType DriverType)
{
    checkSchemaFrame(TZubDbKind::License, AVer, CanUpdate, DriverType);
}

void TAnyDBData::ProcVersionChangesPhrases(int AVer, bool CanUpdate, TDriverType DriverType)
{
    checkSchemaFrame(TZubDbKind::Phrases, AVer, CanUpdate, DriverType);
}

void TAnyDBData::ProcVersionChangesStats(int AVer, bool CanUpdate, TDriverType DriverType)
{
    checkSchemaFrame(TZubDbKind::Stats, AVer, CanUpdate, DriverType);
}

void TAnyDBData::checkSchemaFrame(TZubDbKind kind, int AVer, bool CanUpdate, TDriverType DriverType)
{
    const bool registry = kind == TZubDbKind::License;
    fDBDriver = DriverType;
    switch (kind) {
    case TZubDbKind::Phrases:
        fDBVersion = PhrasesVersion;
        break;
    case TZubDbKind::License:
        fDBVersion = LicenseVersion;
        break;
    case TZubDbKind::Stats:
        fDBVersion = StatsVersion;
        break;
    }

    m_query->close();
    m_query->setSQL(QStringLiteral("SELECT oid, version FROM options"));
    m_query->open();
    if (m_query->eof()) {
        m_query->close();
        throw EZubException(registry ? QStringLiteral("License Databse: Options row is not filled correctly")
                                     : QStringLiteral("Options row is not filled correctly"));
    }
    const int oid = int(m_query->asInteger(QStringLiteral("oid")));
    const int version = int(m_query->asInteger(QStringLiteral("version")));
    m_query->close();
    fDBVersion = version;

    if (AVer < version) {
        throw EZubSQLOutdated(registry ? QStringLiteral("License Databse: SQL Client is outdated!")
                                       : QStringLiteral("SQL Client is outdated!"));
    }
    if (AVer == version)
        return;

    // A phrases database between these versions is brought forward without
    // asking: the steps only repair texts and add columns.
    const bool allowed = CanUpdate || (kind == TZubDbKind::Phrases && version > 16000007 && version < 16000086);
    if (!allowed) {
        throw EZubSQLUpdateNeeded(registry ? QStringLiteral("License Database is outdated!")
                                           : QStringLiteral("Database is outdated!"));
    }
    if (registry && version < 10000000)
        throw EZubSQLCreateNeeded(QStringLiteral("License Database is outdated!"));

    // The statistics database has no steps; only SQL Server takes it out of
    // shared use for the time of the check. Its version stays as it is.
    if (kind == TZubDbKind::Stats && DriverType != dtMSSQL)
        return;
    runUpgrade(kind, version, AVer, oid, DriverType);
    if (kind != TZubDbKind::Stats)
        fDBVersion = AVer;
}

void TAnyDBData::runUpgrade(TZubDbKind kind, int fromVersion, int toVersion, int optionsOid,
                            TDriverType driverType)
{
    Q_UNUSED(kind);
    Q_UNUSED(toVersion);
    Q_UNUSED(optionsOid);
    Q_UNUSED(driverType);
    // The upgrade steps are not part of this build: the open fails (result 2)
    // with this text rather than pretending the database was brought forward.
    throw EZubException(QStringLiteral("Schema upgrade from version %1 is not available").arg(fromVersion));
}

bool TAnyDBData::runUpgradeScript(const QString &baseName, TDriverType driverType)
{
    const QString name = baseName + (driverType == dtMSSQL ? QStringLiteral("MS") : QStringLiteral("FB"));
    QStringList lines;
    try {
        if (!LoadScriptResource(name, lines))
            throw EZubException(QStringLiteral("Script resource %1 not found").arg(name));
        // One "FB" script serves Firebird, SQLite and MySQL through the
        // condition escapes.
        runCreationScript(SqlEscapes::expand(lines.join(QLatin1Char('\n')), driverType), driverType);
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        Q_EMIT OnUpgradeScriptError(this, e.message());
    } catch (const EZubException &e) {
        rememberError(e.message());
        Q_EMIT OnUpgradeScriptError(this, e.message());
    }
    return false;
}
