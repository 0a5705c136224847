// The history group of the Phrases page against a real phrase database on
// one engine (chosen at build time): history entries of known dates and
// counts, the limits applied through the group's widgets, and what is left
// in the database afterwards.

#include "../TestServers.h"
#include "../db/DbCreateFixture.h"
#include "HistoryGroup.h"
#include "HistoryRetention.h"
#include "HistoryRules.h"
#include "HistoryTestUi.h"
#include "Secrets.h"
#include "SqlUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

#ifndef ZUB_HISTORY_BACKEND
#error "ZUB_HISTORY_BACKEND (0 Firebird, 2 SQLite, 3 MySQL) must be defined"
#endif

using namespace HistoryTestUi;
using Limit = TAnyDBData::THistoryLimit;

namespace {

constexpr TDriverType Backend = TDriverType(ZUB_HISTORY_BACKEND);

// A moment k units before the engine's now, in the time base the engine
// writes moddate in (see the phrase database's triggers and defaults).
QString before(int k, const char *unit)
{
    const QString u = QString::fromLatin1(unit);
    switch (Backend) {
    case dtFirebird: return QStringLiteral("DATEADD(%1, -%2, CURRENT_TIMESTAMP)").arg(u).arg(k);
    case dtSQLite: return QStringLiteral("DATETIME('now', '-%1 %2s')").arg(k).arg(u.toLower());
    default: return QStringLiteral("UTC_TIMESTAMP() - INTERVAL %1 %2").arg(k).arg(u);
    }
}

// A trigger that makes every deletion of history fail.
QStringList deletionRefused()
{
    switch (Backend) {
    case dtFirebird:
        return {QStringLiteral("CREATE EXCEPTION no_trim 'history is kept'"),
                QStringLiteral("CREATE TRIGGER keep_history FOR datahistory BEFORE DELETE AS BEGIN "
                               "EXCEPTION no_trim; END")};
    case dtSQLite:
        return {QStringLiteral("CREATE TRIGGER keep_history BEFORE DELETE ON datahistory BEGIN "
                               "SELECT RAISE(ABORT, 'history is kept'); END")};
    default:
        return {QStringLiteral("CREATE TRIGGER keep_history BEFORE DELETE ON datahistory FOR EACH ROW "
                               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'history is kept'")};
    }
}

} // namespace

class TestHistoryEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void countLimitKeepsNewestOfEachPhrase();
    void ageLimitRemovesOlderEntries_data();
    void ageLimitRemovesOlderEntries();
    void decliningChangesNothing();
    void failingDeletionShowsFailureMark();
    void trimTakesDetailRowsAlong_data();
    void trimTakesDetailRowsAlong();
    void newEntryAfterTrimShowsOnlyItsOwnTexts();
    void trimRemovesDetailRowsLeftBehindEarlier();
    void countLimitSurvivesReopen();
    void storedCountLimitHonouredOnSave();
    void countLimitLeavesFileItemsAlone();
    void ageLimitStoredOrOneOff();

private:
    HistoryStore::Target target() const;
    std::unique_ptr<HistoryGroup> group();
    // Runs statements as the administrator on a connection of its own.
    void exec(const QStringList &statements);
    qint64 integer(const QString &sql);
    // The hids left, in order.
    QList<qint64> hids();
    // Adds history: for each phrase, its number of entries, one unit apart,
    // newest first; hids count up from first.
    void addHistory(const QList<int> &entriesPerPhrase, const char *unit);
    // The text and the embedded file of an entry, as a client stores them.
    QStringList detailRows(qint64 hid, const QString &text);
    // Texts and file names that belong to the entry hid, sorted.
    QStringList details(qint64 hid);
    // Detail rows whose datahistory row is gone.
    qint64 detailRowsWithoutEntry();
    // Runs the trim a limit's Apply button ("Remove now") starts.
    void removeNow(Limit limit, int value);
    // The count limit where the clients read it: the largest files.doudp on
    // Firebird, options.historynum elsewhere.
    qint64 storedCountLimit();
    // Ticks "Keep only last" with value (Yes to the question).
    void tickCountLimit(int value);

    QTemporaryDir m_tmp;
    QString m_location;
    QString m_adminUser;
    QString m_adminPassword;
    QString m_serverFile; // Firebird server: the file to remove
    QString m_mariaDb;    // MariaDB: the database to drop
    TAnyDBData m_dm;
    int m_nextHid = 1;
};

HistoryStore::Target TestHistoryEngine::target() const
{
    HistoryStore::Target t;
    t.location = m_location;
    t.adminUser = m_adminUser;
    t.adminPassword = m_adminPassword;
    t.driver = Backend;
    return t;
}

std::unique_ptr<HistoryGroup> TestHistoryEngine::group()
{
    auto g = std::make_unique<HistoryGroup>(&m_dm, [this] { return target(); });
    g->show();
    g->readStatistics();
    return g;
}

void TestHistoryEngine::exec(const QStringList &statements)
{
    TAnyDBData dm;
    QCOMPARE(dm.OpenPhrasesDatabase(m_location, FirebirdAdminRole, false, Backend, false, false, m_adminUser,
                                    m_adminPassword),
             int(TAnyDBData::orOk));
    DbTestSql::exec(dm.Database(), statements);
}

qint64 TestHistoryEngine::integer(const QString &sql)
{
    TAnyDBData dm;
    if (dm.OpenPhrasesDatabase(m_location, FirebirdAdminRole, false, Backend, false, false, m_adminUser,
                               m_adminPassword)
        != TAnyDBData::orOk)
        return -1;
    return DbTestSql::integer(dm.Database(), sql);
}

QList<qint64> TestHistoryEngine::hids()
{
    TAnyDBData dm;
    dm.OpenPhrasesDatabase(m_location, FirebirdAdminRole, false, Backend, false, false, m_adminUser,
                           m_adminPassword);
    DbTransaction t(dm.Database());
    DbQuery q(dm.Database(), &t);
    q.setSQL(QStringLiteral("SELECT hid FROM datahistory ORDER BY hid"));
    q.open();
    QList<qint64> out;
    for (; !q.eof(); q.next())
        out << q.field(0).toLongLong();
    q.close();
    t.commit();
    return out;
}

void TestHistoryEngine::addHistory(const QList<int> &entriesPerPhrase, const char *unit)
{
    QStringList sql;
    for (int p = 0; p < entriesPerPhrase.size(); ++p) {
        const QString id = QStringLiteral("phrase-%1").arg(p);
        sql << QStringLiteral("INSERT INTO data (id) VALUES ('%1')").arg(id);
        for (int k = 0; k < entriesPerPhrase[p]; ++k) {
            sql << QStringLiteral("INSERT INTO datahistory (hid, id, moddate) VALUES (%1, '%2', %3)")
                       .arg(m_nextHid++)
                       .arg(id, before(k, unit));
        }
    }
    exec(sql);
}

QStringList TestHistoryEngine::detailRows(qint64 hid, const QString &text)
{
    return {QStringLiteral("INSERT INTO phraseshistory (hid, plain) VALUES (%1, '%2')").arg(hid).arg(text),
            QStringLiteral("INSERT INTO historyfiles (hid, filename) VALUES (%1, '%2.png')").arg(hid).arg(text)};
}

QStringList TestHistoryEngine::details(qint64 hid)
{
    TAnyDBData dm;
    dm.OpenPhrasesDatabase(m_location, FirebirdAdminRole, false, Backend, false, false, m_adminUser,
                           m_adminPassword);
    QStringList out;
    for (const QString &sql : {QStringLiteral("SELECT plain FROM phraseshistory WHERE hid = %1"),
                               QStringLiteral("SELECT filename FROM historyfiles WHERE hid = %1")}) {
        DbTransaction t(dm.Database());
        DbQuery q(dm.Database(), &t);
        q.setSQL(sql.arg(hid));
        q.open();
        for (; !q.eof(); q.next())
            out << q.field(0).toString();
        q.close();
        t.commit();
    }
    out.sort();
    return out;
}

qint64 TestHistoryEngine::detailRowsWithoutEntry()
{
    return integer(QStringLiteral("SELECT COUNT(*) FROM phraseshistory WHERE hid NOT IN (SELECT hid FROM datahistory)"))
           + integer(QStringLiteral("SELECT COUNT(*) FROM historyfiles WHERE hid NOT IN (SELECT hid FROM datahistory)"));
}

void TestHistoryEngine::removeNow(Limit limit, int value)
{
    auto g = group();
    const bool count = limit == Limit::Count;
    typeValue(*g, count ? "KeepNumCountEdit" : "KeepDaysCountEdit", value);
    clickRemoveNow(*g, count ? "KeepNumApplyBtn" : "KeepDaysApplyBtn");
    QVERIFY(resultShown(*g));
    QVERIFY(!failureMark(*g));
}

qint64 TestHistoryEngine::storedCountLimit()
{
    return integer(Backend == dtFirebird ? QStringLiteral("SELECT MAX(doudp) FROM files")
                                         : QStringLiteral("SELECT MAX(historynum) FROM options"));
}

void TestHistoryEngine::tickCountLimit(int value)
{
    auto g = group();
    typeValue(*g, "KeepNumCountEdit", value);
    QuestionAnswerer yes(QMessageBox::Yes);
    control<QCheckBox>(*g, "KeepNumCheck")->click();
    QVERIFY(control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
}

void TestHistoryEngine::initTestCase()
{
    // A time zone whose date differs from UTC's now: an age counted in the
    // wrong time base then misses by a day.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    qputenv("TZ", utc.tm_hour < 12 ? "ZUB+12" : "ZUB-14");
    tzset();

    QVERIFY(m_tmp.isValid());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    switch (Backend) {
    case dtSQLite:
        m_location = m_tmp.filePath(QStringLiteral("history.sqlite"));
        break;
    case dtFirebird:
#ifdef ZUB_HISTORY_EMBEDDED
        // The embedded engine takes any password.
        m_location = m_tmp.filePath(QStringLiteral("history.fdb"));
        m_adminUser = QStringLiteral("SYSDBA");
        m_adminPassword = QStringLiteral("embedded");
#else
        if (const auto s = TestServers::firebird()) {
            m_serverFile = QStringLiteral("%1/history_%2.fdb").arg(s->data, pid);
            QFile::remove(m_serverFile);
            m_location = s->host + QLatin1Char(':') + m_serverFile;
            m_adminUser = s->user;
            m_adminPassword = s->password;
            DbCreateFixture::createFixedLogins(s->host, s->user, s->password, dtFirebird);
        } else {
            QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
        }
#endif
        break;
    default:
        if (const auto s = TestServers::mariaDb()) {
            m_mariaDb = QStringLiteral("zubhistory_%1").arg(pid);
            m_location = s->server() + QLatin1Char(':') + m_mariaDb;
            m_adminUser = s->user;
            m_adminPassword = s->password;
            DbCreateFixture::createFixedLogins(s->server(), s->user, s->password, dtMySQL);
        } else {
            QSKIP("MariaDB test server not configured (ZUB_TEST_MARIADB_*)");
        }
        break;
    }
    TAnyDBData dm;
    QCOMPARE(dm.CreatePhrasesDatabase(m_location, TAnyDBData::PhrasesVersion, m_adminUser, m_adminPassword, false,
                                      Backend, true),
             int(TAnyDBData::orOk));
}

void TestHistoryEngine::init()
{
    QStringList sql{QStringLiteral("DELETE FROM phraseshistory"), QStringLiteral("DELETE FROM historyfiles"),
                    QStringLiteral("DELETE FROM datahistory"), QStringLiteral("DELETE FROM data")};
    // Firebird's count limit lives in files, file items and carrier rows alike.
    sql << QStringLiteral("DELETE FROM files");
    if (Backend != dtFirebird)
        sql << QStringLiteral("UPDATE options SET historynum = 0, historydays = 0");
    exec(sql);
    m_nextHid = 1;
}

void TestHistoryEngine::cleanupTestCase()
{
    if (!m_serverFile.isEmpty())
        QFile::remove(m_serverFile);
    if (!m_mariaDb.isEmpty())
        exec({QStringLiteral("DROP DATABASE `%1`").arg(m_mariaDb)});
}

// Ticking "Keep only last" with 3 asks first (there is history); Yes keeps
// the 3 newest entries of every phrase, stores the limit where the engine
// has the column, and the line and the result show the new figures.
void TestHistoryEngine::countLimitKeepsNewestOfEachPhrase()
{
    // Phrase i has entries hid..hid+n-1, newest first.
    addHistory({5, 3, 1, 7}, "MINUTE");
    auto g = group();
    QCOMPARE(control<QLabel>(*g, "HistoryStatLbl")->text(),
             QStringLiteral("4 phrases have history, 16 history entries in total"));
    typeValue(*g, "KeepNumCountEdit", 3);
    QVERIFY(g->retention()->numChanged());

    QuestionAnswerer yes(QMessageBox::Yes);
    control<QCheckBox>(*g, "KeepNumCheck")->click();
    QCOMPARE(yes.asked, 1);
    QVERIFY(yes.defaultWasNo);

    const QList<qint64> kept{1, 2, 3, 6, 7, 8, 9, 10, 11, 12};
    QCOMPARE(hids(), kept);
    QVERIFY(resultShown(*g));
    QVERIFY(!failureMark(*g));
    QCOMPARE(resultText(*g), QStringLiteral("Removed 6 entries"));
    QCOMPARE(control<QLabel>(*g, "HistoryStatLbl")->text(),
             QStringLiteral("4 phrases have history, 10 history entries in total"));
    QCOMPARE(g->retention()->historyCount(), 10);
    QVERIFY(!g->retention()->numChanged());
    QVERIFY(control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
    QVERIFY(control<QPushButton>(*g, "KeepNumApplyBtn")->isHidden());
    QCOMPARE(storedCountLimit(), 3);
}

void TestHistoryEngine::ageLimitRemovesOlderEntries_data()
{
    QTest::addColumn<int>("days");
    QTest::newRow("1 day") << 1;
    QTest::newRow("4 days") << 4;
}

// With the box cleared, "Remove now" deletes once, without a question and
// without storing a limit: exactly the entries more than N whole days old.
void TestHistoryEngine::ageLimitRemovesOlderEntries()
{
    QFETCH(int, days);
    // Two phrases with entries 0..9 days old (hids 1..10 and 11..20).
    addHistory({10, 10}, "DAY");
    auto g = group();
    QVERIFY(!control<QCheckBox>(*g, "KeepDaysCheck")->isChecked());
    typeValue(*g, "KeepDaysCountEdit", days);
    clickRemoveNow(*g, "KeepDaysApplyBtn");

    QList<qint64> kept;
    for (int p = 0; p < 2; ++p) {
        for (int age = 0; age <= days; ++age)
            kept << p * 10 + age + 1;
    }
    QCOMPARE(hids(), kept);
    QCOMPARE(resultText(*g), QStringLiteral("Removed %1 entries").arg(20 - kept.size()));
    QVERIFY(!failureMark(*g));
    if (Backend != dtFirebird)
        QCOMPARE(integer(QStringLiteral("SELECT historydays FROM options")), 0);
}

// No to the question: nothing is deleted or stored, and the box is clear.
void TestHistoryEngine::decliningChangesNothing()
{
    addHistory({4, 4}, "DAY");
    auto g = group();
    // Firebird keeps no age limit, so there its box cannot be ticked.
    const char *check = Backend == dtFirebird ? "KeepNumCheck" : "KeepDaysCheck";
    QuestionAnswerer no(QMessageBox::No);
    control<QCheckBox>(*g, check)->click();
    QCOMPARE(no.asked, 1);
    QCOMPARE(hids().size(), 8);
    QVERIFY(!control<QCheckBox>(*g, check)->isChecked());
    QVERIFY(!resultShown(*g));
    if (Backend == dtFirebird)
        QVERIFY(storedCountLimit() <= 0);
    else
        QCOMPARE(integer(QStringLiteral("SELECT historydays FROM options")), 0);
}

// The engine refuses the deletion: the failure mark and text 469, nothing gone.
void TestHistoryEngine::failingDeletionShowsFailureMark()
{
    addHistory({6}, "MINUTE");
    exec(deletionRefused());
    auto restore = qScopeGuard([this] {
        QStringList drop{QStringLiteral("DROP TRIGGER keep_history")};
        if (Backend == dtFirebird)
            drop << QStringLiteral("DROP EXCEPTION no_trim");
        exec(drop);
    });
    auto g = group();
    typeValue(*g, "KeepNumCountEdit", 2);
    control<QPushButton>(*g, "KeepNumApplyBtn")->click();
    QVERIFY(resultShown(*g));
    QVERIFY(failureMark(*g));
    QCOMPARE(resultText(*g), QStringLiteral("The history could not be cleaned up."));
    QCOMPARE(hids().size(), 6);
}

void TestHistoryEngine::trimTakesDetailRowsAlong_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("count") << int(Limit::Count);
    QTest::newRow("age") << int(Limit::Days);
}

// The texts and files of the entries a trim removes go with them.
void TestHistoryEngine::trimTakesDetailRowsAlong()
{
    QFETCH(int, limit);
    // Entries 0..5 days old of one phrase (hids 1..6), each with its text and file.
    addHistory({6}, "DAY");
    QStringList sql;
    for (qint64 hid = 1; hid <= 6; ++hid)
        sql << detailRows(hid, QStringLiteral("draft%1").arg(hid));
    exec(sql);
    removeNow(Limit(limit), 2);
    // The 2 newest entries, or those at most 2 whole days old.
    const QList<qint64> kept = Limit(limit) == Limit::Count ? QList<qint64>{1, 2} : QList<qint64>{1, 2, 3};
    QCOMPARE(hids(), kept);
    QCOMPARE(detailRowsWithoutEntry(), 0);
    QCOMPARE(details(1), (QStringList{QStringLiteral("draft1"), QStringLiteral("draft1.png")}));
}

// A phrase's history trimmed away, then another phrase saved: its new entry
// (which may get a number the trim freed) shows its own text and file only.
void TestHistoryEngine::newEntryAfterTrimShowsOnlyItsOwnTexts()
{
    QStringList sql{QStringLiteral("INSERT INTO data (id) VALUES ('phrase-a')"),
                    QStringLiteral("INSERT INTO data (id) VALUES ('phrase-b')")};
    for (int hid = 1; hid <= 2; ++hid) {
        sql << QStringLiteral("INSERT INTO datahistory (hid, id, moddate) VALUES (%1, 'phrase-a', %2)")
                   .arg(hid)
                   .arg(before(4 + hid, "DAY"))
            << detailRows(hid, QStringLiteral("a-draft%1").arg(hid));
    }
    exec(sql);
    removeNow(Limit::Days, 1);
    QCOMPARE(hids(), QList<qint64>());

    // The new entry as the client writes it: the engine numbers it.
    exec({QStringLiteral("INSERT INTO datahistory (id, moddate) VALUES ('phrase-b', %1)").arg(before(0, "DAY"))});
    const qint64 hid = integer(QStringLiteral("SELECT MAX(hid) FROM datahistory WHERE id = 'phrase-b'"));
    QVERIFY(hid > 0);
    exec(detailRows(hid, QStringLiteral("b-draft")));
    QCOMPARE(details(hid), (QStringList{QStringLiteral("b-draft"), QStringLiteral("b-draft.png")}));
}

// Texts and files that earlier versions left behind without their entry
// (the engine did not enforce the reference) go with the next trim.
void TestHistoryEngine::trimRemovesDetailRowsLeftBehindEarlier()
{
    const QStringList orphans = detailRows(40, QStringLiteral("orphan40")) + detailRows(41, QStringLiteral("orphan41"));
    if (Backend == dtSQLite) {
        // On a connection of its own: the data module's has a transaction
        // open, in which SQLite would ignore the pragma.
        DbConnection c;
        c.params() = TAnyDBData::BuildMainParams(TZubDbKind::Phrases, dtSQLite, QString(), m_location, QString(),
                                                 false, QString(), QString(), false, QString());
        c.open();
        DbTestSql::exec(&c, QStringList{QStringLiteral("PRAGMA foreign_keys = OFF")} + orphans);
    } else if (Backend == dtMySQL) {
        exec(QStringList{QStringLiteral("SET FOREIGN_KEY_CHECKS = 0")} + orphans);
    } else {
        QSKIP("Firebird always enforces the reference");
    }
    QCOMPARE(detailRowsWithoutEntry(), 4);
    addHistory({2}, "DAY");
    exec(detailRows(1, QStringLiteral("kept")));
    removeNow(Limit::Count, 5);
    QCOMPARE(detailRowsWithoutEntry(), 0);
    QCOMPARE(hids(), (QList<qint64>{1, 2}));
    QCOMPARE(details(1), (QStringList{QStringLiteral("kept"), QStringLiteral("kept.png")}));
}

// A stored count limit is read back by the next reading (a restart of the
// console): ticked, with its value; cleared, it stays cleared.
void TestHistoryEngine::countLimitSurvivesReopen()
{
    addHistory({2}, "DAY");
    tickCountLimit(7);
    QCOMPARE(storedCountLimit(), 7);
    {
        auto g = group();
        QVERIFY(control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
        QCOMPARE(control<TStdSpinEdit>(*g, "KeepNumCountEdit")->Position(), 7);
        QVERIFY(control<QPushButton>(*g, "KeepNumApplyBtn")->isHidden());
        control<QCheckBox>(*g, "KeepNumCheck")->click();
    }
    QVERIFY(storedCountLimit() <= 0);
    auto g = group();
    QVERIFY(!control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
    // Stored again after a clear: still one limit, the new one.
    tickCountLimit(4);
    QCOMPARE(storedCountLimit(), 4);
}

// The engine's own history trigger (a client saving a phrase) keeps as many
// entries as the stored count limit says.
void TestHistoryEngine::storedCountLimitHonouredOnSave()
{
    if (Backend == dtSQLite)
        QSKIP("SQLite clients keep their history themselves: no trigger");
    tickCountLimit(2);
    QStringList saves{QStringLiteral("INSERT INTO data (id) VALUES ('saved')")};
    for (int i = 1; i <= 5; ++i)
        saves << QStringLiteral("UPDATE data SET cm = -1, color = %1 WHERE id = 'saved'").arg(i);
    exec(saves);
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM datahistory WHERE id = 'saved'")), 2);
    // The newest two: the states before the fourth and the fifth save.
    QCOMPARE(integer(QStringLiteral("SELECT MIN(color) FROM datahistory WHERE id = 'saved'")), 3);
}

// File items keep their own doudp values; a row that carried an earlier
// limit takes the new one, so the largest value is the limit stored.
void TestHistoryEngine::countLimitLeavesFileItemsAlone()
{
    if (Backend != dtFirebird)
        QSKIP("the count limit is in files on Firebird only");
    exec({QStringLiteral("INSERT INTO data (id, datatype) VALUES ('file-a', 1)"),
          QStringLiteral("INSERT INTO files (id) VALUES ('file-a')"),
          QStringLiteral("INSERT INTO data (id, datatype) VALUES ('file-b', 1)"),
          QStringLiteral("INSERT INTO files (id, doudp) VALUES ('file-b', 0)"),
          QStringLiteral("INSERT INTO data (id, datatype) VALUES ('file-c', 1)"),
          QStringLiteral("INSERT INTO files (id, doudp) VALUES ('file-c', 9)")});
    addHistory({2}, "DAY");
    auto g = group();
    QVERIFY(control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
    QCOMPARE(control<TStdSpinEdit>(*g, "KeepNumCountEdit")->Position(), 9);
    typeValue(*g, "KeepNumCountEdit", 3);
    QuestionAnswerer yes(QMessageBox::Yes);
    control<QPushButton>(*g, "KeepNumApplyBtn")->click();
    QCOMPARE(yes.asked, 1);
    QCOMPARE(storedCountLimit(), 3);
    QCOMPARE(integer(QStringLiteral("SELECT doudp FROM files WHERE id = 'file-a'")), -1);
    QCOMPARE(integer(QStringLiteral("SELECT doudp FROM files WHERE id = 'file-b'")), 0);
    QCOMPARE(integer(QStringLiteral("SELECT doudp FROM files WHERE id = 'file-c'")), 3);
    QCOMPARE(integer(QStringLiteral("SELECT COUNT(*) FROM files")), 3);
}

// The age limit: stored where the database has a place for it; on Firebird,
// which has none, its box cannot be ticked, the group says that it deletes
// once, and "Remove now" does that.
void TestHistoryEngine::ageLimitStoredOrOneOff()
{
    addHistory({6}, "DAY");
    auto g = group();
    auto *check = control<QCheckBox>(*g, "KeepDaysCheck");
    auto *note = control<QLabel>(*g, "NotStoredLbl");
    typeValue(*g, "KeepDaysCountEdit", 2);
    if (Backend != dtFirebird) {
        QVERIFY(note->isHidden());
        QVERIFY(check->isEnabled());
        QuestionAnswerer yes(QMessageBox::Yes);
        check->click();
        QCOMPARE(hids(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(integer(QStringLiteral("SELECT MAX(historydays) FROM options")), 2);
        auto again = group();
        QVERIFY(control<QCheckBox>(*again, "KeepDaysCheck")->isChecked());
        return;
    }
    QVERIFY(!note->isHidden());
    QCOMPARE(note->text(), HistoryRules::text(HistoryRules::AgeLimitNotStoredText));
    QVERIFY(!check->isEnabled());
    QVERIFY(!check->isChecked());
    // Neither a click on the label nor one on the box ticks it.
    QTest::mouseClick(control<QLabel>(*g, "KeepDaysLbl"), Qt::LeftButton);
    QTest::mouseClick(check, Qt::LeftButton);
    QVERIFY(!check->isChecked());
    clickRemoveNow(*g, "KeepDaysApplyBtn");
    QCOMPARE(hids(), (QList<qint64>{1, 2, 3}));
    QCOMPARE(resultText(*g), QStringLiteral("Removed 3 entries"));
    QVERIFY(!check->isChecked());
    QVERIFY(storedCountLimit() <= 0);
    auto again = group();
    QVERIFY(!control<QCheckBox>(*again, "KeepDaysCheck")->isChecked());
}

QTEST_MAIN(TestHistoryEngine)
#include "tst_history_engine.moc"
