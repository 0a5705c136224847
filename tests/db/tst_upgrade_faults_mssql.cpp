// Interrupted upgrades on SQL Server, through the recording connection (SQL
// Server cannot run here): each step is one transaction with the record of
// its version, so an interruption at any point loses the step's work
// whole. What the interrupted run committed and what a second run from the
// version it recorded commits together are exactly what one run commits:
// no statement twice, none missing.

#include "RecordingBackend.h"
#include "SqlUtils.h"
#include "UpgradeFaultFixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace UpgradeFaultFixture;

namespace {

struct Run {
    QStringList committed; // changes the server kept, in order
    int recordedVersion = 0;
    qsizetype points = 0;
};

// The statements that a server would have kept: those committed, and those
// sent in autocommit mode; what was rolled back or still open at the end is
// gone.
QStringList committedStatements(const QStringList &trace)
{
    QStringList committed, pending;
    bool autocommit = false;
    for (const QString &line : trace) {
        if (line == QLatin1String("AUTOCOMMIT ON")) {
            autocommit = true;
        } else if (line == QLatin1String("AUTOCOMMIT OFF")) {
            autocommit = false;
        } else if (line == QLatin1String("COMMIT")) {
            committed << pending;
            pending.clear();
        } else if (line == QLatin1String("ROLLBACK")) {
            pending.clear();
        } else if (line.startsWith(QLatin1String("EXEC ")) || line.startsWith(QLatin1String("BATCH "))) {
            (autocommit ? committed : pending) << line;
        }
    }
    return committed;
}

// The version the options row holds after the committed statements.
int recordedVersion(const QStringList &committed, int start)
{
    static const QRegularExpression record(QStringLiteral("UPDATE options SET version = (\\d+)"));
    int version = start;
    for (const QString &s : committed) {
        if (const auto m = record.match(s); m.hasMatch())
            version = m.captured(1).toInt();
    }
    return version;
}

// The changes among them: no reads, session settings, shared-use switches
// or version records.
QStringList changes(const QStringList &committed)
{
    static const QRegularExpression skip(
        QStringLiteral("^(EXEC|BATCH \\d+) (SELECT|SET |ALTER DATABASE|UPDATE options SET version)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString &s : committed) {
        if (!skip.match(s).hasMatch())
            out << s;
    }
    return out;
}

Run upgrade(TZubDbKind kind, int version, int failAt)
{
    auto log = std::make_shared<RecordingLog>();
    FaultyDataModule dm;
    dm.failAt = failAt;
    dm.setBackendFactory(RecordingBackend::factory(log));
    log->answer(QStringLiteral("FROM options"), {QStringLiteral("oid"), QStringLiteral("version")},
                {{QVariant(qint64(1)), QVariant(qint64(version))}});
    log->answer(QStringLiteral("snapshot_isolation_state"), {QStringLiteral("snapshot_isolation_state")},
                {{QVariant(qint64(1))}});
    if (kind == TZubDbKind::Phrases)
        dm.OpenPhrasesDatabase(QStringLiteral("srv:zubphrases"), ZubUserRole, false, dtMSSQL, false, true);
    else
        dm.OpenLicenseDatabase(QStringLiteral("srv:zublicense"), TAnyDBData::LicenseVersion, QStringLiteral("sa"),
                               QStringLiteral("pw"), QString(), false, dtMSSQL, false, true);
    Run run;
    run.committed = committedStatements(log->trace);
    run.recordedVersion = recordedVersion(run.committed, version);
    run.points = dm.seen.size();
    return run;
}

} // namespace

class TestUpgradeFaultsMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void interruptedThenResumed_data();
    void interruptedThenResumed();
};

void TestUpgradeFaultsMSSQL::interruptedThenResumed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("version");
    // The phrases steps before version 16 (the conversion then stops for
    // want of the server's file path), the column steps after it, and the
    // registry steps of the oldest registry.
    QTest::newRow("phrases 11000000") << int(TZubDbKind::Phrases) << 11000000;
    QTest::newRow("phrases 16000008") << int(TZubDbKind::Phrases) << 16000008;
    QTest::newRow("registry 10000000") << int(TZubDbKind::License) << 10000000;
}

void TestUpgradeFaultsMSSQL::interruptedThenResumed()
{
    QFETCH(int, kind);
    QFETCH(int, version);
    const auto k = TZubDbKind(kind);
    const Run once = upgrade(k, version, -1);
    QVERIFY(once.points > 5);
    QVERIFY(!changes(once.committed).isEmpty());
    for (qsizetype at = 0; at < once.points; ++at) {
        const Run first = upgrade(k, version, int(at));
        QVERIFY2(first.recordedVersion <= once.recordedVersion, qPrintable(QString::number(at)));
        const Run second = upgrade(k, first.recordedVersion, -1);
        QCOMPARE(second.recordedVersion, once.recordedVersion);
        QCOMPARE(changes(first.committed) + changes(second.committed), changes(once.committed));
    }
}

QTEST_GUILESS_MAIN(TestUpgradeFaultsMSSQL)
#include "tst_upgrade_faults_mssql.moc"
