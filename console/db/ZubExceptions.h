#pragma once

#include "ZubDbTypes.h"

#include <QByteArray>
#include <QString>

#include <exception>

// Base exception of the console's own failures: a message only.
class EZubException : public std::exception
{
public:
    explicit EZubException(const QString &message) : m_message(message), m_what(message.toUtf8()) {}
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Schema version conflicts found by the schema check after connecting; the
// open operations turn them into open results.

// The database is newer than this program (open result 5).
class EZubSQLOutdated : public EZubException
{
public:
    using EZubException::EZubException;
};

// The database is older and the caller did not allow the upgrade (open result 6).
class EZubSQLUpdateNeeded : public EZubException
{
public:
    using EZubException::EZubException;
};

// The registry database is too old to be upgraded and must be created anew (open result 8).
class EZubSQLCreateNeeded : public EZubException
{
public:
    using EZubException::EZubException;
};

// An upgrade step's script failed on a statement (not on the connection):
// the upgrade stops at that step, the message goes to the user.
class EZubUpgradeScriptError : public EZubException
{
public:
    using EZubException::EZubException;
};

// A database error as the data module hands it to its callers (the client
// list, the client actions): the engine's message, the classified kind and
// the server's native error code.
class EZubDBError : public EZubException
{
public:
    EZubDBError(const QString &message, TDBErrorKind kind, int nativeCode)
        : EZubException(message), m_kind(kind), m_nativeCode(nativeCode)
    {
    }
    TDBErrorKind kind() const { return m_kind; }
    int nativeCode() const { return m_nativeCode; }

private:
    TDBErrorKind m_kind;
    int m_nativeCode;
};
