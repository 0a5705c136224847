/*
 * Opens the phrases, client registry and statistics databases on Firebird, MSSQL, SQLite or MySQL.
 * The three public Open methods all go through openMain, which checks the location length, works
 * out the read-only state for SQLite phrases, builds the parameter list with BuildMainParams,
 * connects, applies session settings and runs the version procedure for the kind. Exceptions
 * become open results, and driver errors go through failureResult, which can call the kind's
 * Create method when the error means the database is missing and creation is allowed. A registry
 * open that succeeded, or that found a newer database, then applies session settings and registers
 * event alerts.
 */
#include "AnyDBDataU.h"

#include "DbEventAlerter.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "Secrets.h"
#include "SqlUtils.h"
#include "ZubExceptions.h"

#include <QFileInfo>
#include <QMetaMethod>

// The open operations of the three databases: the parameter list per
// database and back-end, the steps after connecting, and the mapping of
// failures to open results.

namespace {

// Native codes that decide an open result.
constexpr int MSSQLLoginFailed = 18456;       // login failed; also a database that does not exist
constexpr int FirebirdIoError = 335544344;    // I/O error opening the database file
constexpr int MySQLLoginRejected1105 = 1105;  // what older servers report for a rejected login
constexpr int MySQLAccessDenied = 1045;       // MariaDB and MySQL: access denied for the user
constexpr int MySQLUnknownDatabase = 1049;

// Passed as SQLiteAdvanced for every SQLite database kind, not only for phrases.
const QString SQLiteAdvanced =
    QStringLiteral("page_size=4096;cache_size=20000;soft_heap_limit=1073741824;temp_store=FILE");

// Used only in the error raised when a kind has no database on a back-end. The empty return after
// the switch is reached only for a value outside the three enumerators.
QString databaseKindName(TZubDbKind kind)
{
    switch (kind) {
    case TZubDbKind::Phrases:
        return QStringLiteral("phrases");
    case TZubDbKind::License:
        return QStringLiteral("client registry");
    case TZubDbKind::Stats:
        return QStringLiteral("statistics");
    }
    return QString();
}

} // namespace

// With operating-system authentication the user name and password are not sent at all, so they may
// be empty.
void TAnyDBData::addCredentials(ConnectionParams &p, bool osAuth, const QString &user, const QString &password)
{
    if (osAuth) {
        p.add(QStringLiteral("OSAuthent"), QStringLiteral("Yes"));
    } else {
        p.add(QStringLiteral("User_Name"), user);
        p.add(QStringLiteral("Password"), password);
    }
}

// The phrases connections on Firebird and MySQL are built without this parameter.
void TAnyDBData::addLoginTimeout(ConnectionParams &p)
{
    p.add(QStringLiteral("LoginTimeout"), QString::number(LoginTimeoutSeconds));
}

// Builds the whole parameter list for one main connection: DriverID first, then a refusal when the
// kind has no database on that back-end, then keys for that back-end. databasePart is the location
// with the server already split off, and only MSSQL passes it through databaseName. readOnly
// matters only for SQLite phrases, and odbcDriver only for MSSQL.
ConnectionParams TAnyDBData::BuildMainParams(TZubDbKind kind, TDriverType driverType, const QString &server,
                                             const QString &databasePart, const QString &role, bool osAuth,
                                             const QString &userName, const QString &password, bool readOnly,
                                             const QString &odbcDriver)
{
    ConnectionParams p;
    p.add(QStringLiteral("DriverID"), DbTypes::driverId(driverType));

    // Throws instead of returning a list, so openMain's handlers turn it into a failed open before
    // connectDatabase runs. An example is the registry on SQLite.
    if (!BackendHasDatabase(kind, driverType)) {
        throw EZubException(QStringLiteral("The %1 database does not exist on %2")
                                .arg(databaseKindName(kind), DbTypes::driverId(driverType)));
    }

    switch (driverType) {
    case dtFirebird:
        p.add(QStringLiteral("Server"), server);
        p.add(QStringLiteral("Database"), databasePart);
        p.add(QStringLiteral("RoleName"), role);
        // The phrases connection carries the same credentials as the others
        // but no login time-out: without credentials the client library would
        // fall back on defaults that a Linux server does not grant.
        addCredentials(p, osAuth, userName, password);
        if (kind != TZubDbKind::Phrases)
            addLoginTimeout(p);
        break;
    case dtMSSQL:
        p.add(QStringLiteral("Server"), server);
        p.add(QStringLiteral("Database"), databaseName(databasePart));
        // Phrases on MSSQL turn off MARS and extended metadata, while the other kinds keep the
        // driver defaults.
        if (kind == TZubDbKind::Phrases) {
            p.add(QStringLiteral("MARS"), QStringLiteral("No"));
            p.add(QStringLiteral("ExtendedMetadata"), QStringLiteral("False"));
        }
        addMSSQLEncryption(p);
        addCredentials(p, osAuth, userName, password);
        addLoginTimeout(p);
        // The ODBC driver that carries the connection (chosen at construction).
        if (!odbcDriver.isEmpty())
            p.add(QStringLiteral("ODBCDriver"), odbcDriver);
        break;
    case dtSQLite:
        p.add(QStringLiteral("Database"), databasePart);
        // ReadOnly is used only for phrases. A registry or statistics file opens as CreateUTF8
        // even when readOnly is true.
        p.add(QStringLiteral("OpenMode"),
              readOnly && kind == TZubDbKind::Phrases ? QStringLiteral("ReadOnly") : QStringLiteral("CreateUTF8"));
        p.add(QStringLiteral("LockingMode"), QStringLiteral("EXCLUSIVE"));
        p.add(QStringLiteral("LoginPrompt"), QStringLiteral("False"));
        p.add(QStringLiteral("SQLiteAdvanced"), SQLiteAdvanced);
        // Only the phrases file is encrypted, and its password comes from Secrets rather than from
        // the caller's credentials.
        if (kind == TZubDbKind::Phrases) {
            p.add(QStringLiteral("Encrypt"), QStringLiteral("aes-ecb-256"));
            p.add(QStringLiteral("Password"), Secrets::value(Secrets::SQLiteFilePassword));
        }
        break;
    case dtMySQL:
        p.add(QStringLiteral("Server"), server);
        p.add(QStringLiteral("Database"), databasePart);
        // Phrases on MySQL always send the user and password, ignore osAuth and the role, and
        // carry no login time-out.
        if (kind == TZubDbKind::Phrases) {
            p.add(QStringLiteral("User_Name"), userName);
            p.add(QStringLiteral("Password"), password);
        } else {
            p.add(QStringLiteral("RoleName"), role);
            addCredentials(p, osAuth, userName, password);
            addLoginTimeout(p);
        }
        break;
    }
    return p;
}

// Returns true and records the error when APath is longer than MaxLocationLength. A path of
// exactly that length passes.
bool TAnyDBData::refuseOverlongLocation(const QString &APath)
{
    if (APath.size() <= MaxLocationLength)
        return false;
    // The location itself stays out of the message: it is too long to show.
    rememberError(QStringLiteral("The database location is too long (%1 characters); no database server or file "
                                 "accepts more than %2.")
                      .arg(APath.size())
                      .arg(MaxLocationLength));
    return true;
}

TOpenResult TAnyDBData::OpenPhrasesDatabase(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                                    bool CanCreate, bool CanUpdate, const QString &UsrName, const QString &Pwd,
                                    bool OpenReadOnly)
{
    // If either the user name or the password is empty, both are replaced by the shared client
    // pair, so a half-filled login is never sent.
    QString user = UsrName;
    QString password = Pwd;
    if (user.isEmpty() || password.isEmpty()) {
        user = sharedClientUser();
        password = sharedClientPassword();
    }
    return TOpenResult(openMain(TZubDbKind::Phrases, APath, PhrasesVersion, user, password, Role, osAuth, DriverType, CanCreate,
                    CanUpdate, OpenReadOnly));
}

TOpenResult TAnyDBData::OpenLicenseDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                    const QString &Role, bool osAuth, TDriverType DriverType, bool CanCreate,
                                    bool CanUpdate)
{
    return TOpenResult(openMain(TZubDbKind::License, APath, AVer, UsrName, Pwd, Role, osAuth, DriverType, CanCreate, CanUpdate,
                    false));
}

TOpenResult TAnyDBData::OpenStatsDatabase(const QString &APath, int AVer, const QString &UsrName, const QString &Pwd,
                                  const QString &Role, bool osAuth, TDriverType DriverType, bool CanCreate,
                                  bool CanUpdate)
{
    return TOpenResult(openMain(TZubDbKind::Stats, APath, AVer, UsrName, Pwd, Role, osAuth, DriverType, CanCreate, CanUpdate,
                    false));
}

// Returns an or* result code. The create lambda captures everything by reference, so failureResult
// can later call the kind's Create method with the same arguments. Phrases creation gets true as
// its last argument.
int TAnyDBData::openMain(TZubDbKind kind, const QString &APath, int AVer, QString UsrName, QString Pwd,
                         const QString &Role, bool osAuth, TDriverType DriverType, bool CanCreate, bool CanUpdate,
                         bool OpenReadOnly)
{
    // Checked before the try block, so an overlong path never reaches splitLocation or the
    // connection.
    if (refuseOverlongLocation(APath))
        return orFailed;
    auto create = [&]() -> int {
        switch (kind) {
        case TZubDbKind::Phrases:
            return CreatePhrasesDatabase(APath, AVer, UsrName, Pwd, osAuth, DriverType, true);
        case TZubDbKind::License:
            return CreateLicenseDatabase(APath, AVer, UsrName, Pwd, osAuth, DriverType);
        case TZubDbKind::Stats:
            return CreateStatsDatabase(APath, AVer, UsrName, Pwd, osAuth, DriverType);
        }
        return orFailed;
    };

    int result = orFailed;
    try {
        QString database = APath;
        // splitLocation removes the server from database in place and returns it. For SQLite the
        // remainder is the file path that is checked below.
        const QString server = splitLocation(database);
        bool readOnly = false;

        if (DriverType == dtSQLite) {
            if (kind == TZubDbKind::Phrases) {
                // The read-only attribute: no write permission bit set (root
                // could still write), or a file this user cannot write.
                const QFileInfo file(database);
                const QFileDevice::Permissions writeBits =
                    QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
                // For example, a file with mode 0444 gives readOnly true even for root because no
                // write bit is set. A missing file counts as writable so that it can be created.
                readOnly = OpenReadOnly
                    || (file.exists() && (!file.isWritable() || !(file.permissions() & writeBits)));
                fIsReadOnly = readOnly;
                // The creation makes the file only when it is missing.
                if (create() == orFailed)
                    return orFailed;
            } else if (kind == TZubDbKind::Stats && !QFileInfo::exists(database)) {
                // The new file stays connected.
                return CreateStatsDatabase(APath, AVer, UsrName, Pwd, osAuth, DriverType);
            }
        } else if (kind == TZubDbKind::Phrases) {
            // Server back-ends never mark phrases read-only, which clears any state left by an
            // earlier SQLite open.
            fIsReadOnly = false;
        }

        resetMainConnection();
        // The assignment replaces the whole parameter list.
        m_database->params() = BuildMainParams(kind, DriverType, server, database, Role, osAuth, UsrName, Pwd,
                                               readOnly, fMSSQLDriver);
        // All three transaction objects on the main connection get the nowait parameter, but only
        // for Firebird and for MySQL opens other than phrases.
        if (DriverType == dtFirebird || (DriverType == dtMySQL && kind != TZubDbKind::Phrases)) {
            for (DbTransaction *t : {m_transaction.get(), m_transaction2.get(), m_lockTransaction.get()})
                t->params() << QStringLiteral("nowait");
        }
        connectDatabase(m_database.get());
        applyOpenFetchOptions(DriverType);

        // The registry skips session settings here and applies them after the try block, including
        // when the database is newer than the program.
        if (kind != TZubDbKind::License) {
            applySessionSettings(m_query.get(), DriverType);
            if (kind == TZubDbKind::Phrases && DriverType == dtSQLite)
                registerSQLiteFunctions();
        }

        // The version procedures may throw the EZubSQL exceptions caught below, which become the
        // update-needed, client-outdated or create-needed results.
        switch (kind) {
        case TZubDbKind::Phrases:
            ProcVersionChangesPhrases(AVer, CanUpdate, DriverType);
            break;
        case TZubDbKind::License:
            ProcVersionChanges(AVer, CanUpdate, DriverType);
            break;
        case TZubDbKind::Stats:
            ProcVersionChangesStats(AVer, CanUpdate, DriverType);
            break;
        }
        result = orOk;
    } catch (const DbException &e) {
        rememberError(e);
        // failureResult may call create, and then the result of the new database's open is
        // returned.
        result = failureResult(kind, e, CanCreate, create);
    } catch (const EZubSQLUpdateNeeded &e) {
        rememberError(e);
        result = orUpdateNeeded;
    } catch (const EZubSQLOutdated &e) {
        rememberError(e);
        result = orClientOutdated;
    } catch (const EZubSQLCreateNeeded &e) {
        rememberError(e);
        // A phrases open has no create-needed answer for its caller, so it fails outright.
        result = kind == TZubDbKind::Phrases ? orFailed : orCreateNeeded;
    } catch (const std::exception &e) {
        rememberError(e);
        result = orFailed;
    } catch (...) {
        rememberError(QStringLiteral("Unknown error"));
        result = orFailed;
    }

    // The registry open goes on with the session settings and the event
    // alerter when the database opened, also when it is newer than this program.
    if (kind == TZubDbKind::License && (result == orOk || result == orClientOutdated)) {
        // A failure here replaces orClientOutdated as well as orOk.
        try {
            applySessionSettings(m_query.get(), DriverType);
            registerEvents(DriverType);
        } catch (const DbException &e) {
            rememberError(e);
            result = orFailed;
        } catch (const std::exception &e) {
            rememberError(e);
            result = orFailed;
        }
    }
    return result;
}

// Chooses the result from the exception's back-end and native code. For example, MySQL 1049 on a
// statistics open gives orFailed, because only phrases and registry opens look at MySQL codes. The
// same code on a registry open with CanCreate calls create and returns its result.
int TAnyDBData::failureResult(TZubDbKind kind, const DbException &e, bool CanCreate,
                              const std::function<int()> &create)
{
    switch (e.backend()) {
    case dtMSSQL:
        // Login failure is also what the server reports for a database that
        // does not exist.
        if (e.nativeCode() == MSSQLLoginFailed && CanCreate)
            return create();
        return orFailed;
    case dtFirebird:
        // The error kind for a bad login is checked before the I/O code, so a wrong password never
        // leads to creation.
        if (e.kind() == TDBErrorKind::ekUserPwdInvalid)
            return orLoginRejected;
        if (e.nativeCode() == FirebirdIoError && CanCreate)
            return create();
        return orFailed;
    case dtMySQL:
        if (kind == TZubDbKind::Phrases || kind == TZubDbKind::License) {
            // MariaDB rejects a wrong user name or password with 1045; 1105
            // is kept for the servers that answer with it.
            if (e.nativeCode() == MySQLLoginRejected1105 || e.nativeCode() == MySQLAccessDenied)
                return orLoginRejected;
            if (e.nativeCode() == MySQLUnknownDatabase && CanCreate)
                return create();
        }
        return orFailed;
    // Missing SQLite files are created earlier in openMain, so no driver error leads to creation
    // here.
    case dtSQLite:
        return orFailed;
    }
    return orFailed;
}

// Does nothing unless something is connected to OnEventAlert. The name list is cleared on every
// back-end, but only Firebird adds the UPDATE1 event and activates the alerter.
void TAnyDBData::registerEvents(TDriverType driverType)
{
    static const QMetaMethod alertSignal = QMetaMethod::fromSignal(&TAnyDBData::OnEventAlert);
    if (!isSignalConnected(alertSignal))
        return;
    m_alerter->names().clear();
    if (driverType == dtFirebird) {
        m_alerter->names() << QStringLiteral("UPDATE1");
        m_alerter->setActive(true);
    }
}

// Phrases exist on every back-end, the registry on all but SQLite, and statistics on all but
// MySQL.
bool TAnyDBData::BackendHasDatabase(TZubDbKind kind, TDriverType driverType)
{
    return kind == TZubDbKind::Phrases || (kind == TZubDbKind::License && driverType != dtSQLite)
           || (kind == TZubDbKind::Stats && driverType != dtMySQL);
}
