// The existing-database check's decisions on real SQLite files (SQLCipher
// phrases file, plain statistics file), with what it shows and asks recorded
// by a UI of the test's own: a newer database is reported, an older one is
// offered with both versions as text, Yes opens it again with the upgrade
// allowed (the progress fed by the data module), No leaves it alone, and the
// statistics database is skipped without a location.

#include "ExistingDatabaseCheck.h"
#include "ExistingDatabaseUi.h"
#include "FTLanguage.h"
#include "OlderDatabaseFiles.h"
#include "TextFormat.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records every call as one line; answers the question as told.
class RecordingUi : public ExistingDatabaseUi
{
public:
    bool answer = false;
    QStringList calls;

    void warnNewerDatabase(const QString &text) override { calls << QStringLiteral("warn: ") + text; }
    bool askUpgrade(const QString &text) override
    {
        calls << QStringLiteral("ask: ") + text;
        return answer;
    }
    void upgradeStarted(const QString &progressFormat) override { calls << QStringLiteral("started: ") + progressFormat; }
    void workBegin(qint64 total) override { calls << QStringLiteral("begin %1").arg(total); }
    void workProgress(qint64 position) override { calls << QStringLiteral("progress %1").arg(position); }
    void upgradeEnded() override { calls << QStringLiteral("ended"); }
    void showScriptError(const QString &message) override { calls << QStringLiteral("script error: ") + message; }
    void showUpgraded(const QString &text) override { calls << QStringLiteral("upgraded: ") + text; }
    void showUpgradeFailed(const QString &text) override { calls << QStringLiteral("failed: ") + text; }
    void showCheckFailed(const QString &text) override { calls << QStringLiteral("check failed: ") + text; }
};

// The data module with its upgrade steps replaced: they report progress and
// a failing script the way the real steps do, and fail when told.
class WatchedUpgrade : public TAnyDBData
{
public:
    explicit WatchedUpgrade(QStringList *log, bool fails) : m_log(log), m_fails(fails) {}

protected:
    bool runUpgrade(TZubDbKind kind, int fromVersion, int toVersion, int, TDriverType) override
    {
        *m_log << QStringLiteral("steps %1 %2 %3").arg(int(kind)).arg(fromVersion).arg(toVersion);
        Q_EMIT OnWorkBegin(this, 2);
        Q_EMIT OnWorkProgress(this, 1);
        Q_EMIT OnUpgradeScriptError(this, QStringLiteral("script UPDATEPHxFB failed"));
        Q_EMIT OnWorkProgress(this, 2);
        if (m_fails)
            throw EZubException(QStringLiteral("step failed"));
        return true;
    }

private:
    QStringList *m_log;
    bool m_fails;
};

} // namespace

class TestExistingDatabaseCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void phrases_data();
    void phrases();
    void statistics_data();
    void statistics();
    void statisticsSkippedWithoutLocation();
    void registryAfterConnecting_data();
    void registryAfterConnecting();
    void upgradeOnOpenIsReported();
    void stoppedUpgradeIsReported();
    void unreadableDatabaseIsReported();

private:
    ExistingDatabaseCheck::Target target() const;
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExistingDatabaseCheck::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestExistingDatabaseCheck::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

ExistingDatabaseCheck::Target TestExistingDatabaseCheck::target() const
{
    ExistingDatabaseCheck::Target t;
    t.phrasesLocation = path(QStringLiteral("phrases.db"));
    t.driver = dtSQLite;
    return t;
}

void TestExistingDatabaseCheck::phrases_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("stepsFail");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("upgraded");
    QTest::addColumn<int>("versionAfter");

    const QString ask = QStringLiteral("ask: ") + numberedText(444, {"17.0.9", "18.0.3"});
    const QString started = QStringLiteral("started: ") + numberedText(447);
    const QStringList progress{started, "begin 2", "progress 1", "script error: script UPDATEPHxFB failed",
                               "progress 2", "ended"};
    const QStringList steps{"steps 0 17000009 18000003"};

    QTest::newRow("current: nothing to do") << 18000003 << true << false << QStringList() << QStringList() << false
                                           << 18000003;
    QTest::newRow("newer: warning 443") << 18000004 << true << false
                                        << QStringList{QStringLiteral("warn: ") + numberedText(443)} << QStringList()
                                        << false << 18000004;
    QTest::newRow("older, No: left alone") << 17000009 << false << false << QStringList{ask} << QStringList() << false
                                           << 17000009;
    QTest::newRow("older, Yes: upgraded")
        << 17000009 << true << false
        << (QStringList{ask} + progress + QStringList{QStringLiteral("upgraded: ") + numberedText(446)}) << steps
        << true << 18000003;
    QTest::newRow("older, Yes: the upgrade fails")
        << 17000009 << true << true
        << (QStringList{ask} + progress + QStringList{QStringLiteral("failed: ") + numberedText(445) + "\n\nstep failed"})
        << steps << false << 17000009;
}

void TestExistingDatabaseCheck::phrases()
{
    QFETCH(int, version);
    QFETCH(bool, answer);
    QFETCH(bool, stepsFail);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, steps);
    QFETCH(bool, upgraded);
    QFETCH(int, versionAfter);
    const ExistingDatabaseCheck::Target t = target();
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Phrases, t.phrasesLocation, version));

    RecordingUi ui;
    ui.answer = answer;
    QStringList stepLog;
    ExistingDatabaseCheck check(t, nullptr, ui);
    check.setDataModuleFactory([&] { return std::make_unique<WatchedUpgrade>(&stepLog, stepsFail); });
    QCOMPARE(check.run(), upgraded);
    QCOMPARE(ui.calls, expected);
    // The steps run only in the second open, the one with the upgrade allowed.
    QCOMPARE(stepLog, steps);
    QCOMPARE(check.phrasesVersion(), versionAfter);
    if (!upgraded)
        QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, t.phrasesLocation), version);
}

void TestExistingDatabaseCheck::statistics_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("upgraded");
    const QString ask = QStringLiteral("ask: ") + numberedText(472, {"16.0.85", "16.0.86"});
    QTest::newRow("current") << 16000086 << true << QStringList() << false;
    QTest::newRow("newer") << 16000087 << true << QStringList{QStringLiteral("warn: ") + numberedText(443)} << false;
    QTest::newRow("older, No") << 16000085 << false << QStringList{ask} << false;
    // Outside SQL Server the statistics database has no steps: the open with
    // the upgrade allowed succeeds and its version stays.
    QTest::newRow("older, Yes")
        << 16000085 << true
        << QStringList{ask, QStringLiteral("started: ") + numberedText(447), "ended",
                       QStringLiteral("upgraded: ") + numberedText(475)}
        << true;
}

void TestExistingDatabaseCheck::statistics()
{
    QFETCH(int, version);
    QFETCH(bool, answer);
    QFETCH(QStringList, expected);
    QFETCH(bool, upgraded);
    ExistingDatabaseCheck::Target t = target();
    t.statsLocation = path(QStringLiteral("stats.db"));
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Phrases, t.phrasesLocation, TAnyDBData::PhrasesVersion));
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Stats, t.statsLocation, version));

    RecordingUi ui;
    ui.answer = answer;
    ExistingDatabaseCheck check(t, nullptr, ui);
    QCOMPARE(check.run(), upgraded);
    QCOMPARE(ui.calls, expected);
    QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Stats, t.statsLocation), version);
}

void TestExistingDatabaseCheck::statisticsSkippedWithoutLocation()
{
    // An older phrases file is offered; without a statistics location nothing
    // else is opened (on SQLite an open would make the missing file).
    const ExistingDatabaseCheck::Target t = target();
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Phrases, t.phrasesLocation, 17000009));
    RecordingUi ui;
    ExistingDatabaseCheck check(t, nullptr, ui);
    QVERIFY(!check.run());
    QCOMPARE(ui.calls, QStringList{QStringLiteral("ask: ") + numberedText(444, {"17.0.9", "18.0.3"})});
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"phrases.db"});
}

void TestExistingDatabaseCheck::registryAfterConnecting_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("phrases upgraded: the registry is left") << true;
    QTest::newRow("nothing upgraded: the registry is checked") << false;
}

void TestExistingDatabaseCheck::registryAfterConnecting()
{
    // The registry is looked at only when neither the phrases nor the
    // statistics database was upgraded. SQLite has no registry: its open
    // fails, which goes to the trace and shows nothing.
    QFETCH(bool, answer);
    ExistingDatabaseCheck::Target t = target();
    t.licenseLocation = path(QStringLiteral("license.db"));
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Phrases, t.phrasesLocation, 17000009));
    RecordingUi ui;
    ui.answer = answer;
    QStringList stepLog;
    QStringList traced;
    ExistingDatabaseCheck check(t, nullptr, ui);
    check.setDataModuleFactory([&] { return std::make_unique<WatchedUpgrade>(&stepLog, false); });
    check.setTrace([&](const QString &line) { traced << line; });
    QCOMPARE(check.runAfterConnecting(), answer);
    QCOMPARE(ui.calls.filter(QStringLiteral("ask: ")).size(), 1);
    QCOMPARE(traced.filter(QStringLiteral("client registry database does not exist")).size(), answer ? 0 : 1);
}

// A phrases file of a version that the open brings forward without asking:
// the user hears that it was upgraded, and the steps' log lines reach the
// trace.
void TestExistingDatabaseCheck::upgradeOnOpenIsReported()
{
    const ExistingDatabaseCheck::Target t = target();
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Phrases, t.phrasesLocation, 16000084));
    RecordingUi ui;
    QStringList traced;
    ExistingDatabaseCheck check(t, nullptr, ui);
    check.setTrace([&](const QString &line) { traced << line; });
    QVERIFY(!check.run());
    QCOMPARE(ui.calls, QStringList{QStringLiteral("upgraded: ") + numberedText(703, {"16.0.84", "18.0.3"})});
    QCOMPARE(check.phrasesVersion(), TAnyDBData::PhrasesVersion);
    QVERIFY2(!traced.filter(QStringLiteral("Upgrade step")).isEmpty(), qPrintable(traced.join(QLatin1Char('\n'))));
    QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, t.phrasesLocation), TAnyDBData::PhrasesVersion);
}

namespace {

// The data module whose upgrade refuses the first statement of its first
// step's script, as an engine refuses a statement.
class RefusingUpgrade : public TAnyDBData
{
protected:
    void upgradeCheckpoint(TUpgradePoint where) override
    {
        if (where == TUpgradePoint::Statement)
            throw DbException(dtSQLite, QStringLiteral("refused"), TDBErrorKind::ekOther);
    }
};

} // namespace

// An upgrade that stopped at a step is no success: the box says where it
// stopped and why, and the version stays at the last step done.
void TestExistingDatabaseCheck::stoppedUpgradeIsReported()
{
    const ExistingDatabaseCheck::Target t = target();
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Phrases, t.phrasesLocation, 15000003));
    RecordingUi ui;
    ui.answer = true;
    ExistingDatabaseCheck check(t, nullptr, ui);
    check.setDataModuleFactory([] { return std::make_unique<RefusingUpgrade>(); });
    QVERIFY(!check.run());
    QCOMPARE(ui.calls.size(), 5);
    QCOMPARE(ui.calls.at(3), QStringLiteral("ended"));
    QVERIFY2(ui.calls.at(2).startsWith(QStringLiteral("script error: refused")), qPrintable(ui.calls.at(2)));
    QVERIFY2(ui.calls.at(4).startsWith(QStringLiteral("failed: ")
                                       + numberedText(704, {"15.0.3", "18.0.3", "UPDATEPH15000004: refused"})),
             qPrintable(ui.calls.at(4)));
    QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, t.phrasesLocation), 15000003);
}

// A file that is there but cannot be read (not a database of ours) is
// reported, not only traced.
void TestExistingDatabaseCheck::unreadableDatabaseIsReported()
{
    const ExistingDatabaseCheck::Target t = target();
    {
        QFile f(t.phrasesLocation);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    RecordingUi ui;
    ExistingDatabaseCheck check(t, nullptr, ui);
    QVERIFY(!check.run());
    QCOMPARE(ui.calls.size(), 1);
    QVERIFY2(ui.calls.first().startsWith(QStringLiteral("check failed: ") + numberedText(700, {QString()})),
             qPrintable(ui.calls.first()));
}

QTEST_GUILESS_MAIN(TestExistingDatabaseCheck)
#include "tst_existingdatabasecheck.moc"
