// The history group's two limits on a large phrase history, per engine:
// our Apply (the deletion through the data module's ExecOnDB) beside the
// same DELETE run through the engine's own command-line client, and the time
// from the click on Apply until the statistics line shows the new figures.
//
//   bench_history [--phrases P] [--per K] [--keep N] [--days D] [--engines e1,e2,...]
//
//   [--repeat R] [--client-as-admin]
//
// P phrases with K history entries each (entry j of a phrase is j days old);
// the count limit keeps N entries per phrase, the age limit the entries of
// the last D days. Engines: firebird (test server), embedded, mariadb, sqlite.
// Needs the test servers' variables (source /tmp/zubvantry-test-servers/env.sh).

#include "HistoryFillSql.h"
#include "../../tests/TestServers.h"
#include "FirebirdServiceUsers.h"
#include "HistoryGroup.h"
#include "HistoryRetention.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include "StdSpinEdit.h"

#include <cstdio>

using Limit = TAnyDBData::THistoryLimit;

namespace {

struct Engine {
    QString name;
    TDriverType type = dtFirebird;
    QString location;   // as the console stores it
    QString file;       // Firebird and SQLite: the database file
    QString server;     // Firebird server host, MariaDB "host/port"
    QString host;       // MariaDB host
    quint16 port = 0;   // MariaDB port
    QString database;   // MariaDB database name
    QString user;
    QString password;
};

struct Options {
    int phrases = 50000;
    int per = 20;
    int keep = 10;
    int days = 10;
    bool clientLogin = true; // the client deletes as the shared client login
    int repeat = 3;
};

void out(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Runs an engine's client with SQL on its standard input; false on failure.
// asClient: as the shared client login (with the role "ZUBUSER" on
// Firebird), which is how ExecOnDB runs the deletion; else as the administrator.
bool runClient(const Engine &e, const QString &sql, qint64 *elapsedMs = nullptr, bool inDatabase = true,
               bool asClient = false)
{
    const QString user = asClient ? TAnyDBData::sharedClientUser() : e.user;
    const QString password = asClient ? TAnyDBData::sharedClientPassword() : e.password;
    QString program;
    QStringList args;
    QString input = sql;
    switch (e.type) {
    case dtFirebird:
        program = QStringLiteral("isql-fb");
        args << QStringLiteral("-q") << QStringLiteral("-bail");
        if (asClient)
            args << QStringLiteral("-role") << ZubUserRole;
        if (!e.server.isEmpty())
            args << QStringLiteral("-user") << user << QStringLiteral("-password") << password
                 << e.server + QLatin1Char(':') + e.file;
        else
            args << QStringLiteral("-user") << user << e.file;
        input += QStringLiteral("\nCOMMIT;\n");
        break;
    case dtSQLite:
        program = QStringLiteral("sqlcipher");
        args << QStringLiteral("-bail") << e.file;
        input = QStringLiteral("PRAGMA key = '%1';\n").arg(Secrets::value(Secrets::SQLiteFilePassword)) + sql;
        break;
    default:
        program = QStringLiteral("mariadb");
        args << QStringLiteral("-h") << e.host << QStringLiteral("-P") << QString::number(e.port)
             << QStringLiteral("-u") << user;
        if (inDatabase)
            args << e.database;
        if (!password.isEmpty())
            args << QStringLiteral("-p") + password;
        break;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (elapsedMs)
        *elapsedMs = t.elapsed();
    const QByteArray output = p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || output.contains("rror")) {
        out(QStringLiteral("  %1 failed: %2").arg(program, QString::fromUtf8(output.left(400))));
        return false;
    }
    return true;
}

// A statement for the client: one terminated statement.
QString terminated(QString sql)
{
    sql = sql.trimmed();
    if (!sql.endsWith(u';'))
        sql += u';';
    return sql + u'\n';
}

// The trim as our Apply runs it (the deletion, and on SQLite and MySQL the
// texts whose entry is gone), in one transaction of the engine's client.
QString clientTrim(const Engine &e, Limit limit, int value)
{
    QStringList statements = TAnyDBData::HistoryTrimStatements(limit, value, e.type);
    QString sql;
    // A pragma that switches the foreign keys must come before the transaction.
    if (e.type == dtSQLite && statements.value(0).startsWith(QLatin1String("PRAGMA")))
        sql += terminated(statements.takeFirst());
    if (e.type != dtFirebird) // isql-fb runs everything in one transaction
        sql += e.type == dtSQLite ? QStringLiteral("BEGIN;\n") : QStringLiteral("START TRANSACTION;\n");
    for (const QString &statement : std::as_const(statements))
        sql += terminated(statement);
    if (e.type != dtFirebird)
        sql += QStringLiteral("COMMIT;\n");
    return sql;
}

// The history: P phrases with K entries each (HistoryFillSql).
QString fillSql(const Engine &e, const Options &o)
{
    return HistoryFillSql::withTexts(e.type, o.phrases, o.per);
}

// The shared client login on a server, as the console sets it up (other
// programs on the test servers may have changed it).
void ensureSharedLogin(const Engine &e)
{
    const QString user = TAnyDBData::sharedClientUser();
    const QString password = TAnyDBData::sharedClientPassword();
    if (e.type == dtFirebird && !e.server.isEmpty()) {
        try {
            FirebirdServiceUsers::Login login;
            login.host = e.server;
            login.user = e.user;
            login.password = e.password;
            FirebirdServiceUsers service(login);
            if (service.users().contains(user.toUpper()))
                service.modifyUser(user, password, true);
            else
                service.addUser(user, password, true);
        } catch (const std::exception &ex) {
            out(QStringLiteral("  shared login: ") + QString::fromUtf8(ex.what()));
        }
    } else if (e.type == dtMySQL) {
        TAnyDBData dm;
        if (!dm.CreateUser(e.user, e.password, user, password, e.location.section(u':', 0, 0), false, true, dtMySQL))
            out(QStringLiteral("  shared login: ") + dm.LastDBError());
    }
}

// A new phrase database holding the history.
bool freshDatabase(const Engine &e, const Options &o, qint64 *fillMs)
{
    if (!e.file.isEmpty())
        QFile::remove(e.file);
    if (e.type == dtMySQL)
        runClient(e, QStringLiteral("DROP DATABASE IF EXISTS `%1`;").arg(e.database), nullptr, false);
    ensureSharedLogin(e);
    {
        TAnyDBData dm;
        const int r = dm.CreatePhrasesDatabase(e.location, TAnyDBData::PhrasesVersion, e.user, e.password, false,
                                               e.type, true);
        if (r != TAnyDBData::orOk) {
            out(QStringLiteral("  creation failed: ") + dm.LastDBError());
            return false;
        }
    }
    return runClient(e, fillSql(e, o), fillMs);
}

struct Figures {
    qint64 applyMs = -1;   // the deletion of our Apply
    qint64 lineMs = -1;    // click to statistics line with the new figures
    qint64 readMs = -1;    // the statistics read alone
    qint64 clientMs = -1;  // the same DELETE through the engine's client
    QString line;
};

Figures measureOnce(const Engine &e, const Options &o, Limit limit)
{
    Figures f;
    const int value = limit == Limit::Count ? o.keep : o.days;
    qint64 fillMs = 0;
    if (!freshDatabase(e, o, &fillMs))
        return f;
    out(QStringLiteral("  filled %1 entries in %2 ms").arg(qint64(o.phrases) * o.per).arg(fillMs));
    {
        TAnyDBData dm;
        HistoryGroup g(&dm, [&e] {
            HistoryStore::Target t;
            t.location = e.location;
            t.adminUser = e.user;
            t.adminPassword = e.password;
            t.driver = e.type;
            return t;
        });
        g.show();
        g.readStatistics();
        const char *edit = limit == Limit::Count ? "KeepNumCountEdit" : "KeepDaysCountEdit";
        const char *button = limit == Limit::Count ? "KeepNumApplyBtn" : "KeepDaysApplyBtn";
        g.findChild<TStdSpinEdit *>(QString::fromLatin1(edit))->setPosition(value);
        auto *apply = g.findChild<QPushButton *>(QString::fromLatin1(button));
        auto *line = g.findChild<QLabel *>(QStringLiteral("HistoryStatLbl"));
        const QString before = line->text();
        // Box cleared: "Remove now" deletes without a question. The read
        // that follows is held off during the click, so that the click
        // times the deletion alone, and then runs as Apply would run it.
        bool holdReads = true;
        g.retention()->setReadGuard([&holdReads] { return holdReads; });
        QElapsedTimer t;
        t.start();
        apply->click();
        f.applyMs = t.elapsed();
        holdReads = false;
        g.readStatistics();
        f.lineMs = t.elapsed();
        f.readMs = f.lineMs - f.applyMs;
        f.line = line->text();
        if (f.line == before)
            out(QStringLiteral("  the statistics line did not change: ") + f.line);
        const QString result = g.findChild<QLabel *>(QStringLiteral("RemCountLbl"))->text();
        out(QStringLiteral("  Apply: %1").arg(result));
    }
    if (!freshDatabase(e, o, &fillMs))
        return f;
    runClient(e, clientTrim(e, limit, value), &f.clientMs, true, o.clientLogin);
    return f;
}

// The fastest of o.repeat runs of each figure: the machine is shared, and
// the slower runs measure the neighbours.
Figures measure(const Engine &e, const Options &o, Limit limit)
{
    Figures best;
    for (int i = 0; i < o.repeat; ++i) {
        const Figures f = measureOnce(e, o, limit);
        out(QStringLiteral("  run %1: our Apply %2 ms, client %3 ms, line after %4 ms (read %5 ms): %6")
                .arg(i + 1)
                .arg(f.applyMs)
                .arg(f.clientMs)
                .arg(f.lineMs)
                .arg(f.readMs)
                .arg(f.line));
        const auto fastest = [](qint64 a, qint64 b) { return a < 0 ? b : b < 0 ? a : qMin(a, b); };
        best.applyMs = fastest(best.applyMs, f.applyMs);
        best.clientMs = fastest(best.clientMs, f.clientMs);
        best.lineMs = fastest(best.lineMs, f.lineMs);
        best.readMs = fastest(best.readMs, f.readMs);
        best.line = f.line;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption phrases(QStringLiteral("phrases"), QStringLiteral("Phrases."), QStringLiteral("P"),
                                     QStringLiteral("50000"));
    const QCommandLineOption per(QStringLiteral("per"), QStringLiteral("Entries per phrase."), QStringLiteral("K"),
                                 QStringLiteral("20"));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Count limit."), QStringLiteral("N"),
                                  QStringLiteral("10"));
    const QCommandLineOption days(QStringLiteral("days"), QStringLiteral("Age limit."), QStringLiteral("D"),
                                  QStringLiteral("10"));
    const QCommandLineOption engines(QStringLiteral("engines"), QStringLiteral("Engines to run."),
                                     QStringLiteral("list"), QStringLiteral("firebird,embedded,mariadb,sqlite"));
    const QCommandLineOption asAdmin(QStringLiteral("client-as-admin"),
                                     QStringLiteral("The engine's client deletes as the administrator, not as the "
                                                    "shared client login that our Apply uses."));
    const QCommandLineOption repeat(QStringLiteral("repeat"), QStringLiteral("Runs per figure (the fastest counts)."),
                                    QStringLiteral("R"), QStringLiteral("3"));
    parser.addOptions({phrases, per, keep, days, engines, asAdmin, repeat});
    parser.process(app);
    Options o;
    o.phrases = parser.value(phrases).toInt();
    o.per = parser.value(per).toInt();
    o.keep = parser.value(keep).toInt();
    o.days = parser.value(days).toInt();
    o.clientLogin = !parser.isSet(asAdmin);
    o.repeat = qMax(1, parser.value(repeat).toInt());

    QTemporaryDir tmp;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QList<Engine> list;
    for (const QString &name : parser.value(engines).split(u',', Qt::SkipEmptyParts)) {
        Engine e;
        e.name = name;
        if (name == QLatin1String("sqlite")) {
            e.type = dtSQLite;
            e.file = tmp.filePath(QStringLiteral("history.sqlite"));
            e.location = e.file;
        } else if (name == QLatin1String("embedded")) {
            e.file = tmp.filePath(QStringLiteral("history.fdb"));
            e.location = e.file;
            e.user = QStringLiteral("SYSDBA");
            e.password = QStringLiteral("embedded");
        } else if (name == QLatin1String("firebird")) {
            const auto s = TestServers::firebird();
            if (!s) {
                out(QStringLiteral("firebird: no test server"));
                continue;
            }
            e.server = s->host;
            e.file = QStringLiteral("%1/bench_history_%2.fdb").arg(s->data, pid);
            e.location = e.server + QLatin1Char(':') + e.file;
            e.user = s->user;
            e.password = s->password;
        } else if (name == QLatin1String("mariadb")) {
            const auto s = TestServers::mariaDb();
            if (!s) {
                out(QStringLiteral("mariadb: no test server"));
                continue;
            }
            e.type = dtMySQL;
            e.host = s->host;
            e.port = s->port;
            e.database = QStringLiteral("bench_history_%1").arg(pid);
            e.location = s->server() + QLatin1Char(':') + e.database;
            e.user = s->user;
            e.password = s->password;
        } else {
            out(QStringLiteral("unknown engine ") + name);
            continue;
        }
        list << e;
    }

    out(QStringLiteral("%1 phrases x %2 entries = %3 history entries; keep %4 per phrase / %5 days")
            .arg(o.phrases)
            .arg(o.per)
            .arg(qint64(o.phrases) * o.per)
            .arg(o.keep)
            .arg(o.days));
    QStringList table{QStringLiteral("| engine | limit | our Apply (ms) | engine client (ms) | ratio | "
                                     "click to new statistics line (ms) | statistics read (ms) |"),
                      QStringLiteral("|---|---|---|---|---|---|---|")};
    for (const Engine &e : std::as_const(list)) {
        for (Limit limit : {Limit::Count, Limit::Days}) {
            const QString limitName = limit == Limit::Count ? QStringLiteral("count") : QStringLiteral("age");
            out(QStringLiteral("%1, %2 limit").arg(e.name, limitName));
            const Figures f = measure(e, o, limit);
            const QString ratio = f.applyMs >= 0 && f.clientMs > 0
                                      ? QString::number(double(f.applyMs) / double(f.clientMs), 'f', 2)
                                      : QStringLiteral("-");
            out(QStringLiteral("  fastest: our Apply %1 ms, client %2 ms, ratio %3; line after %4 ms (read %5 ms): %6")
                    .arg(f.applyMs)
                    .arg(f.clientMs)
                    .arg(ratio)
                    .arg(f.lineMs)
                    .arg(f.readMs)
                    .arg(f.line));
            table << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |")
                         .arg(e.name, limitName)
                         .arg(f.applyMs)
                         .arg(f.clientMs)
                         .arg(ratio)
                         .arg(f.lineMs)
                         .arg(f.readMs);
        }
        if (!e.file.isEmpty())
            QFile::remove(e.file);
        if (e.type == dtMySQL)
            runClient(e, QStringLiteral("DROP DATABASE IF EXISTS `%1`;").arg(e.database), nullptr, false);
    }
    out(QString());
    for (const QString &l : std::as_const(table))
        out(l);
    return 0;
}
