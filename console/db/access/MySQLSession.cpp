#include "MySQLSession.h"

#include "MySQLErrors.h"

#include <mysql.h>
#include <ma_pvio.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr unsigned int kDefaultPort = 3306;

} // namespace

MySQLSession::~MySQLSession()
{
    disconnect();
}

void MySQLSession::splitServer(const QString &server, const QString &port, QString *host, unsigned int *portNumber)
{
    QString h = server.trimmed();
    unsigned int p = 0;
    const qsizetype slash = h.indexOf(u'/');
    if (slash >= 0) {
        p = h.mid(slash + 1).trimmed().toUInt();
        h = h.left(slash).trimmed();
    }
    bool ok = false;
    const unsigned int explicitPort = port.trimmed().toUInt(&ok);
    if (ok && explicitPort > 0)
        p = explicitPort;
    *host = h;
    *portNumber = p > 0 ? p : kDefaultPort;
}

void MySQLSession::connect(const ConnectionParams &params)
{
    disconnect();

    MYSQL *mysql = mysql_init(nullptr);
    if (!mysql)
        throw MySQLErrors::make(QStringLiteral("Out of memory initialising the MySQL client"), TDBErrorKind::ekOther);

    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(mysql, MYSQL_INIT_COMMAND, "SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    // Statements quote text by doubling single quotes; without backslash
    // escapes a backslash in a value cannot end a literal early.
    mysql_options(mysql, MYSQL_INIT_COMMAND, "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    // A server that stops answering (frozen, cable pulled) ends a read or
    // write after this time with CR_SERVER_LOST instead of holding the caller.
    const unsigned int replyTimeout = unsigned(params.replyTimeoutSeconds());
    // The connect time-out bounds every wait of the handshake; without one
    // the client library waits for the server's greeting for ever, and a
    // frozen server still accepts TCP connections. So the reply time-out
    // stands in for a missing login time-out.
    bool ok = false;
    const unsigned int loginTimeout = params.value(QStringLiteral("LoginTimeout")).toUInt(&ok);
    const unsigned int connectTimeout = ok && loginTimeout > 0 ? loginTimeout : replyTimeout;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &replyTimeout);
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &replyTimeout);

    QString host;
    unsigned int port = 0;
    splitServer(params.value(QStringLiteral("Server")), params.value(QStringLiteral("Port")), &host, &port);
    const QByteArray hostUtf8 = host.toUtf8();
    const QByteArray user = params.value(QStringLiteral("User_Name")).toUtf8();
    const QByteArray password = params.value(QStringLiteral("Password")).toUtf8();
    const QByteArray database = params.value(QStringLiteral("Database")).toUtf8();

    // Matched rows as the affected count (an UPDATE that writes the same
    // values still counts its rows); results of procedures can be read.
    const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
    if (!mysql_real_connect(mysql, hostUtf8.isEmpty() ? nullptr : hostUtf8.constData(),
                            user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), port, nullptr, flags)) {
        const DbException error = MySQLErrors::fromConnection(mysql);
        mysql_close(mysql);
        throw error;
    }
    if (mysql_autocommit(mysql, 0) != 0) {
        const DbException error = MySQLErrors::fromConnection(mysql);
        mysql_close(mysql);
        throw error;
    }
    // A duplicate of the socket for interrupt(): the client library may
    // close its own descriptor (a lost connection) while another thread
    // interrupts; the duplicate keeps naming this connection's socket.
    const my_socket socket = mysql_get_socket(mysql);
    const int link = socket >= 0 ? fcntl(socket, F_DUPFD_CLOEXEC, 0) : -1;
    m_mysql = mysql;
    m_inTransaction = false;
    std::lock_guard<std::mutex> lock(m_linkLock);
    m_link = link;
    m_interrupted.store(false);
}

bool MySQLSession::interrupt()
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    if (m_link < 0)
        return false;
    // A blocked recv or poll wakes up to the end of the stream; a send fails.
    ::shutdown(m_link, SHUT_RDWR);
    m_interrupted.store(true);
    return true;
}

DbException MySQLSession::givenUp(const DbException &cause) const
{
    return MySQLErrors::make(
        QStringLiteral("The wait for the database server was ended; the connection was closed. (%1)")
            .arg(cause.message()),
        TDBErrorKind::ekServerGone, unsigned(cause.nativeCode()), cause.sqlState());
}

DbException MySQLSession::connectionError() const
{
    const DbException error = MySQLErrors::fromConnection(m_mysql);
    return m_interrupted.load() ? givenUp(error) : error;
}

DbException MySQLSession::statementError(MYSQL_STMT *stmt) const
{
    const DbException error = MySQLErrors::fromStatement(stmt);
    return m_interrupted.load() ? givenUp(error) : error;
}

void MySQLSession::setReplyLimit(int seconds)
{
    if (!m_mysql || seconds <= 0)
        return;
    // The options keep the value for a reconnect; the open socket took its
    // time-outs at connect and is given them through its own interface.
    const unsigned int value = unsigned(seconds);
    mysql_options(m_mysql, MYSQL_OPT_READ_TIMEOUT, &value);
    mysql_options(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &value);
    MARIADB_PVIO *pvio = m_mysql->net.pvio;
    if (pvio && pvio->methods && pvio->methods->set_timeout) {
        pvio->methods->set_timeout(pvio, PVIO_READ_TIMEOUT, seconds);
        pvio->methods->set_timeout(pvio, PVIO_WRITE_TIMEOUT, seconds);
    }
}

void MySQLSession::disconnect()
{
    if (!m_mysql)
        return;
    if (m_inTransaction && !m_interrupted.load())
        mysql_commit(m_mysql); // a failure here cannot be reported; the server rolls back
    mysql_close(m_mysql);
    m_mysql = nullptr;
    m_inTransaction = false;
    std::lock_guard<std::mutex> lock(m_linkLock);
    if (m_link >= 0)
        ::close(m_link);
    m_link = -1;
}

void MySQLSession::requireOpen() const
{
    if (!m_mysql)
        throw MySQLErrors::make(QStringLiteral("Not connected to the MySQL server"), TDBErrorKind::ekServerGone);
    if (m_interrupted.load())
        throw MySQLErrors::make(QStringLiteral("The connection to the database server was given up"),
                                TDBErrorKind::ekServerGone);
}

void MySQLSession::execText(const QString &sql)
{
    requireOpen();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
        throw connectionError();
    // Drop any result sets (procedures may return several).
    do {
        if (MYSQL_RES *res = mysql_store_result(m_mysql))
            mysql_free_result(res);
        else if (mysql_field_count(m_mysql) != 0)
            throw connectionError();
    } while (mysql_next_result(m_mysql) == 0);
    if (mysql_errno(m_mysql) != 0)
        throw connectionError();
}

void MySQLSession::beginIfNeeded()
{
    if (m_inTransaction)
        return;
    execText(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
    m_inTransaction = true;
}

void MySQLSession::commit()
{
    requireOpen();
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (mysql_commit(m_mysql) != 0)
        throw connectionError();
}

void MySQLSession::rollback()
{
    requireOpen();
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (mysql_rollback(m_mysql) != 0)
        throw connectionError();
}
