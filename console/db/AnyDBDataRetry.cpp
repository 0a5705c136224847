#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"

#include <QScopeGuard>
#include <QThread>

// Writes that lose against a concurrent writer run again from their start.
//
// On a Galera cluster two consoles (or a console and a client) that change
// the same row through two nodes both get as far as the commit; the cluster
// then lets the first through and refuses the second ("deadlock", 1213),
// rolling it back. A single server does the same for a deadlock (1213) and,
// for the waiting statement only, for a lock wait time-out (1205). The
// console's own writes set values of their own, so after such a refusal the
// whole transaction can simply run again.

namespace {

constexpr int MySQLDeadlock = 1213;        // ER_LOCK_DEADLOCK, also Galera's certification failure
constexpr int MySQLLockWaitTimeout = 1205; // ER_LOCK_WAIT_TIMEOUT

} // namespace

bool TAnyDBData::isWriteConflict(const DbException &e)
{
    return isWriteConflict(e.backend(), e.nativeCode());
}

bool TAnyDBData::isWriteConflict(TDriverType backend, int nativeCode)
{
    return backend == dtMySQL && (nativeCode == MySQLDeadlock || nativeCode == MySQLLockWaitTimeout);
}

bool TAnyDBData::retryAfterConflict(int attempt, TDriverType backend, int nativeCode, const QString &message)
{
    if (!isWriteConflict(backend, nativeCode) || attempt >= WriteAttempts)
        return false;
    fLastWriteRetries = attempt;
    Q_EMIT OnLog(this,
                 QStringLiteral("Write conflict (%1), try %2 of %3: %4")
                     .arg(nativeCode)
                     .arg(attempt + 1)
                     .arg(WriteAttempts)
                     .arg(message),
                 false);
    // A short pause lets the winning transaction finish on every node.
    QThread::msleep(WriteRetryPauseMs << (attempt - 1));
    return true;
}

void TAnyDBData::runRetryingWrite(const std::function<void()> &work)
{
    if (fRetryingWrite) {
        // Part of a larger write: that one retries as a whole.
        work();
        return;
    }
    fLastWriteRetries = 0;
    fRetryingWrite = true;
    const auto done = qScopeGuard([this] { fRetryingWrite = false; });
    for (int attempt = 1;; ++attempt) {
        try {
            raisingZubErrors([&] {
                m_query->close();
                // Start from what others have committed.
                if (m_transaction->active())
                    m_transaction->commit();
                work();
                m_query->close();
                if (m_transaction->active())
                    m_transaction->commit();
            });
            return;
        } catch (const EZubDBError &e) {
            discardMainWork();
            const TDriverType backend = m_database->driverType();
            if (retryAfterConflict(attempt, backend, e.nativeCode(), e.message()))
                continue;
            if (isWriteConflict(backend, e.nativeCode())) {
                // The conflicts were kept from the error handler while they
                // could still be retried: the last one is reported now.
                fRetryingWrite = false;
                const DbException error(backend, e.message(), e.kind(), e.nativeCode());
                onConnectionError(m_database.get(), error);
            }
            throw;
        }
    }
}

int TAnyDBData::ExecOnDBRetrying(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                                 const QString &QueryStr, int replyTimeoutSeconds)
{
    return retryingExec(DriverType, [&] { return ExecOnDB(APath, Role, osAuth, DriverType, QueryStr, replyTimeoutSeconds); });
}

int TAnyDBData::ExecOnDBRetrying(const QString &APath, const QString &Role, bool osAuth, TDriverType DriverType,
                                 const QStringList &statements, qsizetype counted, int replyTimeoutSeconds)
{
    return retryingExec(DriverType, [&] {
        return ExecOnDB(APath, Role, osAuth, DriverType, statements, counted, replyTimeoutSeconds);
    });
}

int TAnyDBData::retryingExec(TDriverType DriverType, const std::function<int()> &exec)
{
    fLastWriteRetries = 0;
    for (int attempt = 1;; ++attempt) {
        int result;
        {
            fRetryingWrite = true;
            const auto done = qScopeGuard([this] { fRetryingWrite = false; });
            result = exec();
        }
        if (result >= 0 || !retryAfterConflict(attempt, DriverType, fLastDBErrorCode, fLastDBError)) {
            if (result < 0 && isWriteConflict(DriverType, fLastDBErrorCode)) {
                const DbException error(DriverType, fLastDBError, fLastDBErrorKind, fLastDBErrorCode);
                onConnectionError(m_database2.get(), error);
            }
            return result;
        }
    }
}
