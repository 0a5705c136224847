#pragma once

// A client registry for the installer tests on each engine here: Firebird
// over the server or in-process (embedded), MariaDB (both made by the
// console's own schema scripts) and a SQLite file with the tables the
// installer statements touch (the registry has no SQLite script). The data
// module is opened on it like the console opens the registry.

#include "../TestServers.h"
#include "../db/DbTestSql.h"
#include "../monitor/RegistryDatabase.h"
#include "AnyDBDataU.h"
#include "DbConnection.h"
#include "SqlUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

class InstallerRegistry
{
public:
    enum class Engine { FirebirdServer, FirebirdEmbedded, MariaDb, SQLite };

    explicit InstallerRegistry(Engine engine) : m_engine(engine) {}
    ~InstallerRegistry() { drop(); }

    TDriverType driverType() const
    {
        switch (m_engine) {
        case Engine::MariaDb:
            return dtMySQL;
        case Engine::SQLite:
            return dtSQLite;
        default:
            return dtFirebird;
        }
    }

    // Creates the registry; an empty text when it is ready, else why not
    // (a server that is not configured).
    QString create(const QString &name)
    {
        m_other = std::make_unique<DbConnection>();
        switch (m_engine) {
        case Engine::FirebirdEmbedded:
            m_user = QStringLiteral("SYSDBA");
            m_file = m_dir.filePath(name + QStringLiteral(".fdb"));
            m_other->params() = ConnectionParams{{"DriverID", "FB"}, {"Database", m_file}, {"User_Name", m_user}};
            RegistryDatabase::createFirebird(*m_other);
            break;
        case Engine::FirebirdServer: {
            const auto server = TestServers::firebird();
            if (!server)
                return QStringLiteral("Firebird test server not configured (ZUB_TEST_FB_*)");
            m_host = server->host;
            m_user = server->user;
            m_password = server->password;
            m_file = QStringLiteral("%1/%2_%3.fdb").arg(server->data, name).arg(QCoreApplication::applicationPid());
            QFile::remove(m_file);
            m_other->params() = ConnectionParams{{"DriverID", "FB"}, {"Server", m_host}, {"Database", m_file},
                                                 {"User_Name", m_user}, {"Password", m_password}};
            RegistryDatabase::createFirebird(*m_other);
            break;
        }
        case Engine::MariaDb: {
            const auto server = TestServers::mariaDb();
            if (!server)
                return QStringLiteral("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
            m_user = server->user;
            m_password = server->password;
            m_host = server->server();
            m_file = QStringLiteral("%1_%2").arg(name).arg(QCoreApplication::applicationPid());
            m_other->params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", m_host}, {"Database", m_file},
                                                 {"User_Name", m_user}, {"Password", m_password}};
            RegistryDatabase::createMariaDb(*m_other);
            break;
        }
        case Engine::SQLite:
            m_file = m_dir.filePath(name + QStringLiteral(".sqlite"));
            m_other->params() = sqliteParams();
            m_other->open();
            DbTestSql::exec(m_other.get(),
                            {QStringLiteral("CREATE TABLE users (uid INTEGER PRIMARY KEY, domain TEXT, comp TEXT, "
                                            "\"user\" TEXT, ver INTEGER DEFAULT 0, os INTEGER DEFAULT 0, prod INTEGER "
                                            "DEFAULT 0)"),
                             QStringLiteral("CREATE TABLE options (oid INTEGER PRIMARY KEY, version INTEGER, "
                                            "maxzubver INTEGER DEFAULT 0, maxzubosxver INTEGER DEFAULT 0)"),
                             // setup last: SQLite keeps a trailing zeroblob unexpanded, so a
                             // streamed installer is never built in memory as a whole record.
                             QStringLiteral("CREATE TABLE updates (upid INTEGER PRIMARY KEY, version INTEGER DEFAULT 0, "
                                            "\"date\" DATETIME, updatemode SMALLINT DEFAULT 0, filename TEXT, "
                                            "installmode SMALLINT DEFAULT 1, installtype SMALLINT DEFAULT 0, setup BLOB)")});
            break;
        }
        RegistryDatabase::insertOptions(*m_other);
        return QString();
    }

    // Opens the module's main connection on the registry; true when connected.
    bool open(TAnyDBData &dm)
    {
        if (m_engine == Engine::SQLite) {
            dm.OpenConnectionTarget(TConnectionTarget(sqliteParams().toLines()));
            return dm.IsConnected();
        }
        const QString location = m_host.isEmpty() ? m_file : m_host + u':' + m_file;
        return dm.OpenLicenseDatabase(location, TAnyDBData::LicenseVersion, m_user, m_password,
                                      FirebirdAdminRole, false, driverType(), false, false)
            == TOpenResult::orOk;
    }

    // The test's own connection: rows set up and read back.
    DbConnection *other() const { return m_other.get(); }

    // A client row (product 0 unless given).
    void addClient(const QString &comp, int version, int os, int prod = 0)
    {
        const QString user = m_engine == Engine::MariaDb ? QStringLiteral("`user`") : QStringLiteral("\"user\"");
        DbTestSql::exec(m_other.get(), {QStringLiteral("INSERT INTO users (domain, comp, %1, ver, os, prod) VALUES "
                                                       "('OFFICE', '%2', 'anna', %3, %4, %5)")
                                            .arg(user, comp)
                                            .arg(version)
                                            .arg(os)
                                            .arg(prod)});
    }

    void clear() { DbTestSql::exec(m_other.get(), {QStringLiteral("DELETE FROM updates"), QStringLiteral("DELETE FROM users")}); }

    void drop()
    {
        if (!m_other)
            return;
        if (m_engine == Engine::MariaDb && m_other->connected()) {
            try {
                DbTestSql::exec(m_other.get(), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_file)});
            } catch (...) {
            }
        }
        m_other->close();
        m_other.reset();
        if (m_engine == Engine::FirebirdServer && !m_file.isEmpty())
            QFile::remove(m_file);
    }

    QString file() const { return m_file; }

private:
    ConnectionParams sqliteParams() const
    {
        return ConnectionParams{{"DriverID", "SQLite"}, {"Database", m_file}, {"OpenMode", "CreateUTF8"}};
    }

    Engine m_engine;
    QTemporaryDir m_dir;
    QString m_file, m_host, m_user, m_password;
    std::unique_ptr<DbConnection> m_other;
};
