#pragma once

// A client registry made by the console's own schema script on a test server
// (Firebird or MariaDB), for the tests and benchmarks of the client list.

#include "../TestServers.h"
#include "AnyDBDataU.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbScript.h"
#include "DbScriptsResource.h"
#include "DbTransaction.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>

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

// A client registry on Firebird for one suite: made anew by the console's
// script with the options row, and a connection of the test's own to it (the
// clients and the other consoles). At the end the file goes, with the phrase
// database that a console's schema check made beside it.
class FirebirdRegistry
{
public:
    FirebirdRegistry() = default;
    FirebirdRegistry(const FirebirdRegistry &) = delete;
    FirebirdRegistry &operator=(const FirebirdRegistry &) = delete;
    ~FirebirdRegistry() { drop(); }

    // On the Firebird test server: "<data folder>/<name>_<pid>.fdb". An
    // empty text when the registry is ready, else why not (the server is
    // not configured). Throws DbException.
    QString createOnServer(const QString &name)
    {
        const auto server = TestServers::firebird();
        if (!server)
            return QStringLiteral("Firebird test server not configured (ZUB_TEST_FB_*)");
        m_host = server->host;
        m_port = server->port;
        m_user = server->user;
        m_password = server->password;
        m_file = QStringLiteral("%1/%2_%3.fdb").arg(server->data, name).arg(QCoreApplication::applicationPid());
        create({{"DriverID", "FB"}, {"Server", m_host}, {"Database", m_file}, {"User_Name", m_user},
                {"Password", m_password}});
        return QString();
    }

    // In the test process (embedded) as SYSDBA, in the file given. Throws
    // DbException.
    void createEmbedded(const QString &file)
    {
        m_host.clear();
        m_user = QStringLiteral("SYSDBA");
        m_password.clear();
        m_file = file;
        create({{"DriverID", "FB"}, {"Database", m_file}, {"User_Name", m_user}});
    }

    // Closes the connection and removes the files.
    void drop()
    {
        if (m_other)
            m_other->close();
        m_other.reset();
        if (m_file.isEmpty())
            return;
        QFile::remove(m_file);
        QFile::remove(phrasesFile());
        m_file.clear();
    }

    DbConnection *connection() const { return m_other.get(); }
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString file() const { return m_file; }
    // The registry's location as the console stores it, on the given
    // server part (the test server's host unless given; none embedded).
    QString location() const { return location(m_host); }
    QString location(const QString &server) const { return server.isEmpty() ? m_file : server + u':' + m_file; }
    // Where the console's phrase database goes beside the registry.
    QString phrasesFile() const { return m_file + QStringLiteral(".phrases"); }

private:
    void create(const ConnectionParams &params)
    {
        QFile::remove(m_file);
        QFile::remove(phrasesFile());
        m_other = std::make_unique<DbConnection>();
        m_other->params() = params;
        createFirebird(*m_other);
        insertOptions(*m_other);
    }

    QString m_host, m_user, m_password, m_file;
    quint16 m_port = 0;
    std::unique_ptr<DbConnection> m_other;
};

} // namespace RegistryDatabase
