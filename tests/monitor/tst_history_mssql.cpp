// The history group on SQL Server, which cannot run here: the statements it
// sends and the connections it opens, captured by the recording backend, and
// the rules of its controls with the database's answers set by the test.

#include "../dbaccess/RecordingBackend.h"
#include "HistoryGroup.h"
#include "HistoryRetention.h"
#include "HistoryTestUi.h"

#include <QTabWidget>
#include <QtTest>

using namespace HistoryTestUi;

namespace {

const QString CountTrim = QStringLiteral(
    "DELETE FROM datahistory WHERE hid IN (SELECT hid FROM (SELECT hid, ROW_NUMBER() OVER(PARTITION BY id ORDER BY "
    "moddate DESC) AS rank FROM datahistory) AS tmp WHERE rank > 50); ");
const QString AgeTrim = QStringLiteral(
    "DELETE FROM datahistory WHERE hid IN (SELECT hid FROM datahistory WHERE (DATEDIFF(day, moddate, GETUTCDATE()) > "
    "90))");
const QString Statistics = QStringLiteral(
    "SELECT COUNT(*) phrasecount, SUM(hc) historycount FROM (SELECT COUNT(hid) hc FROM datahistory GROUP BY id) tmp");
const QString Limits = QStringLiteral("SELECT MAX(historynum), MAX(historydays) FROM options");

} // namespace

class TestHistoryMSSQL : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void statementsAndConnections();
    void noHistoryNoQuestion();
    void anotherPageHidesResult();
    void typedValueShowsApplyAgain();
    void nothingRemovedUnderTickedLimit();
    void clearingStoresNoLimit();
    void unreadableDatabaseLeavesLineEmpty();

private:
    std::unique_ptr<HistoryGroup> group();
    // What the phrase database answers: history figures and stored limits.
    void answer(qint64 phrases, qint64 entries, int historyNum, int historyDays);
    QStringList sent() const;

    std::shared_ptr<RecordingLog> m_log;
    std::unique_ptr<TAnyDBData> m_dm;
};

void TestHistoryMSSQL::init()
{
    m_log = std::make_shared<RecordingLog>();
    m_dm = std::make_unique<TAnyDBData>();
    m_dm->setBackendFactory(RecordingBackend::factory(m_log));
}

std::unique_ptr<HistoryGroup> TestHistoryMSSQL::group()
{
    auto g = std::make_unique<HistoryGroup>(m_dm.get(), [] {
        HistoryStore::Target t;
        t.location = QStringLiteral("srv:zubphrases");
        t.adminUser = QStringLiteral("admin");
        t.adminPassword = QStringLiteral("secret");
        t.driver = dtMSSQL;
        return t;
    });
    const auto log = m_log;
    g->store()->setModuleFactory([log] {
        auto dm = std::make_unique<TAnyDBData>();
        dm->setBackendFactory(RecordingBackend::factory(log));
        return dm;
    });
    g->show();
    g->readStatistics();
    return g;
}

void TestHistoryMSSQL::answer(qint64 phrases, qint64 entries, int historyNum, int historyDays)
{
    // More specific patterns first: the first matching answer wins.
    m_log->answer(QStringLiteral("MAX(historynum)"), {QStringLiteral("a"), QStringLiteral("b")},
                  {{QVariant(historyNum), QVariant(historyDays)}});
    m_log->answer(QStringLiteral("FROM options"), {QStringLiteral("oid"), QStringLiteral("version")},
                  {{QVariant(qint64(1)), QVariant(qint64(TAnyDBData::PhrasesVersion))}});
    m_log->answer(QStringLiteral("GROUP BY id"), {QStringLiteral("phrasecount"), QStringLiteral("historycount")},
                  {{QVariant(phrases), QVariant(entries)}});
}

QStringList TestHistoryMSSQL::sent() const
{
    return m_log->statementTexts().filter(QRegularExpression(QStringLiteral("datahistory|options SET|historynum")));
}

// Ticking "Keep only last" (50) with Yes stores the limit and trims; "Remove
// now" of the age limit (90) trims only. The reads run as the administrator,
// the changes as the shared client login, the trims with a long reply time-out.
void TestHistoryMSSQL::statementsAndConnections()
{
    answer(2, 120, 0, 0);
    m_log->answerRowsAffected(QStringLiteral("DELETE FROM datahistory"), 7);
    auto g = group();
    QCOMPARE(control<QLabel>(*g, "HistoryStatLbl")->text(),
             QStringLiteral("2 phrases have history, 120 history entries in total"));
    QCOMPARE(m_log->opens.size(), 1);
    QCOMPARE(m_log->opens[0].value(QStringLiteral("User_Name")), QStringLiteral("admin"));

    QuestionAnswerer yes(QMessageBox::Yes);
    control<QCheckBox>(*g, "KeepNumCheck")->click();
    QCOMPARE(yes.asked, 1);
    QVERIFY(yes.defaultWasNo);
    QCOMPARE(yes.text, QStringLiteral("Older history entries beyond this limit are deleted now and cannot be restored. "
                                      "Continue?"));
    QCOMPARE(resultText(*g), QStringLiteral("Removed 7 entries"));

    auto *daysApply = control<QPushButton>(*g, "KeepDaysApplyBtn");
    QVERIFY(!daysApply->isHidden());
    QCOMPARE(daysApply->text(), QStringLiteral("Remove now"));
    daysApply->click();
    QCOMPARE(yes.asked, 1);

    QCOMPARE(sent(), (QStringList{Statistics, Limits, QStringLiteral("UPDATE options SET historynum = 50; "), CountTrim,
                                  Statistics, Limits, AgeTrim, Statistics, Limits}));
    // Opens: read, store, trim, read, trim, read.
    QCOMPARE(m_log->opens.size(), 6);
    for (int i : {1, 2, 4})
        QCOMPARE(m_log->opens[i].value(QStringLiteral("User_Name")), TAnyDBData::sharedClientUser());
    QVERIFY(!m_log->opens[1].contains(QStringLiteral("ReplyTimeout")));
    QCOMPARE(m_log->opens[2].value(QStringLiteral("ReplyTimeout")), QStringLiteral("3600"));
    QCOMPARE(m_log->opens[4].value(QStringLiteral("ReplyTimeout")), QStringLiteral("3600"));
}

// Without history nothing asks, and the Apply button of a cleared box hides.
void TestHistoryMSSQL::noHistoryNoQuestion()
{
    answer(0, 0, 0, 0);
    auto g = group();
    QCOMPARE(control<QLabel>(*g, "HistoryStatLbl")->text(),
             QStringLiteral("0 phrases have history, 0 history entries in total"));
    QVERIFY(control<QPushButton>(*g, "KeepDaysApplyBtn")->isHidden());
    QVERIFY(control<QPushButton>(*g, "KeepNumApplyBtn")->isHidden());
    QuestionAnswerer no(QMessageBox::No);
    // Clicking the label toggles the box, which applies the limit.
    QTest::mouseClick(control<QLabel>(*g, "KeepNumLbl"), Qt::LeftButton);
    QCOMPARE(no.asked, 0);
    QVERIFY(sent().contains(QStringLiteral("UPDATE options SET historynum = 50; ")));
}

// The result mark and text go when another page is shown.
void TestHistoryMSSQL::anotherPageHidesResult()
{
    answer(1, 5, 0, 0);
    QTabWidget pages;
    auto g = group();
    pages.addTab(g.get(), QStringLiteral("Phrases"));
    pages.addTab(new QWidget, QStringLiteral("Notifications"));
    pages.show();
    control<QPushButton>(*g, "KeepNumApplyBtn")->click();
    QVERIFY(resultShown(*g));
    pages.setCurrentIndex(1);
    QVERIFY(!resultShown(*g));
    pages.removeTab(0);
}

// A stored limit ticks its box and fills its spin edit; typing another value
// shows "Apply" again, and a later read keeps the typed value.
void TestHistoryMSSQL::typedValueShowsApplyAgain()
{
    answer(3, 40, 25, 0);
    auto g = group();
    auto *apply = control<QPushButton>(*g, "KeepNumApplyBtn");
    QVERIFY(control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
    QVERIFY(!control<QCheckBox>(*g, "KeepDaysCheck")->isChecked());
    QCOMPARE(control<TStdSpinEdit>(*g, "KeepNumCountEdit")->Position(), 25);
    QVERIFY(apply->isHidden());
    typeValue(*g, "KeepNumCountEdit", 12);
    QVERIFY(!apply->isHidden());
    QCOMPARE(apply->text(), QStringLiteral("Apply"));
    g->readStatistics();
    QCOMPARE(control<TStdSpinEdit>(*g, "KeepNumCountEdit")->Position(), 12);
    QVERIFY(!apply->isHidden());
}

// A ticked limit whose deletion removes nothing: text 468 with the success mark.
void TestHistoryMSSQL::nothingRemovedUnderTickedLimit()
{
    answer(1, 5, 0, 0);
    auto g = group();
    QuestionAnswerer yes(QMessageBox::Yes);
    control<QCheckBox>(*g, "KeepDaysCheck")->click();
    QVERIFY(resultShown(*g));
    QVERIFY(!failureMark(*g));
    QCOMPARE(resultText(*g), QStringLiteral("No entries had to be removed."));
    // Until a history control changes.
    typeValue(*g, "KeepDaysCountEdit", 30);
    QVERIFY(!resultShown(*g));
}

// Clearing a ticked box stores 0 and deletes nothing.
void TestHistoryMSSQL::clearingStoresNoLimit()
{
    answer(1, 5, 10, 20);
    auto g = group();
    QVERIFY(control<QCheckBox>(*g, "KeepDaysCheck")->isChecked());
    const qsizetype before = m_log->statementTexts().size();
    control<QCheckBox>(*g, "KeepDaysCheck")->click();
    const QStringList after = m_log->statementTexts().mid(before);
    QCOMPARE(after.filter(QStringLiteral("options SET")), QStringList{QStringLiteral("UPDATE options SET historydays = 0; ")});
    QVERIFY(after.filter(QStringLiteral("DELETE")).isEmpty());
    QVERIFY(!resultShown(*g));
}

// A phrase database that does not open: the line stays empty and the boxes
// as they were.
void TestHistoryMSSQL::unreadableDatabaseLeavesLineEmpty()
{
    answer(1, 5, 10, 0);
    auto g = group();
    QVERIFY(control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
    m_log->failNextOpen(DbException(dtMSSQL, QStringLiteral("Login failed"), TDBErrorKind::ekUserPwdInvalid, 18456));
    g->readStatistics();
    QCOMPARE(control<QLabel>(*g, "HistoryStatLbl")->text(), QString());
    QVERIFY(control<QCheckBox>(*g, "KeepNumCheck")->isChecked());
    QCOMPARE(g->retention()->historyCount(), 0);
}

QTEST_MAIN(TestHistoryMSSQL)
#include "tst_history_mssql.moc"
