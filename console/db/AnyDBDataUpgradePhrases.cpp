#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"
#include "SqlUtils.h"
#include "ZubExceptions.h"

#include <QScopeGuard>

// The phrases database's upgrade steps, each guarded by the version it
// repairs, run in order on the main connection.

namespace {

// Phrase texts of databases before this version were stored in an old form of
// the program's own that this program cannot read back.
constexpr int OldestUpgradablePhrases = 10005027;
// Up to this version a database is rebuilt by the conversion to version 16
// (SQL Server); Firebird databases of that age are left as they are.
constexpr int LastBeforeVersion16 = 16000007;
// The version whose macro arguments were enciphered under the old rule.
constexpr int OldMacroRuleVersion = 16000086;

// Column additions after version 16, skipped when the conversion to version
// 16 ran (its new database was made by the current creation script). Each
// back-end gets the form its engine takes; Firebird's creation has none of
// these columns, MySQL's has all but levels.abbr.
struct ColumnStep {
    int below;         // the step runs for versions below this one
    bool ignoreErrors; // the columns may already be there
    QStringList sqlite;
    QStringList mssql;
    QStringList mysql;
};

const QList<ColumnStep> &columnSteps()
{
    static const QList<ColumnStep> steps = {
        // The rows of the synchronisation hub (16000000 to 16000155).
        {16000156, false,
         {QStringLiteral("ALTER TABLE files ADD COLUMN \"hubchrowid\" Integer DEFAULT 0")},
         {QStringLiteral("ALTER TABLE files ADD [hubchrowid] [int] DEFAULT 0")},
         {QStringLiteral("ALTER TABLE files ADD hubchrowid INT DEFAULT 0")}},
        {16002001, true,
         {QStringLiteral("ALTER TABLE deleteditems ADD COLUMN \"desc\" TEXT "),
          QStringLiteral("ALTER TABLE deleteditems ADD COLUMN \"datatype\" Integer DEFAULT 4 ")},
         {QStringLiteral("ALTER TABLE deleteditems ADD [desc] [nvarchar](127)"),
          QStringLiteral("ALTER TABLE deleteditems ADD [datatype] [smallint] DEFAULT 4")},
         {QStringLiteral("ALTER TABLE deleteditems ADD `desc` TEXT"),
          QStringLiteral("ALTER TABLE deleteditems ADD datatype INT DEFAULT 4")}},
        {17000000, false,
         {QStringLiteral("ALTER TABLE data ADD COLUMN \"pastetarget\" Integer DEFAULT 0 "),
          QStringLiteral("ALTER TABLE data ADD COLUMN \"pasteparams\" TEXT ")},
         {QStringLiteral("ALTER TABLE data ADD [pastetarget] [int] DEFAULT 0 "),
          QStringLiteral("ALTER TABLE data ADD [pasteparams] [nvarchar](512) NULL ")},
         {QStringLiteral("ALTER TABLE data ADD pastetarget INT DEFAULT 0"),
          QStringLiteral("ALTER TABLE data ADD pasteparams TEXT NULL")}},
        {17000004, false,
         {QStringLiteral("ALTER TABLE data ADD COLUMN \"hint\" TEXT ")},
         {QStringLiteral("ALTER TABLE data ADD [hint] [nvarchar](max) NULL ")},
         {QStringLiteral("ALTER TABLE data ADD hint TEXT NULL")}},
        {17000009, false,
         {QStringLiteral("ALTER TABLE datahistory ADD COLUMN \"pastetarget\" Integer DEFAULT 0 "),
          QStringLiteral("ALTER TABLE datahistory ADD COLUMN \"pasteparams\" TEXT "),
          QStringLiteral("ALTER TABLE datahistory ADD COLUMN \"hint\" TEXT ")},
         {QStringLiteral("ALTER TABLE datahistory ADD [pastetarget] [int] DEFAULT 0 "),
          QStringLiteral("ALTER TABLE datahistory ADD [pasteparams] [nvarchar](512) NULL "),
          QStringLiteral("ALTER TABLE datahistory ADD [hint] [nvarchar](max) NULL ")},
         {QStringLiteral("ALTER TABLE datahistory ADD pastetarget INT DEFAULT 0"),
          QStringLiteral("ALTER TABLE datahistory ADD pasteparams TEXT NULL"),
          QStringLiteral("ALTER TABLE datahistory ADD hint TEXT NULL")}},
        {18000003, false,
         {QStringLiteral("ALTER TABLE levels ADD COLUMN \"abbr\" TEXT ")},
         {QStringLiteral("ALTER TABLE levels ADD [abbr] [nvarchar](16) NULL ")},
         {}},
    };
    return steps;
}

// The synchronisation log of the SQLite and MySQL creation scripts (on
// MySQL with the creation's invisible key column: a Galera cluster that
// requires keys refuses a table without one).
const QString SyncLogSQLite = QStringLiteral(
    "CREATE TABLE synclog (act Integer, id TEXT, \"desc\" TEXT, datatype Integer DEFAULT 4, filename TEXT, "
    "uuid TEXT, uname TEXT, syncdate DATETIME DEFAULT (DATETIME('now')))");
const QString SyncLogMySQL = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS synclog (act INT, id VARCHAR(36), `desc` TEXT, datatype INT DEFAULT 4, "
    "filename TEXT, uuid TEXT, uname TEXT, syncdate DATETIME DEFAULT UTC_TIMESTAMP(), "
    "pkid BIGINT UNSIGNED NOT NULL AUTO_INCREMENT INVISIBLE, PRIMARY KEY (pkid))");

// The name tables whose duplicate names are merged, with their key and the
// table of rights that refers to them.
struct NameTable {
    const char *table;
    const char *key;
    const char *rights;
};
constexpr NameTable NameTables[] = {
    {"workgroups", "wid", "dataworkgroups"},
    {"domains", "did", "datadomains"},
    {"users", "uid", "datausers"},
};

} // namespace

bool TAnyDBData::runPhrasesUpgradeSteps(int fromVersion, TDriverType driverType)
{
    // Refused before anything changes.
    if (fromVersion < OldestUpgradablePhrases)
        throw EZubSQLUpdateNeeded(QStringLiteral("Database is outdated!"));
    // A Firebird database of that age is not converted: it stays as it is,
    // untouched by the earlier steps too, so a later attempt finds it the same.
    if (driverType == dtFirebird && fromVersion <= LastBeforeVersion16) {
        fLastUpgrade.stopReason = QStringLiteral("A Firebird phrases database of version %1 cannot be converted to "
                                                 "version 16 by this console")
                                      .arg(fromVersion);
        Q_EMIT OnLog(this, fLastUpgrade.stopReason, true);
        return false;
    }
    enterUpgradeSteps(fromVersion, driverType);
    // MySQL: the older tables get their keys first (a Galera cluster that
    // requires keys changes no table without one).
    runPrimaryKeyStep(TZubDbKind::Phrases, driverType);

    // SQL Server refuses schema changes inside snapshot transactions: the
    // steps run read committed, and the session settings come back after.
    const bool msSql = driverType == dtMSSQL;
    if (msSql)
        m_database->setIsolation(TIsolation::ReadCommitted);
    const auto restoreSession = qScopeGuard([&] {
        try {
            if (msSql && m_database->connected())
                applySessionSettings(m_query.get(), dtMSSQL);
        } catch (const DbException &e) {
            rememberError(e);
        }
    });

    // The steps were written for SQLite connections that did not enforce
    // references: the folder table's rebuild (15.0.4) and the merge of
    // duplicate names (11.1.28) would otherwise take rows along through the
    // cascades. The pragma only works outside a transaction.
    const bool sqlite = driverType == dtSQLite;
    const auto setForeignKeys = [this](bool on) {
        if (m_transaction->active())
            m_transaction->commit();
        m_query->close();
        m_query->setSQL(on ? QStringLiteral("PRAGMA foreign_keys = ON") : QStringLiteral("PRAGMA foreign_keys = OFF"));
        m_query->execSQL();
    };
    if (sqlite)
        setForeignKeys(false);
    const auto restoreForeignKeys = qScopeGuard([&] {
        try {
            if (sqlite && m_database->connected())
                setForeignKeys(true);
        } catch (const DbException &e) {
            rememberError(e);
        }
    });

    // Each step is due while the version the database records lies in its
    // range, and records the version it reaches: the next step's guard
    // then reads the same as it would have on the version the upgrade
    // started from.
    const auto v = [this] { return upgradeVersion(); };
    const auto script = [&](const char *name) {
        return [this, name, driverType] { runUpgradeScript(QLatin1String(name), driverType); };
    };

    if (!runUpgradeStep(v() < 11000048, QStringLiteral("UPDATEPH11000048"), 11000048, script("UPDATEPH11000048"))
        || !runUpgradeStep(v() < 11000128, QStringLiteral("11000128"), 11000128, [&] { mergeDuplicatePhrasesNames(); }))
        return false;
    // The levels, and everything there is belonging to the first one: the
    // data changes commit with the version, so they happen once.
    if (!runUpgradeStep(v() < 12000031, QStringLiteral("UPDATEPH12000031"), 12000031, [&] {
            runUpgradeScript(QStringLiteral("UPDATEPH12000031"), driverType);
            // (The table name in lower case: MySQL on Linux tells the cases apart.)
            runPhrasesStatements({firstLevelSql(), QStringLiteral("UPDATE phrases SET lid = 1"),
                                  QStringLiteral("UPDATE embfiles SET lid = 1"),
                                  QStringLiteral("UPDATE datahistory SET lid = 1"),
                                  QStringLiteral("UPDATE data SET icon = icon + 12 WHERE icon IS NOT NULL")});
        }))
        return false;
    if (!runUpgradeStep(v() < 13000011, QStringLiteral("UPDATEPH13000011"), 13000011, script("UPDATEPH13000011"))
        || !runUpgradeStep(v() < 13000051, QStringLiteral("UPDATEPH13000051"), 13000051,
                 [&] {
                     runUpgradeScript(QStringLiteral("UPDATEPH13000051"), driverType);
                     if (msSql)
                         runStepStatement(QStringLiteral("GRANT EXECUTE TO %1").arg(sqlQuotedIdentifier(sharedClientUser())),
                                          driverType, true);
                 })
        || !runUpgradeStep(v() < 13005010, QStringLiteral("UPDATEPH13005010"), 13005010, script("UPDATEPH13005010"))
        || !runUpgradeStep(v() < 13005020, QStringLiteral("UPDATEPH13005020"), 13005020, script("UPDATEPH13005020"))
        || !runUpgradeStep(v() < 15000004, QStringLiteral("UPDATEPH15000004"), 15000004, script("UPDATEPH15000004")))
        return false;

    if (v() <= LastBeforeVersion16 && msSql) {
        // The new database is made by the current creation script and
        // carries the current version: nothing after this applies.
        upgradeCheckpoint(TUpgradePoint::Statement);
        if (!ConvertPhrases16()) {
            fLastUpgrade.stopReason = QStringLiteral("The conversion to version 16 did not succeed: ") + LastDBError();
            return false;
        }
        fLastUpgrade.reachedVersion = PhrasesVersion;
        return true;
    }

    if (!runUpgradeStep(driverType == dtSQLite && v() < 16000084, QStringLiteral("16000084"), 16000084, [&] {
            runWithSQLiteFunctions(
                {QStringLiteral("UTF8CONVERT")},
                {QStringLiteral("UPDATE data SET \"desc\" = UTF8CONVERT(\"desc\");"),
                 QStringLiteral("UPDATE datalevels SET \"desc\" = UTF8CONVERT(\"desc\");"),
                 QStringLiteral("UPDATE phrases SET \"plain\" = UTF8CONVERT(\"plain\") WHERE \"plain\" IS NOT NULL;"),
                 QStringLiteral("UPDATE folders SET \"info\" = UTF8CONVERT(\"info\") WHERE \"info\" IS NOT NULL;"),
                 QStringLiteral("UPDATE files SET \"info\" = UTF8CONVERT(\"info\") WHERE \"info\" IS NOT NULL;")});
        }))
        return false;
    // The macros under the current rule: enciphered (before the rule's
    // version) or enciphered again (at it). Either reaches the version after
    // the rule, so that the other never follows; the texts and the version
    // commit together, so no text is enciphered twice.
    const bool macroWork = driverType == dtSQLite || driverType == dtMySQL;
    if (!runUpgradeStep(macroWork && v() < OldMacroRuleVersion, QStringLiteral("16000086"), OldMacroRuleVersion + 1, [&] {
            if (driverType == dtSQLite) {
                runWithSQLiteFunctions(
                    {QStringLiteral("ENCRYPTPLAINMACROS"), QStringLiteral("ENCRYPTRTFMACROS")},
                    {QStringLiteral("UPDATE phrases SET \"plain\" = ENCRYPTPLAINMACROS(\"plain\") WHERE \"plain\" IS NOT NULL;"),
                     QStringLiteral("UPDATE phrases SET \"rtf1\" = ENCRYPTRTFMACROS(\"rtf1\") WHERE \"rtf1\" IS NOT NULL;")});
                // The history limits; MySQL's creation has them as well.
                runSchemaChanges({QStringLiteral("ALTER TABLE options ADD COLUMN \"historynum\" Integer DEFAULT 0;"),
                                  QStringLiteral("ALTER TABLE options ADD COLUMN \"historydays\" Integer DEFAULT 0;")},
                                 false);
            } else {
                runSchemaChanges({QStringLiteral("ALTER TABLE options ADD historynum INT DEFAULT 0"),
                                  QStringLiteral("ALTER TABLE options ADD historydays INT DEFAULT 0")},
                                 false);
            }
        }))
        return false;
    const bool reencipher = driverType == dtSQLite || msSql;
    if (!runUpgradeStep(reencipher && v() == OldMacroRuleVersion, QStringLiteral("16000086"), OldMacroRuleVersion + 1, [&] {
            if (driverType == dtSQLite) {
                runWithSQLiteFunctions(
                    {QStringLiteral("UPDENCRYPTPLAINMACROS"), QStringLiteral("UPDENCRYPTRTFMACROS")},
                    {QStringLiteral("UPDATE phrases SET \"plain\" = UPDENCRYPTPLAINMACROS(\"plain\") WHERE \"plain\" LIKE '%{#%';"),
                     QStringLiteral("UPDATE phrases SET \"rtf1\" = UPDENCRYPTRTFMACROS(\"rtf1\") WHERE \"rtf1\" LIKE '%{#%';")});
            } else if (!ConvertMSEnc()) {
                throw EZubUpgradeScriptError(QStringLiteral("The phrase macros could not be enciphered again: ")
                                             + LastDBError());
            }
        }))
        return false;

    // Columns and tables of the later versions.
    const auto columnStep = [&](const ColumnStep &c) {
        const QStringList statements = driverType == dtSQLite  ? c.sqlite
                                       : driverType == dtMSSQL ? c.mssql
                                       : driverType == dtMySQL ? c.mysql
                                                               : QStringList();
        return runUpgradeStep(!statements.isEmpty() && v() < c.below, QString::number(c.below), c.below,
                    [&] { runSchemaChanges(statements, c.ignoreErrors); });
    };
    if (!columnStep(columnSteps().first()))
        return false;
    if (!runUpgradeStep((driverType == dtSQLite || driverType == dtMySQL) && v() < 16002000, QStringLiteral("16002000"), 16002000,
              [&] {
                  if (driverType == dtMySQL) {
                      runSchemaChanges({SyncLogMySQL}, false);
                  } else if (!hasRows(m_query.get(), QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                                       "type='table' AND name='synclog'"))) {
                      runSchemaChanges({SyncLogSQLite}, false);
                  }
              }))
        return false;
    for (qsizetype i = 1; i < columnSteps().size(); ++i) {
        if (!columnStep(columnSteps().at(i)))
            return false;
    }

    if (driverType == dtFirebird)
        grantFirebirdPhrasesRole();
    if (m_transaction->active())
        m_transaction->commit();
    return true;
}

// Names that occur twice in a name table: the rights of the later rows move
// to the first one, and the later rows go.
void TAnyDBData::mergeDuplicatePhrasesNames()
{
    DbQuery *q = m_query2.get();
    try {
        for (const NameTable &t : NameTables) {
            const QString table = QLatin1String(t.table);
            const QString key = QLatin1String(t.key);
            q->close();
            q->setSQL(QStringLiteral("SELECT MIN(w1.%2) ind, w2.%2 dupind FROM %1 w1 INNER JOIN %1 w2 ON "
                                     "(w1.%3 = w2.%3) WHERE w2.%2 > w1.%2 GROUP BY w2.%2")
                          .arg(table, key,
                               QStringLiteral("{iif (FB, \"value\", MSSQL, value, SQLite, value, MySQL, `value`)}")));
            q->open();
            QList<QPair<qint64, qint64>> duplicates;
            for (; !q->eof(); q->next())
                duplicates.append({q->asInteger(QStringLiteral("ind")), q->asInteger(QStringLiteral("dupind"))});
            q->close();
            for (const auto &[kept, duplicate] : std::as_const(duplicates)) {
                q->setSQL(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %2 = %4")
                              .arg(QLatin1String(t.rights), key, QString::number(kept), QString::number(duplicate)));
                q->execSQL();
                q->setSQL(QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(table, key, QString::number(duplicate)));
                q->execSQL();
            }
        }
    } catch (...) {
        q->close();
        throw;
    }
}

// Data statements of a step on the main query; they commit with the step's
// version (runUpgradeStep rolls them back on failure).
void TAnyDBData::runPhrasesStatements(const QStringList &statements)
{
    m_query->close();
    for (const QString &sql : statements) {
        m_query->setSQL(sql);
        m_query->execSQL();
        upgradeCheckpoint(TUpgradePoint::Statement);
    }
}

// The conversion functions exist only while their statements run.
void TAnyDBData::runWithSQLiteFunctions(const QStringList &functions, const QStringList &statements)
{
    const auto deactivate = qScopeGuard([&] {
        try {
            deactivateSQLiteFunctions(functions);
        } catch (const DbException &e) {
            rememberError(e);
        }
    });
    activateSQLiteFunctions(functions);
    runPhrasesStatements(statements);
}

// Schema statements of a step, sent as they stand; see runStepStatement.
void TAnyDBData::runSchemaChanges(const QStringList &statements, bool ignoreErrors)
{
    for (const QString &sql : statements)
        runStepStatement(sql, fUpgradeDriver, ignoreErrors);
}

// The role's rights on every phrases table and procedure, as the creation
// gives them. Only the owner or an administrator may grant them, and an open
// through the shared client login is neither: a refused grant leaves the
// rights the database has and does not stop the upgrade.
void TAnyDBData::grantFirebirdPhrasesRole()
{
    const QString role = firebirdQuotedUser(ZubUserRole);
    for (const QString &table : firebirdPhrasesTables())
        execIgnored(m_query.get(), QStringLiteral("GRANT ALL ON %1 TO %2;").arg(table, role));
    for (const QString &procedure : firebirdPhrasesProcedures())
        execIgnored(m_query.get(), QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO %2;").arg(procedure, role));
}
