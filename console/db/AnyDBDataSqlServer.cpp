#include "AnyDBDataU.h"

#include "DbQuery.h"
#include "DbTransaction.h"

// Where a SQL Server instance listens, as the server itself reports it on
// the main connection. The statements carry no values.

QString TAnyDBData::MSServerNameSql()
{
    return QStringLiteral("SELECT SERVERPROPERTY('MachineName') AS [ServerName]");
}

QString TAnyDBData::MSServerPortSql()
{
    return QStringLiteral("SELECT DISTINCT EXC.local_tcp_port FROM sys.dm_exec_connections EXC "
                          "WHERE EXC.endpoint_id IS NOT NULL AND local_tcp_port IS NOT NULL");
}

QString TAnyDBData::MSServerEndpointSql()
{
    return QStringLiteral("SELECT DISTINCT EXC.local_net_address, EXC.local_tcp_port FROM sys.dm_exec_connections EXC "
                          "WHERE EXC.endpoint_id IS NOT NULL AND local_tcp_port IS NOT NULL");
}

TAnyDBData::TMSServerAddress TAnyDBData::ReadMSServerAddress()
{
    TMSServerAddress a;
    // Runs one read; a failure is remembered and leaves no open query or
    // transaction behind.
    const auto read = [this](const QString &sql, const std::function<void(const DbQuery &)> &onRow) {
        try {
            readFirstRow(sql, onRow);
        } catch (const std::exception &e) {
            rememberError(e);
            discardMainWork();
        }
    };
    const auto text = [](const DbQuery &q, int column) {
        const QVariant v = q.field(column);
        return v.isNull() ? QString() : v.toString().trimmed();
    };

    read(MSServerNameSql(), [&](const DbQuery &q) { a.server = text(q, 0); });
    if (!a.server.isEmpty()) {
        read(MSServerPortSql(), [&](const DbQuery &q) { a.port = text(q, 0); });
        return a;
    }
    read(MSServerEndpointSql(), [&](const DbQuery &q) {
        a.server = text(q, 0);
        if (!a.server.isEmpty())
            a.port = text(q, 1);
    });
    return a;
}
