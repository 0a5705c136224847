#include "MySQLBackend.h"

#include "MySQLSession.h"
#include "MySQLStatement.h"
#include "MySQLTransaction.h"

MySQLBackend::MySQLBackend()
    : m_session(std::make_shared<MySQLSession>())
{
}

MySQLBackend::~MySQLBackend()
{
    close();
}

void MySQLBackend::open(const ConnectionParams &params)
{
    close();
    // A fresh session per connect: statements of an earlier connection keep
    // the old, closed one and fail cleanly instead of using the new handle.
    auto session = std::make_shared<MySQLSession>();
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        m_session = session;
    }
    session->connect(params);
}

bool MySQLBackend::interrupt()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return m_session->interrupt();
}

void MySQLBackend::close()
{
    m_session->disconnect();
}

bool MySQLBackend::isOpen() const
{
    return m_session->isOpen();
}

std::unique_ptr<BackendTransaction> MySQLBackend::createTransaction(const TransactionOptions &options)
{
    Q_UNUSED(options); // REPEATABLE READ is the snapshot level; lock waits follow the server's setting
    return std::make_unique<MySQLTransaction>(m_session);
}

std::unique_ptr<BackendStatement> MySQLBackend::createStatement(BackendTransaction *transaction)
{
    return std::make_unique<MySQLStatement>(m_session, transaction);
}

void MySQLBackend::setReplyLimit(int seconds)
{
    m_session->setReplyLimit(seconds);
}
