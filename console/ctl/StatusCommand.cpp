/*
 * Runs both the status and the doctor subcommands, which differ only in that doctor always adds
 * the client-login checks. run parses the options, passes the user name and password file to the
 * context, and checks that settings exist. It then opens each configured database as the
 * administrator, and optionally with the shared client login, before sending a discovery request
 * over UDP on the loopback address. Every check reports through line(), which prints OK or FAIL
 * and clears m_allOk on any failure; the exit status is taken from that flag once every check has
 * run. A missing configuration stops the run early with NotConfigured, and a failed administrator
 * login stops it with Usage.
 */
#include "StatusCommand.h"

#include "AnyDBDataU.h"
#include "CtlArgs.h"
#include "CtlContext.h"
#include "CtlExit.h"
#include "CtlIo.h"
#include "DiscoveryProtocol.h"
#include "ServiceStatus.h"
#include "SqlUtils.h"
#include "VersionNumbers.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <functional>

// With doctor true the client checks run even without --as-client.
StatusCommand::StatusCommand(CtlContext &context, bool doctor)
    : m_ctx(context)
    , m_doctor(doctor)
{
}

QString StatusCommand::help()
{
    return QStringLiteral(
        "Usage: zubvantryctl status [--as-client] [--discovery-port PORT] [--user NAME] [--password-file FILE]\n"
        "       zubvantryctl doctor [--discovery-port PORT] [--user NAME] [--password-file FILE]\n"
        "\n"
        "Where the settings point, whether each database opens (as the administrator) and at which\n"
        "schema version, and whether the console or the connect service answers the clients'\n"
        "discovery question on this machine. One line per check: 'OK name: detail' or\n"
        "'FAIL name: reason'. Exit status 0 when every check passed, 1 otherwise.\n"
        "\n"
        "  --as-client          also open the three databases with the shared client login, as a\n"
        "                       client does (doctor always does)\n"
        "  --discovery-port N   ask on UDP port N instead of 1047\n"
        "  --user NAME          log in as NAME instead of the stored administrator\n"
        "  --password-file FILE read the password from the first line of FILE\n");
}

// A single failed check latches m_allOk to false and nothing resets it, so a second run on the
// same object would start with the earlier result. Flushing after each line shows progress while
// slower opens are still running.
void StatusCommand::line(bool ok, const QString &name, const QString &detail)
{
    if (!ok)
        m_allOk = false;
    m_ctx.io().out() << (ok ? "OK   " : "FAIL ") << name << ": " << detail << '\n';
    m_ctx.io().out().flush();
}

bool StatusCommand::askDiscovery(quint16 port, int timeoutMs, QString *answer)
{
    QUdpSocket socket;
    // Binding to port 0 gets a free local port, and that port's number is carried in the request
    // after a colon.
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return false;
    const QByteArray request = QByteArray(Discovery::Marker) + ':' + QByteArray::number(socket.localPort());
    if (socket.writeDatagram(request, QHostAddress::LocalHost, port) < 0)
        return false;
    // The deadline covers the whole exchange, not each read: with 1500 ms and a non-matching
    // datagram at 400 ms, about 1100 ms remain for the next wait.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // When nothing arrives before the wait ends, continue goes back to the loop test, which
        // then finds the deadline expired and leaves.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime())))
            continue;
        while (socket.hasPendingDatagrams()) {
            // Each datagram is read whole at its pending size, and any that lacks the reply prefix
            // is dropped while the wait goes on.
            QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(datagram.data(), datagram.size());
            if (datagram.startsWith(Discovery::ReplyPrefix)) {
                *answer = QString::fromUtf8(datagram.mid(int(qstrlen(Discovery::ReplyPrefix))));
                return true;
            }
        }
    }
    // Returns false when the bind or the send fails or no reply arrives in time, and *answer is
    // then left untouched.
    return false;
}

int StatusCommand::run(const QStringList &argv)
{
    CtlArgs args(argv, {QStringLiteral("discovery-port"), QStringLiteral("user"), QStringLiteral("password-file")},
                 {QStringLiteral("as-client"), QStringLiteral("help")});
    CtlIo &io = m_ctx.io();
    // --help is checked before ok(), so it prints the help even when the other arguments are
    // invalid.
    if (args.isSet(QStringLiteral("help"))) {
        io.out() << help();
        return CtlExit::Ok;
    }
    int port = Discovery::DefaultPort;
    // A discovery port must lie in 1 to 65535. The message names a stray operand only when parsing
    // succeeded; otherwise it uses the parser's error text.
    if (!args.ok() || !args.operands().isEmpty()
        || (args.isSet(QStringLiteral("discovery-port")) && !args.intValue(QStringLiteral("discovery-port"), &port, 1, 65535))) {
        io.error(QStringLiteral("zubvantryctl status: %1")
                     .arg(args.ok() && !args.operands().isEmpty()
                              ? QStringLiteral("unexpected operand '%1'").arg(args.operands().first())
                              : args.errorText()));
        return CtlExit::Usage;
    }
    // The user name and password file go into the context before any login is asked for.
    m_ctx.setUser(args.value(QStringLiteral("user")));
    m_ctx.setPasswordFile(args.value(QStringLiteral("password-file")));
    const bool asClient = m_doctor || args.isSet(QStringLiteral("as-client"));

    const ConsoleSettings &s = m_ctx.settings();
    const QString file = m_ctx.settingsFile();
    // The message tells apart a missing settings file, naming the per-user file it expected, from
    // a file that gives no registry location. This early return skips every later check, discovery
    // included.
    if (!m_ctx.configured()) {
        line(false, QStringLiteral("settings"),
             file.isEmpty() ? QStringLiteral("no settings file (%1)").arg(s.userFileName())
                            : QStringLiteral("%1 names no registry database").arg(file));
        return CtlExit::NotConfigured;
    }
    line(true, QStringLiteral("settings"),
         QStringLiteral("%1 (%2)").arg(file, CtlContext::backendName(s.DBDriver)));

    // The databases as the administrator: each opened alone, never created
    // and never upgraded.
    using Opener = std::function<int(TAnyDBData &, QString *)>;
    // A database with no location passes as "not configured", so databases that are not set up
    // never fail the run. Each check uses its own TAnyDBData, which is destroyed when the lambda
    // ends.
    auto check = [&](const QString &name, const QString &location, const Opener &open) {
        if (location.isEmpty()) {
            line(true, name, QStringLiteral("not configured"));
            return;
        }
        TAnyDBData dm;
        // The open reports its failure on standard error; the line says it too.
        QString reason;
        const int r = open(dm, &reason);
        // The schema version shown is dm.DBVersion() converted to text by intToVersionText.
        if (r == TAnyDBData::orOk)
            line(true, name, QStringLiteral("%1, schema %2").arg(location, intToVersionText(dm.DBVersion())));
        else
            line(false, name, reason);
    };
    // The failure text is built with an empty name and trimmed, because the line already carries
    // the check's name.
    auto failureOf = [](const QString &location, int r, const TAnyDBData &dm) {
        QString text = CtlContext::openFailureText(QString(), location, r, dm).trimmed();
        return text;
    };
    QString user;
    QString password;
    // If no administrator login can be had, the run ends with Usage after the "settings" line has
    // already been printed.
    const bool haveLogin = m_ctx.adminLogin(&user, &password);
    if (!haveLogin)
        return CtlExit::Usage;
    const TDriverType driver = m_ctx.driver();
    const bool osAuth = s.DoOsAuth;
    const QString adminRole = FirebirdAdminRole;
    check(QStringLiteral("registry"), s.LicenseDBLocation, [&](TAnyDBData &dm, QString *why) {
        const int r = dm.OpenLicenseDatabase(s.LicenseDBLocation, TAnyDBData::LicenseVersion, user, password,
                                             adminRole, osAuth, driver, false, false);
        *why = failureOf(s.LicenseDBLocation, r, dm);
        return r;
    });
    check(QStringLiteral("phrases"), s.PhrasesDBLocation, [&](TAnyDBData &dm, QString *why) {
        // For a SQLite location whose file does not exist, orFailed is reported without calling
        // the open.
        if (CtlContext::missingSQLiteFile(driver, s.PhrasesDBLocation)) {
            *why = QStringLiteral("%1: no such file").arg(s.PhrasesDBLocation);
            return int(TAnyDBData::orFailed);
        }
        const int r = dm.OpenPhrasesDatabase(s.PhrasesDBLocation, adminRole, osAuth, driver, false, false, user,
                                             password);
        *why = failureOf(s.PhrasesDBLocation, r, dm);
        return r;
    });
    check(QStringLiteral("statistics"), s.StatsDBLocation, [&](TAnyDBData &dm, QString *why) {
        if (CtlContext::missingSQLiteFile(driver, s.StatsDBLocation)) {
            *why = QStringLiteral("%1: no such file").arg(s.StatsDBLocation);
            return int(TAnyDBData::orFailed);
        }
        const int r = dm.OpenStatsDatabase(s.StatsDBLocation, TAnyDBData::StatsVersion, user, password, adminRole,
                                           osAuth, driver, false, false);
        *why = failureOf(s.StatsDBLocation, r, dm);
        return r;
    });

    // The client checks use the same locations, driver and OS-authentication setting, and differ
    // only in the shared login and the client role.
    if (asClient) {
        // What a client does: the shared client login with the client role.
        const QString clientUser = TAnyDBData::sharedClientUser();
        const QString clientPassword = TAnyDBData::sharedClientPassword();
        const QString clientRole = ZubUserRole;
        check(QStringLiteral("client registry"), s.LicenseDBLocation, [&](TAnyDBData &dm, QString *why) {
            const int r = dm.OpenLicenseDatabase(s.LicenseDBLocation, TAnyDBData::LicenseVersion, clientUser,
                                                 clientPassword, clientRole, osAuth, driver, false, false);
            *why = failureOf(s.LicenseDBLocation, r, dm);
            return r;
        });
        check(QStringLiteral("client phrases"), s.PhrasesDBLocation, [&](TAnyDBData &dm, QString *why) {
            if (CtlContext::missingSQLiteFile(driver, s.PhrasesDBLocation)) {
                *why = QStringLiteral("%1: no such file").arg(s.PhrasesDBLocation);
                return int(TAnyDBData::orFailed);
            }
            const int r = dm.OpenPhrasesDatabase(s.PhrasesDBLocation, clientRole, osAuth, driver, false, false,
                                                 clientUser, clientPassword);
            *why = failureOf(s.PhrasesDBLocation, r, dm);
            return r;
        });
        check(QStringLiteral("client statistics"), s.StatsDBLocation, [&](TAnyDBData &dm, QString *why) {
            if (CtlContext::missingSQLiteFile(driver, s.StatsDBLocation)) {
                *why = QStringLiteral("%1: no such file").arg(s.StatsDBLocation);
                return int(TAnyDBData::orFailed);
            }
            const int r = dm.OpenStatsDatabase(s.StatsDBLocation, TAnyDBData::StatsVersion, clientUser,
                                               clientPassword, clientRole, osAuth, driver, false, false);
            *why = failureOf(s.StatsDBLocation, r, dm);
            return r;
        });
    }

    // Who answers the clients here: the console while it is connected, else
    // the connect service.
    QString answer;
    // The discovery wait is fixed at 1500 ms; when no answer comes, the message adds whether the
    // connect service is running.
    if (askDiscovery(quint16(port), 1500, &answer))
        line(true, QStringLiteral("discovery"), answer);
    else
        line(false, QStringLiteral("discovery"),
             QStringLiteral("no answer on UDP port %1 (connect service %2)")
                 .arg(port)
                 .arg(ServiceStatus::serviceRuns(ServiceStatus::connectServiceName()) ? QStringLiteral("active")
                                                                                     : QStringLiteral("not active")));
    io.flush();
    // Ok only if no line reported FAIL; databases that are "not configured" count as passed.
    return m_allOk ? CtlExit::Ok : CtlExit::Failed;
}
