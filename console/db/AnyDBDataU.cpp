#include "AnyDBDataU.h"

#include <QMutex>
#include <QMutexLocker>

#include "DbEventAlerter.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbTransaction.h"
#include "OdbcDrivers.h"
#include "Secrets.h"
#include "SqlUtils.h"
#include "ZubExceptions.h"

#include <QMetaObject>

// Construction, destruction, the error handlers and the small operations of
// the data module. The open operations live in AnyDBDataOpen.cpp, the schema
// check in AnyDBDataSchema.cpp, creation in AnyDBDataCreate.cpp and the
// client registry statements in AnyDBDataRegistry.cpp.

namespace {

// SQLite extended result codes of read and write I/O errors: a statement that
// meets them stops with failure instead of being retried.
constexpr int SqliteIoErrRead = 266;
constexpr int SqliteIoErrWrite = 778;

} // namespace

TAnyDBData::TAnyDBData(QObject *parent)
    : QObject(parent)
{
    setupComponents();
    DataModuleCreate();
}

TAnyDBData::~TAnyDBData()
{
    DataModuleDestroy();
}

void TAnyDBData::setupComponents()
{
    m_database = std::make_unique<DbConnection>();
    m_database2 = std::make_unique<DbConnection>();
    m_alerter = std::make_unique<DbEventAlerter>(m_database.get());

    m_transaction = std::make_unique<DbTransaction>(m_database.get());
    m_transaction2 = std::make_unique<DbTransaction>(m_database.get());
    m_transaction4 = std::make_unique<DbTransaction>(m_database.get());
    m_lockTransaction = std::make_unique<DbTransaction>(m_database.get());
    m_lockTransaction->setCommitNote(QStringLiteral("LockTransaction commited"));
    m_transaction3 = std::make_unique<DbTransaction>(m_database2.get());

    m_query = std::make_unique<DbQuery>(m_database.get(), m_transaction.get());
    m_query2 = std::make_unique<DbQuery>(m_database.get(), m_transaction2.get());
    m_query4 = std::make_unique<DbQuery>(m_database.get(), m_transaction4.get());
    m_lockQuery = std::make_unique<DbQuery>(m_database.get(), m_lockTransaction.get());
    m_query3 = std::make_unique<DbQuery>(m_database2.get(), m_transaction3.get());
    m_script = std::make_unique<DbScript>(m_database.get(), m_transaction.get());
    m_script2 = std::make_unique<DbScript>(m_database.get(), m_transaction2.get());

    // Query: the general statement runner, read forward only, 1000 rows per
    // round trip until the fetch options of a back-end are applied.
    FetchOptions general;
    general.cursor = FetchOptions::Cursor::ForwardOnly;
    general.rowsetSize = 1000;
    general.trimStrings = false;
    m_query->setFetchOptions(general);
    FetchOptions lock;
    lock.cursor = FetchOptions::Cursor::ForwardOnly;
    m_lockQuery->setFetchOptions(lock);

    m_database->setErrorHook([this](const DbException &e) { return onConnectionError(m_database.get(), e); });
    m_database2->setErrorHook([this](const DbException &e) { return onConnectionError(m_database2.get(), e); });
    for (DbQuery *q : {m_query.get(), m_query2.get(), m_query3.get(), m_query4.get()})
        q->setExecuteErrorHook([this](const DbException &e) { return onExecuteError(e); });

    QObject::connect(m_alerter.get(), &DbEventAlerter::alert, this,
                     [this](const QString &name) { Q_EMIT OnEventAlert(this, name); });
    QObject::connect(m_alerter.get(), &DbEventAlerter::interrupted, this, [this] { Q_EMIT OnEventsInterrupted(this); });
}

void TAnyDBData::setBackendFactory(const DbConnection::BackendFactory &factory)
{
    m_database->setBackendFactory(factory);
    m_database2->setBackendFactory(factory);
}

QString TAnyDBData::sharedClientUser()
{
    return QStringLiteral("zubclient_WordlarkSQL");
}

namespace {
QMutex sharedPasswordLock;
QString sharedPasswordValue; // empty: the built-in default
QString forcedMSSQLDriverValue; // empty: the automatic choice; under sharedPasswordLock
TAnyDBData::MSSQLTls mssqlTlsValue; // under sharedPasswordLock
} // namespace

QString TAnyDBData::sharedClientPassword()
{
    QMutexLocker lock(&sharedPasswordLock);
    return sharedPasswordValue.isEmpty() ? Secrets::value(Secrets::SharedClientPassword) : sharedPasswordValue;
}

void TAnyDBData::setSharedClientPassword(const QString &password)
{
    QMutexLocker lock(&sharedPasswordLock);
    sharedPasswordValue = password;
}

QString TAnyDBData::forcedMSSQLDriver()
{
    QMutexLocker lock(&sharedPasswordLock);
    return forcedMSSQLDriverValue;
}

void TAnyDBData::setForcedMSSQLDriver(const QString &driverName)
{
    QMutexLocker lock(&sharedPasswordLock);
    forcedMSSQLDriverValue = driverName.trimmed();
}

TAnyDBData::MSSQLTls TAnyDBData::mssqlTls()
{
    QMutexLocker lock(&sharedPasswordLock);
    return mssqlTlsValue;
}

void TAnyDBData::setMSSQLTls(const MSSQLTls &tls)
{
    QMutexLocker lock(&sharedPasswordLock);
    mssqlTlsValue = tls;
    mssqlTlsValue.caFile = tls.caFile.trimmed();
}

void TAnyDBData::addMSSQLEncryption(ConnectionParams &p)
{
    // Every SQL Server session is encrypted, the wizard's "sa" login too;
    // the certificate is checked unless the administrator turned that off.
    const MSSQLTls tls = mssqlTls();
    p.add(QStringLiteral("Encrypt"), QStringLiteral("yes"));
    p.add(QStringLiteral("TrustServerCertificate"), tls.trustServerCertificate ? QStringLiteral("yes")
                                                                                : QStringLiteral("no"));
    if (!tls.caFile.isEmpty())
        p.add(QStringLiteral("CAFile"), tls.caFile);
}

QString TAnyDBData::chooseMSSQLDriver(const QStringList &installedDrivers)
{
    return findOdbcDriverIn(installedDrivers, msSqlDriverPrefixes(), msSqlDefaultDriver());
}

bool TAnyDBData::MSSQLDriverInstalled()
{
    const QStringList installed = installedOdbcDrivers();
    for (const QString &prefix : msSqlDriverPrefixes()) {
        if (odbcDriverInstalledIn(installed, prefix))
            return true;
    }
    return false;
}

void TAnyDBData::DataModuleCreate()
{
    fLastDBError.clear();
    fLastDBErrorKind = TDBErrorKind::ekOther;
    fLastDBErrorCode = 0;
    fDBVersion = 0;
    fIsReadOnly = false;
    fDBDriver = dtMSSQL;
    fOSAuthUserList.clear();
    fLastConnectionError.reset();

    // The client libraries of Firebird, MariaDB and SQLCipher are linked; only
    // SQL Server needs a choice, among the installed ODBC drivers.
    // A driver named in the settings replaces the automatic choice.
    fMSSQLDriver = forcedMSSQLDriver();
    if (fMSSQLDriver.isEmpty())
        fMSSQLDriver = chooseMSSQLDriver(installedOdbcDrivers());
    // Handlers are connected after construction: the line is delivered once
    // the owner's event loop runs.
    const QString line = QStringLiteral("MS SQL Driver: ") + fMSSQLDriver;
    QMetaObject::invokeMethod(this, [this, line]() { Q_EMIT OnLog(this, line, false); }, Qt::QueuedConnection);
}

void TAnyDBData::DataModuleDestroy()
{
    if (fDestroyed)
        return;
    fDestroyed = true;

    // Every step ignores its own failure.
    m_database->setErrorHook({});
    m_database2->setErrorHook({});
    try {
        if (m_database->connected()) {
            m_query->close();
            m_query->setSQL(QStringLiteral(
                "SELECT {IF FB}FIRST 1{fi}{IF MSSQL}TOP 1{fi} 1 FROM data {IF SQLite}LIMIT 1{fi}{IF MySQL}LIMIT 1{fi}"));
            m_query->open();
            m_query->close();
        }
    } catch (...) {
    }
    for (DbTransaction *t : {m_transaction.get(), m_transaction2.get(), m_lockTransaction.get()}) {
        try {
            if (t->active())
                t->commit();
        } catch (...) {
        }
    }
    DoResetAll();
    try {
        for (DbQuery *q : {m_query.get(), m_query2.get(), m_query3.get(), m_query4.get(), m_lockQuery.get()})
            q->close();
    } catch (...) {
    }
    m_database->close();
    m_database2->close();
    fOSAuthUserList.clear();
}

void TAnyDBData::DoResetAll()
{
    try {
        m_alerter->unregister();
        m_alerter->setActive(false);
    } catch (...) {
    }
}

void TAnyDBData::CommitLockTransaction()
{
    m_lockTransaction->commit();
    if (!m_lockTransaction->commitNote().isEmpty())
        fLastDBError = m_lockTransaction->commitNote();
}

void TAnyDBData::DoSetFetchOptionsForQuery(DbQuery *Q, TDriverType DT)
{
    if (!Q)
        return;
    FetchOptions o = Q->fetchOptions();
    switch (DT) {
    case dtFirebird:
        o.cursor = FetchOptions::Cursor::ForwardOnly;
        o.fetchAll = true;
        o.rowsetSize = 5000;
        o.arrayDmlSize = 10000;
        break;
    case dtMSSQL:
        o.cursor = FetchOptions::Cursor::Default;
        o.rowsetSize = 5000;
        o.arrayDmlSize = 10000;
        break;
    case dtSQLite:
        o.cursor = FetchOptions::Cursor::Dynamic;
        o.rowsetSize = 200;
        o.arrayDmlSize = 2147483647;
        break;
    case dtMySQL:
        break;
    }
    o.trimStrings = false;
    Q->setFetchOptions(o);
}

void TAnyDBData::applyOpenFetchOptions(TDriverType driverType)
{
    for (DbQuery *q : {m_query.get(), m_query2.get(), m_query3.get(), m_query4.get()})
        DoSetFetchOptionsForQuery(q, driverType);
    FetchOptions lock = m_lockQuery->fetchOptions();
    lock.trimStrings = false;
    m_lockQuery->setFetchOptions(lock);
}

void TAnyDBData::rememberError(const DbException &e)
{
    rememberError(e.message(), e.kind(), e.nativeCode());
}

void TAnyDBData::rememberError(const std::exception &e)
{
    if (auto db = dynamic_cast<const DbException *>(&e)) {
        rememberError(*db);
    } else if (auto zub = dynamic_cast<const EZubException *>(&e)) {
        rememberError(zub->message());
    } else {
        rememberError(QString::fromUtf8(e.what()));
    }
}

void TAnyDBData::rememberError(const QString &message, TDBErrorKind kind, int code)
{
    fLastDBError = message;
    fLastDBErrorKind = kind;
    fLastDBErrorCode = code;
}

void TAnyDBData::discardMainWork()
{
    try {
        m_query->close();
        if (m_transaction->active())
            m_transaction->rollback();
    } catch (...) {
    }
}

bool TAnyDBData::onConnectionError(DbConnection *connection, const DbException &e)
{
    fLastConnectionError = e;
    // A write that lost against a concurrent writer runs again
    // (runRetryingWrite): only its last failure is reported.
    if (fRetryingWrite && isWriteConflict(e))
        return false;
    bool handled = false;
    Q_EMIT OnDBError(this, e, &handled);
    if (handled)
        return true;
    // The "Database" parameter names the database; the message of the access
    // layer never carries a password.
    Q_EMIT OnLog(this,
                 QStringLiteral("[%1] SQL Error: %2").arg(connection->params().value(QStringLiteral("Database")),
                                                         e.message()),
                 true);
    // Connect failures of a SQL Server without a number and of a Firebird
    // server that is gone are swallowed while connecting; connectDatabase()
    // then reports the remembered error. A failed statement or commit is
    // never swallowed: the caller must not take it for a success.
    if (!fConnecting)
        return false;
    if (e.backend() == dtMSSQL && (e.nativeCode() == -1 || e.nativeCode() == 0))
        return true;
    if (e.backend() == dtFirebird && e.kind() == TDBErrorKind::ekServerGone)
        return true;
    return false;
}

DbQuery::ErrorAction TAnyDBData::onExecuteError(const DbException &e)
{
    if (e.kind() == TDBErrorKind::ekServerGone)
        return DbQuery::ErrorAction::Fail;
    if (e.backend() == dtSQLite && (e.extendedCode() == SqliteIoErrRead || e.extendedCode() == SqliteIoErrWrite))
        return DbQuery::ErrorAction::Fail;
    return DbQuery::ErrorAction::Raise;
}

void TAnyDBData::connectDatabase(DbConnection *connection)
{
    fLastConnectionError.reset();
    fConnecting = true;
    try {
        connection->open();
    } catch (...) {
        fConnecting = false;
        throw;
    }
    fConnecting = false;
    // The error handler swallows some connect failures (a Firebird server that
    // is gone, SQL Server errors without a number); the open still failed, so
    // the caller gets that failure rather than a closed connection.
    if (!connection->connected()) {
        if (fLastConnectionError)
            throw *fLastConnectionError;
        throw DbException(connection->driverType(), QStringLiteral("Not connected"), TDBErrorKind::ekServerGone);
    }
}

void TAnyDBData::applySessionSettings(DbQuery *query, TDriverType driverType)
{
    if (driverType != dtMSSQL)
        return;
    query->close();
    query->setSQL(QStringLiteral("SET LOCK_TIMEOUT %1").arg(MSSQLLockTimeoutMs));
    query->execSQL();
    query->setSQL(QStringLiteral("SET DATEFORMAT ymd"));
    query->execSQL();
    // Snapshot isolation where the database allows it; without
    // ALLOW_SNAPSHOT_ISOLATION every statement of a snapshot transaction
    // would fail, so read committed there.
    query->setSQL(QStringLiteral("SELECT snapshot_isolation_state FROM sys.databases WHERE name = DB_NAME()"));
    query->open();
    const bool snapshot = !query->eof() && query->field(0).toInt() == 1;
    query->close();
    if (query->transaction() && query->transaction()->active())
        query->transaction()->commit();
    query->connection()->setIsolation(snapshot ? TIsolation::Snapshot : TIsolation::ReadCommitted);
}

int TAnyDBData::ExecOnDB(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                         const QString &QueryStr, int replyTimeoutSeconds)
{
    return ExecOnDB(APath, Role, osAuth, DriverType, QStringList{QueryStr}, 0, replyTimeoutSeconds);
}

int TAnyDBData::ExecOnDB(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                         const QStringList &statements, qsizetype counted, int replyTimeoutSeconds)
{
    int result = -1;
    try {
        m_query3->close();
        m_database2->close();
        m_database2->params().clear();
        m_transaction3->params().clear();
        QString database = APath;
        const QString server = splitLocation(database);
        ConnectionParams &p = m_database2->params();
        p.add(QStringLiteral("DriverID"), DbTypes::driverId(DriverType));
        p.add(QStringLiteral("Server"), server);
        if (DriverType == dtMSSQL) {
            p.add(QStringLiteral("Database"), databaseName(database));
            addMSSQLEncryption(p);
        } else {
            p.add(QStringLiteral("Database"), database);
            p.add(QStringLiteral("RoleName"), Role);
            m_transaction3->params() << QStringLiteral("nowait");
        }
        if (DriverType == dtSQLite) {
            // A SQLite phrase database is a file opened with its key, not
            // with a login: the shared client password would be taken for
            // the key and the file could not be read.
            p.add(QStringLiteral("OpenMode"), QStringLiteral("ReadWrite"));
            p.add(QStringLiteral("Encrypt"), QStringLiteral("aes-ecb-256"));
            p.add(QStringLiteral("Password"), Secrets::value(Secrets::SQLiteFilePassword));
        } else {
            addCredentials(p, osAuth, sharedClientUser(), sharedClientPassword());
        }
        if (DriverType == dtMSSQL)
            p.add(QStringLiteral("ODBCDriver"), fMSSQLDriver);
        if (replyTimeoutSeconds > 0) {
            // A long wait for the statement's answer; connecting stays
            // bounded as usual (without a login time-out Firebird would
            // wait the reply time-out for an unreachable server).
            p.add(QStringLiteral("ReplyTimeout"), QString::number(replyTimeoutSeconds));
            p.add(QStringLiteral("LoginTimeout"), QString::number(ConnectionParams::DefaultReplyTimeoutSeconds));
        }
        connectDatabase(m_database2.get());
        applySessionSettings(m_query3.get(), DriverType);
        int counts = -1;
        for (qsizetype i = 0; i < statements.size(); ++i) {
            m_query3->setSQL(statements.at(i));
            m_query3->execSQL();
            if (i == counted)
                counts = int(m_query3->rowsAffected());
        }
        m_query3->close();
        // Commit here, so that a failed commit counts as a failure instead
        // of being lost in the close.
        m_transaction3->commit();
        result = counts;
        m_database2->close();
    } catch (const std::exception &e) {
        rememberError(e);
        result = -1;
        try {
            m_query3->close();
            // Nothing of the statements stays (a SQLite connection would
            // commit what is open when it closes).
            if (m_transaction3->active())
                m_transaction3->rollback();
        } catch (...) {
        }
        m_database2->close();
    }
    return result;
}

bool TAnyDBData::mySqlDatabaseExists(DbQuery *q, const QString &name)
{
    // An equality with the name bound, not SHOW DATABASES LIKE, where "_"
    // and "%" are wildcards that would find another database. The catalogue
    // compares without case; the server's own rule decides.
    q->close();
    q->clearParams();
    q->setSQL(QStringLiteral("SELECT SCHEMA_NAME AS name, @@lower_case_table_names AS lowercase "
                             "FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = :NAME"));
    q->paramByName(QStringLiteral("NAME")).setAsWideString(name);
    bool exists = false;
    try {
        q->open();
        while (!q->eof()) {
            const QString found = q->asString(QStringLiteral("name"));
            const bool caseInsensitive = q->asInteger(QStringLiteral("lowercase")) != 0;
            if (found.compare(name, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
                exists = true;
            q->next();
        }
    } catch (...) {
        q->clearParams();
        throw;
    }
    q->close();
    q->clearParams();
    return exists;
}

bool TAnyDBData::CheckMSServerConnection(const QString &AServer)
{
    try {
        resetMainConnection();
        ConnectionParams &p = m_database->params();
        p.add(QStringLiteral("DriverID"), DbTypes::driverId(dtMSSQL));
        p.add(QStringLiteral("Server"), AServer);
        p.add(QStringLiteral("Database"), QStringLiteral("master"));
        p.add(QStringLiteral("OSAuthent"), QStringLiteral("Yes"));
        p.add(QStringLiteral("LoginTimeout"), QString::number(LoginTimeoutSeconds));
        addMSSQLEncryption(p);
        p.add(QStringLiteral("ODBCDriver"), fMSSQLDriver);
        connectDatabase(m_database.get());
        m_query->setSQL(QStringLiteral("SELECT * FROM dummy"));
        m_query->open();
        m_query->close();
        return m_database->connected();
    } catch (const DbException &e) {
        rememberError(e);
        try {
            m_query->close();
        } catch (...) {
        }
        if (e.backend() != dtMSSQL)
            return false;
        // The usual answer of a live server: the table does not exist.
        return e.kind() != TDBErrorKind::ekServerGone && e.kind() != TDBErrorKind::ekOther
            && e.kind() != TDBErrorKind::ekUserPwdInvalid;
    } catch (const std::exception &e) {
        rememberError(e);
        return false;
    }
}

void TAnyDBData::resetMainConnection()
{
    for (DbQuery *q : {m_query.get(), m_query2.get(), m_query4.get(), m_lockQuery.get()}) {
        try {
            q->close();
        } catch (...) {
        }
    }
    DoResetAll();
    m_database->close();
    m_database->params().clear();
    m_transaction->params().clear();
    m_transaction2->params().clear();
    m_lockTransaction->params().clear();
}

void TAnyDBData::StreamMainQueryRows()
{
    FetchOptions options = m_query->fetchOptions();
    options.fetchAll = false;
    m_query->setFetchOptions(options);
}
