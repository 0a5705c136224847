#pragma once

#include "DbException.h"

#include <firebird/Interface.h>

#include <utility>

// Error handling of the Firebird backend: turns a Firebird status vector into
// a DbException (native code = first error code of the vector, message from
// IUtil::formatStatus, SQLSTATE when the vector carries one) and classifies it
// with the mapping table in FirebirdErrors.cpp.
namespace FirebirdErrors {

// The process-wide master interface of libfbclient.
Firebird::IMaster *master();

// The error kind for a status vector: the first error code of the vector that
// has a row in the mapping table decides; ekOther when none has one.
TDBErrorKind kindOf(const intptr_t *errors);
// The kind of one error code (ekOther when the table has no row for it).
TDBErrorKind kindOfCode(int code);

DbException toException(Firebird::IStatus *status);
// For failures found by the backend itself (no status vector).
DbException error(const QString &message, TDBErrorKind kind = TDBErrorKind::ekOther);

// Runs fn with Firebird exceptions turned into DbException.
template <typename F>
auto guarded(F &&fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const Firebird::FbException &e) {
        throw toException(e.getStatus());
    }
}

} // namespace FirebirdErrors

// A status object with the throwing wrapper for one sequence of calls.
class FbStatus
{
public:
    FbStatus() : m_status(FirebirdErrors::master()->getStatus()), m_wrapper(m_status) {}
    ~FbStatus() { m_status->dispose(); }
    FbStatus(const FbStatus &) = delete;
    FbStatus &operator=(const FbStatus &) = delete;

    Firebird::ThrowStatusWrapper *get() { return &m_wrapper; }
    operator Firebird::ThrowStatusWrapper *() { return &m_wrapper; }

private:
    Firebird::IStatus *m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};
