#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "SchemaCatalog.h"
#include "SchemaStatement.h"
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
    beginUpgradeReport(version, oid);

    if (AVer < version) {
        throw EZubSQLOutdated(registry ? QStringLiteral("License Databse: SQL Client is outdated!")
                                       : QStringLiteral("SQL Client is outdated!"));
    }
    if (AVer == version) {
        // A current MySQL database made by an earlier build may lack the
        // primary keys of today's creation: an open that may upgrade adds them.
        if (CanUpdate)
            runPrimaryKeyStep(kind, DriverType);
        return;
    }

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
    else
        fDBVersion = fLastUpgrade.reachedVersion;
}

void TAnyDBData::beginUpgradeReport(int fromVersion, int optionsOid)
{
    fLastUpgrade = TUpgradeReport();
    fLastUpgrade.fromVersion = fromVersion;
    fLastUpgrade.reachedVersion = fromVersion;
    fUpgradeOid = optionsOid;
}

bool TAnyDBData::runUpgrade(TZubDbKind kind, int fromVersion, int toVersion, int optionsOid,
                            TDriverType driverType)
{
    // The options row was read in the main transaction; the steps start clean.
    if (m_transaction->active())
        m_transaction->commit();

    fUpgradeDriver = driverType;
    if (fLastUpgrade.fromVersion != fromVersion)
        beginUpgradeReport(fromVersion, optionsOid);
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
        // The steps began with the key step (MySQL); a table that an
        // interrupted run of an earlier build made without its key (the
        // steps skip a table that is there) gets it now.
        if (writeVersion)
            runPrimaryKeyStep(kind, driverType);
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
    // Every step recorded its version; a database whose last step lies below
    // the current version (or that needed none) gets the current one here.
    if (fLastUpgrade.reachedVersion != toVersion)
        recordUpgradeVersion(toVersion);
    return true;
}

bool TAnyDBData::atomicUpgradeSteps(TDriverType driverType)
{
    return driverType == dtSQLite || driverType == dtMSSQL;
}

void TAnyDBData::recordUpgradeVersion(int version)
{
    if (fUpgradeOid < 0) {
        m_query->close();
        m_query->setSQL(QStringLiteral("SELECT oid FROM options"));
        m_query->open();
        fUpgradeOid = m_query->eof() ? 0 : int(m_query->asInteger(QStringLiteral("oid")));
        m_query->close();
    }
    m_query->close();
    m_query->setSQL(QStringLiteral("UPDATE options SET version = %1 WHERE oid = %2").arg(version).arg(fUpgradeOid));
    m_query->execSQL();
    for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
        if (t->active())
            t->commit();
    }
    fLastUpgrade.reachedVersion = version;
}

void TAnyDBData::enterUpgradeSteps(int fromVersion, TDriverType driverType)
{
    if (fLastUpgrade.fromVersion != fromVersion || fLastUpgrade.reachedVersion == 0)
        beginUpgradeReport(fromVersion, -1);
    fUpgradeDriver = driverType;
}

bool TAnyDBData::runUpgradeStep(bool due, const QString &name, int reaches, const std::function<void()> &work)
{
    if (!due)
        return true;
    upgradeCheckpoint(TUpgradePoint::StepStart);
    const auto discard = [this] {
        for (DbQuery *q : {m_query.get(), m_query2.get()}) {
            try {
                q->close();
            } catch (const DbException &) {
            }
        }
        for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
            try {
                if (t->active())
                    t->rollback();
            } catch (const DbException &) {
            }
        }
    };
    // A step on a large table may take long: the server may be slow, but
    // not silent, for longer than an ordinary call.
    const LongWorkScope longWork(*this);
    fInUpgradeStep = true;
    try {
        // What the steps before left open is theirs, not this step's.
        for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
            if (t->active())
                t->commit();
        }
        work();
        upgradeCheckpoint(TUpgradePoint::BeforeRecord);
        recordUpgradeVersion(reaches);
    } catch (const EZubUpgradeScriptError &e) {
        fInUpgradeStep = false;
        discard();
        rememberError(e.message());
        fLastUpgrade.stopReason = QStringLiteral("%1: %2").arg(name, e.message());
        Q_EMIT OnLog(this, QStringLiteral("Upgrade stopped at step %1 -> %2").arg(name, e.message()), true);
        Q_EMIT OnUpgradeScriptError(this, e.message());
        return false;
    } catch (...) {
        fInUpgradeStep = false;
        discard();
        throw;
    }
    fInUpgradeStep = false;
    Q_EMIT OnLog(this, QStringLiteral("Upgrade step %1 done, version %2").arg(name).arg(reaches), false);
    return true;
}

void TAnyDBData::runPrimaryKeyStep(TZubDbKind kind, TDriverType driverType)
{
    if (driverType != dtMySQL || mySQLPrimaryKeyPlan(kind).isEmpty())
        return;
    for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
        if (t->active())
            t->commit();
    }
    // A key on a large table (the history) takes as long as the table
    // needs to be rebuilt.
    const LongWorkScope longWork(*this);
    const QStringList changed = ensureMySQLPrimaryKeys(kind, driverType);
    if (!changed.isEmpty())
        Q_EMIT OnLog(this, QStringLiteral("Primary keys added to the tables %1").arg(changed.join(QLatin1String(", "))),
                     false);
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

// The registry steps, in order, each guarded by the version the database
// records when it is due. True when the registry reached the current
// version; every step lies below 17000018.
bool TAnyDBData::runRegistryUpgradeSteps(int fromVersion, TDriverType driverType)
{
    enterUpgradeSteps(fromVersion, driverType);
    // MySQL: the older tables get their keys first (a Galera cluster that
    // requires keys changes no table without one).
    runPrimaryKeyStep(TZubDbKind::License, driverType);
    const bool msSql = driverType == dtMSSQL;
    const auto v = [this] { return upgradeVersion(); };

    // The script of 11.0.44 brings drv as well; the step after it is for
    // registries that have the rest already.
    if (!runUpgradeStep(v() < 11000044, QStringLiteral("UPDATELIC11000044"), 11000054,
              [&] { runUpgradeScript(QStringLiteral("UPDATELIC11000044"), driverType); }))
        return false;
    if (!runUpgradeStep(v() < 11000054, QStringLiteral("11000054"), 11000054, [&] {
            if (driverType == dtFirebird)
                runStepStatement(QStringLiteral("ALTER TABLE users ADD drv Integer DEFAULT 0"), driverType);
            else if (msSql)
                runStepStatement(QStringLiteral("ALTER TABLE [dbo].[users] ADD [drv] [int] DEFAULT 0"), driverType);
            else // MySQL reads neither the schema prefix nor brackets
                runStepStatement(QStringLiteral("ALTER TABLE users ADD drv INT NULL DEFAULT 0"), driverType);
        }))
        return false;
    if (!runUpgradeStep(v() < 13000011, QStringLiteral("UPDATELIC13000011"), 13000011, [&] {
            runUpgradeScript(QStringLiteral("UPDATELIC13000011"), driverType);
            if (msSql)
                runStepStatement(QStringLiteral("GRANT EXECUTE TO %1").arg(sqlQuotedIdentifier(sharedClientUser())),
                                 driverType, true);
        }))
        return false;
    if (!runUpgradeStep(v() < 13006001, QStringLiteral("UPDATELIC13006001"), 13006001,
              [&] { runUpgradeScript(QStringLiteral("UPDATELIC13006001"), driverType); }))
        return false;
    if (!runUpgradeStep(v() < 15000004, QStringLiteral("UPDATELIC15000004"), 15000004,
              [&] { runUpgradeScript(QStringLiteral("UPDATELIC15000004"), driverType); }))
        return false;

    if (!msSql) {
        return runUpgradeStep(v() < 17000018, QStringLiteral("17000018"), 17000018,
                    [&] { completeLateRegistrySchema(v(), driverType); });
    }
    // The script of 17.0.4 makes the table with the columns of 17.0.6.
    if (!runUpgradeStep(v() < 17000004, QStringLiteral("UPDATELIC17000004"), 17000006,
              [&] { runUpgradeScript(QStringLiteral("UPDATELIC17000004"), driverType); }))
        return false;
    if (!runUpgradeStep(v() < 17000006, QStringLiteral("17000006"), 17000006, [&] {
            runStepStatement(QStringLiteral("ALTER TABLE updates ADD [filename] [nvarchar](256) NULL "), driverType);
            runStepStatement(QStringLiteral("ALTER TABLE updates ADD [installmode] [smallint] DEFAULT ((1)) "), driverType);
            runStepStatement(QStringLiteral("ALTER TABLE updates ADD [installtype] [smallint] DEFAULT ((0)) "), driverType);
        }))
        return false;
    if (!runUpgradeStep(v() < 17000010, QStringLiteral("17000010"), 17000010, [&] {
            runStepStatement(QStringLiteral("ALTER TABLE options ADD [maxzubver] [int] DEFAULT ((0)) "), driverType);
            runStepStatement(QStringLiteral("ALTER TABLE options ADD [maxzubosxver] [int] DEFAULT ((0)) "), driverType);
        }))
        return false;
    return runUpgradeStep(v() < 17000018, QStringLiteral("17000018"), 17000018, [&] {
        runStepStatement(QStringLiteral("ALTER TABLE users ADD [prod] [smallint] NOT NULL DEFAULT ((0)) "), driverType);
        runStepStatement(QStringLiteral("ALTER TABLE users DROP CONSTRAINT UNI_USERS; ALTER TABLE [dbo].[users] ADD "
                                        "CONSTRAINT UNI_USERS UNIQUE ([domain],[comp],[user],[prod]);"),
                         driverType);
        runStepStatement(QStringLiteral("ALTER TABLE options ADD [maxktrver] [int] DEFAULT ((0)) "), driverType);
    });
}

// Firebird and MySQL: what the SQL Server steps from 17000004 on brought,
// added where the registry lacks it (usually it has it all already). Every
// piece asks the catalogue first, so a run that was interrupted is finished.
void TAnyDBData::completeLateRegistrySchema(int fromVersion, TDriverType driverType)
{
    if (driverType != dtFirebird && driverType != dtMySQL)
        return;
    DbQuery *q = m_query.get();

    if (fromVersion < 17000004) {
        // The objects of the script that are missing (the registries of
        // that age usually have them all).
        runUpgradeScript(QStringLiteral("UPDATELIC17000004"), driverType);
        if (driverType == dtFirebird) {
            // The rights of a new registry on the table and its generator.
            for (const QString &grantee : {FirebirdAdminRole, ZubUserRole, sharedClientUser()}) {
                execIgnored(q, QStringLiteral("GRANT ALL ON UPDATES TO %1;").arg(grantee));
                execIgnored(q, QStringLiteral("GRANT USAGE ON GENERATOR GEN_UPID TO %1;").arg(grantee));
            }
        }
    }

    for (const TLateRegistryColumn &c : LateRegistryColumns) {
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        // The table names as Firebird's catalogue keeps them; MySQL on Linux
        // tells their cases apart and knows them in lower case.
        const bool mySql = driverType == dtMySQL;
        if (fromVersion >= c.guard
            || SchemaCatalog(q, driverType).hasColumn(mySql ? table.toLower() : table, mySql ? column.toLower() : column))
            continue;
        const QString definition = QString::fromLatin1(driverType == dtFirebird ? c.firebird : c.mysql);
        execRegistryStepSql(q, QStringLiteral("ALTER TABLE %1 ADD %2").arg(table.toLower(), definition));
    }
    // A client row is unique per product as well: the constraint is made
    // again when it lacks the product column (also after a run that stopped
    // between the column and the constraint).
    if (driverType == dtFirebird && fromVersion < 17000018
        && !hasRows(q, QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS rc JOIN RDB$INDEX_SEGMENTS s "
                                      "ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME WHERE rc.RDB$CONSTRAINT_NAME = "
                                      "'UNI_USERS' AND s.RDB$FIELD_NAME = 'PROD'"))) {
        if (hasRows(q, QStringLiteral("SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'UNI_USERS'")))
            execRegistryStepSql(q, QStringLiteral("ALTER TABLE users DROP CONSTRAINT UNI_USERS"));
        upgradeCheckpoint(TUpgradePoint::Statement);
        execRegistryStepSql(q, QStringLiteral("ALTER TABLE users ADD CONSTRAINT UNI_USERS UNIQUE (domain, comp, \"user\", prod)"));
    }
    if (m_transaction->active())
        m_transaction->commit();
}

void TAnyDBData::runUpgradeScript(const QString &baseName, TDriverType driverType)
{
    const QString name = baseName + (driverType == dtMSSQL ? QStringLiteral("MS") : QStringLiteral("FB"));
    QStringList lines;
    if (!LoadScriptResource(name, lines))
        throw EZubUpgradeScriptError(QStringLiteral("Script resource %1 not found").arg(name));
    try {
        // One "FB" script serves Firebird, SQLite and MySQL: its condition
        // escapes keep the part of the back-end in use.
        runStepScript(SqlEscapes::expand(lines.join(QLatin1Char('\n')), driverType), driverType);
    } catch (const DbException &e) {
        // A lost connection is no fault of the script: the open fails.
        if (e.kind() == TDBErrorKind::ekServerGone)
            throw;
        rememberError(e);
        throw EZubUpgradeScriptError(e.message());
    }
}

void TAnyDBData::runStepScript(const QString &text, TDriverType driverType)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Generators whose creation was skipped keep their value.
    QStringList keptGenerators;
    for (const QString &statement : DbScript::split(t, driverType)) {
        if (driverType == dtFirebird) {
            const SchemaStatement s = SchemaStatement::parse(statement);
            if (s.kind() == SchemaStatement::Kind::Generator && SchemaCatalog(m_query.get(), driverType).holds(s)) {
                keptGenerators << s.name().toUpper();
                continue;
            }
            if (s.kind() == SchemaStatement::Kind::GeneratorReset && keptGenerators.contains(s.name().toUpper()))
                continue;
            if (isFirebirdClientCommand(statement))
                continue;
        }
        runStepStatement(statement, driverType);
    }
}

void TAnyDBData::runStepStatement(const QString &sql, TDriverType driverType, bool ignoreErrors)
{
    try {
        // What the catalogue holds already is not made again (SQL Server's
        // steps roll back whole instead).
        const SchemaStatement s = SchemaStatement::parse(sql);
        const bool there = driverType != dtMSSQL && s.kind() != SchemaStatement::Kind::Other
                           && SchemaCatalog(m_query.get(), driverType).holds(s);
        if (there) {
            if (!(atomicUpgradeSteps(driverType) && fInUpgradeStep) && m_transaction->active())
                m_transaction->commit();
        } else if (atomicUpgradeSteps(driverType) && fInUpgradeStep) {
            // Part of the step's one transaction: nothing is committed here.
            m_query->close();
            DbScript direct(m_query->connection(), m_query->transaction());
            direct.setCommitAtEnd(false);
            direct.setText(sql);
            direct.execute();
        } else {
            execOn(m_query.get(), sql);
        }
    } catch (const DbException &e) {
        if (!ignoreErrors || e.kind() == TDBErrorKind::ekServerGone)
            throw;
        rememberError(e);
    }
    upgradeCheckpoint(TUpgradePoint::Statement);
}
