/*
 * Runs one Firebird transaction on the backend's attachment, started lazily. start() builds a
 * transaction parameter block from the options and starts the transaction, handle() starts it on
 * demand, and commit() and rollback() end it, so the next use starts a fresh one. Those round
 * trips go through the backend's call(). finish() instead runs under the backend's watchdog scope
 * and swallows every failure, so the destructor and detach() never throw. Once detach(true) has
 * cleared m_backend, start() throws and the destructor no longer tells the backend to forget the
 * object.
 */
#include "FirebirdTransaction.h"

#include "FirebirdBackend.h"
#include "FirebirdErrors.h"

#include <optional>

using namespace Firebird;

FirebirdTransaction::FirebirdTransaction(FirebirdBackend *backend, const TransactionOptions &options)
    : m_backend(backend), m_options(options)
{
}

FirebirdTransaction::~FirebirdTransaction()
{
    // A transaction object dropped while active takes its work with it;
    // closing the connection commits instead (detach()).
    finish(false);
    if (m_backend)
        m_backend->forgetTransaction(this);
}

void FirebirdTransaction::start()
{
    // A running transaction is kept: repeated start() or handle() calls reuse it.
    if (m_transaction)
        return;
    if (!m_backend)
        throw FirebirdErrors::error(QStringLiteral("The connection of the transaction is closed"));
    IAttachment *att = m_backend->requireAttachment();
    m_backend->call([&] {
        FbStatus fs;
        auto *st = fs.get();
        IXpbBuilder *tpb = FirebirdErrors::master()->getUtilInterface()->getXpbBuilder(st, IXpbBuilder::TPB,
                                                                                        nullptr, 0);
        // The builder must be disposed on both paths; the catch disposes it when insertTag or
        // startTransaction throws, then rethrows so call() sees the failure.
        try {
            // Snapshot maps to concurrency; otherwise read committed with rec_version, which reads
            // the latest committed version of a record.
            if (m_options.snapshot) {
                tpb->insertTag(st, isc_tpb_concurrency);
            } else {
                tpb->insertTag(st, isc_tpb_read_committed);
                tpb->insertTag(st, isc_tpb_rec_version);
            }
            tpb->insertTag(st, isc_tpb_write);
            tpb->insertTag(st, m_options.noWait ? isc_tpb_nowait : isc_tpb_wait);
            m_transaction = att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
    });
}

ITransaction *FirebirdTransaction::handle()
{
    start();
    return m_transaction;
}

void FirebirdTransaction::commit()
{
    if (!m_transaction)
        return;
    m_backend->call([&] {
        FbStatus fs;
        auto *st = fs.get();
        m_transaction->commit(st); // releases the interface on success
        // Cleared only after commit() returns; when it throws, the handle stays set and isActive()
        // stays true.
        m_transaction = nullptr;
    });
}

void FirebirdTransaction::rollback()
{
    if (!m_transaction)
        return;
    m_backend->call([&] {
        FbStatus fs;
        auto *st = fs.get();
        m_transaction->rollback(st); // releases the interface on success
        m_transaction = nullptr;
    });
}

// Ends the transaction without throwing: commit (or rollback), and when that
// fails as well (connection lost) only the interface is released.
void FirebirdTransaction::finish(bool doCommit) noexcept
{
    if (!m_transaction)
        return;
    // The watchdog scope is entered only while the backend still exists.
    std::optional<FirebirdReplyWatchdog::Scope> bound;
    if (m_backend)
        bound.emplace(m_backend->watchdog());
    try {
        FbStatus fs;
        auto *st = fs.get();
        if (doCommit)
            m_transaction->commit(st);
        else
            m_transaction->rollback(st);
        m_transaction = nullptr;
        return;
    } catch (...) {
    }
    // The commit or rollback failed, so a plain rollback is tried once more.
    try {
        FbStatus fs;
        auto *st = fs.get();
        m_transaction->rollback(st);
        m_transaction = nullptr;
        return;
    } catch (...) {
    }
    // Both attempts failed: the interface is only released, leaving the object inactive.
    m_transaction->release();
    m_transaction = nullptr;
}

void FirebirdTransaction::detach(bool backendGone)
{
    // Work still running is committed before the attachment goes away.
    finish(true);
    if (backendGone)
        m_backend = nullptr;
}
