// The offer to upgrade an older phrases database, through the console's real
// dialogs: an SQLite phrases file of version 17.0.9 (the later column taken
// back) leads to the question; No leaves the file alone, Yes upgrades it to
// the current version while the calling window is disabled. The status bar's
// upgrade link of the assembled main window upgrades it without a question.

#include "../core/ConsoleFixture.h"
#include "ConsoleAssembly.h"
#include "ExistingDatabaseDialogs.h"
#include "FTLanguage.h"
#include "OlderDatabaseFiles.h"
#include "TextFormat.h"
#include "WaitForm.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Answers every message box that comes up: the question as told, any other
// box with its only button; notes caption and text of each.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(bool yes)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, yes] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            seen << box->windowTitle() + u'|' + box->text();
            if (QAbstractButton *b = box->button(yes ? QMessageBox::Yes : QMessageBox::No))
                b->click();
            else
                box->buttons().first()->click();
        });
        m_timer.start();
    }
    QStringList seen;

private:
    QTimer m_timer;
};

// The real data module, noting how the calling window stood while the
// upgrade steps ran.
class WindowWatch : public TAnyDBData
{
public:
    explicit WindowWatch(QWidget *window, QStringList *log) : m_window(window), m_log(log) {}

protected:
    bool runUpgrade(TZubDbKind kind, int fromVersion, int toVersion, int optionsOid, TDriverType driverType) override
    {
        *m_log << QStringLiteral("steps with the window %1, progress window %2")
                      .arg(m_window->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"))
                      .arg(m_window->findChild<TWaitForm *>() ? QStringLiteral("ready") : QStringLiteral("missing"));
        return TAnyDBData::runUpgrade(kind, fromVersion, toVersion, optionsOid, driverType);
    }

private:
    QWidget *m_window;
    QStringList *m_log;
};

// Takes back the column that the step to 18.0.3 adds. This SQLite has no
// DROP COLUMN: the table's definition loses its last column instead (rows
// that still carry it read as without it; the step's ADD COLUMN takes it up).
const QStringList TakeBackAbbr{
    QStringLiteral("PRAGMA writable_schema = ON"),
    QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, ',' || char(10) || '  abbr TEXT', '') "
                   "WHERE type = 'table' AND name = 'levels'"),
    QStringLiteral("PRAGMA writable_schema = OFF")};

} // namespace

class TestExistingDatabaseGui : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void offer_data();
    void offer();
    void statusBarLink();

private:
    QString phrasesFile() const { return m_dir->filePath(QStringLiteral("phrases.db")); }
    // Skips the rest of a test while this build's upgrade steps are the
    // placeholder that refuses every upgrade.
    static bool stepsMissing(const QStringList &boxes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExistingDatabaseGui::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestExistingDatabaseGui::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(OlderDatabaseFiles::make(TZubDbKind::Phrases, phrasesFile(), 17000009, TakeBackAbbr));
    QVERIFY(!OlderDatabaseFiles::hasColumn(TZubDbKind::Phrases, phrasesFile(), "levels", "abbr"));
}

bool TestExistingDatabaseGui::stepsMissing(const QStringList &boxes)
{
    return boxes.size() == 2 && boxes.last().contains(QStringLiteral("Schema upgrade from version"))
           && boxes.last().contains(QStringLiteral("is not available"));
}

void TestExistingDatabaseGui::offer_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No leaves it alone") << false;
    QTest::newRow("Yes upgrades it") << true;
}

void TestExistingDatabaseGui::offer()
{
    QFETCH(bool, yes);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ExistingDatabaseCheck::Target t;
    t.phrasesLocation = phrasesFile();
    t.driver = dtSQLite;
    ExistingDatabaseDialogs ui(&window);
    ExistingDatabaseCheck check(t, nullptr, ui);
    QStringList log;
    check.setDataModuleFactory([&] { return std::make_unique<WindowWatch>(&window, &log); });
    BoxAnswerer answerer(yes);
    const bool upgraded = check.run();

    const QString question = numberedText(401) + u'|' + numberedText(444, {"17.0.9", "18.0.3"});
    QCOMPARE(answerer.seen.value(0), question);
    QVERIFY(window.isEnabled());
    QVERIFY(!window.findChild<TWaitForm *>());
    if (!yes) {
        QVERIFY(!upgraded);
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY(log.isEmpty());
        QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, phrasesFile()), 17000009);
        QCOMPARE(check.phrasesVersion(), 17000009);
        return;
    }
    QCOMPARE(log, QStringList{"steps with the window disabled, progress window ready"});
    if (stepsMissing(answerer.seen))
        QSKIP("the upgrade steps of the phrases database are not part of this build");
    QCOMPARE(answerer.seen, (QStringList{question, numberedText(400) + u'|' + numberedText(446)}));
    QVERIFY(upgraded);
    QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, phrasesFile()), TAnyDBData::PhrasesVersion);
    QVERIFY(OlderDatabaseFiles::hasColumn(TZubDbKind::Phrases, phrasesFile(), "levels", "abbr"));
    QCOMPARE(check.phrasesVersion(), TAnyDBData::PhrasesVersion);
}

void TestExistingDatabaseGui::statusBarLink()
{
    TscmMain w(ConsoleFixture::context(*m_dir));
    ConsoleAssembly assembly(w);
    // No registry location: the first activation sets up nothing here.
    w.setConfigWizard([] {});
    ConsoleSettings &s = w.settings();
    s.DBDriver = dtSQLite;
    s.PhrasesDBLocation = phrasesFile();
    s.showCloseConfirm = false;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setUIEnabled(true);
    w.setPhrasesVersion(17000009);
    auto *panel = ConsoleFixture::child<QLabel>(w, "StatusPanel1");
    QVERIFY(panel->text().contains(QStringLiteral("<a href=")));

    BoxAnswerer answerer(true);
    Q_EMIT panel->linkActivated(QStringLiteral("upgrade"));
    // No question: the link is the request; then the outcome.
    QCOMPARE(answerer.seen.size(), 1);
    if (answerer.seen.first().contains(QStringLiteral("is not available"))) {
        QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, phrasesFile()), 17000009);
        QVERIFY(panel->text().contains(QStringLiteral("17.0.9")));
        QSKIP("the upgrade steps of the phrases database are not part of this build");
    }
    QCOMPARE(answerer.seen.first(), numberedText(400) + u'|' + numberedText(446));
    QCOMPARE(OlderDatabaseFiles::version(TZubDbKind::Phrases, phrasesFile()), TAnyDBData::PhrasesVersion);
    QCOMPARE(panel->text(), numberedText(68, {"18.0.3"}));
}

QTEST_MAIN(TestExistingDatabaseGui)
#include "tst_existingdatabase_gui.moc"
