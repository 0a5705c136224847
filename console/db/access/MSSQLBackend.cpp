#include "MSSQLBackend.h"

#include "MSSQLSession.h"
#include "MSSQLStatement.h"
#include "MSSQLTransaction.h"

MSSQLBackend::MSSQLBackend()
    : m_session(std::make_shared<MSSQLSession>())
{
}

MSSQLBackend::~MSSQLBackend()
{
    close();
}

void MSSQLBackend::open(const ConnectionParams &params)
{
    close();
    // A fresh session per connect: statements of an earlier connection keep
    // the old, closed one.
    auto session = std::make_shared<MSSQLSession>();
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        m_session = session;
    }
    session->connect(params);
}

bool MSSQLBackend::interrupt()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return m_session->interrupt();
}

void MSSQLBackend::close()
{
    m_session->disconnect();
}

bool MSSQLBackend::isOpen() const
{
    return m_session->isOpen();
}

std::unique_ptr<BackendTransaction> MSSQLBackend::createTransaction(const TransactionOptions &options)
{
    // Isolation is a session setting here (setIsolation), and "nowait" has
    // no ODBC counterpart (SET LOCK_TIMEOUT does that job).
    Q_UNUSED(options);
    return std::make_unique<MSSQLTransaction>(m_session);
}

std::unique_ptr<BackendStatement> MSSQLBackend::createStatement(BackendTransaction *transaction)
{
    return std::make_unique<MSSQLStatement>(m_session, transaction);
}

void MSSQLBackend::setAutocommit(bool on)
{
    m_session->setAutocommit(on);
}

void MSSQLBackend::setIsolation(TIsolation isolation)
{
    m_session->setIsolation(isolation);
}

QStringList MSSQLBackend::installedDrivers()
{
    return MSSQLSession::installedDrivers();
}

void MSSQLBackend::setReplyLimit(int seconds)
{
    m_session->setReplyLimit(seconds);
}
