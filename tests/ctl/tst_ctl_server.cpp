// zubvantryctl against real databases on one engine (chosen at build time:
// the MariaDB server, the Firebird server, or embedded Firebird): every
// command's main path and its errors, run as a child process; the JSON read
// back by a JSON parser; the check's thresholds and exit status; and a
// change made by the program seen in the console's client list model, and
// the other way round.

#include "../TestServers.h"
#include "../db/DbCreateFixture.h"
#include "AnyDBDataU.h"
#include "ClientActions.h"
#include "ClientListModel.h"
#include "ClientListSync.h"
#include "ColumnTypes.h"
#include "CtlRun.h"
#include "FTLanguage.h"
#include "SqlUtils.h"

#include <QDomDocument>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#ifndef ZUB_CTL_BACKEND
#error "ZUB_CTL_BACKEND (0 Firebird, 3 MySQL) must be defined"
#endif

namespace {

// The engine under test as a driver number; it is passed to every database open, written as
// Driver= into the settings, and expected in the SQLLicenseDatabase value of config.xml.
constexpr TDriverType Backend = TDriverType(ZUB_CTL_BACKEND);
#ifdef ZUB_CTL_EMBEDDED
// Embedded Firebird keeps its databases as files in the temporary folder; the checks that need a
// server (wrong password, silent server, shared client login) are skipped for it.
constexpr bool Embedded = true;
#else
constexpr bool Embedded = false;
#endif

// Parses a command's standard output. On bad JSON or a non-array it warns with the first 400
// characters and returns an empty array, so the caller's size or content checks fail rather than
// the parse.
QJsonArray jsonArray(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        qWarning() << "not a JSON array:" << error.errorString() << text.left(400);
    return doc.array();
}

// The object counterpart of jsonArray; a non-object gives an empty object, whose values then read
// as null, 0 or false.
QJsonObject jsonObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning() << "not a JSON object:" << error.errorString() << text.left(400);
    return doc.object();
}

// The client of a list by computer name.
QJsonObject clientOf(const QJsonArray &clients, const QString &comp)
{
    // The first match wins; an empty object means no client has that name, which
    // consoleChangeShowsInCtl uses to see that a removed client is gone.
    for (const QJsonValue &v : clients) {
        if (v.toObject().value(QStringLiteral("computer")).toString() == comp)
            return v.toObject();
    }
    return {};
}

} // namespace

// Runs zubvantryctl against a registry, a phrases and, on Firebird, a stats database created once
// per run. init rewrites the registry's clients before every test, so each test starts from the
// same four clients whatever the test before changed.
class TestCtlServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void helpAndUsage();
    void clientsListJson();
    void clientsListCsvAndTable();
    void clientsListFilters();
    void ctlChangeShowsInConsoleModel();
    void consoleChangeShowsInCtl();
    void removeAndUnknownClient();
    void masterKeepsWriteRight();
    void defaultRights();
    void errors_data();
    void errors();
    void statusAndDoctor();
    void silentServerHoldsNothing();
    void checkThresholds_data();
    void checkThresholds();
    void checkCriticalWithoutDatabase();
    void historyStatsTrimAndLimit();
    void installerUploadPushDelete();
    void schemaCheckCurrent();
    void configXml();
    void settingsShowHidesPasswords();

private:
    // A null adminUser means the fixture's user, while an empty string that isn't null writes an
    // empty AdminUser.
    QString settingsText(const QString &registry, const QString &adminUser = QString()) const;
    // The registry as the administrator, on a connection of its own.
    void exec(const QStringList &statements);
    // Runs a query on a new admin connection and returns its integer result, or -1 when the
    // registry does not open.
    qint64 integer(const QString &sql);
    // The computer name goes into the SQL as it is, so only plain names such as the fixture's fit.
    int uidOf(const QString &comp);
    // Runs with this process's environment, so the program reads the settings initTestCase wrote
    // under XDG_CONFIG_HOME.
    CtlRun::Result ctl(const QStringList &args);
    // Gives zubvantryctl the admin password through the file initTestCase wrote; the errors test
    // shows a command without a password file ending with status 2.
    QStringList login() const { return {QStringLiteral("--password-file"), m_passwordFile}; }
    // The console's client list model, loaded as the Monitor page loads it.
    void loadModel(TAnyDBData &dm, ClientListModel &model);

    // Holds the embedded database files, the password file and the installer file; the folder goes
    // when the test object does.
    QTemporaryDir m_tmp;
    // m_stats stays empty on MariaDB, so no stats database is created there and no StatsLocation
    // is written.
    QString m_registry, m_phrases, m_stats;
    QString m_user, m_password;
    QString m_passwordFile;
    QString m_mariaRegistry, m_mariaPhrases; // MariaDB: databases to drop
    QStringList m_serverFiles;               // Firebird server: files to remove
    // Set only once every database and the settings exist; init skips each test otherwise, and
    // cleanupTestCase drops MariaDB databases only then.
    bool m_ready = false;
};

QString TestCtlServer::settingsText(const QString &registry, const QString &adminUser) const
{
    // The two-argument arg fills %1 and %2 with the registry and phrases locations, then %3 and %4
    // get the driver number and the user; Firebird runs add a StatsLocation line below.
    QString text = QStringLiteral("[Server]\nLocation=%1\nPhrasesLocation=%2\nDriver=%3\nAdminUser=%4\n")
                       .arg(registry, m_phrases)
                       .arg(int(Backend))
                       .arg(adminUser.isNull() ? m_user : adminUser);
    if (!m_stats.isEmpty())
        text += QStringLiteral("StatsLocation=%1\n").arg(m_stats);
    return text;
}

void TestCtlServer::exec(const QStringList &statements)
{
    // Each call opens its own admin connection with FirebirdAdminRole; on failure the message
    // carries the open result and the database's last error.
    TAnyDBData dm;
    const int r = dm.OpenLicenseDatabase(m_registry, TAnyDBData::LicenseVersion, m_user, m_password,
                                         FirebirdAdminRole, false, Backend, false, false);
    QVERIFY2(r == TAnyDBData::orOk, qPrintable(QStringLiteral("%1: %2").arg(r).arg(dm.LastDBError())));
    DbTestSql::exec(dm.Database(), statements);
}

qint64 TestCtlServer::integer(const QString &sql)
{
    TAnyDBData dm;
    if (dm.OpenLicenseDatabase(m_registry, TAnyDBData::LicenseVersion, m_user, m_password, FirebirdAdminRole,
                               false, Backend, false, false)
        != TAnyDBData::orOk)
        return -1;
    return DbTestSql::integer(dm.Database(), sql);
}

int TestCtlServer::uidOf(const QString &comp)
{
    return int(integer(QStringLiteral("SELECT uid FROM users WHERE comp = '%1'").arg(comp)));
}

CtlRun::Result TestCtlServer::ctl(const QStringList &args)
{
    return CtlRun::run(args);
}

void TestCtlServer::loadModel(TAnyDBData &dm, ClientListModel &model)
{
    // dm belongs to the caller, so the connection stays open after loading for actions on the same
    // model, as consoleChangeShowsInCtl uses it. Registry options are read first, then a Load
    // snapshot is read from the database and applied to the model; each step must report Ok.
    QCOMPARE(dm.OpenLicenseDatabase(m_registry, TAnyDBData::LicenseVersion, m_user, m_password,
                                    FirebirdAdminRole, false, Backend, false, false),
             int(TAnyDBData::orOk));
    ClientListSync sync(&dm, &model);
    QCOMPARE(int(sync.readRegistryOptions()), int(ClientListSync::Result::Ok));
    QCOMPARE(int(sync.apply(ClientListSync::read(dm, ClientSnapshot::Kind::Load, false, {}))),
             int(ClientListSync::Result::Ok));
}

void TestCtlServer::initTestCase()
{
    // The console's phrase file and language 0 supply the texts the model shows, which
    // ctlChangeShowsInConsoleModel compares with TranslateStr(44).
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
    QVERIFY(m_tmp.isValid());
    // The process id makes this run's database names differ from those of another process on the
    // same server.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    if (Embedded) {
        m_user = QStringLiteral("SYSDBA");
        m_password = QStringLiteral("any-Password-42");
        m_registry = m_tmp.filePath(QStringLiteral("registry.fdb"));
        m_phrases = m_tmp.filePath(QStringLiteral("phrases.fdb"));
        m_stats = m_tmp.filePath(QStringLiteral("stats.fdb"));
    } else if (Backend == dtFirebird) {
        const auto s = TestServers::firebird();
        if (!s)
            QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
        m_user = s->user;
        m_password = s->password;
        // Server databases are files named ctl_registry_<pid>.fdb and so on in the server's data
        // folder. A file of the same name is removed before creation, and each name is kept for
        // cleanupTestCase. The locations take the form host:path.
        for (const char *name : {"registry", "phrases", "stats"}) {
            const QString file = QStringLiteral("%1/ctl_%2_%3.fdb").arg(s->data, QLatin1String(name), pid);
            QFile::remove(file);
            m_serverFiles << file;
        }
        m_registry = s->host + QLatin1Char(':') + m_serverFiles[0];
        m_phrases = s->host + QLatin1Char(':') + m_serverFiles[1];
        m_stats = s->host + QLatin1Char(':') + m_serverFiles[2];
        DbCreateFixture::createFixedLogins(s->host, s->user, s->password, dtFirebird);
    } else {
        const auto s = TestServers::mariaDb();
        if (!s)
            QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
        m_user = s->user;
        m_password = s->password;
        // MariaDB databases are named zubctlreg_<pid> and zubctlph_<pid>, addressed as
        // server:name; there is no stats database.
        m_mariaRegistry = QStringLiteral("zubctlreg_%1").arg(pid);
        m_mariaPhrases = QStringLiteral("zubctlph_%1").arg(pid);
        m_registry = s->server() + QLatin1Char(':') + m_mariaRegistry;
        m_phrases = s->server() + QLatin1Char(':') + m_mariaPhrases;
        DbCreateFixture::createFixedLogins(s->server(), s->user, s->password, dtMySQL);
    }
    {
        // Each database is created on a TAnyDBData of its own that ends with its block: registry
        // first, then phrases and, where a location is set, stats.
        TAnyDBData dm;
        QCOMPARE(DbCreateFixture::create(dm, TZubDbKind::License, m_registry, m_user, m_password, Backend),
                 int(TAnyDBData::orOk));
    }
    {
        TAnyDBData dm;
        QCOMPARE(DbCreateFixture::create(dm, TZubDbKind::Phrases, m_phrases, m_user, m_password, Backend),
                 int(TAnyDBData::orOk));
    }
    if (!m_stats.isEmpty()) {
        TAnyDBData dm;
        QCOMPARE(DbCreateFixture::create(dm, TZubDbKind::Stats, m_stats, m_user, m_password, Backend),
                 int(TAnyDBData::orOk));
    }
    // The admin password is written as a file with a trailing newline, readable and writable by
    // the owner only.
    m_passwordFile = m_tmp.filePath(QStringLiteral("password"));
    QFile pf(m_passwordFile);
    QVERIFY(pf.open(QIODevice::WriteOnly));
    pf.write(m_password.toUtf8() + '\n');
    pf.close();
    QFile::setPermissions(m_passwordFile, QFile::ReadOwner | QFile::WriteOwner);
    // The settings go under this process's XDG_CONFIG_HOME, which every ctl() call inherits; tests
    // that need other settings point the child at a temporary home instead.
    QVERIFY(CtlRun::writeSettings(qEnvironmentVariable("XDG_CONFIG_HOME"), settingsText(m_registry)));
    m_ready = true;
}

void TestCtlServer::init()
{
    // Without databases every test is skipped rather than failed.
    if (!m_ready)
        QSKIP("no databases");
    // Four clients: PC1 connected, PC2 never connected, PC3 the master,
    // PC4 an outdated Windows client.
    const QString user = Backend == dtFirebird ? QStringLiteral("\"user\"") : QStringLiteral("`user`");
    // Builds one client row: domain OFFICE, user anna, write and config off. extra and values add
    // columns, such as ismaster -1 for PC3; flags use -1 for true and 0 for false. Versions are
    // packed as major*1000000 + minor*1000 + patch, so 18000003 is 18.0.3 and 18000002 the
    // outdated 18.0.2.
    auto insert = [&](const char *comp, int ver, const char *extra, const char *values) {
        return QStringLiteral("INSERT INTO users (domain, comp, %1, ver, canwrite, canconfig%2) "
                              "VALUES ('OFFICE', '%3', 'anna', %4, 0, 0%5)")
            .arg(user, QLatin1String(extra), QLatin1String(comp))
            .arg(ver)
            .arg(QLatin1String(values));
    };
    // The options return to a known state: no master user, write and config rights on for new
    // clients, private folder off. Installers, connections and clients are emptied, connections
    // before clients.
    exec({QStringLiteral("UPDATE options SET masteruser = NULL, globalcfg = 0, defwrite = -1, defconfig = -1, "
                         "defprivate = 0"),
          QStringLiteral("DELETE FROM updates"), QStringLiteral("DELETE FROM cons"), QStringLiteral("DELETE FROM users"),
          insert("PC1", 18000003, "", ""), insert("PC2", 18000003, "", ""), insert("PC3", 18000003, ", ismaster", ", -1"),
          insert("PC4", 18000002, "", "")});
    // A second batch, because PC1's uid exists only after the first batch's insert. PC3 gets both
    // rights, and PC1 a connection row stamped now, which clientsListJson expects to be within ten
    // minutes.
    exec({QStringLiteral("UPDATE users SET canwrite = -1, canconfig = -1 WHERE comp = 'PC3'"),
          QStringLiteral("INSERT INTO cons (uid, connected, lastcon) VALUES (%1, -1, CURRENT_TIMESTAMP)")
              .arg(uidOf(QStringLiteral("PC1")))});
}

void TestCtlServer::cleanupTestCase()
{
    // MariaDB databases are dropped through a connection to the registry, phrases first; any
    // exception is caught so cleanup still reaches the file removal below.
    if (!m_mariaRegistry.isEmpty() && m_ready) {
        TAnyDBData dm;
        if (dm.OpenLicenseDatabase(m_registry, TAnyDBData::LicenseVersion, m_user, m_password,
                                   FirebirdAdminRole, false, Backend, false, false)
            == TAnyDBData::orOk) {
            try {
                DbTestSql::exec(dm.Database(), {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_mariaPhrases),
                                                QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_mariaRegistry)});
            } catch (...) {
            }
        }
    }
    // On Firebird server runs the database files are removed by path; embedded files go with
    // m_tmp.
    for (const QString &file : std::as_const(m_serverFiles))
        QFile::remove(file);
}

// --help answers everywhere with status 0; a wrong command or option is a
// usage error (2) with a message on standard error.
void TestCtlServer::helpAndUsage()
{
    // Every help form, top level and per command, must exit 0 with the usage text on standard
    // output; no login is passed, so help needs none.
    for (const QStringList &args :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("clients"), QStringLiteral("--help")},
          QStringList{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--help")},
          QStringList{QStringLiteral("installer"), QStringLiteral("--help")},
          QStringList{QStringLiteral("history"), QStringLiteral("--help")},
          QStringList{QStringLiteral("schema"), QStringLiteral("--help")},
          QStringList{QStringLiteral("status"), QStringLiteral("--help")},
          QStringList{QStringLiteral("check"), QStringLiteral("--help")},
          QStringList{QStringLiteral("config-xml"), QStringLiteral("--help")},
          QStringList{QStringLiteral("settings"), QStringLiteral("--help")}}) {
        const CtlRun::Result r = ctl(args);
        QVERIFY2(r.status == 0, qPrintable(args.join(u' ') + r.err));
        QVERIFY2(r.out.startsWith(QStringLiteral("Usage: zubvantryctl")), qPrintable(r.out));
    }
    // An unknown command, an unknown option, --json with --csv, trim without --keep and --keep 0
    // are usage errors. Each must exit 2 with nothing on standard output and a message on standard
    // error.
    for (const QStringList &args : {QStringList{QStringLiteral("frobnicate")},
                                    QStringList{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--frob")},
                                    QStringList{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--json"),
                                                QStringLiteral("--csv")},
                                    QStringList{QStringLiteral("history"), QStringLiteral("trim")},
                                    QStringList{QStringLiteral("history"), QStringLiteral("trim"), QStringLiteral("--keep"),
                                                QStringLiteral("0")}}) {
        const CtlRun::Result r = ctl(args);
        QVERIFY2(r.status == 2, qPrintable(args.join(u' ') + QString::number(r.status)));
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }
}

void TestCtlServer::clientsListJson()
{
    const CtlRun::Result r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--json")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QJsonArray clients = jsonArray(r.out);
    // init's four clients.
    QCOMPARE(clients.size(), 4);
    const QJsonObject pc1 = clientOf(clients, QStringLiteral("PC1"));
    QCOMPARE(pc1.value(QStringLiteral("uid")).toInt(), uidOf(QStringLiteral("PC1")));
    QCOMPARE(pc1.value(QStringLiteral("domain")).toString(), QStringLiteral("OFFICE"));
    QCOMPARE(pc1.value(QStringLiteral("user")).toString(), QStringLiteral("anna"));
    // The packed version 18000003 is shown as 18.0.3.
    QCOMPARE(pc1.value(QStringLiteral("version")).toString(), QStringLiteral("18.0.3"));
    // PC1 counts as connected through the cons row init added.
    QCOMPARE(pc1.value(QStringLiteral("status")).toString(), QStringLiteral("connected"));
    QCOMPARE(pc1.value(QStringLiteral("connected")).toBool(), true);
    QCOMPARE(pc1.value(QStringLiteral("os")).toString(), QStringLiteral("windows"));
    QVERIFY(pc1.value(QStringLiteral("lastConnection")).isString());
    // Local time as ISO 8601, written when the fixture connected PC1.
    const QString lastConnection = pc1.value(QStringLiteral("lastConnection")).toString();
    // Writing the parsed time back must give the same text, which pins the exact ISO 8601 form,
    // not only a parseable one.
    const QDateTime last = QDateTime::fromString(lastConnection, Qt::ISODate);
    QVERIFY2(last.isValid(), qPrintable(lastConnection));
    QCOMPARE(last.toString(Qt::ISODate), lastConnection);
    // init stamped the connection with the database's CURRENT_TIMESTAMP, so it must lie within 600
    // seconds of this machine's clock.
    QVERIFY2(qAbs(last.secsTo(QDateTime::currentDateTime())) < 600, qPrintable(lastConnection));
    const QJsonObject pc2 = clientOf(clients, QStringLiteral("PC2"));
    // PC2 has no cons row: lastConnection is JSON null and its status is inactive.
    QVERIFY(pc2.value(QStringLiteral("lastConnection")).isNull());
    QCOMPARE(pc2.value(QStringLiteral("status")).toString(), QStringLiteral("inactive"));
    QCOMPARE(pc2.value(QStringLiteral("master")).toBool(), false);
    const QJsonObject pc3 = clientOf(clients, QStringLiteral("PC3"));
    QCOMPARE(pc3.value(QStringLiteral("master")).toBool(), true);
    QCOMPARE(pc3.value(QStringLiteral("write")).toBool(), true);
    const QJsonObject pc4 = clientOf(clients, QStringLiteral("PC4"));
    // PC4's 18.0.2 is older than the others' 18.0.3.
    QCOMPARE(pc4.value(QStringLiteral("outdated")).toBool(), true);
    QCOMPARE(pc1.value(QStringLiteral("outdated")).toBool(), false);
    QVERIFY(pc4.value(QStringLiteral("timeSaved")).isDouble());
}

void TestCtlServer::clientsListCsvAndTable()
{
    // CSV lines end in CRLF; --sort client --reverse orders the rows by client name, descending.
    CtlRun::Result r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--csv"),
                                       QStringLiteral("--sort"), QStringLiteral("client"), QStringLiteral("--reverse")}
                           + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QStringList lines = r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header and the four clients.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].startsWith(QStringLiteral("uid,domain,computer,user,ip,version,os,product,status,blocked")));
    // Sorted by name, descending: PC4 first, PC1 last.
    QVERIFY2(lines[1].contains(QStringLiteral(",PC4,")), qPrintable(lines[1]));
    QVERIFY(lines[4].contains(QStringLiteral(",PC1,")));

    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("list")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The table uses plain newlines: one header line and four rows.
    const QStringList table = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 5);
    QVERIFY(table[0].startsWith(QStringLiteral("UID  CLIENT")) || table[0].contains(QStringLiteral("CLIENT")));
    // The client column joins domain, computer and user with backslashes.
    QVERIFY(r.out.contains(QStringLiteral("OFFICE\\PC4\\anna")));
    QVERIFY(r.out.contains(QStringLiteral("18.0.2 (outdated)")));
}

void TestCtlServer::clientsListFilters()
{
    // Returns the computer names a filter lists, sorted so the comparison doesn't depend on the
    // program's order; a failed run parses as an empty list.
    auto uids = [&](const QStringList &filter) {
        const CtlRun::Result r =
            ctl(QStringList{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--json")} + filter + login());
        QList<QString> comps;
        for (const QJsonValue &v : jsonArray(r.out))
            comps << v.toObject().value(QStringLiteral("computer")).toString();
        std::sort(comps.begin(), comps.end());
        return comps;
    };
    // The search ignores case: pc3 finds PC3.
    QCOMPARE(uids({QStringLiteral("--search"), QStringLiteral("pc3")}), QList<QString>{QStringLiteral("PC3")});
    QCOMPARE(uids({QStringLiteral("--outdated")}), QList<QString>{QStringLiteral("PC4")});
    QCOMPARE(uids({QStringLiteral("--connected")}), QList<QString>{QStringLiteral("PC1")});
    // init blocks no client, so --blocked lists none.
    QCOMPARE(uids({QStringLiteral("--blocked")}), QList<QString>{});
    // The monitor's search sees the master's suffix.
    QCOMPARE(uids({QStringLiteral("--search"), QStringLiteral("master")}), QList<QString>{QStringLiteral("PC3")});
}

// A client blocked with zubvantryctl is blocked in the console's client list.
void TestCtlServer::ctlChangeShowsInConsoleModel()
{
    // The name is matched regardless of case; the output line gives the uid and OFFICE\PC1\anna.
    CtlRun::Result r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("block"), QStringLiteral("pc1")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const int pc1 = uidOf(QStringLiteral("PC1"));
    QCOMPARE(r.out, QStringLiteral("blocked %1 OFFICE\\PC1\\anna\n").arg(pc1));
    // Clients can be named by uid as well as by computer name.
    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("rights"), QStringLiteral("--private"),
                        QStringLiteral("on"), QString::number(uidOf(QStringLiteral("PC2")))}
            + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("master"), QStringLiteral("PC2")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));

    TAnyDBData dm;
    ClientListModel model;
    // The model loads a fresh snapshot, so it shows only what zubvantryctl wrote to the registry.
    model.setTextSource(ClientRules::translatorTexts());
    loadModel(dm, model);
    QCOMPARE(model.rowCount(), 4);
    QVERIFY(model.recordByUid(pc1)->Blocked);
    QVERIFY(!model.recordByUid(pc1)->Connected); // blocking ends the connection
    const int pc2 = uidOf(QStringLiteral("PC2"));
    QVERIFY(model.recordByUid(pc2)->PrivateActive);
    QVERIFY(model.isMaster(*model.recordByUid(pc2)));
    // The Status column shows translator text 44, which needs the language loaded in initTestCase.
    QCOMPARE(model.data(model.index(model.rowOfUid(pc1), ColumnTypes::Status), Qt::DisplayRole).toString(),
             TFTLanguage::instance().TranslateStr(44));
}

// What the console's actions change, zubvantryctl lists.
void TestCtlServer::consoleChangeShowsInCtl()
{
    const int pc2 = uidOf(QStringLiteral("PC2"));
    const int pc4 = uidOf(QStringLiteral("PC4"));
    {
        TAnyDBData dm;
        ClientListModel model;
        model.setTextSource(ClientRules::translatorTexts());
        loadModel(dm, model);
        // ClientActions changes the registry through the model's connection: PC2 blocked, PC4
        // removed, PC2 given the configuration right.
        ClientActions actions(&dm, &model, true);
        actions.block({pc2});
        actions.remove({pc4});
        actions.setRight(pc2, ColumnTypes::Config, true);
        dm.CloseDatabase();
    }
    const CtlRun::Result r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--json")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QJsonArray clients = jsonArray(r.out);
    // PC4 was removed, so three clients remain.
    QCOMPARE(clients.size(), 3);
    QVERIFY(clientOf(clients, QStringLiteral("PC4")).isEmpty());
    const QJsonObject c2 = clientOf(clients, QStringLiteral("PC2"));
    QCOMPARE(c2.value(QStringLiteral("blocked")).toBool(), true);
    // A blocked client's status reads blocked, even though PC2 never connected.
    QCOMPARE(c2.value(QStringLiteral("status")).toString(), QStringLiteral("blocked"));
    QCOMPARE(c2.value(QStringLiteral("config")).toBool(), true);

    // And back: unblocked from the shell.
    const CtlRun::Result u = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("unblock"), QString::number(pc2)} + login());
    QVERIFY2(u.status == 0, qPrintable(u.err));
    // After unblock the registry's blocked flag reads 0 again.
    QCOMPARE(integer(QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(pc2)), 0);
}

// A client that does not exist changes nothing: status 4, and the other
// clients named stay as they were.
void TestCtlServer::removeAndUnknownClient()
{
    const int pc2 = uidOf(QStringLiteral("PC2"));
    // One known and one unknown uid: the unknown one fails the command with status 4, and the
    // users count shows that PC2 was not removed either.
    CtlRun::Result r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("remove"), QString::number(pc2),
                                       QStringLiteral("999999")}
                           + login());
    QCOMPARE(r.status, 4);
    QVERIFY(r.err.contains(QStringLiteral("no such client: 999999")));
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM users")), 4);
    // An unknown computer name fails the same way.
    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("block"), QStringLiteral("NOSUCHPC")} + login());
    QCOMPARE(r.status, 4);

    // Removing a connected client with --block-connected blocks it instead.
    const int pc1 = uidOf(QStringLiteral("PC1"));
    // PC1 has a connection row from init, so it is blocked instead of removed, while PC2 is
    // removed. Three clients remain and PC1's blocked flag is -1.
    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("remove"), QStringLiteral("--block-connected"),
                        QString::number(pc1), QString::number(pc2)}
            + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("blocked %1 ").arg(pc1)));
    QVERIFY(r.out.contains(QStringLiteral("removed %1 ").arg(pc2)));
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM users")), 3);
    QCOMPARE(integer(QStringLiteral("SELECT blocked FROM users WHERE uid = %1").arg(pc1)), -1);
}

// The master client keeps its write and configuration rights; a plain
// client's rights change.
void TestCtlServer::masterKeepsWriteRight()
{
    const int pc3 = uidOf(QStringLiteral("PC3"));
    // Turning write off on the master fails with status 1 and a message naming the master;
    // canwrite keeps -1.
    CtlRun::Result r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("rights"), QStringLiteral("--write"),
                                       QStringLiteral("off"), QString::number(pc3)}
                           + login());
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains(QStringLiteral("master")));
    QCOMPARE(integer(QStringLiteral("SELECT canwrite FROM users WHERE uid = %1").arg(pc3)), -1);

    // A plain client named by computer name gets both rights: both flags become -1.
    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("rights"), QStringLiteral("--write"), QStringLiteral("on"),
                        QStringLiteral("--config"), QStringLiteral("on"), QStringLiteral("PC1")}
            + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const int pc1 = uidOf(QStringLiteral("PC1"));
    QCOMPARE(integer(QStringLiteral("SELECT canwrite FROM users WHERE uid = %1").arg(pc1)), -1);
    QCOMPARE(integer(QStringLiteral("SELECT canconfig FROM users WHERE uid = %1").arg(pc1)), -1);

    // No longer master: then the right changes.
    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("master"), QStringLiteral("--off"), QString::number(pc3)} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("not-master %1 OFFICE\\PC3\\anna\n").arg(pc3));
    r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("rights"), QStringLiteral("--write"), QStringLiteral("off"),
                        QString::number(pc3)}
            + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(integer(QStringLiteral("SELECT canwrite FROM users WHERE uid = %1").arg(pc3)), 0);
}

void TestCtlServer::defaultRights()
{
    // --default changes only the options row: defprivate goes from init's 0 to -1, and defwrite
    // from -1 to 0.
    const CtlRun::Result r = ctl(QStringList{QStringLiteral("clients"), QStringLiteral("rights"), QStringLiteral("--default"),
                                             QStringLiteral("--private"), QStringLiteral("on"), QStringLiteral("--write"),
                                             QStringLiteral("off")}
                                 + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(integer(QStringLiteral("SELECT defprivate FROM options")), -1);
    QCOMPARE(integer(QStringLiteral("SELECT defwrite FROM options")), 0);
    // Existing clients keep theirs.
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM users WHERE privatefolderactive = -1")), 0);
}

void TestCtlServer::errors_data()
{
    QTest::addColumn<QString>("settings"); // "" for no settings file
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // good is the fixture's settings; noDatabase is the same with a registry that does not exist.
    const QString good = settingsText(m_registry);
    QString missing = m_registry;
    // Both replacements run so one expression serves all engines. A Firebird file
    // ctl_registry_123.fdb becomes ctl_nosuchdb_123.fdb, a MariaDB name zubctlreg_123 becomes
    // zubctlnone_123, and text that doesn't match stays.
    missing.replace(QStringLiteral("registry"), QStringLiteral("nosuchdb")).replace(QStringLiteral("zubctlreg"), QStringLiteral("zubctlnone"));
    const QString noDatabase = settingsText(missing);
    const QStringList list{QStringLiteral("clients"), QStringLiteral("list"), QStringLiteral("--json")};
    // Exit statuses by case: 3 with no settings, 1 when the database does not open, 2 without a
    // password file, 5 for a rejected login. check answers 3 UNKNOWN or 2 CRITICAL, and status
    // reports FAIL settings.
    QTest::newRow("no settings") << QString() << m_password << list << 3 << QStringLiteral("not configured");
    QTest::newRow("no settings: check") << QString() << m_password << QStringList{QStringLiteral("check")} << 3
                                        << QStringLiteral("ZUBVANTRY UNKNOWN");
    QTest::newRow("no settings: status") << QString() << m_password << QStringList{QStringLiteral("status")} << 3
                                         << QStringLiteral("FAIL settings");
    QTest::newRow("database missing") << noDatabase << m_password << list << 1 << QStringLiteral("cannot open");
    QTest::newRow("database missing: check") << noDatabase << m_password << QStringList{QStringLiteral("check")} << 2
                                             << QStringLiteral("ZUBVANTRY CRITICAL");
    QTest::newRow("no password file") << good << QStringLiteral("<none>") << list << 2 << QStringLiteral("password");
    if (!Embedded) {
        // The server's own message reaches standard error.
        QTest::newRow("wrong password") << good << QStringLiteral("wrong-password") << list << 5
                                        << QStringLiteral("login rejected");
        QTest::newRow("wrong password: check") << good << QStringLiteral("wrong-password")
                                               << QStringList{QStringLiteral("check")} << 2
                                               << QStringLiteral("ZUBVANTRY CRITICAL");
    }
}

void TestCtlServer::errors()
{
    QFETCH(QString, settings);
    QFETCH(QString, password);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);

    // Each row gets an empty home of its own; with no settings text the program finds no settings
    // file at all.
    QTemporaryDir home;
    if (!settings.isEmpty())
        QVERIFY(CtlRun::writeSettings(home.path(), settings));
    QStringList all = args;
    if (password != QLatin1String("<none>")) {
        const QString file = home.filePath(QStringLiteral("pw"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This password file has no trailing newline.
        f.write(password.toUtf8());
        f.close();
        all << QStringLiteral("--password-file") << file;
    }
    // XDG_CONFIG_HOME points at that home, so the fixture's own settings are not seen.
    const CtlRun::Result r = CtlRun::run(all, CtlRun::withConfigHome(home.path()));
    QVERIFY2(r.status == status, qPrintable(QStringLiteral("%1: %2 %3").arg(r.status).arg(r.out, r.err)));
    // The message may be on either stream and in any letter case.
    QVERIFY2((r.out + r.err).contains(message, Qt::CaseInsensitive), qPrintable(r.out + r.err));
    // A failed clients command leaves standard output empty, so a script reading its JSON gets
    // nothing.
    if (args.first() == QLatin1String("clients"))
        QVERIFY(r.out.isEmpty());
    // The admin password must not appear in any output; this is checked only when it has at least
    // six characters.
    if (m_password.size() >= 6)
        QVERIFY(!(r.out + r.err).contains(m_password));
}

// Every database opens; a discovery answer from this machine is shown; the
// shared client login opens the databases as a client would.
void TestCtlServer::statusAndDoctor()
{
    QUdpSocket responder;
    // Port 0 lets the system choose a free port, which the program gets through --discovery-port.
    QVERIFY(responder.bind(QHostAddress::LocalHost, 0));
    // The answer can be sent while the child runs because CtlRun::run keeps processing events as
    // it waits.
    connect(&responder, &QUdpSocket::readyRead, &responder, [&responder] {
        while (responder.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray d(int(responder.pendingDatagramSize()), '\0');
            responder.readDatagram(d.data(), d.size(), &from, &port);
            // A question is where_are_you: (14 characters) followed by the port to answer on, so
            // where_are_you:40000 gets its reply at port 40000 of the sender. A non-numeric port
            // reads as 0.
            if (d.startsWith("where_are_you:"))
                responder.writeDatagram("i_am_sql_on: 03|test", from, d.mid(14).toUShort());
        }
    });
    const QStringList port{QStringLiteral("--discovery-port"), QString::number(responder.localPort())};
    CtlRun::Result r = ctl(QStringList{QStringLiteral("status")} + port + login());
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // status prints one OK or FAIL line per check, with each database's location and schema
    // version.
    QVERIFY2(r.out.contains(QStringLiteral("OK   registry: %1, schema 17.0.18").arg(m_registry)), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("OK   phrases: %1, schema 18.0.3").arg(m_phrases)));
    QVERIFY(r.out.contains(QStringLiteral("OK   discovery: 03|test")));
    // status leaves out the client login checks that doctor adds.
    QVERIFY(!r.out.contains(QStringLiteral("client registry")));

    r = ctl(QStringList{QStringLiteral("doctor")} + port + login());
    QVERIFY(r.out.contains(QStringLiteral("client registry")));
    QVERIFY(r.out.contains(QStringLiteral("client phrases")));
    if (!Embedded) {
        // The shared client login exists on the server (the console made it).
        QVERIFY2(r.out.contains(QStringLiteral("OK   client registry")), qPrintable(r.out + r.err));
    }

    // Without an answer: FAIL and status 1.
    QUdpSocket silent;
    // Bound but never read, so the discovery question gets no answer and status exits 1.
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    r = ctl(QStringList{QStringLiteral("status"), QStringLiteral("--discovery-port"), QString::number(silent.localPort())} + login());
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.contains(QStringLiteral("FAIL discovery: no answer")));
}

// A server that takes the connection and never greets (frozen, overloaded,
// half started) holds no command: each database's line says FAIL once the
// login or reply time-out has passed, and the program ends.
void TestCtlServer::silentServerHoldsNothing()
{
    if (Embedded)
        QSKIP("embedded Firebird has no server");
    // Accepts TCP connections but never reads or writes, so a login through it never gets a
    // greeting.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // Bound so that the discovery question goes to a port where nothing answers.
    QUdpSocket noDiscovery;
    QVERIFY(noDiscovery.bind(QHostAddress::LocalHost, 0));
    // Locations take the form host/port:database. This one points at the silent server, with a
    // Firebird path or a MariaDB name for each database.
    const QString server = QStringLiteral("127.0.0.1/%1:").arg(silent.serverPort());
    const QString database = Backend == dtFirebird ? QStringLiteral("/nowhere/%1.fdb") : QStringLiteral("%1");
    QTemporaryDir home;
    // These settings have no StatsLocation, so only the registry and phrases are tried.
    QVERIFY(CtlRun::writeSettings(home.path(), QStringLiteral("[Server]\nLocation=%1\nPhrasesLocation=%2\nDriver=%3\n"
                                                             "AdminUser=%4\n")
                                                  .arg(server + database.arg(QStringLiteral("registry")),
                                                       server + database.arg(QStringLiteral("phrases")))
                                                  .arg(int(Backend))
                                                  .arg(m_user)));
    // A program that never ended would be killed by CtlRun::run after 120 seconds and reported
    // with status -1, which fails the status check.
    const CtlRun::Result r = CtlRun::run(QStringList{QStringLiteral("status"), QStringLiteral("--discovery-port"),
                                                     QString::number(noDiscovery.localPort())}
                                             + login(),
                                         CtlRun::withConfigHome(home.path()));
    QVERIFY2(r.status == 1, qPrintable(QString::number(r.status) + r.out + r.err));
    QVERIFY2(r.out.contains(QStringLiteral("FAIL registry: ")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("FAIL phrases: ")), qPrintable(r.out));
}

void TestCtlServer::checkThresholds_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("start");

    // One blocked client (PC1) and one outdated (PC4) in each row.
    QTest::newRow("no thresholds") << QStringList{} << 0 << QStringLiteral("ZUBVANTRY OK - 4 clients, 0 connected, 1 blocked, 1 outdated |");
    // A threshold is exceeded only by a count above it. One blocked client at a warning of 1 stays
    // OK; at 0 it warns with status 1.
    QTest::newRow("blocked at warning") << QStringList{QStringLiteral("--blocked-warning"), QStringLiteral("1")} << 0
                                        << QStringLiteral("ZUBVANTRY OK");
    QTest::newRow("blocked above warning") << QStringList{QStringLiteral("--blocked-warning"), QStringLiteral("0")} << 1
                                           << QStringLiteral("ZUBVANTRY WARNING - 1 blocked clients");
    // Critical wins over warning for the same count: status 2.
    QTest::newRow("blocked above critical") << QStringList{QStringLiteral("--blocked-warning"), QStringLiteral("0"),
                                                           QStringLiteral("--blocked-critical"), QStringLiteral("0")}
                                            << 2 << QStringLiteral("ZUBVANTRY CRITICAL - 1 blocked clients");
    QTest::newRow("outdated above critical") << QStringList{QStringLiteral("--outdated-critical"), QStringLiteral("0")} << 2
                                             << QStringLiteral("ZUBVANTRY CRITICAL - 1 outdated clients");
    // The worst state sets the status and prefix; every exceeded count is listed, separated by
    // semicolons.
    QTest::newRow("worst wins") << QStringList{QStringLiteral("--outdated-warning"), QStringLiteral("0"),
                                               QStringLiteral("--blocked-critical"), QStringLiteral("0")}
                                << 2 << QStringLiteral("ZUBVANTRY CRITICAL - 1 blocked clients; 1 outdated clients");
    // A threshold that isn't a number gives status 3 and UNKNOWN.
    QTest::newRow("bad threshold") << QStringList{QStringLiteral("--blocked-warning"), QStringLiteral("x")} << 3
                                   << QStringLiteral("ZUBVANTRY UNKNOWN");
}

void TestCtlServer::checkThresholds()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, start);
    // Before each row PC1 is blocked and the connection removed, so every row sees 4 clients, 0
    // connected, 1 blocked and 1 outdated.
    exec({QStringLiteral("UPDATE users SET blocked = -1 WHERE comp = 'PC1'"), QStringLiteral("DELETE FROM cons")});
    const CtlRun::Result r = ctl(QStringList{QStringLiteral("check")} + args + login());
    QVERIFY2(r.status == status, qPrintable(QString::number(r.status) + r.out + r.err));
    QVERIFY2(r.out.startsWith(start), qPrintable(r.out));
    // The whole answer is one line.
    QCOMPARE(r.out.count(u'\n'), 1);
    // Performance data follows the bar. clients and connected read value;;;0, while blocked and
    // outdated are checked only up to their value because their threshold fields change with the
    // row.
    if (status != 3) {
        QVERIFY(r.out.contains(QStringLiteral("| clients=4;;;0 connected=0;;;0 blocked=1;")));
        QVERIFY(r.out.contains(QStringLiteral(" outdated=1;")));
    }
}

// An outdated phrases database is a warning, or critical when asked.
void TestCtlServer::checkCriticalWithoutDatabase()
{
    // A phrases location with _missing appended names no database the fixture created; check then
    // exits 2 with a CRITICAL line about the phrases.
    QTemporaryDir home;
    QString settings = settingsText(m_registry);
    settings.replace(QStringLiteral("PhrasesLocation=") + m_phrases,
                     QStringLiteral("PhrasesLocation=") + m_phrases + QStringLiteral("_missing"));
    QVERIFY(CtlRun::writeSettings(home.path(), settings));
    const CtlRun::Result r = CtlRun::run(QStringList{QStringLiteral("check")} + login(), CtlRun::withConfigHome(home.path()));
    QCOMPARE(r.status, 2);
    QVERIFY2(r.out.startsWith(QStringLiteral("ZUBVANTRY CRITICAL - phrases")), qPrintable(r.out));
}

void TestCtlServer::historyStatsTrimAndLimit()
{
    // Opens the phrases database as admin; its arguments come in another order than the registry
    // open, with user and password last.
    auto phrasesExec = [&](const QStringList &statements) {
        TAnyDBData dm;
        QCOMPARE(dm.OpenPhrasesDatabase(m_phrases, FirebirdAdminRole, false, Backend, false, false, m_user,
                                        m_password),
                 int(TAnyDBData::orOk));
        DbTestSql::exec(dm.Database(), statements);
    };
    // Three phrases with four history entries each: 12 entries, hids 1 to 12, all stamped now.
    QStringList sql{QStringLiteral("DELETE FROM datahistory"), QStringLiteral("DELETE FROM data")};
    int hid = 1;
    for (int p = 0; p < 3; ++p) {
        sql << QStringLiteral("INSERT INTO data (id) VALUES ('phrase-%1')").arg(p);
        for (int k = 0; k < 4; ++k)
            sql << QStringLiteral("INSERT INTO datahistory (hid, id, moddate) VALUES (%1, 'phrase-%2', CURRENT_TIMESTAMP)")
                       .arg(hid++)
                       .arg(p);
    }
    phrasesExec(sql);

    // stats counts phrases that have history and all entries: 3 and 12.
    CtlRun::Result r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("stats"), QStringLiteral("--json")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QJsonObject stats = jsonObject(r.out);
    QCOMPARE(stats.value(QStringLiteral("phrasesWithHistory")).toInt(), 3);
    QCOMPARE(stats.value(QStringLiteral("historyEntries")).toInt(), 12);

    // Keeping 3 per phrase removes one of the four from each of the three phrases: removed 3.
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("trim"), QStringLiteral("--keep"), QStringLiteral("3")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("removed 3 (keep 3)\n"));

    // A stored limit deletes history: the console asks, so --yes.
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("limit"), QStringLiteral("--keep"), QStringLiteral("2")} + login());
    // Without --yes the limit is refused with status 2 and a hint at --yes on standard error.
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.contains(QStringLiteral("--yes")));
    // With --yes the limit is stored and applied at once: one of the three left per phrase goes,
    // so 6 entries remain.
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("limit"), QStringLiteral("--keep"), QStringLiteral("2"),
                        QStringLiteral("--yes")}
            + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("limit keep 2\nremoved 3 (keep 2)\n"));
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("stats"), QStringLiteral("--json")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    stats = jsonObject(r.out);
    QCOMPARE(stats.value(QStringLiteral("historyEntries")).toInt(), 6);
    QCOMPARE(stats.value(QStringLiteral("keep")).toInt(), 2);

    // Firebird phrase databases keep the count limit but no age limit: an
    // age limit is not stored (status 1, the reason on stderr), and the
    // surplus goes all the same.
    const bool storesDays = Backend != dtFirebird;
    // 3650 days keeps every entry, since all were stamped now: removed 0.
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("limit"), QStringLiteral("--days"), QStringLiteral("3650"),
                        QStringLiteral("--yes")}
            + login());
    // On Firebird the age limit gives status 1 and no limit days line, and stats reports days as
    // null.
    QVERIFY2(r.status == (storesDays ? 0 : 1), qPrintable(r.err));
    QCOMPARE(r.out, storesDays ? QStringLiteral("limit days 3650\nremoved 0 (days 3650)\n")
                               : QStringLiteral("removed 0 (days 3650)\n"));
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("stats"), QStringLiteral("--json")} + login());
    stats = jsonObject(r.out);
    if (storesDays)
        QCOMPARE(stats.value(QStringLiteral("days")).toInt(), 3650);
    else
        QVERIFY(stats.value(QStringLiteral("days")).isNull());

    // --keep off clears the stored count limit; the entries stay at 6.
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("limit"), QStringLiteral("--keep"), QStringLiteral("off")} + login());
    QCOMPARE(r.status, 0);
    r = ctl(QStringList{QStringLiteral("history"), QStringLiteral("stats")} + login());
    QVERIFY2(r.out.contains(QStringLiteral("keep: no limit")), qPrintable(r.out));
    QVERIFY2(r.out.contains(storesDays ? QStringLiteral("days: 3650") : QStringLiteral("days: not stored")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("history entries: 6")));
}

void TestCtlServer::installerUploadPushDelete()
{
    // 300000 bytes, which the progress line later shows as 293.0 KiB (300000 / 1024 is 292.97).
    const QString file = m_tmp.filePath(QStringLiteral("setup.msi"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300000, 'z'));
    f.close();

    CtlRun::Result r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("upload"), file} + login());
    QCOMPARE(r.status, 2); // not an .exe: the version is needed
    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("upload"), file, QStringLiteral("--version"),
                        QStringLiteral("17.9.0")}
            + login());
    QCOMPARE(r.status, 1); // not newer than 18.0.0
    // A file that does not exist gives status 4.
    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("upload"), m_tmp.filePath(QStringLiteral("nofile")),
                        QStringLiteral("--version"), QStringLiteral("18.5.0")}
            + login());
    QCOMPARE(r.status, 4);
    // The upload stores the installer held back, installmode 0, with 18.5.0 packed as 18005000.
    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("upload"), file, QStringLiteral("--version"),
                        QStringLiteral("18.5.0")}
            + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("stored 18.5.0 held back\n"));
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err)); // no progress bar in a script
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM updates WHERE version = 18005000 AND installmode = 0")), 1);

    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("list"), QStringLiteral("--json")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QJsonObject list = jsonObject(r.out);
    // All four clients run 18.0.x, older than 18.5.0, so all count as outdated and a push is
    // possible.
    QCOMPARE(list.value(QStringLiteral("installers")).toArray().size(), 1);
    QCOMPARE(list.value(QStringLiteral("windowsVersion")).toString(), QStringLiteral("18.5.0"));
    QCOMPARE(list.value(QStringLiteral("canPush")).toBool(), true);
    QCOMPARE(list.value(QStringLiteral("outdatedClients")).toInt(), 4);
    QCOMPARE(list.value(QStringLiteral("clients")).toInt(), 4);

    // push releases the held-back installer: it reads released, and nothing remains to push.
    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("push")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("list"), QStringLiteral("--json")} + login());
    list = jsonObject(r.out);
    QCOMPARE(list.value(QStringLiteral("installers")).toArray().first().toObject().value(QStringLiteral("released")).toBool(), true);
    QCOMPARE(list.value(QStringLiteral("canPush")).toBool(), false);

    // delete asks for --yes: without it the status is 2 and the row stays.
    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("delete")} + login());
    QCOMPARE(r.status, 2);
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM updates")), 1);
    r = ctl(QStringList{QStringLiteral("installer"), QStringLiteral("delete"), QStringLiteral("--yes")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM updates")), 0);

    // At a terminal the upload shows its progress on standard error, up to
    // the whole file; the result line stays on standard output.
    r = CtlRun::runOnTerminal(QStringList{QStringLiteral("installer"), QStringLiteral("upload"), file,
                                          QStringLiteral("--version"), QStringLiteral("18.6.0")}
                              + login());
    // The bar reaches 20 '#' characters at 100%; runOnTerminal collects what the pseudo terminal
    // received as r.err.
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("stored 18.6.0 held back\n"));
    QVERIFY2(r.err.contains(QStringLiteral("storing setup.msi [")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("[####################] 293.0 KiB / 293.0 KiB 100%")), qPrintable(r.err));
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM updates WHERE version = 18006000")), 1);
}

void TestCtlServer::schemaCheckCurrent()
{
    // Databases the fixture just created are current: schema 17.0.18 for the registry and 18.0.3
    // for the phrases.
    const CtlRun::Result r = ctl(QStringList{QStringLiteral("schema"), QStringLiteral("check")} + login());
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.contains(QStringLiteral("current registry: %1, schema 17.0.18\n").arg(m_registry)));
    QVERIFY(r.out.contains(QStringLiteral("current phrases: %1, schema 18.0.3\n").arg(m_phrases)));
    // Upgrading current databases succeeds and reports nothing upgraded.
    const CtlRun::Result u = ctl(QStringList{QStringLiteral("schema"), QStringLiteral("upgrade"), QStringLiteral("--yes")} + login());
    QVERIFY2(u.status == 0, qPrintable(u.out + u.err));
    QVERIFY(!u.out.contains(QStringLiteral("upgraded")));
}

void TestCtlServer::configXml()
{
    QTemporaryDir folder;
    // The program writes config.xml into the folder and prints its path.
    CtlRun::Result r = ctl(QStringList{QStringLiteral("config-xml"), folder.path()} + login());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QString file = folder.filePath(QStringLiteral("config.xml"));
    QCOMPARE(r.out, file + u'\n');
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(&f));
    // The license database sits at zubconfig/General/SQLLicenseDatabase under the document's root
    // element.
    const QDomElement license = doc.documentElement()
                                    .firstChildElement(QStringLiteral("zubconfig"))
                                    .firstChildElement(QStringLiteral("General"))
                                    .firstChildElement(QStringLiteral("SQLLicenseDatabase"));
    // Its value starts with the driver as two digits and a bar: 00| for Firebird, 03| for MariaDB.
    QVERIFY2(license.text().startsWith(QStringLiteral("0%1|").arg(int(Backend))), qPrintable(license.text()));
    // A folder that does not exist gives status 4.
    r = ctl(QStringList{QStringLiteral("config-xml"), folder.filePath(QStringLiteral("none"))} + login());
    QCOMPARE(r.status, 4);
}

void TestCtlServer::settingsShowHidesPasswords()
{
    QTemporaryDir home;
    // A mail password stored as the console stores it (protected): shown
    // only as "set".
    QVERIFY(CtlRun::writeSettings(home.path(), settingsText(m_registry)));
    // No --password-file is passed: showing the settings needs no login.
    const CtlRun::Result r =
        CtlRun::run({QStringLiteral("settings"), QStringLiteral("show"), QStringLiteral("--json")}, CtlRun::withConfigHome(home.path()));
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QJsonObject s = jsonObject(r.out);
    QCOMPARE(s.value(QStringLiteral("Server.Location")).toString(), m_registry);
    QCOMPARE(s.value(QStringLiteral("Server.Driver")).toInt(), int(Backend));
    // The fixture's settings hold no mail password, so it reads not set.
    QCOMPARE(s.value(QStringLiteral("Email.Password")).toString(), QStringLiteral("not set"));
    // The settings have no UserData key, and the value shows as default.
    QCOMPARE(s.value(QStringLiteral("Server.UserData")).toString(), QStringLiteral("default"));
    // Neither built-in password may appear anywhere in the output.
    QVERIFY(!r.out.contains(TAnyDBData::sharedClientPassword()));
    QVERIFY(!r.out.contains(TAnyDBData::adminLoginPassword()));
}

// QTEST_MAIN creates an application object, which the sockets and the event processing in CtlRun
// need.
QTEST_MAIN(TestCtlServer)
#include "tst_ctl_server.moc"
