// Interrupted jobs on SQLite (SQLCipher files): the phrases upgrade stopped
// at each of its points in turn (a raised interruption, and a real SIGKILL
// of a process doing the upgrade) and then opened again ends where the
// upgrade in one go ends: the same schema, macros enciphered once, icons
// moved once, one first level. A creation stopped at any point leaves no
// file behind, so the next attempt succeeds. A failing script stops the
// upgrade at its step, and the user hears why.

#include "PhrasesUpgradeFixture.h"
#include "UpgradeFaultFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace UpgradeFaultFixture;

namespace {

const QList<Point> AllUpgradePoints = {Point::StepStart, Point::Statement, Point::BeforeRecord};

} // namespace

class TestUpgradeFaultsSQLite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void interruptedUpgradeFinishes_data();
    void interruptedUpgradeFinishes();
    void killedUpgradeFinishes();
    void failingScriptStopsAtItsStep();
    void interruptedCreationLeavesNothing();

private:
    std::unique_ptr<DbConnection> connect(const QString &path) const;
    // The file of the generation of version with rows the steps change:
    // a folder icon, a phrase with a macro (and its level text).
    void makeOld(const QString &path, int version) const;
    Subject subject(const QString &path, int version) const;

    QTemporaryDir m_tmp;
};

std::unique_ptr<DbConnection> TestUpgradeFaultsSQLite::connect(const QString &path) const
{
    auto c = std::make_unique<DbConnection>();
    c->params() = TAnyDBData::BuildMainParams(TZubDbKind::Phrases, dtSQLite, QString(), path, QString(), false,
                                              QString(), QString(), false, QString());
    c->open();
    return c;
}

void TestUpgradeFaultsSQLite::makeOld(const QString &path, int version) const
{
    QFile::remove(path);
    auto c = connect(path);
    PhrasesUpgradeFixture::runStatements(c.get(), dtSQLite, PhrasesUpgradeFixture::creationAt(dtSQLite, version));
    const bool levels = version >= 12000031;
    QStringList rows{QStringLiteral("INSERT INTO options (version) VALUES(%1)").arg(version),
                     QStringLiteral("INSERT INTO data (id, datatype, \"desc\", icon) VALUES ('f1', 3, 'folder', 1)"),
                     QStringLiteral("INSERT INTO folders (id, info) VALUES ('f1', 'info')"),
                     QStringLiteral("INSERT INTO data (id, pid, datatype, \"desc\") VALUES ('p1', 'f1', 4, 'phrase')")};
    const QString plain = QStringLiteral("Dear {#date dd.mm.yyyy} and {#insert x}");
    if (levels) {
        rows << QStringLiteral("INSERT INTO levels (lid, \"desc\", hk) VALUES(1, '', 0)")
             << QStringLiteral("INSERT INTO phrases (id, lid, plain) VALUES ('p1', 1, '%1')").arg(plain)
             << QStringLiteral("INSERT INTO datalevels (id, lid, \"desc\") VALUES ('p1', 1, 'level text')");
    } else {
        rows << QStringLiteral("INSERT INTO phrases (id, plain) VALUES ('p1', '%1')").arg(plain);
    }
    DbTestSql::exec(c.get(), rows);
}

Subject TestUpgradeFaultsSQLite::subject(const QString &path, int version) const
{
    Subject s;
    s.currentVersion = TAnyDBData::PhrasesVersion;
    s.make = [this, path, version] { makeOld(path, version); };
    s.open = [path](TAnyDBData &dm) {
        return int(dm.OpenPhrasesDatabase(path, QString(), false, dtSQLite, false, true));
    };
    s.state = [this, path] {
        auto c = connect(path);
        return State{SchemaSnapshot::read(c.get(), SchemaSnapshot::Detail::Full),
                     content(c.get(), {QStringLiteral("SELECT id, icon FROM data ORDER BY id"),
                                       QStringLiteral("SELECT id, lid, plain FROM phrases ORDER BY id"),
                                       QStringLiteral("SELECT lid, hk, \"desc\" FROM levels ORDER BY lid"),
                                       QStringLiteral("SELECT version FROM options")})};
    };
    return s;
}

void TestUpgradeFaultsSQLite::initTestCase()
{
    QVERIFY(m_tmp.isValid());
}

void TestUpgradeFaultsSQLite::interruptedUpgradeFinishes_data()
{
    QTest::addColumn<int>("version");
    // The oldest accepted generation (every step), and the re-encipherment
    // of the macros under the old rule.
    QTest::newRow("11000000") << 11000000;
    QTest::newRow("16000086") << 16000086;
}

void TestUpgradeFaultsSQLite::interruptedUpgradeFinishes()
{
    QFETCH(int, version);
    const QString path = m_tmp.filePath(QStringLiteral("old%1.db").arg(version));
    const Subject s = subject(path, version);
    everyPoint(s, AllUpgradePoints);
    if (QTest::currentTestFailed())
        return;
    // The content itself: the macro enciphered once (the one-shot result
    // differs from the old text, and a second pass would change it again),
    // the folder icon moved once, one level.
    auto c = connect(path);
    const QString plain = DbTestSql::scalar(c.get(), QStringLiteral("SELECT plain FROM phrases")).toString();
    QVERIFY(!plain.contains(QLatin1String("{#date dd.mm.yyyy}")));
    QVERIFY(plain.contains(QLatin1String("{#insert x}")));
    QCOMPARE(DbTestSql::integer(c.get(), QStringLiteral("SELECT COUNT(*) FROM levels")), 1);
    QCOMPARE(DbTestSql::integer(c.get(), QStringLiteral("SELECT icon FROM data WHERE id = 'f1'")),
             version < 12000031 ? 13 : 1);
}

// A real SIGKILL of a process in the middle of the upgrade, at every
// point of the oldest generation's upgrade.
void TestUpgradeFaultsSQLite::killedUpgradeFinishes()
{
    const QString child = QCoreApplication::applicationDirPath() + QStringLiteral("/upgrade_child");
    QVERIFY2(QFile::exists(child), qPrintable(child));
    const QString path = m_tmp.filePath(QStringLiteral("killed.db"));
    const Subject s = subject(path, 11000000);
    qsizetype points = 0;
    const State expected = oneShot(s, AllUpgradePoints, &points);
    QVERIFY(points > 10);
    for (qsizetype k = 0; k < points; ++k) {
        s.make();
        QProcess p;
        p.start(child, {path, QString::number(k)});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        {
            TAnyDBData dm;
            QCOMPARE(s.open(dm), int(TAnyDBData::orOk));
            QCOMPARE(dm.DBVersion(), TAnyDBData::PhrasesVersion);
        }
        const State got = s.state();
        QVERIFY2(got.schema.differences(expected.schema).isEmpty(), qPrintable(QString::number(k)));
        QCOMPARE(got.rows, expected.rows);
    }
}

// A statement of a script that the engine refuses (not a lost link) stops
// the upgrade at that step: the error is shown, the version stays at the
// last finished step and the open says so; the next open goes on.
void TestUpgradeFaultsSQLite::failingScriptStopsAtItsStep()
{
    const QString path = m_tmp.filePath(QStringLiteral("stops.db"));
    const Subject s = subject(path, 13000011);
    s.make();
    {
        FaultyDataModule dm;
        // The first statement of the second step fails as a refused statement.
        dm.counted = {Point::Statement};
        dm.failAt = 0;
        dm.onFail = [] {
            throw DbException(dtSQLite, QStringLiteral("refused by the test"), TDBErrorKind::ekOther);
        };
        QCOMPARE(s.open(dm), int(TAnyDBData::orOk));
        QCOMPARE(dm.scriptErrors, QStringList{QStringLiteral("refused by the test")});
        QCOMPARE(dm.DBVersion(), 13000011);
        QCOMPARE(dm.LastUpgrade().fromVersion, 13000011);
        QVERIFY2(dm.LastUpgrade().stopReason.contains(QLatin1String("UPDATEPH13000051")),
                 qPrintable(dm.LastUpgrade().stopReason));
    }
    {
        auto c = connect(path);
        QCOMPARE(DbTestSql::integer(c.get(), QStringLiteral("SELECT version FROM options")), 13000011);
    }
    TAnyDBData dm;
    QCOMPARE(s.open(dm), int(TAnyDBData::orOk));
    QCOMPARE(dm.DBVersion(), TAnyDBData::PhrasesVersion);
}

// A creation stopped after any of its statements removes the file: the
// next attempt creates a complete database.
void TestUpgradeFaultsSQLite::interruptedCreationLeavesNothing()
{
    const QString path = m_tmp.filePath(QStringLiteral("created.db"));
    Creation c;
    c.create = [&](TAnyDBData &dm) {
        return int(dm.CreatePhrasesDatabase(path, TAnyDBData::PhrasesVersion, QString(), QString(), false, dtSQLite,
                                            true));
    };
    c.removeDatabase = [&] { QFile::remove(path); };
    c.exists = [&] { return QFile::exists(path); };
    c.connect = [&] { return connect(path); };
    UpgradeFaultFixture::interruptedCreationLeavesNothing(c, 1);
}

QTEST_GUILESS_MAIN(TestUpgradeFaultsSQLite)
#include "tst_upgrade_faults_sqlite.moc"
