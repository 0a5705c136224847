#pragma once

#include "DbTypes.h"

#include <QString>
#include <QStringList>

class DbConnection;
class DbTransaction;

// Runs a schema script as a sequence of statements, without escape, macro or
// parameter processing. Separators: a line "GO" on SQL Server, ";" otherwise;
// Firebird "SET TERM x ;" blocks change the terminator, MySQL "DELIMITER x"
// lines likewise; separators inside comments and string literals do not count.
// A Firebird "CREATE DATABASE" statement creates the file and attaches the
// connection to it. The first failing statement raises its DbException.
class DbScript
{
public:
    DbScript(DbConnection *connection, DbTransaction *transaction);

    void setText(const QString &script) { m_text = script; }
    QString text() const { return m_text; }
    // Runs all statements; commits the transaction at the end unless told
    // not to (the statements are then part of the caller's transaction).
    void execute();
    void setCommitAtEnd(bool on) { m_commitAtEnd = on; }

    // The statements of a script for a back-end, separators removed, blank
    // statements dropped.
    static QStringList split(const QString &script, TDriverType type);

private:
    DbConnection *m_connection;
    DbTransaction *m_transaction;
    QString m_text;
    bool m_commitAtEnd = true;
};
