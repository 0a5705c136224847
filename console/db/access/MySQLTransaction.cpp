/*
 * Forwards each call to the shared session, so every transaction object of one connection drives
 * the same session transaction; start first requires an open session.
 */
#include "MySQLTransaction.h"

#include "MySQLSession.h"

MySQLTransaction::MySQLTransaction(std::shared_ptr<MySQLSession> session)
    : m_session(std::move(session))
{
}

void MySQLTransaction::start()
{
    m_session->requireOpen();
    m_session->beginIfNeeded();
}

void MySQLTransaction::commit()
{
    m_session->commit();
}

void MySQLTransaction::rollback()
{
    m_session->rollback();
}

bool MySQLTransaction::isActive() const
{
    return m_session->isOpen() && m_session->inTransaction();
}
