#pragma once

// A client registry made by the console's own schema script on a test server
// (Firebird or MariaDB), for the tests and benchmarks of the client list.

#include "AnyDBDataU.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbScriptsResource.h"
#include "DbTransaction.h"

#include <QFile>

namespace RegistryDatabase {

inline QString scriptText(const QString &name)
{
    initDbScripts();
    QFile f(QStringLiteral(":/scripts/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

inline void runScript(DbConnection &c, const QString &text)
{
    DbTransaction t(&c);
    DbScript script(&c, &t);
    script.setText(text);
    script.execute();
}

// Creates the Firebird database file on the server of c's parameters ("Server",
// "User_Name", "Password"; "Database" names the file) with its tables, and
// leaves c connected to it. The script's CREATE DATABASE names the file, the
// user and the password. Throws DbException.
inline void createFirebird(DbConnection &c)
{
    QString script = scriptText(QStringLiteral("CREATELICDB0"));
    // isql's own settings: the connection sets dialect 3 and UTF8 itself.
    script.remove(QStringLiteral("SET SQL DIALECT 3;"));
    script.remove(QStringLiteral("SET NAMES UTF8;"));
    for (const char *name : {"Database", "User_Name", "Password"})
        script.replace(script.indexOf(QLatin1String("%s")), 2, c.params().value(QLatin1String(name)));
    runScript(c, script);
}

// Creates the MariaDB database named by c's "Database" parameter anew with its
// tables, and leaves c connected to it. Throws DbException.
inline void createMariaDb(DbConnection &c)
{
    const QString name = c.params().value(QStringLiteral("Database"));
    DbConnection server;
    server.params() = c.params();
    server.params().remove(QStringLiteral("Database"));
    server.open();
    {
        DbTransaction t(&server);
        DbQuery q(&server, &t);
        for (const QString &sql : {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name),
                                   QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(name)}) {
            q.setSQL(sql);
            q.execSQL();
        }
        t.commit();
    }
    server.close();
    c.open();
    runScript(c, scriptText(QStringLiteral("CREATELICDB3")));
}

// The options row at the registry version this program is built for.
inline void insertOptions(DbConnection &c)
{
    DbTransaction t(&c);
    DbQuery q(&c, &t);
    q.setSQL(QStringLiteral("INSERT INTO options (oid, version) VALUES (1, %1)").arg(TAnyDBData::LicenseVersion));
    q.execSQL();
    t.commit();
}

} // namespace RegistryDatabase
