#pragma once

#include <QStringList>

class CtlContext;
class TAnyDBData;

// "zubvantryctl status [--as-client]" and "zubvantryctl doctor": where the
// settings point, whether each database opens and at which schema version,
// the discovery answer on this machine, and, with --as-client (always for
// doctor), whether the shared client login opens the databases as a client
// would. One line per check: "OK name: detail" or "FAIL name: reason".
// Exit status 0 when every check passed, 1 otherwise.
class StatusCommand
{
public:
    StatusCommand(CtlContext &context, bool doctor);
    int run(const QStringList &args);

    static QString help();
    // Asks "where_are_you" on the loopback address and port, waiting up to
    // timeoutMs; the answer without its prefix, or nothing.
    static bool askDiscovery(quint16 port, int timeoutMs, QString *answer);

private:
    void line(bool ok, const QString &name, const QString &detail);

    CtlContext &m_ctx;
    bool m_doctor;
    bool m_allOk = true;
};
