#pragma once

// The three-node Galera test cluster (scripts/test-servers.sh start-galera),
// as the variables file it writes describes it. A suite without the cluster
// skips.

#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <memory>
#include <optional>

namespace GaleraNodes {

struct Cluster
{
    QString host;
    quint16 ports[3] = {0, 0, 0};
    QString user;
    QString script; // scripts/test-servers.sh
    quint16 port(int node) const { return ports[node - 1]; }
    // The server part of a location for node n: "host/port".
    QString server(int node) const { return host + u'/' + QString::number(port(node)); }
};

inline QString stateFolder()
{
    const QString s = qEnvironmentVariable("ZUB_TEST_STATE");
    return s.isEmpty() ? QStringLiteral("/tmp/zubvantry-test-servers") : s;
}

// Nothing when the cluster's variables file is missing.
inline std::optional<Cluster> cluster()
{
    QFile f(stateFolder() + QStringLiteral("/galera/env.sh"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    Cluster c;
    static const QRegularExpression line(QStringLiteral("^export (\\w+)=(.*)$"));
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1), value = m.captured(2);
        if (name == QLatin1String("ZUB_TEST_GALERA_HOST"))
            c.host = value;
        else if (name == QLatin1String("ZUB_TEST_GALERA_USER"))
            c.user = value;
        else if (name == QLatin1String("ZUB_TEST_SERVERS_SCRIPT"))
            c.script = value;
        else if (name.startsWith(QLatin1String("ZUB_TEST_GALERA_PORT")))
            c.ports[name.right(1).toInt() - 1] = quint16(value.toUInt());
    }
    if (c.host.isEmpty() || c.user.isEmpty() || !c.ports[0] || !c.ports[1] || !c.ports[2])
        return std::nullopt;
    return c;
}

inline std::unique_ptr<DbConnection> open(const Cluster &c, int node, const QString &database = QString())
{
    auto db = std::make_unique<DbConnection>();
    db->params() = ConnectionParams{{"DriverID", "MySQL"}, {"Server", c.server(node)}, {"User_Name", c.user},
                                    {"Password", ""}, {"LoginTimeout", "3"}};
    if (!database.isEmpty())
        db->params().add(QStringLiteral("Database"), database);
    db->open();
    return db;
}

// Runs the servers' script with arguments; true when it succeeded.
inline bool runScript(const Cluster &c, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"), QStringList{c.script} + arguments);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace GaleraNodes
