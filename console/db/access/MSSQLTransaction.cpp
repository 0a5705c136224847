/*
 * Forwards start, commit and rollback to the shared MSSQLSession, so every transaction object of
 * one connection drives one session transaction; start() first requires an open session.
 */
#include "MSSQLTransaction.h"

#include "MSSQLSession.h"

MSSQLTransaction::MSSQLTransaction(std::shared_ptr<MSSQLSession> session)
    : m_session(std::move(session))
{
}

void MSSQLTransaction::start()
{
    m_session->requireOpen();
    m_session->beginIfNeeded();
}

void MSSQLTransaction::commit()
{
    m_session->commit();
}

void MSSQLTransaction::rollback()
{
    m_session->rollback();
}

bool MSSQLTransaction::isActive() const
{
    return m_session->isOpen() && m_session->inTransaction();
}
