#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbScript.h"
#include "DbScriptsResource.h"
#include "DbTransaction.h"
#include "Secrets.h"
#include "SqlUtils.h"
#include "ZubExceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

// Creation of the three databases: existence checks, the schema scripts, the
// rights of the shared logins and the database role, the first options row
// and, for the registry and statistics databases, the reconnect to the new
// database.

namespace {

// Firebird objects that the role, the administrator role and the shared
// client login get rights on.
const QStringList PhrasesTablesFB = {
    QStringLiteral("DATA"),          QStringLiteral("FOLDERS"),        QStringLiteral("FILES"),
    QStringLiteral("PHRASES"),       QStringLiteral("VARS"),           QStringLiteral("EMBFILES"),
    QStringLiteral("FLOATS"),        QStringLiteral("USERS"),          QStringLiteral("WORKGROUPS"),
    QStringLiteral("DOMAINS"),       QStringLiteral("DATAUSERS"),      QStringLiteral("DATAWORKGROUPS"),
    QStringLiteral("DATADOMAINS"),   QStringLiteral("OPTIONS"),        QStringLiteral("DATAHISTORY"),
    QStringLiteral("PHRASESHISTORY"), QStringLiteral("HISTORYFILES"),  QStringLiteral("USERSTATS"),
    QStringLiteral("LEVELS"),        QStringLiteral("DATALEVELS"),     QStringLiteral("EDITUSERS"),
    QStringLiteral("TAGS"),          QStringLiteral("TAGLEVELS"),      QStringLiteral("DATATAGS"),
    QStringLiteral("COMMENTS"),      QStringLiteral("DELETEDITEMS"),   QStringLiteral("SYNCEDCHANGES"),
};
const QStringList PhrasesProceduresFB = {QStringLiteral("DELETEFOLDERLEVEL"), QStringLiteral("STARTEDIT")};
const QStringList PhrasesGeneratorsFB = {
    QStringLiteral("GEN_CID"), QStringLiteral("GEN_DID"), QStringLiteral("GEN_FID"), QStringLiteral("GEN_HID"),
    QStringLiteral("GEN_IID"), QStringLiteral("GEN_LID"), QStringLiteral("GEN_OID"), QStringLiteral("GEN_TID"),
    QStringLiteral("GEN_UID"), QStringLiteral("GEN_WID"), QStringLiteral("GEN_DELID"),
};
const QStringList RegistryTablesFB = {QStringLiteral("USERS"), QStringLiteral("CONS"), QStringLiteral("OPTIONS"),
                                      QStringLiteral("UPDATES")};
const QStringList RegistryGeneratorsFB = {QStringLiteral("GEN_OID"), QStringLiteral("GEN_UID"),
                                          QStringLiteral("GEN_UPID")};
// The clients write every statistics table, descriptions included, and their
// inserts draw keys from the generators through the key triggers, which
// Firebird 3 checks against the inserting user's rights.
const QStringList StatsTablesFB = {QStringLiteral("DOMAINS"),      QStringLiteral("USERS"),
                                   QStringLiteral("FILES"),        QStringLiteral("DESCRIPTIONS"),
                                   QStringLiteral("ACTIONS"),      QStringLiteral("OPTIONS")};
const QStringList StatsGeneratorsFB = {QStringLiteral("GEN_DID"),    QStringLiteral("GEN_UID"),
                                       QStringLiteral("GEN_FID"),    QStringLiteral("GEN_DESCID"),
                                       QStringLiteral("GEN_AID"),    QStringLiteral("GEN_OID")};

QString scriptName(TZubDbKind kind, TDriverType type)
{
    switch (kind) {
    case TZubDbKind::Phrases:
        return QStringLiteral("CREATEDB%1").arg(int(type));
    case TZubDbKind::License:
        return QStringLiteral("CREATELICDB%1").arg(int(type));
    case TZubDbKind::Stats:
        return QStringLiteral("CREATESTATSDB%1").arg(int(type));
    }
    return QString();
}

// One formatting pass over a script: each "%s" takes the next value, "%%"
// gives "%", anything else stays as it is.
QString fillPlaceholders(const QString &text, const QStringList &values)
{
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'%' && i + 1 < text.size()) {
            const QChar f = text.at(i + 1);
            if (f == u's') {
                out += next < values.size() ? values.at(next) : QString();
                ++next;
                ++i;
                continue;
            }
            if (f == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Value for a placeholder that stands inside a string literal of the script.
QString literalBody(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return v;
}

// A script holding exactly one statement: a terminator that does not occur
// in the statement, so its own semicolons (trigger and procedure bodies) stay.
QString singleStatementScript(const QString &statement, TDriverType type)
{
    if (type == dtMSSQL || type == dtSQLite)
        return statement;
    QString term;
    for (const QString &candidate : {QStringLiteral("^"), QStringLiteral("^^"), QStringLiteral("!!"),
                                     QStringLiteral("~~~"), QStringLiteral("@@@@")}) {
        if (!statement.contains(candidate)) {
            term = candidate;
            break;
        }
    }
    if (term.isEmpty())
        return statement;
    if (type == dtFirebird)
        return QStringLiteral("SET TERM %1 ;\n%2\n%1\n").arg(term, statement);
    return QStringLiteral("DELIMITER %1\n%2\n%1\n").arg(term, statement);
}

} // namespace

// The first language level: an empty text and hot key 0, level 1: phrases,
// files and history entries of older databases are moved to level 1, and
// data.editlid defaults to 1. MySQL and SQLite get the id in the statement:
// a MySQL server with auto_increment_increment/offset set (Galera nodes,
// master-master pairs) would give another one. (Firebird's generator and
// SQL Server's identity start at 1 in the new table.) The level's
// description column is "desc" on every back-end, Firebird included.
QString TAnyDBData::firstLevelSql()
{
    return QStringLiteral("INSERT INTO levels ({IF MySQL}lid, {fi}{IF SQLite}lid, {fi}{iif (FB, \"desc\", MSSQL, "
                          "\"desc\", SQLite, \"desc\", MySQL, `desc`)}, hk) VALUES({IF MySQL}1, {fi}{IF SQLite}1, "
                          "{fi}{IF MSSQL}N{fi}'%1', %2)")
        .arg(sqlText(QString(), 127), QString::number(0));
}

const QStringList &TAnyDBData::firebirdPhrasesTables()
{
    return PhrasesTablesFB;
}

const QStringList &TAnyDBData::firebirdPhrasesProcedures()
{
    return PhrasesProceduresFB;
}

// isql commands at the head of the Firebird scripts: the connection already
// speaks dialect 3 and UTF8, and they are no statements for the engine.
bool TAnyDBData::isFirebirdClientCommand(const QString &statement)
{
    static const QRegularExpression command(QStringLiteral("^\\s*SET\\s+(SQL\\s+DIALECT|NAMES)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return command.match(statement).hasMatch();
}

QString TAnyDBData::adminLoginUser()
{
    return QStringLiteral("zub_sql_admin");
}

QString TAnyDBData::adminLoginPassword()
{
    return Secrets::value(Secrets::AdminLoginPassword);
}

bool TAnyDBData::LoadScriptResource(const QString &name, QStringList &lines)
{
    initDbScripts();
    QFile file(QStringLiteral(":/scripts/") + name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // UTF-16 carries a byte order mark; everything else is UTF-8.
    const auto bom = QStringConverter::encodingForData(data);
    QStringDecoder decode(bom.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    QString text = decode(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines = text.split(QLatin1Char('\n'));
    return true;
}

// The schema script of a database for a back-end; false with the error
// remembered when there is none.
bool TAnyDBData::loadCreationScript(TZubDbKind kind, TDriverType driverType, QStringList &lines)
{
    const QString name = scriptName(kind, driverType);
    if (LoadScriptResource(name, lines))
        return true;
    rememberError(QStringLiteral("Script resource %1 not found").arg(name));
    return false;
}

// Runs one statement as it stands (no escapes, no parameters: its text may
// carry names from outside, quoted for the back-end) and commits.
void TAnyDBData::execOn(DbQuery *q, const QString &sql)
{
    q->close();
    DbScript direct(q->connection(), q->transaction());
    direct.setText(singleStatementScript(sql, q->connection()->driverType()));
    direct.execute();
}

// Whether a query returns a row; the query is closed again.
bool TAnyDBData::hasRows(DbQuery *q, const QString &sql)
{
    q->close();
    q->setSQL(sql);
    q->open();
    const bool any = !q->eof();
    q->close();
    return any;
}

bool TAnyDBData::execIgnored(DbQuery *q, const QString &sql)
{
    try {
        execOn(q, sql);
        return true;
    } catch (const DbException &e) {
        rememberError(e);
        try {
            if (q->transaction() && q->transaction()->active())
                q->transaction()->rollback();
        } catch (...) {
        }
        return false;
    }
}

// For statements that older SQL Server versions lack: the fallback runs when
// the first form fails; the fallback's failure raises.
void TAnyDBData::execWithFallback(DbQuery *q, const QString &sql, const QString &fallback)
{
    try {
        execOn(q, sql);
    } catch (const DbException &e) {
        rememberError(e);
        execOn(q, fallback);
    }
}

// The statements of a schema script run one by one. On the server back-ends
// each is committed on its own, as the engines' command-line clients do, so
// later statements see the tables, generators and procedures before them.
void TAnyDBData::runInAutocommit(const std::function<void()> &statements)
{
    m_database->setAutocommit(true);
    const auto restore = qScopeGuard([this] {
        // The connection may be gone by now; the next connect starts
        // without autocommit anyway.
        try {
            if (m_database->connected())
                m_database->setAutocommit(false);
        } catch (const DbException &) {
        }
    });
    statements();
}

void TAnyDBData::runCreationScript(const QString &text, TDriverType driverType)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (driverType == dtSQLite) {
        m_script->setText(t);
        m_script->execute();
        upgradeCheckpoint(TUpgradePoint::Creation);
        return;
    }
    const QStringList statements = DbScript::split(t, driverType);
    for (const QString &statement : statements) {
        if (driverType == dtFirebird && isFirebirdClientCommand(statement))
            continue;
        m_script->setText(singleStatementScript(statement, driverType));
        m_script->execute();
        upgradeCheckpoint(TUpgradePoint::Creation);
    }
}

bool TAnyDBData::firebirdDatabaseExists(const QString &server, const QString &path, bool osAuth)
{
    // A probe: its expected failure is no database error of the module.
    m_database2->setErrorHook({});
    const auto restore = qScopeGuard([this] {
        m_database2->close();
        m_database2->setErrorHook(
            [this](const DbException &e) { return onConnectionError(m_database2.get(), e); });
    });
    m_query3->close();
    m_database2->close();
    m_database2->params().clear();
    m_transaction3->params().clear();
    ConnectionParams &p = m_database2->params();
    p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtFirebird));
    p.add(QStringLiteral("Server"), server);
    p.add(QStringLiteral("Database"), path);
    addCredentials(p, osAuth, sharedClientUser(), sharedClientPassword());
    addLoginTimeout(p);
    m_transaction3->params() << QStringLiteral("nowait");
    try {
        m_database2->open();
        return m_database2->connected();
    } catch (const DbException &) {
        return false;
    }
}

int TAnyDBData::createOnFirebird(TZubDbKind kind, const QString &server, const QString &path,
                                 const QString &UsrName, const QString &Pwd, bool osAuth)
{
    if (firebirdDatabaseExists(server, path, osAuth))
        return orAlreadyExists;
    QStringList lines;
    if (!loadCreationScript(kind, dtFirebird, lines))
        return orFailed;
    if (!UsrName.isEmpty() && !checkFirebirdUserName(UsrName))
        return orFailed;

    resetMainConnection();
    ConnectionParams &p = m_database->params();
    p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtFirebird));
    p.add(QStringLiteral("Server"), server);
    // The administrator role lets an administrator of the security database
    // create the file (the console's own login is one).
    p.add(QStringLiteral("RoleName"), FirebirdAdminRole);
    addCredentials(p, osAuth, UsrName, Pwd);
    addLoginTimeout(p);

    // The script's CREATE DATABASE creates the file and attaches the
    // connection to it; its three placeholders stand inside string literals.
    const QString text = fillPlaceholders(lines.join(QLatin1Char('\n')),
                                          {literalBody(path), literalBody(UsrName), literalBody(Pwd)});
    // From here on the file exists: a failure removes it again.
    noteMadeDatabase(dtFirebird, server, path, UsrName, Pwd, osAuth);
    runCreationScript(text, dtFirebird);
    if (!m_database->connected())
        throw DbException(dtFirebird, QStringLiteral("Not connected"), TDBErrorKind::ekServerGone);
    grantFirebirdObjects(kind, UsrName);
    return orOk;
}

// Rights on a new Firebird database, each statement committed on its own.
void TAnyDBData::grantFirebirdObjects(TZubDbKind kind, const QString &UsrName)
{
    DbQuery *q = m_query.get();
    const QString client = sharedClientUser();
    const QStringList grantees = {FirebirdAdminRole, ZubUserRole, client};
    // Table grants of the registry and statistics databases ignore errors.
    const bool tablesIgnored = kind != TZubDbKind::Phrases;

    if (!UsrName.isEmpty())
        execOn(q, QStringLiteral("GRANT %1 TO %2").arg(FirebirdAdminRole, firebirdQuotedUser(UsrName)));
    if (kind != TZubDbKind::Stats)
        execOn(q, QStringLiteral("GRANT %1 TO %2").arg(FirebirdAdminRole, firebirdQuotedUser(adminLoginUser())));
    execOn(q, QStringLiteral("CREATE ROLE %1;").arg(ZubUserRole));
    if (kind != TZubDbKind::Stats)
        execOn(q, QStringLiteral("GRANT %1 TO %2;").arg(ZubUserRole, firebirdQuotedUser(client)));

    const QStringList &tables = kind == TZubDbKind::Phrases ? PhrasesTablesFB
                              : kind == TZubDbKind::License ? RegistryTablesFB
                                                            : StatsTablesFB;
    for (const QString &grantee : grantees) {
        for (const QString &table : tables) {
            const QString sql = QStringLiteral("GRANT ALL ON %1 TO %2;").arg(table, grantee);
            if (tablesIgnored)
                execIgnored(q, sql);
            else
                execOn(q, sql);
        }
    }
    if (kind == TZubDbKind::Phrases) {
        for (const QString &grantee : grantees) {
            for (const QString &procedure : PhrasesProceduresFB)
                execOn(q, QStringLiteral("GRANT EXECUTE ON PROCEDURE %1 TO %2;").arg(procedure, grantee));
        }
    }
    const QStringList &generators = kind == TZubDbKind::Phrases ? PhrasesGeneratorsFB
                                  : kind == TZubDbKind::License ? RegistryGeneratorsFB
                                                                : StatsGeneratorsFB;
    for (const QString &grantee : grantees) {
        for (const QString &generator : generators)
            execOn(q, QStringLiteral("GRANT USAGE ON GENERATOR %1 TO %2;").arg(generator, grantee));
    }
    if (kind == TZubDbKind::Phrases) {
        execOn(q, QStringLiteral("GRANT CREATE TABLE TO %1").arg(ZubUserRole));
        execOn(q, QStringLiteral("GRANT CREATE TABLE TO %1").arg(client));
    }
    if (kind == TZubDbKind::Stats)
        execOn(q, QStringLiteral("GRANT %1 TO %2;").arg(ZubUserRole, firebirdQuotedUser(client)));
    if (m_transaction->active())
        m_transaction->commit();
}

int TAnyDBData::createOnMSSQL(TZubDbKind kind, const QString &server, const QString &databasePath,
                              const QString &UsrName, const QString &Pwd, bool osAuth)
{
    // A database part without "\" or "/" is a bare database name, otherwise a
    // file path whose last component without extension names the database.
    const bool bareName = !databasePath.contains(QLatin1Char('\\')) && !databasePath.contains(QLatin1Char('/'));
    const QString name = bareName ? databasePath : databaseName(databasePath);
    QStringList lines;
    if (!loadCreationScript(kind, dtMSSQL, lines))
        return orFailed;

    resetMainConnection();
    m_database->params() = msSqlMasterParams(server, osAuth, UsrName, Pwd);
    ConnectionParams &p = m_database->params();
    connectDatabase(m_database.get());

    DbQuery *q = m_query.get();
    const QString viewDefinition = QStringLiteral("GRANT VIEW ANY DEFINITION TO %1;");
    execIgnored(q, viewDefinition.arg(sqlQuotedIdentifier(sharedClientUser())));
    if (!UsrName.isEmpty())
        execIgnored(q, viewDefinition.arg(sqlQuotedIdentifier(UsrName)));
    execIgnored(q, viewDefinition.arg(sqlQuotedIdentifier(adminLoginUser())));

    const bool exists =
        hasRows(q, QStringLiteral("SELECT * FROM sys.databases WHERE name = %1").arg(sqlQuotedString(name)));
    if (m_transaction->active())
        m_transaction->commit();
    if (exists)
        return orAlreadyExists;

    QString prefix;
    // The statistics database is made in the file form; a bare name has no
    // file to put there, so it gets the plain form like the others.
    // SQL Server refuses CREATE DATABASE and ALTER DATABASE inside a
    // transaction: they run in autocommit mode.
    noteMadeDatabase(dtMSSQL, server, name, UsrName, Pwd, osAuth);
    if (bareName) {
        runInAutocommit([&] { execOn(q, QStringLiteral("CREATE DATABASE %1;").arg(msSqlBracketedName(name))); });
        m_database->close();
        p.add(QStringLiteral("Database"), name);
        connectDatabase(m_database.get());
        prefix = QStringLiteral("ALTER DATABASE %1 SET ALLOW_SNAPSHOT_ISOLATION ON; \rGO \r")
                     .arg(msSqlBracketedName(name));
    } else {
        const QString bracketed = msSqlBracketedName(name);
        prefix = QStringLiteral("CREATE DATABASE %1 ON  PRIMARY ( NAME = N%2, FILENAME = N%3, SIZE = 131072KB , "
                                "MAXSIZE = UNLIMITED, FILEGROWTH = 65536KB); \rGO \rUSE %1 \rGO \r"
                                "ALTER DATABASE %1 SET ALLOW_SNAPSHOT_ISOLATION ON; \rGO \r")
                     .arg(bracketed, sqlQuotedString(name), sqlQuotedString(databasePath));
    }
    runInAutocommit([&] { runCreationScript(prefix, dtMSSQL); });
    runCreationScript(lines.join(QLatin1Char('\n')), dtMSSQL);

    if (!bareName) {
        resetMainConnection();
        ConnectionParams &n = m_database->params();
        n.add(QStringLiteral("DriverID"), DbTypes::driverId(dtMSSQL));
        n.add(QStringLiteral("Server"), server);
        n.add(QStringLiteral("Database"), name);
        addCredentials(n, osAuth, UsrName, Pwd);
        addMSSQLEncryption(n);
        addLoginTimeout(n);
        n.add(QStringLiteral("ODBCDriver"), fMSSQLDriver);
        connectDatabase(m_database.get());
    }

    // Logins and database users; none of it fails the creation.
    if (kind == TZubDbKind::Stats) {
        const QList<QPair<QString, QString>> logins = {{sharedClientUser(), sharedClientPassword()},
                                                       {adminLoginUser(), adminLoginPassword()}};
        for (const auto &login : logins) {
            const QString &user = login.first;
            execIgnored(q, QStringLiteral("CREATE LOGIN %1 WITH PASSWORD = %2").arg(user, sqlQuotedString(login.second)));
            execIgnored(q, QStringLiteral("CREATE USER %1 FOR LOGIN %1;").arg(user));
            for (const QString &role : {QStringLiteral("db_datareader"), QStringLiteral("db_datawriter")}) {
                try {
                    changeMsSqlRoleMember(q, true, role, user, sqlQuotedString(user));
                } catch (const DbException &e) {
                    rememberError(e);
                }
            }
            execIgnored(q, QStringLiteral("GRANT EXECUTE TO %1").arg(sqlQuotedIdentifier(user)));
        }
    } else {
        const bool withLevels = kind == TZubDbKind::Phrases;
        CreateLoginWithDBUser(sharedClientUser(), sharedClientPassword(), withLevels);
        CreateLoginWithDBUser(adminLoginUser(), adminLoginPassword(), withLevels);
        CreateLoginWithDBUser(UsrName, Pwd, withLevels);
        try {
            GrantAccessForOSClients();
        } catch (const std::exception &e) {
            rememberError(e);
        }
    }
    return orOk;
}

int TAnyDBData::createOnMySQL(TZubDbKind kind, const QString &server, const QString &name, const QString &UsrName,
                              const QString &Pwd)
{
    resetMainConnection();
    ConnectionParams &p = m_database->params();
    p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtMySQL));
    p.add(QStringLiteral("Server"), server);
    addCredentials(p, false, UsrName, Pwd);
    addLoginTimeout(p);
    connectDatabase(m_database.get());

    DbQuery *q = m_query.get();
    const bool exists = mySqlDatabaseExists(q, name);
    if (m_transaction->active())
        m_transaction->commit();
    if (exists)
        return orAlreadyExists;

    QStringList lines;
    if (!loadCreationScript(kind, dtMySQL, lines))
        return orFailed;
    noteMadeDatabase(dtMySQL, server, name, UsrName, Pwd, false);
    execOn(q, QStringLiteral("CREATE DATABASE IF NOT EXISTS %1;").arg(mySqlQuotedName(name)));
    m_database->close();
    p.add(QStringLiteral("Database"), name);
    connectDatabase(m_database.get());
    runCreationScript(lines.join(QLatin1Char('\n')), dtMySQL);
    if (m_transaction->active())
        m_transaction->commit();
    return orOk;
}

// The keyed file is created by the connection. A script error fails the
// phrases database; for the statistics database it is remembered and the
// step still succeeds.
int TAnyDBData::createOnSQLite(TZubDbKind kind, const QString &path)
{
    if (QFileInfo::exists(path))
        return orAlreadyExists;
    QStringList lines;
    if (!loadCreationScript(kind, dtSQLite, lines))
        return orFailed;
    resetMainConnection();
    m_database->params() = BuildMainParams(kind, dtSQLite, QString(), path, QString(), false, QString(), QString(),
                                           false, QString());
    noteMadeDatabase(dtSQLite, QString(), path, QString(), QString(), false);
    connectDatabase(m_database.get());
    try {
        runCreationScript(lines.join(QLatin1Char('\n')), dtSQLite);
    } catch (const DbException &e) {
        if (kind != TZubDbKind::Stats)
            throw;
        rememberError(e);
    }
    return orOk;
}

// The creation step of a database on its back-end; raises what the step
// raises. The registry has no SQLite script and the statistics database no
// MySQL script.
int TAnyDBData::createOnBackend(TZubDbKind kind, TDriverType driverType, const QString &server,
                                const QString &database, const QString &UsrName, const QString &Pwd, bool osAuth)
{
    switch (driverType) {
    case dtFirebird:
        return createOnFirebird(kind, server, database, UsrName, Pwd, osAuth);
    case dtMSSQL:
        return createOnMSSQL(kind, server, database, UsrName, Pwd, osAuth);
    case dtSQLite:
        if (kind == TZubDbKind::License)
            break;
        return createOnSQLite(kind, database);
    case dtMySQL:
        if (kind == TZubDbKind::Stats)
            break;
        return createOnMySQL(kind, server, database, UsrName, Pwd);
    }
    rememberError(QStringLiteral("Script resource %1 not found").arg(scriptName(kind, driverType)));
    return orFailed;
}

void TAnyDBData::reconnectToNewDatabase(TZubDbKind kind, TDriverType driverType, const QString &server,
                                        const QString &databasePart, const QString &UsrName, const QString &Pwd,
                                        bool osAuth)
{
    resetMainConnection();
    if (driverType == dtSQLite) {
        m_database->params() = BuildMainParams(kind, dtSQLite, server, databasePart, QString(), false, QString(),
                                               QString(), false, QString());
    } else {
        ConnectionParams &p = m_database->params();
        p.add(QStringLiteral("DriverID"), DbTypes::driverId(driverType));
        p.add(QStringLiteral("Server"), server);
        if (driverType == dtMSSQL) {
            const bool bareName = !databasePart.contains(QLatin1Char('\\')) && !databasePart.contains(QLatin1Char('/'));
            p.add(QStringLiteral("Database"), bareName ? databasePart : databaseName(databasePart));
            addMSSQLEncryption(p);
        } else {
            p.add(QStringLiteral("Database"), databasePart);
        }
        addCredentials(p, osAuth, UsrName, Pwd);
        addLoginTimeout(p);
        if (driverType == dtMSSQL)
            p.add(QStringLiteral("ODBCDriver"), fMSSQLDriver);
        if (driverType == dtFirebird) {
            for (DbTransaction *t : {m_transaction.get(), m_transaction2.get(), m_lockTransaction.get()})
                t->params() << QStringLiteral("nowait");
        }
    }
    connectDatabase(m_database.get());
    applyOpenFetchOptions(driverType);
    applySessionSettings(m_query.get(), driverType);
}

TOpenResult TAnyDBData::CreatePhrasesDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                      bool osAuth, TDriverType DriverType, bool CreateLevels)
{
    fDBVersion = AVer;
    fDBDriver = DriverType;
    if (refuseOverlongLocation(APath))
        return orFailed;
    QString database = APath;
    const QString server = splitLocation(database);
    fMadeDatabase = TMadeDatabase();
    try {
        const int result = createOnBackend(TZubDbKind::Phrases, DriverType, server, database, UsrName, Pwd, osAuth);
        if (result != orOk) {
            removeFailedCreation();
            return TOpenResult(result);
        }

        applyOpenFetchOptions(DriverType);
        applySessionSettings(m_query.get(), DriverType);
        upgradeCheckpoint(TUpgradePoint::Creation);
        m_query->close();
        m_query->setSQL(QStringLiteral("INSERT INTO options (version) VALUES(%1)").arg(AVer));
        m_query->execSQL();
        if (CreateLevels) {
            m_query->setSQL(firstLevelSql());
            m_query->execSQL();
        }
        m_transaction->commit();
        fMadeDatabase = TMadeDatabase();
        return orOk;
    } catch (const std::exception &e) {
        rememberError(e);
        try {
            if (m_transaction->active())
                m_transaction->rollback();
        } catch (...) {
        }
        removeFailedCreation();
        return orFailed;
    }
}

// The registry and statistics databases: created, their options row
// written, and the main connection moved to the new database. Errors after
// the creation step reach the caller.
int TAnyDBData::createAndReconnect(TZubDbKind kind, const QString &APath, int AVer, const QString &UsrName,
                                   const QString &Pwd, bool osAuth, TDriverType DriverType, const QString &optionsRow)
{
    fDBVersion = AVer;
    fDBDriver = DriverType;
    if (refuseOverlongLocation(APath))
        return orFailed;
    QString database = APath;
    const QString server = splitLocation(database);
    fMadeDatabase = TMadeDatabase();
    int result = orFailed;
    try {
        result = createOnBackend(kind, DriverType, server, database, UsrName, Pwd, osAuth);
    } catch (const std::exception &e) {
        rememberError(e);
        removeFailedCreation();
        return orFailed;
    }
    if (result != orOk) {
        removeFailedCreation();
        return result;
    }

    // The options row completes the database; without it the database is
    // removed again and the error goes to the caller.
    try {
        upgradeCheckpoint(TUpgradePoint::Creation);
        m_query->close();
        m_query->setSQL(optionsRow);
        m_query->execSQL();
        m_transaction->commit();
    } catch (const std::exception &e) {
        rememberError(e);
        try {
            if (m_transaction->active())
                m_transaction->rollback();
        } catch (...) {
        }
        const TDBErrorKind kindOfError = fLastDBErrorKind;
        const int code = fLastDBErrorCode;
        const QString message = fLastDBError;
        removeFailedCreation();
        throw DbException(DriverType, message, kindOfError, code);
    }
    fMadeDatabase = TMadeDatabase();
    reconnectToNewDatabase(kind, DriverType, server, database, UsrName, Pwd, osAuth);
    return orOk;
}

void TAnyDBData::noteMadeDatabase(TDriverType driverType, const QString &server, const QString &database,
                                  const QString &userName, const QString &password, bool osAuth)
{
    fMadeDatabase = {true, driverType, server, database, userName, password, osAuth};
}

void TAnyDBData::removeFailedCreation()
{
    const TMadeDatabase made = fMadeDatabase;
    fMadeDatabase = TMadeDatabase();
    if (!made.made)
        return;
    const QString creationError = fLastDBError;
    const TDBErrorKind creationKind = fLastDBErrorKind;
    const int creationCode = fLastDBErrorCode;
    DbQuery *q = m_query.get();
    try {
        switch (made.driverType) {
        case dtSQLite:
            resetMainConnection();
            for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                          QStringLiteral("-shm")})
                QFile::remove(made.database + suffix);
            break;
        case dtFirebird:
            // The connection that created the file is attached to it, unless
            // the failure took the connection away.
            if (!m_database->connected()) {
                resetMainConnection();
                ConnectionParams &p = m_database->params();
                p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtFirebird));
                p.add(QStringLiteral("Server"), made.server);
                p.add(QStringLiteral("Database"), made.database);
                p.add(QStringLiteral("RoleName"), FirebirdAdminRole);
                addCredentials(p, made.osAuth, made.userName, made.password);
                addLoginTimeout(p);
                connectDatabase(m_database.get());
            }
            q->close();
            for (DbTransaction *t : {m_transaction.get(), m_transaction2.get()}) {
                if (t->active())
                    t->rollback();
            }
            {
                DbScript drop(m_database.get(), m_transaction.get());
                drop.setText(QStringLiteral("DROP DATABASE"));
                drop.execute();
            }
            resetMainConnection();
            break;
        case dtMySQL:
            resetMainConnection();
            {
                ConnectionParams &p = m_database->params();
                p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtMySQL));
                p.add(QStringLiteral("Server"), made.server);
                addCredentials(p, false, made.userName, made.password);
                addLoginTimeout(p);
            }
            connectDatabase(m_database.get());
            execOn(q, QStringLiteral("DROP DATABASE IF EXISTS %1;").arg(mySqlQuotedName(made.database)));
            resetMainConnection();
            break;
        case dtMSSQL:
            resetMainConnection();
            m_database->params() = msSqlMasterParams(made.server, made.osAuth, made.userName, made.password);
            connectDatabase(m_database.get());
            runInAutocommit([&] {
                execOn(q, QStringLiteral("IF DB_ID(%1) IS NOT NULL DROP DATABASE %2;")
                              .arg(sqlQuotedString(made.database), msSqlBracketedName(made.database)));
            });
            resetMainConnection();
            break;
        }
        Q_EMIT OnLog(this, QStringLiteral("The partly created database %1 was removed").arg(made.database), true);
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        Q_EMIT OnLog(this,
                     QStringLiteral("The partly created database %1 could not be removed: %2").arg(made.database, why),
                     true);
        rememberError(QStringLiteral("%1\nThe partly created database %2 could not be removed: %3")
                          .arg(creationError, made.database, why),
                      creationKind, creationCode);
        return;
    }
    // The creation's own error is what the caller hears about.
    rememberError(creationError, creationKind, creationCode);
}

TOpenResult TAnyDBData::CreateLicenseDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                      bool osAuth, TDriverType DriverType)
{
    // Errors of the final steps leave as EZubDBError.
    return raisingZubErrors([&] {
        return TOpenResult(createAndReconnect(
            TZubDbKind::License, APath, AVer, UsrName, Pwd, osAuth, DriverType,
            QStringLiteral("INSERT INTO options (version, defwrite, defconfig) VALUES(%1, -1, -1)").arg(AVer)));
    });
}

TOpenResult TAnyDBData::CreateStatsDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                    bool osAuth, TDriverType DriverType)
{
    // Errors of the final steps leave as EZubDBError.
    return raisingZubErrors([&] {
        return TOpenResult(createAndReconnect(TZubDbKind::Stats, APath, AVer, UsrName, Pwd, osAuth, DriverType,
                                              QStringLiteral("INSERT INTO options (version) VALUES(%1)").arg(AVer)));
    });
}
