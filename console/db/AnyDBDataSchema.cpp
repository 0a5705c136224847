#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "SqlEscapes.h"
#include "SqlUtils.h"
#include "ZubExceptions.h"

// The schema check after connecting: the options row is read and its version
// compared with the one this program is built for; an older database is
// brought forward step by step when the caller allows it.

namespace {

// SQL Server editions that cannot take a database out of shared use:
// Azure SQL Database, Azure Synapse and Azure SQL Managed Instance.
bool isCloudEdition(int edition)
{
    return edition == 5 || edition == 6 || edition == 8;
}

// Registry columns that SQL Server gained through statements of its own from
// 17000006 on. Firebird and MySQL registries of those generations were
// created with them; one that lacks a column gets it here in the form of the
// current creation, so the upgraded registry matches a new one.
struct TLateRegistryColumn {
    int guard;              // the step's version
    const char *table;      // as Firebird's catalog names it; lower case elsewhere
    const char *column;
    const char *firebird;   // column definition on Firebird
    const char *mysql;      // column definition on MySQL / MariaDB
};

const TLateRegistryColumn LateRegistryColumns[] = {
    {17000006, "UPDATES", "FILENAME", "filename VARCHAR(256)", "filename NVARCHAR(256) NULL"},
    {17000006, "UPDATES", "INSTALLMODE", "installmode SMALLINT DEFAULT 1", "installmode SMALLINT DEFAULT 1"},
    {17000006, "UPDATES", "INSTALLTYPE", "installtype SMALLINT DEFAULT 0", "installtype SMALLINT DEFAULT 0"},
    {17000010, "OPTIONS", "MAXZUBVER", "maxzubver INTEGER DEFAULT 0", "maxzubver INT DEFAULT 0"},
    {17000010, "OPTIONS", "MAXZUBOSXVER", "maxzubosxver INTEGER DEFAULT 0", "maxzubosxver INT DEFAULT 0"},
    {17000018, "USERS", "PROD", "prod SMALLINT DEFAULT 0", "prod SMALLINT NOT NULL DEFAULT 0"},
    {17000018, "OPTIONS", "MAXKTRVER", "maxktrver INTEGER DEFAULT 0", "maxktrver INT DEFAULT 0"},
};

// Statements that find a table or a column in the catalog (a row when present).
QString registryTableQuery(TDriverType type, const QString &table)
{
    if (type == dtFirebird)
        return QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = %1")
            .arg(sqlQuotedString(table.toUpper()));
    return QStringLiteral("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = %1")
        .arg(mySqlQuotedString(table.toLower()));
}

QString registryColumnQuery(TDriverType type, const QString &table, const QString &column)
{
    if (type == dtFirebird)
        return QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = %1 AND RDB$FIELD_NAME = %2")
            .arg(sqlQuotedString(table.toUpper()), sqlQuotedString(column.toUpper()));
    return QStringLiteral("SELECT 1 FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                          "AND TABLE_NAME = %1 AND COLUMN_NAME = %2")
        .arg(mySqlQuotedString(table.toLower()), mySqlQuotedString(column.toLower()));
}

// Runs one step's statement as it stands in the main transaction and commits.
void execRegistryStepSql(DbQuery *q, const QString &sql)
{
    q->close();
    q->setSQL(sql);
    q->execSQL();
    q->transaction()->commit();
}

} // namespace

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

    if (runUpgrade(kind, version, AVer, oid, DriverType))
        fDBVersion = AVer;
}

bool TAnyDBData::runUpgrade(TZubDbKind kind, int fromVersion, int toVersion, int optionsOid,
                            TDriverType driverType)
{
    // The options row was read in the main transaction; the steps start clean.
    if (m_transaction->active())
        m_transaction->commit();

    const bool restricted = driverType == dtMSSQL && takeOutOfSharedUse(kind);
    bool writeVersion = false;
    try {
        switch (kind) {
        case TZubDbKind::License:
            writeVersion = runRegistryUpgradeSteps(fromVersion, driverType);
            break;
        case TZubDbKind::Phrases:
            writeVersion = runPhrasesUpgradeSteps(fromVersion, driverType);
            break;
        case TZubDbKind::Stats:
            // No steps: the database only went through restricted use.
            break;
        }
    } catch (...) {
        if (restricted) {
            // The failure is what the caller hears about; giving the database
            // back is attempted all the same.
            try {
                giveBackToSharedUse();
            } catch (const std::exception &e) {
                Q_EMIT OnLog(this, QStringLiteral("ALTER DATABASE SET MULTI_USER Error -> %1")
                                       .arg(QString::fromUtf8(e.what())),
                             true);
            }
        }
        throw;
    }
    if (restricted) {
        if (m_transaction->active())
            m_transaction->commit();
        giveBackToSharedUse();
    }

    if (!writeVersion)
        return false;
    m_query->close();
    m_query->setSQL(QStringLiteral("UPDATE options SET version = %1 WHERE oid = %2").arg(toVersion).arg(optionsOid));
    m_query->execSQL();
    m_transaction->commit();
    return true;
}

// SQL Server: the database is closed to other sessions for the upgrade (their
// transactions are rolled back), unless the edition does not allow it. True
// when it was.
bool TAnyDBData::takeOutOfSharedUse(TZubDbKind kind)
{
    m_query->close();
    m_query->setSQL(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"));
    m_query->open();
    const int edition = m_query->eof() ? 0 : m_query->field(0).toInt();
    m_query->close();
    if (m_transaction->active())
        m_transaction->commit();
    if (isCloudEdition(edition))
        return false;

    // The name comes from the user's location: quoted as an identifier.
    const QString name = msSqlBracketedName(m_database->params().value(QStringLiteral("Database")));
    QString sql;
    switch (kind) {
    case TZubDbKind::License:
        sql = QStringLiteral("ALTER DATABASE %1 SET SINGLE_USER WITH ROLLBACK IMMEDIATE");
        break;
    case TZubDbKind::Phrases:
        sql = QStringLiteral("ALTER DATABASE %1 SET SINGLE_USER WITH ROLLBACK IMMEDIATE;");
        break;
    case TZubDbKind::Stats:
        sql = QStringLiteral("ALTER DATABASE %1 SET RESTRICTED_USER WITH ROLLBACK IMMEDIATE");
        break;
    }
    // SQL Server refuses ALTER DATABASE inside a transaction.
    runInAutocommit([&] { execOn(m_query.get(), sql.arg(name)); });
    return true;
}

void TAnyDBData::giveBackToSharedUse()
{
    // A failed step may have left the main transaction open (a successful
    // upgrade has committed everything by now).
    try {
        m_query->close();
        if (m_transaction->active())
            m_transaction->rollback();
    } catch (const DbException &e) {
        rememberError(e);
    }
    const QString name = msSqlBracketedName(m_database->params().value(QStringLiteral("Database")));
    runInAutocommit([&] { execOn(m_query.get(), QStringLiteral("ALTER DATABASE %1 SET MULTI_USER").arg(name)); });
}

// The registry steps from fromVersion on, in order. True when any step's
// guard held (also a step that has nothing to do on this back-end): every
// step lies below 17000018, so that is any version below it.
bool TAnyDBData::runRegistryUpgradeSteps(int fromVersion, TDriverType driverType)
{
    const int v = fromVersion;
    const bool msSql = driverType == dtMSSQL;
    DbQuery *q = m_query.get();

    if (v < 11000044) {
        runUpgradeScript(QStringLiteral("UPDATELIC11000044"), driverType);
    } else if (v < 11000054) {
        if (driverType == dtFirebird)
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE users ADD drv Integer DEFAULT 0"));
        else if (msSql)
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE [dbo].[users] ADD [drv] [int] DEFAULT 0"));
        else // MySQL reads neither the schema prefix nor brackets
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE users ADD drv INT NULL DEFAULT 0"));
    }
    if (v < 13000011) {
        runUpgradeScript(QStringLiteral("UPDATELIC13000011"), driverType);
        if (msSql)
            execIgnored(q, QStringLiteral("GRANT EXECUTE TO %1").arg(sqlQuotedIdentifier(sharedClientUser())));
    }
    if (v < 13006001) {
        runUpgradeScript(QStringLiteral("UPDATELIC13006001"), driverType);
    }
    if (v < 15000004) {
        runUpgradeScript(QStringLiteral("UPDATELIC15000004"), driverType);
    }

    if (msSql) {
        if (v < 17000004) {
            runUpgradeScript(QStringLiteral("UPDATELIC17000004"), driverType);
        } else if (v < 17000006) {
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE updates ADD [filename] [nvarchar](256) NULL "));
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE updates ADD [installmode] [smallint] DEFAULT ((1)) "));
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE updates ADD [installtype] [smallint] DEFAULT ((0)) "));
        }
        if (v < 17000010) {
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE options ADD [maxzubver] [int] DEFAULT ((0)) "));
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE options ADD [maxzubosxver] [int] DEFAULT ((0)) "));
        }
        if (v < 17000018) {
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE users ADD [prod] [smallint] NOT NULL DEFAULT ((0)) "));
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE users DROP CONSTRAINT UNI_USERS; ALTER TABLE [dbo].[users] ADD "
                                     "CONSTRAINT UNI_USERS UNIQUE ([domain],[comp],[user],[prod]);"));
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE options ADD [maxktrver] [int] DEFAULT ((0)) "));
        }
    } else {
        completeLateRegistrySchema(v, driverType);
    }
    return v < 17000018;
}

// Firebird and MySQL: what the SQL Server steps from 17000004 on brought,
// added where the registry lacks it (usually it has it all already).
void TAnyDBData::completeLateRegistrySchema(int fromVersion, TDriverType driverType)
{
    if (driverType != dtFirebird && driverType != dtMySQL)
        return;
    DbQuery *q = m_query.get();

    if (fromVersion < 17000004 && !hasRows(q, registryTableQuery(driverType, QStringLiteral("updates")))) {
        if (runUpgradeScript(QStringLiteral("UPDATELIC17000004"), driverType) && driverType == dtFirebird) {
            // The rights of a new registry on the new table and its generator.
            for (const QString &grantee : {QStringLiteral("RDB$ADMIN"), ZubUserRole, sharedClientUser()}) {
                execIgnored(q, QStringLiteral("GRANT ALL ON UPDATES TO %1;").arg(grantee));
                execIgnored(q, QStringLiteral("GRANT USAGE ON GENERATOR GEN_UPID TO %1;").arg(grantee));
            }
        }
    }

    for (const TLateRegistryColumn &c : LateRegistryColumns) {
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        if (fromVersion >= c.guard || hasRows(q, registryColumnQuery(driverType, table, column)))
            continue;
        const QString definition = QString::fromLatin1(driverType == dtFirebird ? c.firebird : c.mysql);
        execRegistryStepSql(q, QStringLiteral("ALTER TABLE %1 ADD %2").arg(table.toLower(), definition));
        if (driverType == dtFirebird && column == QLatin1String("PROD")) {
            // A client row is unique per product as well.
            if (hasRows(q, QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'UNI_USERS'")))
                execRegistryStepSql(q, QStringLiteral("ALTER TABLE users DROP CONSTRAINT UNI_USERS"));
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE users ADD CONSTRAINT UNI_USERS UNIQUE (domain, comp, \"user\", prod)"));
        }
    }
    if (m_transaction->active())
        m_transaction->commit();
}

bool TAnyDBData::runUpgradeScript(const QString &baseName, TDriverType driverType)
{
    const QString name = baseName + (driverType == dtMSSQL ? QStringLiteral("MS") : QStringLiteral("FB"));
    QStringList lines;
    try {
        if (!LoadScriptResource(name, lines))
            throw EZubException(QStringLiteral("Script resource %1 not found").arg(name));
        // One "FB" script serves Firebird, SQLite and MySQL: its condition
        // escapes keep the part of the back-end in use.
        runCreationScript(SqlEscapes::expand(lines.join(QLatin1Char('\n')), driverType), driverType);
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        Q_EMIT OnUpgradeScriptError(this, e.message());
    } catch (const EZubException &e) {
        rememberError(e.message());
        Q_EMIT OnUpgradeScriptError(this, e.message());
    }
    // The next step starts on a clean transaction.
    try {
        if (m_transaction->active())
            m_transaction->rollback();
    } catch (const DbException &) {
    }
    return false;
}
