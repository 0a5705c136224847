// The schema upgrade frame and the client registry steps on SQL Server,
// captured through the recording connection (SQL Server cannot run here):
// the database taken out of shared use and given back (also after a
// failure), the cloud editions that cannot, every registry step in order,
// each committed with the version it reaches; the statistics and phrases
// databases in the same frame.

#include "AnyDBDataU.h"
#include "MSSQLTrace.h"
#include "RecordingBackend.h"
#include "SqlUtils.h"

#include <QtTest>

using MSSQLTrace::autocommitStatements;
using MSSQLTrace::scriptStatements;

namespace {

// The columns of the fake options answer; each open below reads oid and version through it.
const QStringList OptionsColumns{QStringLiteral("oid"), QStringLiteral("version")};
// Sent right after options is read; its answer decides whether the database is put into
// single-user mode (see cloudEditions).
const QString EditionQuery = QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')");
// The last statement of a successful open, sent after multi-user mode and the session settings.
const QString SnapshotQuery = QStringLiteral("SELECT snapshot_isolation_state FROM sys.databases WHERE name = DB_NAME()");

// Step texts of the table below: "script:NAME" stands for the statements of
// that script, "record:V" for the version record that ends a step, anything
// else for itself.
QStringList expand(const QStringList &steps)
{
    QStringList out;
    for (const QString &s : steps) {
        // Both prefixes are seven characters long, so mid(7) leaves the script name or the version
        // number. For example, "record:17000006" becomes "UPDATE options SET version = 17000006
        // WHERE oid = 1".
        if (s.startsWith(QLatin1String("script:")))
            out << scriptStatements(s.mid(7));
        else if (s.startsWith(QLatin1String("record:")))
            out << QStringLiteral("UPDATE options SET version = %1 WHERE oid = 1").arg(s.mid(7));
        else
            out << s;
    }
    return out;
}

// Starting at 11000053, this lone column statement replaces the whole UPDATELIC11000044MS script.
const QString Drv = QStringLiteral("ALTER TABLE [dbo].[users] ADD [drv] [int] DEFAULT 0");
// Expected in the 13000011 step, between its script and its version record.
const QString Grant = QStringLiteral("GRANT EXECUTE TO \"zubclient_WordlarkSQL\"");
// Starting at 17000004, the installer table already exists, so only its three columns are added
// before the record.
const QStringList Steps17000006{QStringLiteral("ALTER TABLE updates ADD [filename] [nvarchar](256) NULL"),
                                QStringLiteral("ALTER TABLE updates ADD [installmode] [smallint] DEFAULT ((1))"),
                                QStringLiteral("ALTER TABLE updates ADD [installtype] [smallint] DEFAULT ((0))"),
                                QStringLiteral("record:17000006")};
const QStringList Steps17000010{QStringLiteral("ALTER TABLE options ADD [maxzubver] [int] DEFAULT ((0))"),
                                QStringLiteral("ALTER TABLE options ADD [maxzubosxver] [int] DEFAULT ((0))"),
                                QStringLiteral("record:17000010")};
// The constraint is dropped and rebuilt with prod in one statement text, so that one client row is
// allowed per product.
const QStringList Steps17000018{
    QStringLiteral("ALTER TABLE users ADD [prod] [smallint] NOT NULL DEFAULT ((0))"),
    QStringLiteral("ALTER TABLE users DROP CONSTRAINT UNI_USERS; ALTER TABLE [dbo].[users] ADD CONSTRAINT UNI_USERS "
                   "UNIQUE ([domain],[comp],[user],[prod]);"),
    QStringLiteral("ALTER TABLE options ADD [maxktrver] [int] DEFAULT ((0))"), QStringLiteral("record:17000018")};

// A data module whose phrases steps say whether the version may be written.
class PhrasesStepsProbe : public TAnyDBData
{
public:
    bool phrasesStepsSucceed = true;
    // Every fromVersion the overridden steps were called with, in order.
    QList<int> phrasesStepsFrom;

protected:
    // Replaces the real phrases steps: it only records the starting version and returns the
    // configured result, which decides whether the version gets written.
    bool runPhrasesUpgradeSteps(int fromVersion, TDriverType driverType) override
    {
        Q_UNUSED(driverType);
        phrasesStepsFrom << fromVersion;
        return phrasesStepsSucceed;
    }
};

} // namespace

// Lets TZubDbKind be a QTest data column in otherDatabases.
Q_DECLARE_METATYPE(TZubDbKind)

class TestUpgradeRegistryMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registrySteps_data();
    void registrySteps();
    void cloudEditions_data();
    void cloudEditions();
    void failingStepGivesTheDatabaseBack();
    void failingScriptStopsTheUpgrade();
    void refusedGrantGoesOn();
    void otherDatabases_data();
    void otherDatabases();

private:
    // The log is shared with the recording backend that dm creates, and scriptErrors collects
    // every OnUpgradeScriptError message.
    struct Run {
        std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
        QStringList scriptErrors;
    };
    // Installs the recording backend and answers the options query with oid 1 and the given
    // version. It opens with the upgrade allowed. run is captured by reference and must outlive
    // dm's signals. The default location yields the database name zublicense that appears in ALTER
    // DATABASE.
    int openRegistry(TAnyDBData &dm, Run &run, int version, const QString &location = QStringLiteral("srv:zublicense"))
    {
        dm.setBackendFactory(RecordingBackend::factory(run.log));
        connect(&dm, &TAnyDBData::OnUpgradeScriptError, this,
                [&run](QObject *, const QString &message) { run.scriptErrors << message; });
        run.log->answer(QStringLiteral("FROM options"), OptionsColumns, {{qint64(1), qint64(version)}});
        return dm.OpenLicenseDatabase(location, TAnyDBData::LicenseVersion, QStringLiteral("u"), QStringLiteral("p"),
                                      QString(), false, dtMSSQL, false, true);
    }
};

void TestUpgradeRegistryMSSQL::registrySteps_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("steps");
    // From 15000003: two scripts, with the record after UPDATELIC17000004MS jumping to 17000006,
    // then the 17000010 and 17000018 steps.
    const QStringList from15 = QStringList{"script:UPDATELIC15000004MS", "record:15000004", "script:UPDATELIC17000004MS",
                                           "record:17000006"}
                             + Steps17000010 + Steps17000018;
    // From 13000010 or lower, the two 13000011 and 13006001 steps run ahead of everything from
    // 15000003 onward.
    const QStringList from13 = QStringList{"script:UPDATELIC13000011MS", Grant, "record:13000011",
                                           "script:UPDATELIC13006001MS", "record:13006001"}
                             + from15;
    QTest::newRow("10000000: every script")
        << 10000000 << QStringList{"script:UPDATELIC11000044MS", "record:11000054"} + from13;
    // 11000043 expects the same sequence as 10000000: the full UPDATELIC11000044MS script, then
    // the record of 11000054.
    QTest::newRow("11000043") << 11000043 << QStringList{"script:UPDATELIC11000044MS", "record:11000054"} + from13;
    QTest::newRow("11000053: drv on its own") << 11000053 << QStringList{Drv, "record:11000054"} + from13;
    // At 13000011 only the 13006001 step is left before the steps from 15000003.
    QTest::newRow("13000011") << 13000011 << QStringList{"script:UPDATELIC13006001MS", "record:13006001"} + from15;
    QTest::newRow("15000003") << 15000003 << from15;
    QTest::newRow("17000003: installer table whole")
        << 17000003 << QStringList{"script:UPDATELIC17000004MS", "record:17000006"} + Steps17000010 + Steps17000018;
    QTest::newRow("17000004: installer columns") << 17000004 << Steps17000006 + Steps17000010 + Steps17000018;
    QTest::newRow("17000009") << 17000009 << Steps17000010 + Steps17000018;
    QTest::newRow("17000017") << 17000017 << Steps17000018;
}

// The frame around the steps: single-user mode in autocommit, the steps in
// order, each with the record of the version it reaches in one committed
// transaction, then multi-user mode.
void TestUpgradeRegistryMSSQL::registrySteps()
{
    QFETCH(int, start);
    QFETCH(QStringList, steps);
    TAnyDBData dm;
    Run run;
    QCOMPARE(openRegistry(dm, run, start), int(TAnyDBData::orOk));
    QCOMPARE(dm.DBVersion(), TAnyDBData::LicenseVersion);
    QCOMPARE(run.scriptErrors, QStringList());

    // The options read and the edition query come before single-user mode; the session settings
    // and the snapshot query come only after multi-user mode.
    QStringList expected{QStringLiteral("SELECT oid, version FROM options"), EditionQuery,
                         QStringLiteral("ALTER DATABASE [zublicense] SET SINGLE_USER WITH ROLLBACK IMMEDIATE")};
    expected << expand(steps);
    expected << QStringLiteral("ALTER DATABASE [zublicense] SET MULTI_USER") << QStringLiteral("SET LOCK_TIMEOUT 200")
             << QStringLiteral("SET DATEFORMAT ymd") << SnapshotQuery;
    QCOMPARE(run.log->statementTexts(), expected);
    // These two are the only statements sent outside a transaction.
    QCOMPARE(autocommitStatements(run.log->trace),
             (QStringList{QStringLiteral("ALTER DATABASE [zublicense] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"),
                          QStringLiteral("ALTER DATABASE [zublicense] SET MULTI_USER")}));
    // Each step's statements and its record are one transaction: no commit
    // between them, a commit right after the record.
    bool inStep = false;
    // Trace lines of executed statements start with EXEC. An ALTER TABLE or CREATE opens a step,
    // and the version update closes it; a COMMIT while a step is open means its work was committed
    // without its record.
    for (const QString &line : std::as_const(run.log->trace)) {
        if (line.startsWith(QLatin1String("EXEC ALTER TABLE")) || line.startsWith(QLatin1String("EXEC CREATE")))
            inStep = true;
        else if (line == QLatin1String("COMMIT"))
            QVERIFY2(!inStep, "a step's work was committed before its version");
        else if (line.startsWith(QLatin1String("EXEC UPDATE options SET version")))
            inStep = false;
    }
    // The final record must be followed at once by its COMMIT; update > 0 also shows the record
    // was executed at all.
    const int update = run.log->trace.indexOf(QStringLiteral("EXEC UPDATE options SET version = 17000018 WHERE oid = 1"));
    QVERIFY(update > 0);
    QCOMPARE(run.log->trace.at(update + 1), QStringLiteral("COMMIT"));
}

void TestUpgradeRegistryMSSQL::cloudEditions_data()
{
    QTest::addColumn<QVariant>("edition");
    QTest::addColumn<bool>("singleUser");
    // With the edition query unanswered, single-user mode is still used.
    QTest::newRow("no answer") << QVariant() << true;
    QTest::newRow("standard (2)") << QVariant(2) << true;
    QTest::newRow("enterprise (3)") << QVariant(3) << true;
    QTest::newRow("express (4)") << QVariant(4) << true;
    QTest::newRow("Azure SQL Database (5)") << QVariant(5) << false;
    QTest::newRow("Azure Synapse (6)") << QVariant(6) << false;
    QTest::newRow("managed instance (8)") << QVariant(8) << false;
    // The edition arriving as the text "5" must be treated like the number 5.
    QTest::newRow("edition as text") << QVariant(QStringLiteral("5")) << false;
}

// Cloud editions cannot take a database out of shared use: the steps run
// without it.
void TestUpgradeRegistryMSSQL::cloudEditions()
{
    QFETCH(QVariant, edition);
    QFETCH(bool, singleUser);
    TAnyDBData dm;
    Run run;
    // Without this answer the edition query gets nothing back, the "no answer" row.
    if (edition.isValid())
        run.log->answer(QStringLiteral("SERVERPROPERTY"), {QString()}, {{edition}});
    QCOMPARE(openRegistry(dm, run, 17000017), int(TAnyDBData::orOk));
    // Only the ALTER DATABASE statements are compared: both of them, or none.
    const QStringList alters = run.log->statementTexts().filter(QStringLiteral("ALTER DATABASE"));
    const QStringList expected{QStringLiteral("ALTER DATABASE [zublicense] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"),
                               QStringLiteral("ALTER DATABASE [zublicense] SET MULTI_USER")};
    QCOMPARE(alters, singleUser ? expected : QStringList());
    // The 17000018 step runs in either mode.
    QVERIFY(run.log->statementTexts().contains(Steps17000018.first()));
    QVERIFY(run.log->statementTexts().contains(QStringLiteral("UPDATE options SET version = 17000018 WHERE oid = 1")));
}

// A step that fails ends the upgrade: the database is given back to
// multi-user mode, the version stays, the open fails with the error; a
// database name from the location reaches ALTER DATABASE as one identifier.
void TestUpgradeRegistryMSSQL::failingStepGivesTheDatabaseBack()
{
    TAnyDBData dm;
    Run run;
    // The failure hits the statement containing ADD [maxzubver], the first one of the 17000010
    // step, with code 2705.
    run.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("Cannot add column"), TDBErrorKind::ekOther, 2705),
                               QStringLiteral("ADD [maxzubver]"));
    // The database name is the file name without its extension, here zub]lic; DROP. In the
    // statements it is bracketed with the ] doubled, giving [zub]]lic; DROP].
    QCOMPARE(openRegistry(dm, run, 17000009, QStringLiteral("srv:D:\\data\\zub]lic; DROP.mdf")),
             int(TAnyDBData::orFailed));
    QCOMPARE(dm.LastDBError(), QStringLiteral("Cannot add column"));
    QCOMPARE(dm.LastDBErrorCode(), 2705);
    // No record was written, so the version the open reports stays at the start, 17000009.
    QCOMPARE(dm.DBVersion(), 17000009);

    const QStringList sent = run.log->statementTexts();
    // Right after the options read and the edition query come single-user mode and then the
    // failing statement.
    QCOMPARE(sent.mid(2, 2), (QStringList{QStringLiteral("ALTER DATABASE [zub]]lic; DROP] SET SINGLE_USER WITH "
                                                         "ROLLBACK IMMEDIATE"),
                                          Steps17000010.first()}));
    // After a failure, nothing follows the return to multi-user mode: no session settings and no
    // snapshot query.
    QCOMPARE(sent.last(), QStringLiteral("ALTER DATABASE [zub]]lic; DROP] SET MULTI_USER"));
    QVERIFY(sent.filter(QStringLiteral("UPDATE options")).isEmpty());
    QCOMPARE(autocommitStatements(run.log->trace).last(), QStringLiteral("ALTER DATABASE [zub]]lic; DROP] SET MULTI_USER"));
    // The failed step's transaction is rolled back before the database is given back.
    const int failed = run.log->trace.indexOf(QStringLiteral("PREPARE ") + Steps17000010.first());
    const int multi = run.log->trace.indexOf(QStringLiteral("EXEC ALTER DATABASE [zub]]lic; DROP] SET MULTI_USER"));
    QVERIFY(failed > 0 && multi > failed);
    QVERIFY(run.log->trace.mid(failed, multi - failed).contains(QStringLiteral("ROLLBACK")));
}

// A failing script is reported and stops the upgrade at its step: nothing
// of the step stays, the version is that of the steps before, the next
// steps wait for the next upgrade.
void TestUpgradeRegistryMSSQL::failingScriptStopsTheUpgrade()
{
    TAnyDBData dm;
    Run run;
    // The failure hits the extrainfo column of UPDATELIC13006001MS.
    run.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("Column names must be unique"), TDBErrorKind::ekOther,
                                           2705),
                               QStringLiteral("ADD [extrainfo] [int]"));
    // The open still succeeds; the failure shows up only as a script error and as the stop reason.
    QCOMPARE(openRegistry(dm, run, 13000011), int(TAnyDBData::orOk));
    QCOMPARE(run.scriptErrors, QStringList{QStringLiteral("Column names must be unique")});
    QCOMPARE(dm.DBVersion(), 13000011);
    QVERIFY2(dm.LastUpgrade().stopReason.startsWith(QLatin1String("UPDATELIC13006001")),
             qPrintable(dm.LastUpgrade().stopReason));
    const QStringList sent = run.log->statementTexts();
    // The failing script's last statement and the next script's first are both absent, so the
    // upgrade stopped right at the failure.
    QVERIFY(!sent.contains(scriptStatements(QStringLiteral("UPDATELIC13006001MS")).last()));
    QVERIFY(!sent.contains(scriptStatements(QStringLiteral("UPDATELIC15000004MS")).first()));
    // The step from 13000011 had nothing earlier to record, so no version update was sent at all.
    QVERIFY(sent.filter(QStringLiteral("UPDATE options")).isEmpty());
    // Unlike a failing step, a failing script lets the open go on to the snapshot query.
    QCOMPARE(sent.last(), SnapshotQuery);
    QVERIFY(sent.contains(QStringLiteral("ALTER DATABASE [zublicense] SET MULTI_USER")));
    qsizetype failed = -1;
    // The first trace line naming the extrainfo column marks the failure; a ROLLBACK must come
    // after it.
    for (qsizetype i = 0; failed < 0 && i < run.log->trace.size(); ++i) {
        if (run.log->trace.at(i).contains(QLatin1String("ADD [extrainfo] [int]")))
            failed = i;
    }
    QVERIFY(failed > 0);
    QVERIFY(run.log->trace.indexOf(QStringLiteral("ROLLBACK"), failed) > failed);
}

// The client login's right to run procedures is granted where possible; a
// refusal does not stop the upgrade.
void TestUpgradeRegistryMSSQL::refusedGrantGoesOn()
{
    TAnyDBData dm;
    Run run;
    // The grant fails with code 15151 while the 13000011 step runs.
    run.log->failNextStatement(DbException(dtMSSQL, QStringLiteral("Cannot find the user"), TDBErrorKind::ekOther, 15151),
                               QStringLiteral("GRANT EXECUTE"));
    // Starting at 13000010 makes the upgrade pass through the grant.
    QCOMPARE(openRegistry(dm, run, 13000010), int(TAnyDBData::orOk));
    QCOMPARE(run.scriptErrors, QStringList());
    const QStringList sent = run.log->statementTexts();
    QVERIFY(sent.contains(Grant));
    // The 13000011 record is still written after the refused grant, and the later steps go on to
    // LicenseVersion.
    QVERIFY(sent.indexOf(QStringLiteral("UPDATE options SET version = 13000011 WHERE oid = 1")) > sent.indexOf(Grant));
    QCOMPARE(dm.DBVersion(), TAnyDBData::LicenseVersion);
}

void TestUpgradeRegistryMSSQL::otherDatabases_data()
{
    QTest::addColumn<TZubDbKind>("kind");
    QTest::addColumn<bool>("stepsSucceed");
    QTest::addColumn<QString>("shut");
    QTest::addColumn<QString>("versionUpdate");
    QTest::addColumn<int>("dbVersion");
    // Phrases shut the database with a SINGLE_USER text ending in a semicolon and, once the steps
    // succeed, write 18000003.
    QTest::newRow("phrases") << TZubDbKind::Phrases << true
                             << "ALTER DATABASE [zubphrases] SET SINGLE_USER WITH ROLLBACK IMMEDIATE;"
                             << "UPDATE options SET version = 18000003 WHERE oid = 1" << 18000003;
    // When the steps report failure, no version update is sent and the version stays at the
    // answered 16000000.
    QTest::newRow("phrases, conversion stopped") << TZubDbKind::Phrases << false
                                                 << "ALTER DATABASE [zubphrases] SET SINGLE_USER WITH ROLLBACK IMMEDIATE;"
                                                 << "" << 16000000;
    // Statistics use RESTRICTED_USER, run no steps, and keep 16000000.
    QTest::newRow("statistics") << TZubDbKind::Stats << true
                                << "ALTER DATABASE [zubstats] SET RESTRICTED_USER WITH ROLLBACK IMMEDIATE" << ""
                                << 16000000;
}

// The phrases database writes its version unless its steps stopped; the
// statistics database has no steps and keeps its version. Both go through
// the same restricted use.
void TestUpgradeRegistryMSSQL::otherDatabases()
{
    QFETCH(TZubDbKind, kind);
    QFETCH(bool, stepsSucceed);
    QFETCH(QString, shut);
    QFETCH(QString, versionUpdate);
    QFETCH(int, dbVersion);
    PhrasesStepsProbe dm;
    dm.phrasesStepsSucceed = stepsSucceed;
    auto log = std::make_shared<RecordingLog>();
    dm.setBackendFactory(RecordingBackend::factory(log));
    // Both kinds read their options through the same answer, at version 16000000.
    log->answer(QStringLiteral("FROM options"), OptionsColumns, {{qint64(1), qint64(16000000)}});
    const bool phrases = kind == TZubDbKind::Phrases;
    const int r = phrases ? dm.OpenPhrasesDatabase(QStringLiteral("srv:zubphrases"), ZubUserRole, false,
                                                   dtMSSQL, false, true)
                          : dm.OpenStatsDatabase(QStringLiteral("srv:zubstats"), TAnyDBData::StatsVersion,
                                                 QStringLiteral("u"), QStringLiteral("p"), QString(), false, dtMSSQL,
                                                 false, true);
    QCOMPARE(r, int(TAnyDBData::orOk));
    QCOMPARE(dm.DBVersion(), dbVersion);
    // The probe's steps run once from 16000000 for phrases and never for statistics.
    QCOMPARE(dm.phrasesStepsFrom, phrases ? QList<int>{16000000} : QList<int>());

    const QStringList sent = log->statementTexts();
    const int options = sent.indexOf(QStringLiteral("SELECT oid, version FROM options"));
    QVERIFY(options >= 0);
    // For phrases, the version is written only after multi-user mode has been restored; everything
    // before the options read is left out of the comparison.
    QStringList expected{QStringLiteral("SELECT oid, version FROM options"), EditionQuery, shut,
                         QStringLiteral("ALTER DATABASE [%1] SET MULTI_USER")
                             .arg(phrases ? QStringLiteral("zubphrases") : QStringLiteral("zubstats"))};
    if (!versionUpdate.isEmpty())
        expected << versionUpdate;
    QCOMPARE(sent.mid(options), expected);
}

QTEST_GUILESS_MAIN(TestUpgradeRegistryMSSQL)
#include "tst_upgrade_registry_mssql.moc"
