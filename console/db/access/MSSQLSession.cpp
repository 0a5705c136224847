/*
 * Holds one ODBC environment and connection handle together with the statement handles allocated
 * on them, and keeps a cancel from another thread in step with the statement that runs. connect
 * opens the link with autocommit off. Statements come from allocStatement and go back through
 * freeStatement, so disconnect can free whatever is left. Running records the outermost execution
 * under m_runLock so interrupt knows which handle to cancel, and its destructor waits for that
 * cancel to finish before the handle can go. An interrupt sets a lasting flag that makes
 * requireOpen and every new Running refuse until the next connect. A statement with rows not yet
 * read registers a callback through setOpenCursor, and settleCursor runs it before a transaction
 * ends or a setting changes.
 */
#include "MSSQLSession.h"

#include "MSSQLConnectionString.h"
#include "MSSQLErrors.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <thread>

namespace {

using MSSQLErrors::succeeded;

// The caller owns the returned handle and must free it. The result of setting the ODBC version is
// not checked.
SQLHENV allocEnvironment()
{
    SQLHENV env = SQL_NULL_HENV;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw MSSQLErrors::make(QStringLiteral("The ODBC driver manager could not be initialised"),
                                TDBErrorKind::ekOther);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return env;
}

} // namespace

MSSQLSession::~MSSQLSession()
{
    disconnect();
}

void MSSQLSession::connect(const ConnectionParams &params)
{
    // Drops any earlier link first, so the session can be connected again.
    disconnect();
    // Checked before any handle exists, so a refusal has nothing to free.
    const QString refused = MSSQLConnectionString::problem(params);
    if (!refused.isEmpty())
        throw DbException(dtMSSQL, refused, TDBErrorKind::ekOther);
    SQLHENV env = allocEnvironment();
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // The diagnostics are read before the handle is freed, because they live on the handle.
        const DbException error = MSSQLErrors::fromHandle(SQL_HANDLE_ENV, env,
                                                          QStringLiteral("No ODBC connection handle"));
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw error;
    }
    bool ok = false;
    // A LoginTimeout that is not a number, or is 0, leaves the driver's default.
    const uint timeout = params.value(QStringLiteral("LoginTimeout")).toUInt(&ok);
    if (ok && timeout > 0)
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(std::uintptr_t(timeout)), 0);
    // A server that stops answering must not hold a request without bound:
    // the connection time-out covers requests other than statements, the
    // query time-out (set on every statement handle) the statements.
    m_replyTimeout = params.replyTimeoutSeconds();
    SQLSetConnectAttr(dbc, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(std::uintptr_t(m_replyTimeout)), 0);

    const QString connectionString = MSSQLConnectionString::build(params);
    // The length is counted in UTF-16 code units, which matches the W function.
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr,
                                           const_cast<SQLWCHAR *>(connectionString.utf16()),
                                           SQLSMALLINT(connectionString.size()), nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT);
    if (!succeeded(rc)) {
        const DbException error = MSSQLErrors::fromHandle(SQL_HANDLE_DBC, dbc,
                                                          QStringLiteral("Connecting through ODBC failed"));
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw error;
    }
    // With autocommit off, statements build up in a transaction until commit or rollback. A
    // failure here has to disconnect too, since the link is already made.
    if (!succeeded(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        const DbException error = MSSQLErrors::fromHandle(SQL_HANDLE_DBC, dbc,
                                                          QStringLiteral("Autocommit could not be switched off"));
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw error;
    }
    // The handles are stored only after every step has succeeded, so a connect that throws leaves
    // m_dbc null from the disconnect above.
    m_env = env;
    m_dbc = dbc;
    m_inTransaction = false;
    // The flags are reset under the lock that interrupt takes; clearing m_interrupted makes
    // requireOpen accept calls again.
    std::lock_guard<std::mutex> lock(m_runLock);
    m_linked = true;
    m_interrupted.store(false);
}

// Returns false only when no link is up. The flag is set even when nothing runs, so the next
// Running or requireOpen refuses. A cancel already under way is not started a second time.
bool MSSQLSession::interrupt()
{
    std::lock_guard<std::mutex> lock(m_runLock);
    if (!m_linked)
        return false;
    m_interrupted.store(true);
    if (!m_running || m_cancelling)
        return true;
    // The handle stays valid: the owner's Running waits for the cancel
    // before it lets go of the statement. The thread holds the session.
    m_cancelling = true;
    // The cancel runs on a detached thread so interrupt returns at once. The captured shared_ptr
    // keeps the session alive, and the thread takes the lock again only to clear m_cancelling and
    // wake ~Running.
    std::thread([self = shared_from_this(), stmt = m_running] {
        SQLCancel(stmt);
        std::lock_guard<std::mutex> done(self->m_runLock);
        self->m_cancelling = false;
        self->m_cancelDone.notify_all();
    }).detach();
    return true;
}

MSSQLSession::Running::Running(MSSQLSession &session, void *stmt)
    : m_session(session)
{
    std::lock_guard<std::mutex> lock(session.m_runLock);
    // Refuses before it counts anything, so the destructor does not run for a Running that never
    // started.
    if (session.m_interrupted.load())
        throw MSSQLErrors::make(QStringLiteral("The connection to the database server was given up"),
                                TDBErrorKind::ekServerGone);
    // Only the outermost Running records the handle; nested ones only raise the depth.
    if (session.m_runDepth++ == 0) {
        session.m_running = stmt;
        m_outermost = true;
    }
}

MSSQLSession::Running::~Running()
{
    std::unique_lock<std::mutex> lock(m_session.m_runLock);
    --m_session.m_runDepth;
    if (!m_outermost)
        return;
    // Waits for a cancel under way, so the caller frees the handle only after SQLCancel has
    // returned; clearing m_running stops later interrupts from touching it.
    m_session.m_cancelDone.wait(lock, [this] { return !m_session.m_cancelling; });
    m_session.m_running = nullptr;
}

DbException MSSQLSession::statementError(void *stmt, const QString &what) const
{
    const DbException error = MSSQLErrors::fromHandle(SQL_HANDLE_STMT, stmt, what);
    // After an interrupt, any statement failure is reported as ekServerGone, with the driver's
    // message kept in parentheses.
    if (!m_interrupted.load())
        return error;
    return MSSQLErrors::make(
        QStringLiteral("The wait for the database server was ended; the connection was closed. (%1)")
            .arg(error.message()),
        TDBErrorKind::ekServerGone);
}

void MSSQLSession::disconnect()
{
    m_cursorOwner = nullptr;
    m_bufferRest = nullptr;
    {
        // m_linked is cleared first, under the lock, so a concurrent interrupt returns false
        // instead of starting a cancel.
        std::lock_guard<std::mutex> lock(m_runLock);
        m_linked = false;
    }
    if (m_dbc) {
        for (void *stmt : std::as_const(m_statements))
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        m_statements.clear();
        // An open transaction is committed unless the link was given up. m_interrupted is not
        // reset here; only connect resets it.
        if (m_inTransaction && !m_interrupted.load())
            SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT); // failure cannot be reported here
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }
    // Each handle is null-checked, so a second disconnect only clears the flags.
    if (m_env) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = nullptr;
    }
    m_inTransaction = false;
}

void MSSQLSession::requireOpen() const
{
    if (!m_dbc)
        throw MSSQLErrors::make(QStringLiteral("Not connected to the database server"), TDBErrorKind::ekServerGone);
    if (m_interrupted.load())
        throw MSSQLErrors::make(QStringLiteral("The connection to the database server was given up"),
                                TDBErrorKind::ekServerGone);
}

// Replaces any earlier registration without running its callback.
void MSSQLSession::setOpenCursor(void *owner, std::function<void()> bufferRest)
{
    m_cursorOwner = owner;
    m_bufferRest = std::move(bufferRest);
}

void MSSQLSession::clearOpenCursor(void *owner)
{
    // A statement that is no longer the owner cannot clear a later statement's registration.
    if (m_cursorOwner != owner)
        return;
    m_cursorOwner = nullptr;
    m_bufferRest = nullptr;
}

void MSSQLSession::settleCursor()
{
    if (!m_cursorOwner)
        return;
    // The statement clears itself when it has read the rest.
    const std::function<void()> bufferRest = std::move(m_bufferRest);
    m_cursorOwner = nullptr;
    m_bufferRest = nullptr;
    bufferRest();
}

void *MSSQLSession::allocStatement()
{
    requireOpen();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt)))
        throw MSSQLErrors::fromHandle(SQL_HANDLE_DBC, m_dbc, QStringLiteral("No ODBC statement handle"));
    // Each handle gets the current reply limit as its query time-out, and the set lets
    // setReplyLimit and disconnect reach it.
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(std::uintptr_t(m_replyTimeout)), 0);
    m_statements.insert(stmt);
    return stmt;
}

void MSSQLSession::freeStatement(void *stmt)
{
    // Only handles in the set are freed, so a handle that disconnect has already freed, or null,
    // is ignored.
    if (stmt && m_statements.remove(stmt))
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

void MSSQLSession::endTransaction(short completionType)
{
    requireOpen();
    // The open cursor is settled even when no transaction is open.
    settleCursor();
    if (!m_inTransaction)
        return;
    // The flag is cleared before SQLEndTran, so it stays false even when ending the transaction
    // fails.
    m_inTransaction = false;
    if (!succeeded(SQLEndTran(SQL_HANDLE_DBC, m_dbc, completionType)))
        throw MSSQLErrors::fromHandle(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Ending the transaction failed"));
}

void MSSQLSession::commit()
{
    endTransaction(SQL_COMMIT);
}

void MSSQLSession::rollback()
{
    endTransaction(SQL_ROLLBACK);
}

void MSSQLSession::setAutocommit(bool on)
{
    requireOpen();
    settleCursor();
    // Pending work is committed before autocommit changes.
    commit();
    const auto value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    if (!succeeded(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(std::uintptr_t(value)), 0)))
        throw MSSQLErrors::fromHandle(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Autocommit could not be switched"));
    m_autocommit = on;
}

void MSSQLSession::setReplyLimit(int seconds)
{
    // Ignored while closed or when seconds is 0 or less. Otherwise it updates the connection,
    // every existing statement, and the value for new statements.
    if (!m_dbc || seconds <= 0)
        return;
    m_replyTimeout = seconds;
    const auto value = reinterpret_cast<SQLPOINTER>(std::uintptr_t(seconds));
    SQLSetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_TIMEOUT, value, 0);
    for (void *stmt : std::as_const(m_statements))
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, value, 0);
}

void MSSQLSession::setIsolation(TIsolation isolation)
{
    requireOpen();
    settleCursor();
    // Commits first, so the new level starts with a new transaction.
    commit();
    // SQL Server's snapshot level (msodbcsql's SQL_TXN_SS_SNAPSHOT); drivers
    // that do not know the attribute value get the session statement.
    constexpr std::uintptr_t kSnapshot = 0x20;
    const bool snapshot = isolation == TIsolation::Snapshot;
    const std::uintptr_t level = snapshot ? kSnapshot : std::uintptr_t(SQL_TXN_READ_COMMITTED);
    if (succeeded(SQLSetConnectAttr(m_dbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(level), 0)))
        return;
    const QString sql = snapshot ? QStringLiteral("SET TRANSACTION ISOLATION LEVEL SNAPSHOT")
                                 : QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    // This handle is private and kept out of m_statements, so every path below frees it directly.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt)))
        throw MSSQLErrors::fromHandle(SQL_HANDLE_DBC, m_dbc, QStringLiteral("No ODBC statement handle"));
    SQLRETURN rc = SQL_ERROR;
    try {
        // Wrapped in Running so interrupt can cancel it; if Running throws because of an earlier
        // interrupt, the handle is freed.
        Running running(*this, stmt);
        rc = SQLExecDirectW(stmt, const_cast<SQLWCHAR *>(sql.utf16()), SQLINTEGER(sql.size()));
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw;
    }
    if (!succeeded(rc)) {
        const DbException error = statementError(stmt, QStringLiteral("The isolation level could not be set"));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw error;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

QStringList MSSQLSession::installedDrivers()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    try {
        env = allocEnvironment();
    } catch (const DbException &) {
        // An environment that cannot be allocated gives an empty list instead of an error.
        return names;
    }
    SQLWCHAR description[512];
    SQLWCHAR attributes[2048];
    SQLSMALLINT descriptionLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (succeeded(SQLDriversW(env, direction, description, SQLSMALLINT(std::size(description)),
                                 &descriptionLength, attributes, SQLSMALLINT(std::size(attributes)),
                                 &attributesLength))) {
        // Names longer than the buffer are cut to the buffer's size less one.
        const int length = qMin<int>(descriptionLength, int(std::size(description)) - 1);
        names << QString::fromUtf16(reinterpret_cast<const char16_t *>(description), length);
        // SQL_FETCH_FIRST starts the walk and SQL_FETCH_NEXT continues it until the call stops
        // succeeding.
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}
