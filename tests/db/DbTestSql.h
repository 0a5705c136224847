#pragma once

// Plain SQL on a connection of the test's own, for the fixtures of the
// data module tests: setting up rows and reading back what a step wrote.

#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"

#include <QStringList>
#include <QVariant>

namespace DbTestSql {

// Runs statements on a connection, committing after each.
inline void exec(DbConnection *c, const QStringList &statements)
{
    DbTransaction t(c);
    DbQuery q(c, &t);
    for (const QString &s : statements) {
        q.setSQL(s);
        q.execSQL();
        t.commit();
    }
}

// The first column of the first row, read in a transaction of its own (so it
// sees what others committed); a null QVariant when there is no row.
inline QVariant scalar(DbConnection *c, const QString &sql)
{
    DbTransaction t(c);
    DbQuery q(c, &t);
    q.setSQL(sql);
    q.open();
    QVariant v = q.eof() ? QVariant() : q.field(0);
    q.close();
    t.commit();
    return v;
}

inline qint64 integer(DbConnection *c, const QString &sql)
{
    return scalar(c, sql).toLongLong();
}

} // namespace DbTestSql
