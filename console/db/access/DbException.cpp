/*
 * Stores each detail of a failure as given, plus a UTF-8 copy of the message so what() returns a
 * lasting pointer.
 */
#include "DbException.h"

DbException::DbException(TDriverType backend, const QString &message, TDBErrorKind kind, int nativeCode,
                         int extendedCode, const QString &sqlState)
    : m_backend(backend)
    , m_message(message)
    , m_kind(kind)
    , m_nativeCode(nativeCode)
    , m_extendedCode(extendedCode)
    , m_sqlState(sqlState)
    , m_what(message.toUtf8())
{
}
