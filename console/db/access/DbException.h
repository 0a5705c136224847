#pragma once

#include "DbTypes.h"

#include <QString>

#include <exception>

// The one exception type of the access layer. Every failure of a client library
// reaches the caller as a DbException with the engine's message, the classified
// kind, the engine's native error number (Firebird status vector code, MySQL
// error number, SQL Server native error, SQLite primary result code) and, where
// the engine has one, an extended code (SQLite extended result code) and SQLSTATE.
class DbException : public std::exception
{
public:
    DbException(TDriverType backend, const QString &message, TDBErrorKind kind = TDBErrorKind::ekOther,
                int nativeCode = 0, int extendedCode = 0, const QString &sqlState = QString());

    TDriverType backend() const { return m_backend; }
    QString message() const { return m_message; }
    TDBErrorKind kind() const { return m_kind; }
    int nativeCode() const { return m_nativeCode; }
    int extendedCode() const { return m_extendedCode; }
    QString sqlState() const { return m_sqlState; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    TDriverType m_backend;
    QString m_message;
    TDBErrorKind m_kind;
    int m_nativeCode;
    int m_extendedCode;
    QString m_sqlState;
    QByteArray m_what;
};
