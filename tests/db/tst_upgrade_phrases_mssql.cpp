// The phrases upgrade steps on SQL Server, captured through the recording
// connection (SQL Server cannot run here): the statements of each generation,
// the read-committed session around them, and the conversions whose failure
// stops the upgrade (the version then stays).

#include "PhrasesUpgradeFixture.h"
#include "RecordingBackend.h"
#include "SqlUtils.h"

#include <QtTest>

using namespace PhrasesUpgradeFixture;

namespace {

// The column additions after version 16, each with the version below which it runs.
const QList<QPair<int, QString>> ColumnAdditions = {
    {16000156, QStringLiteral("ALTER TABLE files ADD [hubchrowid] [int] DEFAULT 0")},
    {16002001, QStringLiteral("ALTER TABLE deleteditems ADD [desc] [nvarchar](127)")},
    {16002001, QStringLiteral("ALTER TABLE deleteditems ADD [datatype] [smallint] DEFAULT 4")},
    {17000000, QStringLiteral("ALTER TABLE data ADD [pastetarget] [int] DEFAULT 0")},
    {17000000, QStringLiteral("ALTER TABLE data ADD [pasteparams] [nvarchar](512) NULL")},
    {17000004, QStringLiteral("ALTER TABLE data ADD [hint] [nvarchar](max) NULL")},
    {17000009, QStringLiteral("ALTER TABLE datahistory ADD [pastetarget] [int] DEFAULT 0")},
    {17000009, QStringLiteral("ALTER TABLE datahistory ADD [pasteparams] [nvarchar](512) NULL")},
    {17000009, QStringLiteral("ALTER TABLE datahistory ADD [hint] [nvarchar](max) NULL")},
    {18000003, QStringLiteral("ALTER TABLE levels ADD [abbr] [nvarchar](16) NULL")},
};

struct Upgrade {
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    PhrasesUpgradeProbe dm;
    bool result = false;
    qsizetype firstStep = 0;
    qsizetype firstTraceLine = 0;

    // The phrases database opened, then its steps from version on; prepare
    // sets up answers and failures before.
    explicit Upgrade(int version, const std::function<void(RecordingLog &)> &prepare = {})
    {
        dm.setBackendFactory(RecordingBackend::factory(log));
        log->answer(QStringLiteral("FROM options"), {QStringLiteral("oid"), QStringLiteral("version")},
                    {{QVariant(qint64(1)), QVariant(qint64(TAnyDBData::PhrasesVersion))}});
        log->answer(QStringLiteral("snapshot_isolation_state"), {QStringLiteral("snapshot_isolation_state")},
                    {{QVariant(qint64(1))}});
        if (prepare)
            prepare(*log);
        if (dm.OpenPhrasesDatabase(QStringLiteral("srv:zubphrases"), ZubUserRole, false, dtMSSQL, false,
                                   false)
            != TAnyDBData::orOk)
            return;
        firstStep = log->statements.size();
        firstTraceLine = log->trace.size();
        result = dm.runSteps(version, dtMSSQL);
    }

    // The statements of the steps, trimmed.
    QStringList steps() const
    {
        QStringList out;
        const QStringList all = log->statementTexts();
        for (qsizetype i = firstStep; i < all.size(); ++i)
            out << all.at(i).trimmed();
        return out;
    }
    QStringList trace() const { return log->trace.mid(firstTraceLine); }
};

} // namespace

class TestUpgradePhrasesMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnSteps_data();
    void columnSteps();
    void macroReencodingFails();
    void conversionTo16Fails_data();
    void conversionTo16Fails();
    void olderScriptsBeforeConversion();
};

void TestUpgradePhrasesMSSQL::columnSteps_data()
{
    QTest::addColumn<int>("version");
    for (int v : {16000008, 16000084, 16000155, 16000156, 16002000, 16002001, 17000003, 17000008, 18000002})
        QTest::addRow("%d", v) << v;
}

// From version 16 on: the columns of the later generations, in order, each
// schema change in a read-committed session (SQL Server refuses them in
// snapshot transactions), the session settings back, then the version.
void TestUpgradePhrasesMSSQL::columnSteps()
{
    QFETCH(int, version);
    Upgrade u(version);
    QVERIFY(u.result);

    QStringList expected;
    for (const auto &[below, sql] : ColumnAdditions) {
        if (version < below)
            expected << sql;
    }
    const QStringList steps = u.steps();
    QStringList alters;
    for (const QString &s : steps) {
        if (s.startsWith(QLatin1String("ALTER TABLE")))
            alters << s;
    }
    QCOMPARE(alters, expected);

    // Read committed from before the first change until the session
    // settings come back after the last one.
    const QStringList trace = u.trace();
    const qsizetype readCommitted = trace.lastIndexOf(QStringLiteral("ISOLATION READ COMMITTED"));
    const qsizetype snapshotAgain = trace.lastIndexOf(QStringLiteral("ISOLATION SNAPSHOT"));
    QVERIFY(readCommitted >= 0);
    QVERIFY(snapshotAgain > readCommitted);
    for (qsizetype i = 0; i < trace.size(); ++i) {
        if (trace.at(i).startsWith(QLatin1String("EXEC ALTER TABLE")))
            QVERIFY2(i > readCommitted && i < snapshotAgain, qPrintable(trace.at(i)));
    }
}

// At 16000086 the macros are enciphered again; when that fails, nothing
// further runs and the version stays.
void TestUpgradePhrasesMSSQL::macroReencodingFails()
{
    Upgrade u(16000086, [](RecordingLog &log) {
        log.failNextStatement(DbException(dtMSSQL, QStringLiteral("lost")), QStringLiteral("FROM phrases"));
    });
    QVERIFY(!u.result);
    for (const QString &s : u.steps())
        QVERIFY2(!s.startsWith(QLatin1String("ALTER TABLE")), qPrintable(s));
    // The session is given back all the same.
    const QStringList trace = u.trace();
    QVERIFY(trace.contains(QStringLiteral("ISOLATION READ COMMITTED")));
    QVERIFY(trace.lastIndexOf(QStringLiteral("ISOLATION SNAPSHOT"))
            > trace.lastIndexOf(QStringLiteral("ISOLATION READ COMMITTED")));
}

void TestUpgradePhrasesMSSQL::conversionTo16Fails_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("15000004") << 15000004;
    QTest::newRow("16000000") << 16000000;
    QTest::newRow("16000007") << 16000007;
}

// Up to 16000007 the database is rebuilt by the conversion to version 16;
// when it fails, no further step runs and the version stays.
void TestUpgradePhrasesMSSQL::conversionTo16Fails()
{
    QFETCH(int, version);
    Upgrade u(version, [](RecordingLog &log) {
        log.failNextStatement(DbException(dtMSSQL, QStringLiteral("no files")), QStringLiteral("sys.master_files"));
    });
    QVERIFY(!u.result);
    for (const QString &s : u.steps())
        QVERIFY2(!s.startsWith(QLatin1String("ALTER TABLE")), qPrintable(s));
}

// The scripts of the generations before 16 run in order before the
// conversion, which copies their columns; after the one of 13000051 the
// shared client login may execute procedures.
void TestUpgradePhrasesMSSQL::olderScriptsBeforeConversion()
{
    Upgrade u(13000011, [](RecordingLog &log) {
        log.failNextStatement(DbException(dtMSSQL, QStringLiteral("no files")), QStringLiteral("sys.master_files"));
    });
    QVERIFY(!u.result);
    QCOMPARE(u.dm.scriptErrors, QStringList());
    const QStringList steps = u.steps();
    const auto position = [&](const QString &part) {
        for (qsizetype i = 0; i < steps.size(); ++i) {
            if (steps.at(i).contains(part))
                return i;
        }
        return qsizetype(-1);
    };
    const qsizetype uguid = position(QStringLiteral("ALTER TABLE [dbo].[editusers] ADD [uguid]"));
    const qsizetype grant = position(QStringLiteral("GRANT EXECUTE TO \"zubclient_WordlarkSQL\""));
    const qsizetype tags = position(QStringLiteral("CREATE TABLE [dbo].[tags]"));
    QVERIFY(uguid >= 0);
    QVERIFY(grant > uguid);
    QVERIFY(tags > grant);
    // Nothing of the earlier generations.
    QCOMPARE(position(QStringLiteral("CREATE TABLE [dbo].[userstats]")), qsizetype(-1));
    QCOMPARE(position(QStringLiteral("CREATE TABLE [dbo].[levels]")), qsizetype(-1));
}

QTEST_GUILESS_MAIN(TestUpgradePhrasesMSSQL)
#include "tst_upgrade_phrases_mssql.moc"
