// The existing-database check on MariaDB (and, in the galera suites, on a
// node of the Galera cluster): a current database whose tables lack the
// primary keys of a new one is offered the key step, Yes adds the keys, No
// leaves the tables alone; an outdated one is offered the upgrade. On a
// cluster every such question first says that the change holds up the
// whole cluster, and the upgrade link asks as well.

#include "../TestServers.h"
#include "../db/DbTestSql.h"
#include "AnyDBDataU.h"
#include "ExistingDatabaseCheck.h"
#include "ExistingDatabaseUi.h"
#include "FTLanguage.h"
#include "TextFormat.h"
#include "VersionNumbers.h"

#include <QCoreApplication>
#include <QtTest>

using DbTestSql::exec;

namespace {

// Records the questions and outcomes; answers as told.
class RecordingUi : public ExistingDatabaseUi
{
public:
    // What askUpgrade returns for every question it is given.
    bool answer = false;
    // Questions and outcomes are kept apart, so a test can compare each list on its own; progress
    // calls are not recorded at all.
    QStringList questions;
    QStringList outcomes;

    // A newer database goes to the outcomes with the "newer: " prefix, so an unexpected warning
    // shows up in any outcome comparison.
    void warnNewerDatabase(const QString &text) override { outcomes << QStringLiteral("newer: ") + text; }
    bool askUpgrade(const QString &text) override
    {
        questions << text;
        return answer;
    }
    // The progress and start/end calls are ignored here: this suite checks only what is asked and
    // what is reported.
    void upgradeStarted(const QString &) override {}
    void workBegin(qint64) override {}
    void workProgress(qint64) override {}
    void upgradeEnded() override {}
    void showScriptError(const QString &message) override { outcomes << QStringLiteral("script error: ") + message; }
    void showUpgraded(const QString &text) override { outcomes << QStringLiteral("upgraded: ") + text; }
    void showUpgradeFailed(const QString &text) override { outcomes << QStringLiteral("failed: ") + text; }
    void showCheckFailed(const QString &text) override { outcomes << QStringLiteral("check failed: ") + text; }
};

} // namespace

// Runs only against a configured MariaDB server. Every database it makes is named in m_databases
// and dropped when the suite ends.
class TestExistingDatabaseMariaDB : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void keylessPhrasesAreOffered_data();
    void keylessPhrasesAreOffered();
    void keylessRegistryIsOffered();
    void outdatedPhrasesAreOffered();
    void upgradeLinkAsksOnACluster();

private:
    // A new phrases database (its name); keyless: some of its tables as an
    // earlier build made them, without a primary key.
    QString phrases(bool keyless);
    // The phrases location is the host, a colon and the database name. The registry location is
    // set only when a registry database is given.
    ExistingDatabaseCheck::Target target(const QString &phrasesDb, const QString &registryDb = QString()) const;
    std::unique_ptr<DbConnection> connect(const QString &database = QString()) const
    {
        return DbTestSql::openMariaDb(m_host, m_user, m_password, database);
    }
    // Returns the names of the tables in the kind's key plan that have no primary key, sorted by
    // name.
    QStringList keyless(const QString &database, TZubDbKind kind) const;
    // A question as the check asks it on this server.
    QString asked(const QString &question) const
    {
        // On a Galera node the cluster warning comes first, then a blank line, then the question
        // itself. Elsewhere the question stands alone.
        return m_cluster ? TAnyDBData::galeraSchemaChangeWarning() + QStringLiteral("\n\n") + question : question;
    }

    // m_host stays empty when initTestCase skips, which cleanupTestCase uses to do nothing.
    QString m_host, m_user, m_password;
    QStringList m_databases;
    // Set once in initTestCase from the connected server; asked() and upgradeLinkAsksOnACluster
    // depend on it.
    bool m_cluster = false;
};

void TestExistingDatabaseMariaDB::initTestCase()
{
    const auto server = TestServers::mariaDb();
    if (!server)
        QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
    m_user = server->user;
    m_password = server->password;
    m_host = server->server();
    // The phrases database opens with the shared client login, as the
    // clients do; another suite may have removed it.
    TAnyDBData logins;
    // A failure stops the whole suite, with the data module's last database error as the message.
    QVERIFY2(logins.CreateUser(m_user, m_password, TAnyDBData::sharedClientUser(), TAnyDBData::sharedClientPassword(),
                               m_host, false, true, dtMySQL),
             qPrintable(logins.LastDBError()));
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
    // Uses a connection without a database; the same kind of connection serves DROP DATABASE at
    // cleanup.
    m_cluster = DbTestSql::isGaleraNode(connect().get());
}

void TestExistingDatabaseMariaDB::cleanupTestCase()
{
    // initTestCase skipped before the server was known, so there is nothing to drop.
    if (m_host.isEmpty())
        return;
    auto c = connect();
    // IF EXISTS keeps cleanup quiet for a name whose creation failed.
    for (const QString &d : std::as_const(m_databases))
        exec(c.get(), {QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(d)});
}

QString TestExistingDatabaseMariaDB::phrases(bool keyless)
{
    // The process id keeps parallel runs apart, and the count keeps calls apart. For example, pid
    // 4242 with two databases already made gives zubedc_4242_2.
    const QString db =
        QStringLiteral("zubedc_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_databases.size());
    // The name is recorded before creating, so cleanup also drops a database that was only partly
    // made.
    m_databases << db;
    TAnyDBData dm;
    const int created = dm.CreatePhrasesDatabase(m_host + u':' + db, TAnyDBData::PhrasesVersion, m_user, m_password,
                                                 false, dtMySQL, true);
    // An empty name tells the caller that creation failed; the callers check it with QVERIFY.
    if (created != TAnyDBData::orOk)
        return QString();
    if (keyless) {
        auto c = connect(db);
        // The tables lose their keys inside DbTestSql::withoutRequiredKeys, since the ALTERs leave
        // tables with no primary key.
        DbTestSql::withoutRequiredKeys(c.get(), [&] {
            // phrases and phraseshistory lose the key column as well. deleteditems keeps rowid
            // unique through a plain unique key while losing its primary key.
            exec(c.get(), {QStringLiteral("ALTER TABLE phrases DROP PRIMARY KEY, DROP COLUMN pkid"),
                           QStringLiteral("ALTER TABLE phraseshistory DROP PRIMARY KEY, DROP COLUMN pkid"),
                           QStringLiteral("ALTER TABLE deleteditems ADD UNIQUE KEY rowid (rowid), DROP PRIMARY KEY")});
        });
    }
    return db;
}

ExistingDatabaseCheck::Target TestExistingDatabaseMariaDB::target(const QString &phrasesDb,
                                                                  const QString &registryDb) const
{
    ExistingDatabaseCheck::Target t;
    t.phrasesLocation = m_host + u':' + phrasesDb;
    if (!registryDb.isEmpty())
        t.licenseLocation = m_host + u':' + registryDb;
    t.adminUser = m_user;
    t.adminPassword = m_password;
    t.driver = dtMySQL;
    return t;
}

QStringList TestExistingDatabaseMariaDB::keyless(const QString &database, TZubDbKind kind) const
{
    QStringList names;
    // The plan's table names are single-quoted to form the IN list of the query.
    for (const auto &plan : TAnyDBData::mySQLPrimaryKeyPlan(kind))
        names << QStringLiteral("'%1'").arg(plan.table);
    auto c = connect(database);
    // GROUP_CONCAT yields NULL when no table matches, so COALESCE turns that into an empty string.
    const QString list =
        DbTestSql::scalar(c.get(), QStringLiteral("SELECT COALESCE(GROUP_CONCAT(t.TABLE_NAME ORDER BY t.TABLE_NAME), "
                                                  "'') FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = "
                                                  "DATABASE() AND t.TABLE_NAME IN (%1) AND NOT EXISTS (SELECT 1 FROM "
                                                  "information_schema.TABLE_CONSTRAINTS k WHERE k.TABLE_SCHEMA = "
                                                  "t.TABLE_SCHEMA AND k.TABLE_NAME = t.TABLE_NAME AND "
                                                  "k.CONSTRAINT_TYPE = 'PRIMARY KEY')")
                                       .arg(names.join(u',')))
            .toString();
    // An empty string gives an empty list; splitting it would give one empty name instead.
    return list.isEmpty() ? QStringList() : list.split(u',');
}

void TestExistingDatabaseMariaDB::keylessPhrasesAreOffered_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestExistingDatabaseMariaDB::keylessPhrasesAreOffered()
{
    QFETCH(bool, answer);
    const QString db = phrases(true);
    QVERIFY(!db.isEmpty());
    // Sorted by name, in the same order as the query's ORDER BY.
    const QStringList before{QStringLiteral("deleteditems"), QStringLiteral("phrases"), QStringLiteral("phraseshistory")};
    QCOMPARE(keyless(db, TZubDbKind::Phrases), before);
    // The console itself opens the database as before.
    {
        TAnyDBData dm;
        // Opening the database directly, without the check, still succeeds on the keyless tables
        // and sees the same three of them.
        QCOMPARE(dm.OpenPhrasesDatabase(m_host + u':' + db, QString(), false, dtMySQL, false, false, m_user, m_password),
                 int(TAnyDBData::orOk));
        QCOMPARE(dm.mySQLTablesWithoutPrimaryKey(TZubDbKind::Phrases), before);
    }

    RecordingUi ui;
    ui.answer = answer;
    ExistingDatabaseCheck check(target(db), nullptr, ui);
    // checkPhrases returns true only when it changed the database, which here means Yes.
    QCOMPARE(check.checkPhrases(), answer);
    QCOMPARE(ui.questions, QStringList{asked(numberedText(707))});
    QCOMPARE(ui.outcomes, answer ? QStringList{QStringLiteral("upgraded: ") + numberedText(446)} : QStringList());
    // Yes adds every planned key; No leaves all three tables as they were.
    QCOMPARE(keyless(db, TZubDbKind::Phrases), answer ? QStringList() : before);
    // The key step leaves the version as it was, whatever the answer.
    QCOMPARE(check.phrasesVersion(), TAnyDBData::PhrasesVersion);

    // Once the keys are there, the check asks nothing.
    if (answer) {
        RecordingUi again;
        ExistingDatabaseCheck second(target(db), nullptr, again);
        // A second check on the keyed database returns false and asks nothing.
        QVERIFY(!second.checkPhrases());
        QCOMPARE(again.questions, QStringList());
        // The rows stay as the clients see them: SELECT * has no key column.
        auto c = connect(db);
        // The INSERT has no column list and gives nine values, so it matches the columns the
        // clients see; the count then shows that the row still got a key value.
        exec(c.get(), {QStringLiteral("INSERT INTO data (id, datatype) VALUES ('p1', 4)"),
                       QStringLiteral("INSERT INTO phrases VALUES ('p1', 1, 'plain', NULL, NULL, NULL, NULL, NULL, 0)")});
        QCOMPARE(DbTestSql::integer(c.get(), QStringLiteral("SELECT COUNT(*) FROM phrases WHERE pkid IS NOT NULL")), 1);
    }
}

void TestExistingDatabaseMariaDB::keylessRegistryIsOffered()
{
    const QString ph = phrases(false);
    // One registry database per run, named by process id with a fixed suffix.
    const QString db = QStringLiteral("zubedc_%1_lic").arg(QCoreApplication::applicationPid());
    m_databases << db;
    {
        TAnyDBData dm;
        QCOMPARE(dm.CreateLicenseDatabase(m_host + u':' + db, TAnyDBData::LicenseVersion, m_user, m_password, false,
                                          dtMySQL),
                 int(TAnyDBData::orOk));
    }
    auto c = connect(db);
    DbTestSql::withoutRequiredKeys(
        c.get(), [&] { exec(c.get(), {QStringLiteral("ALTER TABLE cons DROP PRIMARY KEY, DROP COLUMN pkid")}); });
    QCOMPARE(keyless(db, TZubDbKind::License), QStringList{QStringLiteral("cons")});

    RecordingUi ui;
    ui.answer = true;
    ExistingDatabaseCheck check(target(ph, db), nullptr, ui);
    // The phrases database has its keys: only the registry is offered.
    QVERIFY(check.runAfterConnecting());
    QCOMPARE(ui.questions, QStringList{asked(numberedText(708))});
    // Adding the registry keys reports no outcome, unlike the phrases key step.
    QCOMPARE(ui.outcomes, QStringList());
    QCOMPARE(keyless(db, TZubDbKind::License), QStringList());
}

void TestExistingDatabaseMariaDB::outdatedPhrasesAreOffered()
{
    const QString db = phrases(true);
    QVERIFY(!db.isEmpty());
    // Passed through intToVersionText for the expected question text, which by the pattern of
    // 17000009 as 17.0.9 reads 17.0.8.
    constexpr int older = 17000008;
    exec(connect(db).get(), {QStringLiteral("UPDATE options SET version = %1").arg(older)});

    RecordingUi ui;
    ui.answer = true;
    ExistingDatabaseCheck check(target(db), nullptr, ui);
    // The database is both keyless and outdated, yet only the upgrade question is asked.
    QVERIFY(check.checkPhrases());
    // The upgrade question, with the versions; the keys come with the upgrade.
    QCOMPARE(ui.questions, QStringList{asked(numberedText(444, {intToVersionText(older),
                                                                intToVersionText(TAnyDBData::PhrasesVersion)}))});
    QCOMPARE(ui.outcomes, QStringList{QStringLiteral("upgraded: ") + numberedText(446)});
    QCOMPARE(keyless(db, TZubDbKind::Phrases), QStringList());
    QCOMPARE(check.phrasesVersion(), TAnyDBData::PhrasesVersion);
}

void TestExistingDatabaseMariaDB::upgradeLinkAsksOnACluster()
{
    // A database with its keys, so only the lowered version can lead to a question.
    const QString db = phrases(false);
    QVERIFY(!db.isEmpty());
    constexpr int older = 17000008;
    exec(connect(db).get(), {QStringLiteral("UPDATE options SET version = %1").arg(older)});

    // No on a cluster: nothing changes. Elsewhere the link asks nothing.
    RecordingUi ui;
    ui.answer = false;
    ExistingDatabaseCheck check(target(db), nullptr, ui);
    // On a cluster the link asks, and No gives false. Elsewhere it asks nothing, upgrades, and
    // gives true.
    QCOMPARE(check.upgradePhrases(), !m_cluster);
    const QString question =
        asked(numberedText(444, {intToVersionText(older), intToVersionText(TAnyDBData::PhrasesVersion)}));
    QCOMPARE(ui.questions, m_cluster ? QStringList{question} : QStringList());
    // The stored version is read back: it is unchanged after No on a cluster and current
    // otherwise.
    QCOMPARE(DbTestSql::integer(connect(db).get(), QStringLiteral("SELECT version FROM options")),
             m_cluster ? older : TAnyDBData::PhrasesVersion);
}

QTEST_GUILESS_MAIN(TestExistingDatabaseMariaDB)
#include "tst_existingdatabase_mariadb.moc"
