#pragma once

// Shared by the interruption suites: a data module that is interrupted at a
// chosen point of an upgrade or a creation, the content of a database as
// text, and the loop that interrupts an upgrade at each point in turn and
// holds the finished job against one that ran in one go.

#include "AnyDBDataU.h"
#include "DbQuery.h"
#include "DbTestSql.h"
#include "DbTransaction.h"
#include "SchemaSnapshot.h"

#include <QtTest>

#include <functional>

namespace UpgradeFaultFixture {

using Point = TAnyDBData::TUpgradePoint;

// What an interruption looks like to the data module: the link is gone.
inline DbException interruption(TDriverType type)
{
    return DbException(type, QStringLiteral("interrupted by the test"), TDBErrorKind::ekServerGone);
}

// Counts the points it passes (of the kinds in `counted`) and, at the one
// numbered failAt, runs onFail (default: raises an interruption).
class FaultyDataModule : public TAnyDBData
{
public:
    QList<Point> seen;
    int failAt = -1;
    QList<Point> counted = {Point::StepStart, Point::Statement, Point::BeforeRecord};
    std::function<void()> onFail;
    QStringList scriptErrors;

    FaultyDataModule()
    {
        connect(this, &TAnyDBData::OnUpgradeScriptError,
                [this](QObject *, const QString &message) { scriptErrors << message; });
    }

protected:
    void upgradeCheckpoint(TUpgradePoint where) override
    {
        if (!counted.contains(where))
            return;
        const qsizetype index = seen.size();
        seen << where;
        if (index != failAt)
            return;
        if (onFail)
            onFail();
        else
            throw interruption(DBDriverType());
    }
};

// The rows of the queries as text, one line per row, fields separated by
// "|" (NULL as "<null>"): the content that an upgrade must carry through.
inline QStringList content(DbConnection *c, const QStringList &queries)
{
    QStringList out;
    DbTransaction t(c);
    DbQuery q(c, &t);
    for (const QString &sql : queries) {
        out << QStringLiteral("-- ") + sql;
        q.setSQL(sql);
        q.open();
        for (; !q.eof(); q.next()) {
            QStringList fields;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const QVariant v = q.field(i);
                fields << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            out << fields.join(QLatin1Char('|'));
        }
        q.close();
    }
    t.commit();
    return out;
}

// What a database is after a job: its schema and its content.
struct State {
    SchemaSnapshot schema;
    QStringList rows;
};

// One database under test. make() gives a fresh database of the old
// generation; open(dm) opens it with the upgrade allowed and returns the
// open result; state() reads it back.
struct Subject {
    std::function<void()> make;
    std::function<int(TAnyDBData &)> open;
    std::function<State()> state;
    int currentVersion = 0;
};

// The job in one go: the points it passes and the state it leaves.
inline State oneShot(const Subject &s, const QList<Point> &counted, qsizetype *points)
{
    s.make();
    FaultyDataModule dm;
    dm.counted = counted;
    const int opened = s.open(dm);
    if (opened != TAnyDBData::orOk)
        qWarning("one-shot upgrade failed: %s", qPrintable(dm.LastDBError()));
    [&] {
        QCOMPARE(opened, int(TAnyDBData::orOk));
        QCOMPARE(dm.DBVersion(), s.currentVersion);
        QCOMPARE(dm.scriptErrors, QStringList());
    }();
    dm.CloseDatabase();
    *points = dm.seen.size();
    return s.state();
}

// Interrupted at point k, then opened again: the second open finishes the
// job, and the database equals the one upgraded in one go.
inline void interruptedThenFinished(const Subject &s, const QList<Point> &counted, int k, const State &expected,
                                    const std::function<void()> &onFail = {})
{
    s.make();
    {
        FaultyDataModule dm;
        dm.counted = counted;
        dm.failAt = k;
        dm.onFail = onFail;
        const int first = s.open(dm);
        QVERIFY2(dm.seen.size() > k, "the interruption point was not reached");
        // Interrupted: the open fails, or it stopped short of the version.
        QVERIFY2(first != TAnyDBData::orOk || dm.DBVersion() != s.currentVersion,
                 qPrintable(QStringLiteral("point %1: the interrupted upgrade claims success").arg(k)));
        dm.CloseDatabase();
    }
    {
        TAnyDBData dm;
        const int second = s.open(dm);
        QVERIFY2(second == TAnyDBData::orOk, qPrintable(QStringLiteral("point %1: %2").arg(k).arg(dm.LastDBError())));
        QCOMPARE(dm.DBVersion(), s.currentVersion);
        QCOMPARE(dm.LastUpgrade().stopReason, QString());
        dm.CloseDatabase();
    }
    const State got = s.state();
    const QStringList diff = got.schema.differences(expected.schema);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("point %1:\n").arg(k) + diff.join(QLatin1Char('\n'))));
    QCOMPARE(got.rows, expected.rows);
}

// Every point of the job in turn (or every stride-th, and the last).
inline void everyPoint(const Subject &s, const QList<Point> &counted, int stride = 1)
{
    qsizetype points = 0;
    const State expected = oneShot(s, counted, &points);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(points > 0);
    for (qsizetype k = 0; k < points; k += stride) {
        interruptedThenFinished(s, counted, int(k), expected);
        if (QTest::currentTestFailed())
            return;
    }
    if ((points - 1) % stride != 0)
        interruptedThenFinished(s, counted, int(points - 1), expected);
}

// A phrases creation interrupted after its statements number 0, stride,
// 2 stride ... and the last two: each leaves nothing behind, and the next
// creation makes a complete database (its first level has id 1).
struct Creation {
    std::function<int(TAnyDBData &)> create;
    std::function<void()> removeDatabase; // makes room before each round
    std::function<bool()> exists;
    std::function<std::unique_ptr<DbConnection>()> connect;
};

inline void interruptedCreationLeavesNothing(const Creation &c, int stride)
{
    qsizetype points = 0;
    {
        FaultyDataModule dm;
        dm.counted = {Point::Creation};
        QCOMPARE(c.create(dm), int(TAnyDBData::orOk));
        points = dm.seen.size();
    }
    QVERIFY(points > 1);
    QList<qsizetype> at;
    for (qsizetype k = 0; k < points; k += stride)
        at << k;
    // The last two: the rights and the first rows.
    for (qsizetype k : {points - 2, points - 1}) {
        if (k > at.last())
            at << k;
    }
    for (qsizetype k : std::as_const(at)) {
        c.removeDatabase();
        {
            FaultyDataModule dm;
            dm.counted = {Point::Creation};
            dm.failAt = int(k);
            QCOMPARE(c.create(dm), int(TAnyDBData::orFailed));
            QCOMPARE(dm.LastDBError(), QStringLiteral("interrupted by the test"));
        }
        QVERIFY2(!c.exists(), qPrintable(QStringLiteral("point %1: the database is left").arg(k)));
        TAnyDBData dm;
        QCOMPARE(c.create(dm), int(TAnyDBData::orOk));
        dm.CloseDatabase();
        auto connection = c.connect();
        QCOMPARE(DbTestSql::integer(connection.get(), QStringLiteral("SELECT COUNT(*) FROM levels WHERE lid = 1")), 1);
        QCOMPARE(DbTestSql::integer(connection.get(), QStringLiteral("SELECT version FROM options")),
                 qint64(TAnyDBData::PhrasesVersion));
    }
}

} // namespace UpgradeFaultFixture
