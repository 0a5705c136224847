#pragma once

// Plain SQL on a connection of the test's own, for the fixtures of the
// data module tests: setting up rows and reading back what a step wrote.

#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"

#include <QScopeGuard>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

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

// A connection to the MariaDB test server ("host" or "host/port"), in the
// given database or in none.
inline std::unique_ptr<DbConnection> openMariaDb(const QString &server, const QString &user, const QString &password,
                                                 const QString &database = QString())
{
    auto c = std::make_unique<DbConnection>();
    c->params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", server}, {"User_Name", user},
                                   {"Password", password}, {"LoginTimeout", "3"}};
    if (!database.isEmpty())
        c->params().add(QStringLiteral("Database"), database);
    c->open();
    return c;
}

// Whether the server is a Galera node with replication on (wsrep_on).
inline bool isGaleraNode(DbConnection *c)
{
    DbTransaction t(c);
    DbQuery q(c, &t);
    q.setSQL(QStringLiteral("SHOW GLOBAL VARIABLES LIKE 'wsrep_on'"));
    q.open();
    const bool on = !q.eof() && q.field(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    q.close();
    t.commit();
    return on;
}

// Whether the server is a Galera node that refuses tables without a primary key.
inline bool requiresPrimaryKeys(DbConnection *c)
{
    return isGaleraNode(c)
        && scalar(c, QStringLiteral("SELECT @@GLOBAL.wsrep_mode")).toString().contains(
            QLatin1String("REQUIRED_PRIMARY_KEY"));
}

// Runs fn with a Galera node's demand for primary keys lifted, so that a
// fixture can make a database of a generation whose tables had none (as a
// cluster has them that required keys only later); on other servers it
// just runs fn. The node's setting is restored afterwards.
inline void withoutRequiredKeys(DbConnection *c, const std::function<void()> &fn)
{
    if (!requiresPrimaryKeys(c)) {
        fn();
        return;
    }
    const QString mode = scalar(c, QStringLiteral("SELECT @@GLOBAL.wsrep_mode")).toString();
    QStringList flags = mode.split(QLatin1Char(','), Qt::SkipEmptyParts);
    flags.removeAll(QStringLiteral("REQUIRED_PRIMARY_KEY"));
    exec(c, {QStringLiteral("SET GLOBAL wsrep_mode = '%1'").arg(flags.join(QLatin1Char(',')))});
    const auto restore = qScopeGuard([&] { exec(c, {QStringLiteral("SET GLOBAL wsrep_mode = '%1'").arg(mode)}); });
    fn();
}

} // namespace DbTestSql
