#pragma once

// The database servers the test command starts (scripts/test-servers.sh),
// as its variables describe them. A test without its server skips.

#include <QList>
#include <QString>

#include <optional>

namespace TestServers {

struct Firebird
{
    QString host;     // ZUB_TEST_FB_HOST
    quint16 port;     // ZUB_TEST_FB_PORT, 3050 when unset
    QString user;     // ZUB_TEST_FB_USER
    QString password; // ZUB_TEST_FB_PASSWORD
    QString data;     // ZUB_TEST_FB_DATA: a folder the server may create files in
};

struct MariaDb
{
    QString host;     // ZUB_TEST_MARIADB_HOST
    quint16 port;     // ZUB_TEST_MARIADB_PORT, 0 when unset
    QString user;     // ZUB_TEST_MARIADB_USER
    QString password; // ZUB_TEST_MARIADB_PASSWORD
    // The server part of a location: "host/port", or the host alone.
    QString server() const { return port ? host + u'/' + QString::number(port) : host; }
};

// Nothing when host, user or data folder is missing.
inline std::optional<Firebird> firebird()
{
    Firebird s{qEnvironmentVariable("ZUB_TEST_FB_HOST"),
               quint16(qEnvironmentVariableIsSet("ZUB_TEST_FB_PORT") ? qEnvironmentVariableIntValue("ZUB_TEST_FB_PORT")
                                                                     : 3050),
               qEnvironmentVariable("ZUB_TEST_FB_USER"), qEnvironmentVariable("ZUB_TEST_FB_PASSWORD"),
               qEnvironmentVariable("ZUB_TEST_FB_DATA")};
    if (s.host.isEmpty() || s.user.isEmpty() || s.data.isEmpty())
        return std::nullopt;
    return s;
}

// Nothing when host or user is missing. With ZUB_TEST_MARIADB_INSTANCE=offset
// the second test server (auto-increment ids spaced, as on Galera nodes),
// at ZUB_TEST_MARIADB_OFFSET_PORT; nothing when that is unset.
inline std::optional<MariaDb> mariaDb()
{
    const bool offset = qgetenv("ZUB_TEST_MARIADB_INSTANCE") == "offset";
    const char *port = offset ? "ZUB_TEST_MARIADB_OFFSET_PORT" : "ZUB_TEST_MARIADB_PORT";
    MariaDb s{qEnvironmentVariable("ZUB_TEST_MARIADB_HOST"), quint16(qEnvironmentVariableIntValue(port)),
              qEnvironmentVariable("ZUB_TEST_MARIADB_USER"), qEnvironmentVariable("ZUB_TEST_MARIADB_PASSWORD")};
    if (s.host.isEmpty() || s.user.isEmpty() || (offset && s.port == 0))
        return std::nullopt;
    return s;
}

// The places a suite's Firebird rows run in: "embedded" (the engine inside the
// test process) and "server" (the test server). ZUB_TEST_FB_PLACE keeps one of
// them: ctest runs such a suite as two entries, so that the embedded half does
// not wait for its turn at the server (FIREBIRD_SPLIT in tests/CMakeLists.txt).
inline QList<const char *> firebirdPlaces()
{
    const QByteArray only = qgetenv("ZUB_TEST_FB_PLACE");
    QList<const char *> places;
    for (const char *place : {"embedded", "server"}) {
        if (only.isEmpty() || only == place)
            places << place;
    }
    return places;
}

} // namespace TestServers
