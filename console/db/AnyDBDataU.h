#pragma once

#include "ConnectionParams.h"
#include "DbConnection.h"
#include "DbException.h"
#include "DbQuery.h"
#include "DbTypes.h"
#include "TConnectionTarget.h"
#include "ZubDbTypes.h"
#include "ZubExceptions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DbEventAlerter;
class DbScript;
class DbTransaction;

// The three central databases.
enum class TZubDbKind {
    Phrases,
    License, // the client registry database
    Stats,
};

// The data module: the one place that owns the connections, transactions,
// queries and scripts of the console and composes its SQL. Operations report
// failures as results and remember the last database error (text, kind,
// native code); the registry statements raise to their caller.
//
// Belongs to the thread that created it (worker threads create their own).
class TAnyDBData : public QObject
{
    Q_OBJECT
public:
    // Schema versions this program is built for.
    static constexpr int PhrasesVersion = 18000003;
    static constexpr int LicenseVersion = 17000018;
    static constexpr int StatsVersion = 16000086;

    // Open results (TAnyDBData::orOk ... as well as orOk ...).
    using OpenResult = TOpenResult;
    using enum TOpenResult;

    static constexpr int LoginTimeoutSeconds = 3;
    // The longest location any back-end accepts (a file path on this
    // system); open and create operations refuse a longer one at once.
    static constexpr int MaxLocationLength = 4096;
    static constexpr int MSSQLLockTimeoutMs = 200;
    // The points where an upgrade or a creation may be interrupted (see
    // upgradeCheckpoint).
    enum class TUpgradePoint { StepStart, Statement, BeforeRecord, Creation };

    explicit TAnyDBData(QObject *parent = nullptr);
    ~TAnyDBData() override;

    // Construction and destruction steps (called by the constructor and the
    // destructor; DataModuleDestroy may be called earlier and runs only once).
    void DataModuleCreate();
    void DataModuleDestroy();

    // Replaces the engine backends of both connections (tests: recording backend).
    void setBackendFactory(const DbConnection::BackendFactory &factory);

    // Components.
    DbConnection *Database() const { return m_database.get(); }
    DbTransaction *Transaction() const { return m_transaction.get(); }
    DbTransaction *Transaction2() const { return m_transaction2.get(); }
    DbTransaction *Transaction4() const { return m_transaction4.get(); }
    DbTransaction *LockTransaction() const { return m_lockTransaction.get(); }
    DbQuery *Query() const { return m_query.get(); }
    DbQuery *Query2() const { return m_query2.get(); }
    DbQuery *Query4() const { return m_query4.get(); }
    DbQuery *LockQuery() const { return m_lockQuery.get(); }
    DbConnection *Database2() const { return m_database2.get(); }
    DbTransaction *Transaction3() const { return m_transaction3.get(); }
    DbQuery *Query3() const { return m_query3.get(); }
    DbScript *Script() const { return m_script.get(); }
    DbScript *Script2() const { return m_script2.get(); }
    DbEventAlerter *Alerter() const { return m_alerter.get(); }

    // Open operations; each returns an open result.
    TOpenResult OpenPhrasesDatabase(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                            bool CanCreate, bool CanUpdate, const QString &UsrName = QString(),
                            const QString &Pwd = QString(), bool OpenReadOnly = false);
    TOpenResult OpenLicenseDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                            const QString &Role, bool osAuth, TDriverType DriverType, bool CanCreate,
                            bool CanUpdate);
    TOpenResult OpenStatsDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                          const QString &Role, bool osAuth, TDriverType DriverType, bool CanCreate,
                          bool CanUpdate);

    // Creation of the three databases (reached from the open operations when the
    // server reports the database missing and creation is allowed, and from the
    // configuration wizard). Each returns an open result.
    virtual TOpenResult CreatePhrasesDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                      bool osAuth, TDriverType DriverType, bool CreateLevels);
    virtual TOpenResult CreateLicenseDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                      bool osAuth, TDriverType DriverType);
    virtual TOpenResult CreateStatsDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                    bool osAuth, TDriverType DriverType);

    // Schema checks after connecting: raise EZubSQLOutdated, EZubSQLUpdateNeeded,
    // EZubSQLCreateNeeded, EZubException, or a database error.
    void ProcVersionChanges(int AVer, bool CanUpdate, TDriverType DriverType);
    void ProcVersionChangesPhrases(int AVer, bool CanUpdate, TDriverType DriverType);
    void ProcVersionChangesStats(int AVer, bool CanUpdate, TDriverType DriverType);

    // Runs one statement on the second connection; rows affected or -1.
    // replyTimeoutSeconds: how long the server may take to answer (0: the
    // connection's default).
    int ExecOnDB(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                 const QString &QueryStr, int replyTimeoutSeconds = 0);
    // The same with several statements in one transaction: the rows affected
    // by statements[counted], or -1 when one of them fails (then none stays).
    int ExecOnDB(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                 const QStringList &statements, qsizetype counted, int replyTimeoutSeconds = 0);
    // Whether a SQL Server instance answers.
    bool CheckMSServerConnection(const QString &AServer);
    // Applies the fetch options of a back-end to a query.
    static void DoSetFetchOptionsForQuery(DbQuery *Q, TDriverType DT);
    // The main query reads its rows as they are used rather than all at its
    // open (long lists read once, front to back).
    void StreamMainQueryRows();
    // Unregisters and deactivates the event alerter, ignoring failures.
    void DoResetAll();
    // Commits LockTransaction and notes it in LastDBError.
    void CommitLockTransaction();

    // The main connection for the pages and the connection supervisor.
    bool IsConnected() const;
    void CloseDatabase();
    // Commits the main transaction when it is active; raises EZubDBError.
    void CommitTransaction();
    // The main connection's settings, to open the same database with another
    // data module (a worker thread's own).
    TConnectionTarget ConnectionTarget() const;
    // Opens the main connection on a target (no schema check); raises EZubDBError.
    void OpenConnectionTarget(const TConnectionTarget &target);
    // Whether a data module of its own opens the target (then closes it).
    static bool ProbeConnection(const TConnectionTarget &target);

    // Runs fn; a database error leaves it as EZubDBError.
    template <typename F>
    static auto raisingZubErrors(F &&fn) -> decltype(fn())
    {
        try {
            return fn();
        } catch (const DbException &e) {
            throw EZubDBError(e.message(), e.kind(), e.nativeCode());
        }
    }

    // Client registry statements (main connection). Each commits Transaction
    // when it is active; a failing statement raises EZubDBError.
    void BlockUser(int uid);
    void UnBlockUser(int uid);
    void DeleteUser(int uid);
    void SetRootUser(int uid);
    void ResetRootUser();
    void SetMasterUser(int uid, bool value);
    void SetUserWriteAccess(int uid, bool value);
    void SetUserConfigAccess(int uid, bool value);
    void SetPrivateActive(int uid, bool value);
    void SetDefaultWrite(bool value);
    void SetDefaultConfig(bool value);
    void SetDefaultPrivate(bool value);
    void SetDoGlobalSettigns(bool value);

    // State.
    QString LastDBError() const { return fLastDBError; }
    TDBErrorKind LastDBErrorKind() const { return fLastDBErrorKind; }
    int LastDBErrorCode() const { return fLastDBErrorCode; }
    int DBVersion() const { return fDBVersion; }
    TDriverType DBDriverType() const { return fDBDriver; }
    bool IsReadOnly() const { return fIsReadOnly; }
    QStringList &OSAuthUserList() { return fOSAuthUserList; }
    const QStringList &OSAuthUserList() const { return fOSAuthUserList; }
    // The ODBC driver chosen for SQL Server at construction.
    QString MSSQLDriverName() const { return fMSSQLDriver; }

    // The parameter list of the main connection for a database and back-end
    // (after "DriverID="), credentials as given: the open operations substitute
    // the shared client login for the phrases database before calling this.
    // Raises EZubException for a database that does not exist on the back-end.
    static ConnectionParams BuildMainParams(TZubDbKind kind, TDriverType driverType, const QString &server,
                                            const QString &databasePart, const QString &role, bool osAuth,
                                            const QString &userName, const QString &password, bool readOnly,
                                            const QString &odbcDriver);
    // Whether a back-end keeps a database of that kind at all (SQLite has no
    // registry, MySQL no statistics database).
    static bool BackendHasDatabase(TZubDbKind kind, TDriverType driverType);
    // The SQL Server ODBC driver among the installed ones: the first installed
    // name that begins with one of the known prefixes, prefixes in order;
    // "SQL Server Native Client" when none does.
    static QString chooseMSSQLDriver(const QStringList &installedDrivers);
    // Whether an ODBC driver for SQL Server is installed: a driver whose name
    // begins with one of the known prefixes (FreeTDS among them).
    static bool MSSQLDriverInstalled();

    // The shared client login.
    static QString sharedClientUser();
    // The shared client login's password: one value for the whole process
    // (the "-pwd=" switch and the stored UserData set it), used by every
    // creation, grant and open. Empty restores the built-in default.
    // Thread-safe.
    static QString sharedClientPassword();
    static void setSharedClientPassword(const QString &password);

    // The SQL Server ODBC driver named in the settings (ForceMSSQLDriver):
    // one value for the whole process; every data module created afterwards
    // uses it instead of the automatic choice. Empty restores the automatic
    // choice. Thread-safe.
    static QString forcedMSSQLDriver();
    static void setForcedMSSQLDriver(const QString &driverName);

    // How SQL Server sessions are protected: always encrypted; the server's
    // certificate is checked against caFile (empty: the system's store)
    // unless the administrator chose to trust it unchecked. One value for
    // the whole process (section SQLServer of the settings). Thread-safe.
    struct MSSQLTls {
        QString caFile;
        bool trustServerCertificate = false;
    };
    static MSSQLTls mssqlTls();
    static void setMSSQLTls(const MSSQLTls &tls);

Q_SIGNALS:
    // Every log line of the module (connection errors, driver choice).
    void OnLog(QObject *source, const QString &message, bool isError);
    // A connection error before the module's own handling. A handler connected
    // directly may set *handled to true to swallow the error.
    void OnDBError(QObject *source, const DbException &error, bool *handled);
    // A Firebird event registered by OpenLicenseDatabase arrived.
    void OnEventAlert(QObject *source, const QString &eventName);
    // The connection carrying those events was lost (the server went away).
    void OnEventsInterrupted(QObject *source);
    // A long conversion starts / makes progress.
    void OnWorkBegin(QObject *source, qint64 total);
    void OnWorkProgress(QObject *source, qint64 position);
    // An upgrade script failed; the upgrade goes on with its next step. The
    // console shows the message in a box titled "Error".
    void OnUpgradeScriptError(QObject *source, const QString &message);

protected:
    // The upgrade steps of a database from fromVersion to toVersion (oid: key of
    // the options row). Called by the schema check once the upgrade is allowed
    // and needed. True when the options row now carries toVersion; false when
    // the version stays (statistics, a phrases conversion that stopped).
    // Raises on failure.
    virtual bool runUpgrade(TZubDbKind kind, int fromVersion, int toVersion, int optionsOid,
                            TDriverType driverType);
    // Registers the SQLite user functions on the phrases connection.
    virtual void registerSQLiteFunctions();

    // --- Upgrade steps (AnyDBDataSchema.cpp, AnyDBDataUpgradePhrases.cpp) ---
    // Runs the upgrade script baseName + "FB" (every back-end but SQL Server)
    // or baseName + "MS" on the main connection, as part of a step (see
    // runUpgradeStep). Raises the first failing statement's error.
    void runUpgradeScript(const QString &baseName, TDriverType driverType);
    // The phrases database's steps from fromVersion on. False: stopped
    // before the current version (a conversion or a script that did not
    // succeed; LastUpgrade() says why). Raises on any other database error.
    virtual bool runPhrasesUpgradeSteps(int fromVersion, TDriverType driverType);
    // Called at every point where an upgrade or a creation may be
    // interrupted: before each upgrade step, after each of its statements,
    // before its version is recorded; after each statement of a creation.
    // Tests raise here to prove that a later open finishes the job and that
    // a failed creation leaves nothing behind.
    virtual void upgradeCheckpoint(TUpgradePoint where) { Q_UNUSED(where); }

public:
    // What the last schema check's upgrade did: the version read, the
    // version the database records now, and why it stopped short of the
    // current version (empty when it did not).
    struct TUpgradeReport {
        int fromVersion = 0;
        int reachedVersion = 0;
        QString stopReason;
        bool ran() const { return reachedVersion != fromVersion || !stopReason.isEmpty(); }
    };
    const TUpgradeReport &LastUpgrade() const { return fLastUpgrade; }

private:
    // The step frame (AnyDBDataSchema.cpp). A step runs when its guard holds
    // at the version the database records; its work and the record of the
    // version it reaches commit together, so a re-run after any
    // interruption starts with the first step not recorded. On engines that
    // roll schema changes back (SQLite, SQL Server) the whole step is one
    // transaction; on the others (Firebird, MySQL) each schema statement
    // first asks the catalogue whether its object is there already, so a
    // half-done step is finished on the next run. A step whose script fails
    // stops the upgrade: its error goes to OnUpgradeScriptError and into
    // LastUpgrade(). True when the step ran through or was not due.
    bool runUpgradeStep(bool due, const QString &name, int reaches, const std::function<void()> &work);
    void recordUpgradeVersion(int version);
    // Whether the steps of this engine run as one transaction each.
    static bool atomicUpgradeSteps(TDriverType driverType);
    // The version the upgrade under way has recorded.
    int upgradeVersion() const { return fLastUpgrade.reachedVersion; }
    void beginUpgradeReport(int fromVersion, int optionsOid);
    // The start of a step list: the report begins at fromVersion unless the
    // frame has begun it there already.
    void enterUpgradeSteps(int fromVersion, TDriverType driverType);
    // isql's own settings at the head of a Firebird script (dialect, names):
    // no statements for the engine.
    static bool isFirebirdClientCommand(const QString &statement);
    // A step's statements: schema changes checked against the catalogue
    // where the engine needs it, nothing committed where the step is one
    // transaction.
    void runStepScript(const QString &text, TDriverType driverType);
    void runStepStatement(const QString &sql, TDriverType driverType, bool ignoreErrors = false);

    // Pieces of the phrases steps (AnyDBDataUpgradePhrases.cpp).
    void mergeDuplicatePhrasesNames();
    void runPhrasesStatements(const QStringList &statements);
    void runWithSQLiteFunctions(const QStringList &functions, const QStringList &statements);
    void runSchemaChanges(const QStringList &statements, bool ignoreErrors);
    void grantFirebirdPhrasesRole();
    // Shared with the creation (AnyDBDataCreate.cpp): the first language
    // level, and the Firebird objects the role gets rights on.
    static QString firstLevelSql();
    static const QStringList &firebirdPhrasesTables();
    static const QStringList &firebirdPhrasesProcedures();

public:
    // Long work on the main connection: the conversions, each upgrade step,
    // an installer streamed to the server. While a scope lives, each call
    // may wait for the server up to the stall limit (seconds > 0, else the
    // connection's "StallTimeout=", 600 s) instead of the reply limit of
    // ordinary calls (20 s): the work takes as long as it needs while the
    // server keeps answering, and a silent server is still given up after
    // the stall limit. Scopes nest; a reconnect inside one keeps the limit.
    //     TAnyDBData::LongWorkScope longWork(*this);
    class LongWorkScope
    {
    public:
        explicit LongWorkScope(TAnyDBData &dm, int seconds = 0)
            : m_work(dm.m_database.get(), seconds)
        {
        }

    private:
        DbConnection::LongWork m_work;
    };

    // --- Phrase data conversion (AnyDBDataConvert.cpp) ---
    // SQL Server, phrases database at 16000086: macro arguments enciphered
    // again under the current rule. False on any error.
    bool ConvertMSEnc();
    // SQL Server, phrases database older than version 16: rebuilt into a new
    // database under the old name. Log lines through OnLog. False when any
    // stage failed.
    bool ConvertPhrases16();
    // SQLite phrases connection: activates / deactivates user functions by
    // name (the conversion functions live only around their statements).
    // Activation raises (EZubException for an unknown name, DbException when
    // the engine refuses); deactivation ignores failures.
    void activateSQLiteFunctions(const QStringList &names);
    void deactivateSQLiteFunctions(const QStringList &names);

protected:

    void rememberError(const DbException &e);
    void rememberError(const std::exception &e);
    void rememberError(const QString &message, TDBErrorKind kind = TDBErrorKind::ekOther, int code = 0);

private:
    int openMain(TZubDbKind kind, const QString &APath, int AVer, QString UsrName, QString Pwd,
                 const QString &Role, bool osAuth, TDriverType DriverType, bool CanCreate, bool CanUpdate,
                 bool OpenReadOnly);
    int failureResult(TZubDbKind kind, const DbException &e, bool CanCreate, const std::function<int()> &create);
    void resetMainConnection();
    // Remembers why and returns true for a location longer than MaxLocationLength.
    bool refuseOverlongLocation(const QString &APath);
    void connectDatabase(DbConnection *connection);
    void applySessionSettings(DbQuery *query, TDriverType driverType);
    void applyOpenFetchOptions(TDriverType driverType);
    void registerEvents(TDriverType driverType);
    void checkSchemaFrame(TZubDbKind kind, int AVer, bool CanUpdate, TDriverType DriverType);
    // The upgrade frame's pieces (AnyDBDataSchema.cpp).
    bool takeOutOfSharedUse(TZubDbKind kind);
    void giveBackToSharedUse();
    bool runRegistryUpgradeSteps(int fromVersion, TDriverType driverType);
    // MySQL: the key step (ensureMySQLPrimaryKeys) as part of an upgrade or
    // of an upgrade open at the current version. It records no version: it
    // asks the catalogue every time, so wherever it stopped, the next run
    // finishes it. Nothing on other back-ends. Raises DbException.
    void runPrimaryKeyStep(TZubDbKind kind, TDriverType driverType);
    void completeLateRegistrySchema(int fromVersion, TDriverType driverType);
    bool onConnectionError(DbConnection *connection, const DbException &e);
    DbQuery::ErrorAction onExecuteError(const DbException &e);
    void runRegistryStatement(const QString &sql);
    void runRegistryStatements(const QStringList &statements);
    void setupComponents();

    // Declared in destruction order: queries and scripts go before their
    // transactions, transactions before their connection.
    std::unique_ptr<DbConnection> m_database;
    std::unique_ptr<DbConnection> m_database2;
    std::unique_ptr<DbEventAlerter> m_alerter;
    std::unique_ptr<DbTransaction> m_transaction;
    std::unique_ptr<DbTransaction> m_transaction2;
    std::unique_ptr<DbTransaction> m_transaction4;
    std::unique_ptr<DbTransaction> m_lockTransaction;
    std::unique_ptr<DbTransaction> m_transaction3;
    std::unique_ptr<DbQuery> m_query;
    std::unique_ptr<DbQuery> m_query2;
    std::unique_ptr<DbQuery> m_query4;
    std::unique_ptr<DbQuery> m_lockQuery;
    std::unique_ptr<DbQuery> m_query3;
    std::unique_ptr<DbScript> m_script;
    std::unique_ptr<DbScript> m_script2;

    QString fLastDBError;
    TDBErrorKind fLastDBErrorKind = TDBErrorKind::ekOther;
    int fLastDBErrorCode = 0;
    int fDBVersion = 0;
    TUpgradeReport fLastUpgrade;
    int fUpgradeOid = -1;       // options row of the upgrade under way (-1: read it)
    TDriverType fUpgradeDriver = dtMSSQL;
    bool fInUpgradeStep = false; // inside runUpgradeStep
    // What the creation under way has made so far, so that a failure removes
    // it again: a half-made database would block the next attempt.
    struct TMadeDatabase {
        bool made = false;
        TDriverType driverType = dtMSSQL;
        QString server;
        QString database; // path (Firebird, SQLite) or name (SQL Server, MySQL)
        QString userName;
        QString password;
        bool osAuth = false;
    };
    TMadeDatabase fMadeDatabase;
    TDriverType fDBDriver = dtMSSQL;
    bool fIsReadOnly = false;
    QStringList fOSAuthUserList;
    QString fMSSQLDriver;
    bool fDestroyed = false;
    // The last error the connection error handler saw on the main and second
    // connection: a swallowed connect failure is raised from it.
    std::optional<DbException> fLastConnectionError;
    // True while a connection is being opened: only then may the error
    // handler swallow an error (the open then reports it itself).
    bool fConnecting = false;

    // --- Creation helpers, server logins and rights (AnyDBDataCreate.cpp,
    // AnyDBDataLogins.cpp) ---
public:
    // The console's own administrative login and its password.
    static QString adminLoginUser();
    static QString adminLoginPassword();
    // Loads a schema script resource ("CREATEDB0" ...) as lines (UTF-16 with
    // byte order mark or UTF-8); false when there is no such resource.
    static bool LoadScriptResource(const QString &name, QStringList &lines);

private:
    // Pieces of the connection parameter lists: the login (the operating
    // system's, or a name and password), the login timeout, and the master
    // database of a SQL Server instance.
    static void addCredentials(ConnectionParams &p, bool osAuth, const QString &user, const QString &password);
    static void addLoginTimeout(ConnectionParams &p);
public:
    // The encryption parameters of a SQL Server connection ("Encrypt=yes",
    // the certificate check), after the process-wide MSSQLTls.
    static void addMSSQLEncryption(ConnectionParams &p);

private:
    ConnectionParams msSqlMasterParams(const QString &server, bool osAuth, const QString &user,
                                       const QString &password) const;
    ConnectionParams rightsConnectionParams(const QString &DBPath, const QString &AdminName,
                                            const QString &AdminPwd, bool osAuth, TDriverType DriverType) const;

public:

    // Server logins and rights. Every operation that returns false has put
    // the reason into LastDBError. Names and passwords reach the statements
    // quoted for their back-end.
    // GrantDatabase: a database on that server through which a Firebird
    // administrator's right to create databases is granted when the server
    // keeps its security database to itself (the usual set-up); none: the
    // security database must open.
    // ClientDatabases (MySQL): the databases a client account gets its
    // rights on, and only there; an administrator's rights are server-wide.
    bool CreateUser(const QString &SysUsr, const QString &SysPwd, const QString &UsrName, const QString &Pwd,
                    const QString &AServer, bool osAuth, bool IsAdmin, TDriverType DriverType,
                    const QString &GrantDatabase = QString(), const QStringList &ClientDatabases = {});
    bool CreateUserFB(const QString &SysUsr, const QString &SysPwd, const QString &UsrName, const QString &Pwd,
                      const QString &Host, bool osAuth, bool IsAdmin, const QString &GrantDatabase = QString());
    bool CreateUserMS(const QString &SysUsr, const QString &SysPwd, const QString &UsrName, const QString &Pwd,
                      const QString &AServer, bool FromLogin, bool IsAdmin);
    // A client account (not IsAdmin) first loses every right it held (older
    // versions granted them on every database with the grant option), then
    // gets the clients' rights on ClientDatabases.
    bool CreateUserMySQL(const QString &SysUsr, const QString &SysPwd, const QString &UsrName, const QString &Pwd,
                         const QString &AServer, bool IsAdmin, const QStringList &ClientDatabases = {});
    bool GrantAccessToUser(const QString &DBPath, const QString &AdminName, const QString &AdminPwd,
                           const QString &UsrName, bool IsAdmin, bool osAuth, TDriverType DriverType);
    bool GrantAccessToUserFB(DbQuery *Q, const QString &UsrName, bool IsAdmin);
    bool GrantAccessToUserMS(DbQuery *Q, const QString &UsrName, bool IsAdmin);
    // Raises on a failing statement. A client (not IsAdmin) gets the rights
    // the clients use on each of Databases, without the grant option; an
    // administrator every right on the server.
    bool GrantAccessToUserMySQL(DbQuery *Q, const QString &UsrName, bool IsAdmin,
                                const QStringList &Databases = {});
    // Whether a MySQL database of exactly this name exists (the server's
    // rule for letter case), on the query's connection.
    static bool mySqlDatabaseExists(DbQuery *q, const QString &name);
    // The rights of a client account on one database (MySQL).
    static QString mySqlClientPrivileges();
    // The database names of MySQL locations ("server:name"), empty ones
    // left out.
    static QStringList mySqlDatabaseNames(const QStringList &locations);
    bool RevokeAccessFromUser(const QString &DBPath, const QString &AdminName, const QString &AdminPwd,
                              const QString &UsrName, bool IsAdmin, bool osAuth, TDriverType DriverType);
    bool RevokeAccessFromUserFB(DbQuery *Q, const QString &UsrName, bool IsAdmin);
    bool RevokeAccessFromUserMS(DbQuery *Q, const QString &UsrName, bool IsAdmin);
    bool RevokeAccessFromUserMySQL(DbQuery *Q, const QString &UsrName);
    bool DeleteDBUser(const QString &SysPwd, const QString &UsrName, const QString &AServer, bool osAuth,
                      TDriverType DriverType);
    bool DeleteUserFB(const QString &SysPwd, const QString &UsrName, const QString &AServer);
    bool DeleteUserMS(const QString &SysPwd, const QString &UsrName, const QString &AServer, bool osAuth);
    bool DeleteUserMySQL(const QString &SysPwd, const QString &UsrName, const QString &AServer);
    // Appends the accounts that hold rights on the open database (main connection).
    void GetUserList(QStringList &list, TDriverType DriverType);
    bool GrantAccessForOSClients();
    bool TrySetViewDefinitionForClients(const QString &DBPath, const QString &AdminName, const QString &AdminPwd,
                                        bool osAuth, const QStringList &UserList);
    // SQL Server, main connection: login and database user with read, write
    // and execute rights (and the right to alter levels); errors remembered
    // and ignored; nothing for an empty name.
    void CreateLoginWithDBUser(const QString &name, const QString &password, bool withLevels);

private:
    int createOnFirebird(TZubDbKind kind, const QString &server, const QString &path, const QString &UsrName,
                         const QString &Pwd, bool osAuth);
    int createOnMSSQL(TZubDbKind kind, const QString &server, const QString &databasePath, const QString &UsrName,
                      const QString &Pwd, bool osAuth);
    int createOnMySQL(TZubDbKind kind, const QString &server, const QString &name, const QString &UsrName,
                      const QString &Pwd);
    int createOnSQLite(TZubDbKind kind, const QString &path);
    int createOnBackend(TZubDbKind kind, TDriverType driverType, const QString &server, const QString &database,
                        const QString &UsrName, const QString &Pwd, bool osAuth);
    int createAndReconnect(TZubDbKind kind, const QString &APath, int AVer, const QString &UsrName,
                           const QString &Pwd, bool osAuth, TDriverType DriverType, const QString &optionsRow);
    bool loadCreationScript(TZubDbKind kind, TDriverType driverType, QStringList &lines);
    bool firebirdDatabaseExists(const QString &server, const QString &path, bool osAuth);
    void grantFirebirdObjects(TZubDbKind kind, const QString &UsrName);
    void reconnectToNewDatabase(TZubDbKind kind, TDriverType driverType, const QString &server,
                                const QString &databasePart, const QString &UsrName, const QString &Pwd,
                                bool osAuth);
    void runCreationScript(const QString &text, TDriverType driverType);
    // Notes what the creation under way has made (see fMadeDatabase).
    void noteMadeDatabase(TDriverType driverType, const QString &server, const QString &database,
                          const QString &userName, const QString &password, bool osAuth);
    // Removes what the failed creation made; failures of the removal are
    // logged and remembered beside the creation's own error.
    void removeFailedCreation();
    // Runs statements on the main connection in autocommit mode.
    void runInAutocommit(const std::function<void()> &statements);
    void execOn(DbQuery *q, const QString &sql);
    bool hasRows(DbQuery *q, const QString &sql);
    bool execIgnored(DbQuery *q, const QString &sql);
    void execWithFallback(DbQuery *q, const QString &sql, const QString &fallback);
    void openSecondConnection(const ConnectionParams &params, TDriverType driverType, bool nowait);
    void closeSecondConnection();
    bool checkFirebirdUserName(const QString &name);
    bool runOnRightsConnection(const QString &DBPath, const QString &AdminName, const QString &AdminPwd, bool osAuth,
                               TDriverType DriverType, const std::function<bool(DbQuery *)> &step);
    // adminRoleSql and userRoleSql: the GRANT or REVOKE with "%1" for the
    // role and "%2" for the user.
    bool changeFirebirdUserRoles(DbQuery *Q, const QString &UsrName, bool IsAdmin, const QString &adminRoleSql,
                                 const QString &userRoleSql);
    void changeMsSqlRoleMember(DbQuery *q, bool add, const QString &role, const QString &name,
                               const QString &literal);
    void changeMsSqlServerRoleMember(DbQuery *q, bool add, const QString &role, const QString &name,
                                     const QString &literal);

    // --- Phrase history: statistics, limits and trimming (AnyDBDataHistory.cpp) ---
public:
    // The two limits of the phrase history in the phrase database's options
    // row: the newest N entries per phrase (historynum), the entries of the
    // last N days (historydays); 0 means no limit. Firebird keeps the count
    // limit as the largest files.doudp and no age limit.
    enum class THistoryLimit { Count, Days };
    struct THistoryStatistics {
        qint64 phraseCount = 0;  // phrases that have history
        qint64 historyCount = 0; // history entries in all
    };
    struct THistoryLimits {
        bool found = false; // the options row exists
        int historyNum = 0;
        int historyDays = 0;
    };
    // How long one trim may wait for the server's answer: a large history
    // takes far longer to delete than the usual reply time-out allows.
    static constexpr int HistoryTrimReplyTimeoutSeconds = 3600;

    // The statements, as sent to the back-end (escapes expanded).
    static QString HistoryStatisticsSql();
    static QString HistoryLimitsSql(TDriverType driverType);
    // Whether the phrase database can keep the limit (not the age limit on
    // Firebird: applying it there deletes once).
    static bool HistoryLimitStorable(THistoryLimit limit, TDriverType driverType);
    // Stores value as the limit, in one transaction; empty when the limit
    // cannot be stored.
    static QStringList HistoryStoreLimitSql(THistoryLimit limit, int value, TDriverType driverType);
    // Deletes what lies beyond the limit: all but the newest value entries of
    // every phrase, or the entries more than value whole days old, days
    // counted in the time base of the moddate values the back-end writes.
    static QString HistoryTrimSql(THistoryLimit limit, int value, TDriverType driverType);
    // The trim as it runs, in one transaction: HistoryTrimSql, and on SQLite
    // and MySQL the removal of texts and files whose entry is gone.
    static QStringList HistoryTrimStatements(THistoryLimit limit, int value, TDriverType driverType);

    // On the main connection (opened on the phrase database); raise EZubDBError.
    THistoryStatistics ReadHistoryStatistics();
    THistoryLimits ReadHistoryLimits();
    // Through ExecOnDB on the phrase database location with the role
    // "ZUBUSER": rows affected, or -1 with the error in LastDBError.
    int StoreHistoryLimit(const QString &APath, bool osAuth, TDriverType DriverType, THistoryLimit limit, int value);
    int TrimHistory(const QString &APath, bool osAuth, TDriverType DriverType, THistoryLimit limit, int value);

private:
    // Runs sql on the main query and hands its first row (if any) to onRow;
    // commits the main transaction. Raises EZubDBError.
    void readFirstRow(const QString &sql, const std::function<void(const DbQuery &)> &onRow);
    // After a failed statement: closes the main query and rolls the main
    // transaction back, ignoring failures, so nothing of it stays behind.
    void discardMainWork();
    // --- Primary keys on MySQL and the Galera check (AnyDBDataPrimaryKeys.cpp) ---
public:
    // The primary key a MySQL table gets: its unique NOT NULL column set, or
    // (no columns) the invisible auto-increment column pkid.
    struct TPrimaryKeyPlan {
        QString table;
        QStringList keyColumns;
    };
    // Every table of a database that the creation script gives a key which
    // older databases lack (the statistics database has no MySQL schema).
    static const QList<TPrimaryKeyPlan> &mySQLPrimaryKeyPlan(TZubDbKind kind);
    static QString mySQLInvisibleKeyColumn();
    // The statements that give one table its key; uniqueIndexToDrop: the
    // unique index on the key columns that the key replaces (none: empty).
    static QStringList mySQLPrimaryKeyStatements(const TPrimaryKeyPlan &plan, const QString &uniqueIndexToDrop);
    // Upgrade step, MySQL only (nothing on other back-ends): gives every
    // table of the open database (main connection) that lacks a primary key
    // the key the creation script gives it. The catalogue is checked before
    // each table and each table changes in one statement, so a run that was
    // interrupted is finished by the next and a second run changes nothing.
    // Returns the tables changed. Raises DbException; a key column set that
    // is not unique and NOT NULL raises too, and nothing of that table changes.
    QStringList ensureMySQLPrimaryKeys(TZubDbKind kind, TDriverType driverType);
    // The tables of the open MySQL database (main connection) that the key
    // step would change, in the order of the plan; one question to the
    // catalogue. Empty on other back-ends. Raises DbException.
    QStringList mySQLTablesWithoutPrimaryKey(TZubDbKind kind);
    // Whether the main connection's server is a node of a Galera cluster with
    // replication on (wsrep_on): its schema changes hold up the whole
    // cluster while they run. False for other servers and back-ends.
    // Raises DbException.
    bool isGaleraCluster();
    // What the upgrade and the primary key step say before they start on
    // such a cluster.
    static QString galeraSchemaChangeWarning();

    // --- Writes that are run again after a conflict (AnyDBDataRetry.cpp) ---
public:
    // How often a conflicting write is tried in all, and the pause before
    // the second try (it doubles with every further try).
    static constexpr int WriteAttempts = 5;
    static constexpr int WriteRetryPauseMs = 20;
    // Whether an error means that the transaction lost against a concurrent
    // writer and was rolled back, so running it again from the start is
    // safe: on MySQL a deadlock or a Galera cluster's certification conflict
    // (1213, also at commit) and a lock wait time-out (1205, which rolls back
    // the waiting statement; the retry rolls back the rest). Other back-ends
    // report their conflicts as before.
    static bool isWriteConflict(const DbException &e);
    static bool isWriteConflict(TDriverType backend, int nativeCode);
    // Runs work as one transaction on the main connection and commits it.
    // When it loses against a concurrent writer (isWriteConflict), the
    // transaction is rolled back and work runs again from its start, up to
    // WriteAttempts times in all; then the last error is raised (as
    // EZubDBError). Only for work that sets values of its own (the console's
    // block, unblock, rights, master, installer and limit writes), never for
    // work that writes what it read before the transaction. The conflicts
    // that were resolved by a retry reach neither OnDBError nor the log as
    // errors; the retry count goes to OnLog.
    void runRetryingWrite(const std::function<void()> &work);
    // ExecOnDB with the same retries: -1 only when the statement failed for
    // another reason or lost WriteAttempts times.
    int ExecOnDBRetrying(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                         const QString &QueryStr, int replyTimeoutSeconds = 0);
    int ExecOnDBRetrying(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                         const QStringList &statements, qsizetype counted, int replyTimeoutSeconds = 0);
    // The retries of the last retrying write (0: the first try went through).
    int LastWriteRetries() const { return fLastWriteRetries; }

private:
    // After a failed try: whether to try again (then it has paused and logged).
    bool retryAfterConflict(int attempt, TDriverType backend, int nativeCode, const QString &message);
    // Runs exec (an ExecOnDB) again after a write conflict, a bounded number
    // of times; its result.
    int retryingExec(TDriverType DriverType, const std::function<int()> &exec);
    int fLastWriteRetries = 0;
    // True while runRetryingWrite runs: a write conflict is then left to it
    // instead of being reported by the connection's error handler.
    bool fRetryingWrite = false;
    std::shared_ptr<const std::atomic_bool> m_workCancel;

    // --- Client installers in the registry's updates table
    // (AnyDBDataInstallers.cpp); main connection ---
public:
    // The highest stored version per installer type and install mode.
    struct TInstallerRow {
        int version = 0;
        int installType = 0; // 0 Windows, 1 Mac
        int installMode = 0; // 1 released to the clients, 0 held back
    };

    // Stores a file as installer unless its version is stored already (then
    // true without change), and removes older installers of the same type.
    // The file is streamed into the row, never read into memory whole. False
    // on any error, with the reason in LastDBError; an installer larger than
    // the server accepts is refused with a text that names the setting to
    // change. With expectedSha256 the stored value is read back and must
    // have that hash, else nothing is stored.
    // While the file streams, OnWorkBegin gives its size and OnWorkProgress
    // the bytes sent; a set work cancel flag (setWorkCancel) stops the
    // stream, and the whole store is rolled back (false, reason in
    // LastDBError).
    bool SendClientUpdate(const QString &AFileName, int AVer, int AType, int AMode,
                          const QByteArray &expectedSha256 = QByteArray());
    // A flag another thread may set to stop long work that can be stopped
    // safely (an installer streaming inside its transaction); nullptr: none.
    void setWorkCancel(std::shared_ptr<const std::atomic_bool> flag) { m_workCancel = std::move(flag); }
    bool workCancelled() const { return m_workCancel && m_workCancel->load(); }
    // The highest stored version of any type; 0 when none or on error. AMode
    // does not change the result.
    int MaxUpdateVersionForMode(int AMode);
    // The clients' side: saves the newest Windows installer newer than this
    // program's own version to SavePath, its extension replaced by that of
    // the stored file name. False when there is none (InstallMode 1) or on
    // error.
    bool CheckForClientUpdate(QString &SavePath, int &InstallMode);
    // The same with the version of the program that asks.
    bool CheckForClientUpdate(QString &SavePath, int &InstallMode, int ownVersion);
    // Releases (1) or holds back (0) every stored installer. Raises EZubDBError.
    void SetInstallMode(int mode);
    // Removes every stored installer. Raises EZubDBError.
    void DeleteInstallers();
    // The stored installers, highest version first; empty on error.
    QList<TInstallerRow> StoredInstallers();
    // Registered clients of product 0 below winVersion (Windows, OS 0) or
    // below macVersion (Mac, OS 1); *total: all registered clients. Raises
    // EZubDBError.
    int CountOutdatedClients(int winVersion, int macVersion, int *total);
    // The newest known Windows client version in the options row. Raises EZubDBError.
    void SetMaxZubVer(int version);
    // The oldest registered Windows client (os 0, product 0); 0 when there
    // is none or on error.
    int OldestClientVersion();


    // --- SQL Server: where the instance listens (AnyDBDataSqlServer.cpp);
    // main connection ---
public:
    struct TMSServerAddress {
        QString server; // the machine name, else the address of the TCP endpoint; empty when unknown
        QString port;   // the TCP port; empty when unknown
    };
    // The statements, as sent.
    static QString MSServerNameSql();
    static QString MSServerPortSql();
    static QString MSServerEndpointSql();
    // The server's machine name and TCP port; without a machine name, the
    // address and port of the TCP endpoint. Never raises: a failing
    // statement counts as no answer (the error is remembered).
    TMSServerAddress ReadMSServerAddress();

private:
    // MySQL: false, with the reason remembered, when size exceeds what the
    // server takes in one value (max_allowed_packet).
    bool installerFitsServer(qint64 size);
    static QString installerTooLargeText(qint64 size, qint64 limit);
};
