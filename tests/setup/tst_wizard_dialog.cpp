// The configuration wizard's dialog through its widgets, without a server:
// what each page shows for each server kind, the progress lines and the
// error line with "Try again", the search for local SQL Server instances
// with its retry button and help icon, the browse buttons with sameDir, and
// the configuration file on "Finish". With ZUB_TEST_SHOT_DIR set (run under
// Xvfb), every page of every kind is saved as a picture for a person to
// look at.

#include "FTLanguage.h"
#include "Secrets.h"
#include "WizardDriver.h"

#include <QDir>
#include <QGroupBox>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace WizardDriver;

// Registering both enums as metatypes lets QTest::addColumn and QFETCH carry them in the
// data-driven rows below.
Q_DECLARE_METATYPE(TSetupServer)
Q_DECLARE_METATYPE(TWizPage)

namespace {

// Indexed by WizardNavigation::kindChoice(server): five server kinds share these four radios, and
// the two SQL Server kinds are told apart later on the driver page by LocalRadio or RemoteRadio.
const char *KindRadio[] = {"KindMSSQLRadio", "KindFirebirdRadio", "KindMySQLRadio", "KindLocalFilesRadio"};

// Goes from the kind page to the locations page with SQL authentication.
void toPathPage(TConfigWiz &wiz, TSetupServer server)
{
    // For SQL Server the path is kind page, welcome page, then driver page, where local or remote
    // and SQL authentication are picked. The Sys and Admin steps run only when the wizard actually
    // lands on those pages, so the helper also serves kinds that skip either one.
    click(&wiz, KindRadio[WizardNavigation::kindChoice(server)]);
    click(&wiz, "NextBtn");
    if (SetupServers::isMSSQL(server)) {
        click(&wiz, "NextBtn"); // welcome
        click(&wiz, server == TSetupServer::RemoteMSSQL ? "RemoteRadio" : "LocalRadio");
        click(&wiz, "SqlAuthRadio");
        click(&wiz, "NextBtn"); // driver
    }
    if (wiz.page() == TWizPage::Sys) {
        type(&wiz, "SysPwdEdit", QStringLiteral("sys-pw"));
        click(&wiz, "NextBtn");
    }
    if (wiz.page() == TWizPage::Admin) {
        type(&wiz, "UsrEdit", QStringLiteral("dba"));
        type(&wiz, "PwdEdit", QStringLiteral("dba-pw"));
        click(&wiz, "NextBtn");
    }
}

// isVisibleTo(&wiz) rather than isVisible(), so the answer holds whether or not the dialog was
// ever shown; most tests here never call show().
bool shown(const TConfigWiz &wiz, const char *name)
{
    return child<QWidget>(&wiz, name)->isVisibleTo(&wiz);
}

} // namespace

// Each test builds its own TConfigWiz, so no wizard state carries over from one test to the next.
class TestWizardDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pathPagePerKind_data();
    void pathPagePerKind();
    void systemAccountPage_data();
    void systemAccountPage();
    void missingOdbcDriverHoldsTheDriverPage();
    void adminPageNeedsAName();
    void administratorNeedsAPassword_data();
    void administratorNeedsAPassword();
    void runUnderWayCannotBeClosed();
    void progressLinesAndTryAgain();
    void searchWithoutInstances();
    void browseKeepsFilesTogether();
    void finishWritesTheConfigurationFile_data();
    void finishWritesTheConfigurationFile();
    void screenshots();
};

// The captions compared below, such as "&Phrases database file name:", come from this phrase
// source in language 0; a different source or language would fail those comparisons.
void TestWizardDialog::initTestCase()
{
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

// One row per server kind gives which locations-page widgets it shows. For example, a remote SQL
// Server shows only the host edit (no port, no browse buttons, no statistics path) and labels the
// phrases field as a database name rather than a file name.
void TestWizardDialog::pathPagePerKind_data()
{
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<bool>("hostCombo");
    QTest::addColumn<bool>("hostEdit");
    QTest::addColumn<bool>("port");
    QTest::addColumn<bool>("browse");
    QTest::addColumn<bool>("stats");
    QTest::addColumn<QString>("phrasesLabel");
    QTest::newRow("local SQL Server") << TSetupServer::LocalMSSQL << true << false << false << true << false
                                      << "&Phrases database file name:";
    QTest::newRow("remote SQL Server") << TSetupServer::RemoteMSSQL << false << true << false << false << false
                                       << "&Phrases database name:";
    QTest::newRow("Firebird server") << TSetupServer::FirebirdServer << false << true << true << false << true
                                     << "&Phrases database file name:";
    QTest::newRow("MariaDB/MySQL server") << TSetupServer::MySQLServer << false << true << true << false << false
                                          << "&Phrases database name:";
    QTest::newRow("local Firebird files") << TSetupServer::FirebirdLocal << false << false << false << true << true
                                          << "&Phrases database file name:";
}

// Each kind asks for what it needs on the locations page, and "Next" waits
// for a host where the kind has one.
void TestWizardDialog::pathPagePerKind()
{
    QFETCH(TSetupServer, server);
    QFETCH(bool, hostCombo);
    QFETCH(bool, hostEdit);
    QFETCH(bool, port);
    QFETCH(bool, browse);
    QFETCH(bool, stats);
    QFETCH(QString, phrasesLabel);
    TConfigWiz wiz;
    // The driver check is stubbed to succeed, so a local SQL Server is not held on the driver
    // page.
    wiz.setMSSQLDriverCheck([] { return true; });
    // The first folder gives the configuration path checked at the end of this test; the second is
    // the database folder the default phrases path is derived from.
    wiz.setFolders(QStringLiteral("/home/a/Desktop"), QStringLiteral("/home/a/db"));
    toPathPage(wiz, server);
    QCOMPARE(wiz.page(), TWizPage::Path);
    QCOMPARE(wiz.server(), server);

    QCOMPARE(shown(wiz, "HostCombo"), hostCombo);
    QCOMPARE(shown(wiz, "HostEdit"), hostEdit);
    QCOMPARE(shown(wiz, "PortEdit"), port);
    QCOMPARE(shown(wiz, "PhrasesBrowseBtn"), browse);
    QCOMPARE(shown(wiz, "LicenseBrowseBtn"), browse);
    QCOMPARE(shown(wiz, "StatsPathEdit"), stats);
    QCOMPARE(child<QLabel>(&wiz, "PhrasesLbl")->text(), phrasesLabel);
    QCOMPARE(child<QLineEdit>(&wiz, "PhrasesPathEdit")->text(),
             SetupDefaults::defaultField(server, TSetupField::Phrases, QStringLiteral("/home/a/db")));

    QPushButton *next = child<QPushButton>(&wiz, "NextBtn");
    // Kinds with a host edit keep Next disabled until a host is typed. A host combo is filled
    // through its edit text. Local Firebird files have neither, so Next is already enabled for
    // them.
    if (hostEdit) {
        QVERIFY(!next->isEnabled());
        type(&wiz, "HostEdit", QStringLiteral("dbsrv"));
    } else if (hostCombo) {
        child<QComboBox>(&wiz, "HostCombo")->setEditText(QStringLiteral("dbsrv"));
    }
    QVERIFY(next->isEnabled());
    // Emptying the license path disables Next again, so every kind needs that path filled.
    type(&wiz, "LicensePathEdit", QString());
    QVERIFY(!next->isEnabled());
    // Derived from the first folder: "/home/a/Desktop" plus "/config.xml".
    QCOMPARE(wiz.ConfigPath(), QStringLiteral("/home/a/Desktop/config.xml"));
}

// A local SQL Server uses sa, whose user field is hidden, with the set-up password filled in.
// Firebird also hides the user field and leaves it empty. MariaDB/MySQL shows the user field
// prefilled with "root".
void TestWizardDialog::systemAccountPage_data()
{
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<bool>("userShown");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("local SQL Server: sa with its set-up password")
        << TSetupServer::LocalMSSQL << false << "" << Secrets::defaultValue(Secrets::MSSQLSetupPassword);
    QTest::newRow("remote SQL Server") << TSetupServer::RemoteMSSQL << true << "" << "";
    QTest::newRow("Firebird server: SYSDBA") << TSetupServer::FirebirdServer << false << "" << "";
    QTest::newRow("MariaDB/MySQL server: root") << TSetupServer::MySQLServer << true << "root" << "";
}

// Ticking MacCheck on the welcome page makes Next land on the Sys page directly, which the local
// row relies on.
void TestWizardDialog::systemAccountPage()
{
    QFETCH(TSetupServer, server);
    QFETCH(bool, userShown);
    QFETCH(QString, user);
    QFETCH(QString, password);
    TConfigWiz wiz;
    click(&wiz, KindRadio[WizardNavigation::kindChoice(server)]);
    click(&wiz, "NextBtn");
    if (SetupServers::isMSSQL(server)) {
        click(&wiz, "MacCheck"); // SQL authentication on a local server
        click(&wiz, "NextBtn");
        if (server == TSetupServer::RemoteMSSQL) {
            // The remote row goes back to confirm the previous page is Welcome, unticks MacCheck
            // so that Next leads to the driver page, and there picks RemoteRadio. SQL
            // authentication is already checked, and its caption lacks the "(sa account)" that the
            // local choice shows.
            click(&wiz, "PrevBtn");
            QCOMPARE(wiz.page(), TWizPage::Welcome);
            click(&wiz, "MacCheck");
            click(&wiz, "NextBtn");
            click(&wiz, "RemoteRadio");
            QVERIFY(child<QRadioButton>(&wiz, "SqlAuthRadio")->isChecked());
            QCOMPARE(child<QRadioButton>(&wiz, "SqlAuthRadio")->text(), QStringLiteral("SQL Authentication"));
            click(&wiz, "NextBtn");
        }
    }
    QCOMPARE(wiz.page(), TWizPage::Sys);
    QCOMPARE(shown(wiz, "SysUsrEdit"), userShown);
    QCOMPARE(child<QLineEdit>(&wiz, "SysUsrEdit")->text(), user);
    QCOMPARE(child<QLineEdit>(&wiz, "SysPwdEdit")->text(), password);
    // Whatever the kind, the system password is masked.
    QCOMPARE(child<QLineEdit>(&wiz, "SysPwdEdit")->echoMode(), QLineEdit::Password);
}

// Without an ODBC driver for SQL Server the local server cannot be chosen:
// the warning names the packages to install; a remote server still can.
void TestWizardDialog::missingOdbcDriverHoldsTheDriverPage()
{
    // With the driver check failing and no kind radio clicked, two Nexts take the default kind
    // through the welcome page to the driver page.
    TConfigWiz wiz;
    wiz.setMSSQLDriverCheck([] { return false; });
    click(&wiz, "NextBtn");
    click(&wiz, "NextBtn");
    QCOMPARE(wiz.page(), TWizPage::Driver);
    // Choosing remote keeps Next enabled and the warning hidden. Choosing local disables Next and
    // shows a warning naming the tdsodbc package.
    click(&wiz, "RemoteRadio");
    QVERIFY(child<QPushButton>(&wiz, "NextBtn")->isEnabled());
    QVERIFY(!shown(wiz, "WarnLbl2"));
    click(&wiz, "LocalRadio");
    QVERIFY(!child<QPushButton>(&wiz, "NextBtn")->isEnabled());
    QVERIFY(shown(wiz, "WarnLbl2"));
    QVERIFY(child<QLabel>(&wiz, "WarnLbl2")->text().contains(QStringLiteral("tdsodbc")));
    QCOMPARE(child<QRadioButton>(&wiz, "SqlAuthRadio")->text(), QStringLiteral("SQL Authentication (sa account)"));
}

// For MariaDB/MySQL, the Sys page is left with its empty password and still leads on to the Admin
// page.
void TestWizardDialog::adminPageNeedsAName()
{
    TConfigWiz wiz;
    // The name set here prefills UsrEdit. Emptying it disables Next, so the page cannot be left
    // without an administrator name.
    wiz.setAdminUserName(QStringLiteral("zub_sql_admin"));
    click(&wiz, "KindMySQLRadio");
    click(&wiz, "NextBtn");
    click(&wiz, "NextBtn");
    QCOMPARE(wiz.page(), TWizPage::Admin);
    QCOMPARE(child<QLineEdit>(&wiz, "UsrEdit")->text(), QStringLiteral("zub_sql_admin"));
    QVERIFY(child<QPushButton>(&wiz, "NextBtn")->isEnabled());
    type(&wiz, "UsrEdit", QString());
    QVERIFY(!child<QPushButton>(&wiz, "NextBtn")->isEnabled());
}

// The console logs in with the administrator's password: leaving the page
// that gives it empty explains why and stays; with a password it goes on.
void TestWizardDialog::administratorNeedsAPassword_data()
{
    // Where the administrator's password is typed: for a remote SQL Server it is the Sys page's
    // SysPwdEdit, for Firebird and MariaDB the Admin page's PwdEdit.
    QTest::addColumn<TSetupServer>("server");
    QTest::addColumn<QString>("passwordEdit");
    QTest::addColumn<TWizPage>("page");
    QTest::newRow("Firebird server") << TSetupServer::FirebirdServer << "PwdEdit" << TWizPage::Admin;
    QTest::newRow("MariaDB server") << TSetupServer::MySQLServer << "PwdEdit" << TWizPage::Admin;
    QTest::newRow("remote SQL Server") << TSetupServer::RemoteMSSQL << "SysPwdEdit" << TWizPage::Sys;
}

// boxes.seen() lists the texts of the message boxes shown while the BoxAnswerer lives, which is
// how the refusal below is observed.
void TestWizardDialog::administratorNeedsAPassword()
{
    QFETCH(TSetupServer, server);
    QFETCH(QString, passwordEdit);
    QFETCH(TWizPage, page);
    TConfigWiz wiz;
    wiz.setAdminUserName(QStringLiteral("zub_sql_admin"));
    BoxAnswerer boxes;
    click(&wiz, KindRadio[WizardNavigation::kindChoice(server)]);
    click(&wiz, "NextBtn");
    if (SetupServers::isMSSQL(server)) {
        click(&wiz, "NextBtn");
        click(&wiz, "RemoteRadio");
        click(&wiz, "NextBtn");
        // Remote SQL Server: a user name is given on the Sys page, but its password is left for
        // the check below.
        type(&wiz, "SysUsrEdit", QStringLiteral("boss"));
    } else {
        type(&wiz, "SysPwdEdit", QStringLiteral("sys-pw"));
        click(&wiz, "NextBtn");
    }
    QCOMPARE(wiz.page(), page);
    // The edit is emptied explicitly, so the refusal does not depend on whatever the field held
    // before.
    type(&wiz, qPrintable(passwordEdit), QString());
    // Next with an empty password keeps the page and shows exactly one box, whose text begins with
    // the request for the administrator password.
    click(&wiz, "NextBtn");
    QCOMPARE(wiz.page(), page);
    QCOMPARE(boxes.seen().size(), 1);
    QVERIFY2(boxes.seen().first().startsWith(QStringLiteral("Please enter a password for the administrator")),
             qPrintable(boxes.seen().first()));
    // Once a password is typed, the same Next reaches the locations page.
    type(&wiz, qPrintable(passwordEdit), QStringLiteral("pw"));
    click(&wiz, "NextBtn");
    QCOMPARE(wiz.page(), TWizPage::Path);
}

// A run works on after "Next" started it (on a worker): meanwhile Escape,
// the close box, Cancel and Next do nothing and the cursor is busy; no
// second run starts. Its end (last line, error, or none) frees the dialog.
void TestWizardDialog::runUnderWayCannotBeClosed()
{
    // The first dialog lives in its own block, so it is destroyed before the second one is built;
    // runs counts starts across both dialogs.
    BoxAnswerer boxes;
    int runs = 0;
    {
        TConfigWiz wiz;
        // The callback only counts and reports nothing, so the run stays under way until the test
        // reports for it.
        wiz.setOnFinish([&runs] { ++runs; }); // reports later
        wiz.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wiz));
        toPathPage(wiz, TSetupServer::FirebirdLocal);
        // Next on the locations page starts the run before the click returns, so runs is already 1
        // here.
        click(&wiz, "NextBtn");
        QCOMPARE(runs, 1);
        QVERIFY(wiz.runUnderWay());
        QCOMPARE(wiz.cursor().shape(), Qt::BusyCursor);

        // Escape, close(), reject(), Cancel, Next and Back are each ignored while the run is under
        // way. The dialog stays on the Work page, and runs stays 1, so none of them starts a
        // second run.
        QTest::keyClick(&wiz, Qt::Key_Escape);
        QVERIFY(!wiz.close());
        wiz.reject();
        click(&wiz, "CancelBtn");
        wiz.NextBtnClick();
        wiz.PrevBtnClick();
        QVERIFY(wiz.isVisible());
        QCOMPARE(wiz.page(), TWizPage::Work);
        QCOMPARE(runs, 1);

        // The last line: Next goes on, and the dialog can be closed again.
        wiz.DoStatus(QStringLiteral("Creating the phrases database"), 2, true);
        // A step marked done (id 2, done true) leaves the run under way and shows "Creating the
        // phrases database\t\tdone". The status with id 100 is written as a bare last line and
        // ends the run: arrow cursor, Next enabled.
        QVERIFY(wiz.runUnderWay());
        wiz.DoStatus(QStringLiteral("The databases are ready."), 100, false);
        QVERIFY(!wiz.runUnderWay());
        QCOMPARE(wiz.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(child<QPushButton>(&wiz, "NextBtn")->isEnabled());
        QCOMPARE(progressLines(&wiz), (QStringList{QStringLiteral("Creating the phrases database\t\tdone"),
                                                   QStringLiteral("The databases are ready.")}));
        // Once the run has ended, Escape closes the dialog.
        QTest::keyClick(&wiz, Qt::Key_Escape);
        QVERIFY(!wiz.isVisible());
    }
    // A run that ends without a word offers another try.
    TConfigWiz wiz;
    wiz.setOnFinish([&runs] { ++runs; });
    toPathPage(wiz, TSetupServer::FirebirdLocal);
    click(&wiz, "NextBtn");
    QCOMPARE(runs, 2);
    QVERIFY(wiz.runUnderWay());
    // RunEnded with no status and no error still ends the run and offers "&Try again". Next then
    // starts a third run, and no message box appears at any point.
    wiz.RunEnded();
    QVERIFY(!wiz.runUnderWay());
    QVERIFY(wiz.IsTryAgain());
    QCOMPARE(nextCaption(&wiz), QStringLiteral("&Try again"));
    click(&wiz, "NextBtn");
    QCOMPARE(runs, 3);
    QVERIFY(boxes.seen().isEmpty());
}

// The run reports through DoStatus and DoError: one line per step with
// "done" or "failed" after it; after an error "Next" reads "Try again" and
// starts the run anew, "Back" returns to the locations.
void TestWizardDialog::progressLinesAndTryAgain()
{
    TConfigWiz wiz;
    BoxAnswerer boxes;
    int runs = 0;
    bool failNext = true;
    // Runs on every start, including the retry, so each run is checked to begin with LastStatusId
    // reset to -1 and with Cancel and Next disabled.
    wiz.setOnFinish([&] {
        ++runs;
        QCOMPARE(wiz.LastStatusId(), -1);
        QVERIFY(!child<QPushButton>(&wiz, "CancelBtn")->isEnabled());
        QVERIFY(!child<QPushButton>(&wiz, "NextBtn")->isEnabled());
        // A step's line is rewritten rather than added to. After "Creating" (not done, then done)
        // and "Opening" followed by the error with id 4, exactly two lines remain: "…\t\tdone" and
        // "…\t\tfailed".
        wiz.DoStatus(QStringLiteral("Creating the phrases database"), 2, false);
        wiz.DoStatus(QStringLiteral("Creating the phrases database"), 2, true);
        wiz.DoStatus(QStringLiteral("Opening the license database"), 4, false);
        // failNext makes the first run fail and every later run succeed.
        if (failNext) {
            failNext = false;
            wiz.DoError(QStringLiteral("The server is gone."), 4);
            return;
        }
        wiz.DoStatus(QStringLiteral("Opening the license database"), 4, true);
        wiz.DoStatus(QStringLiteral("The databases are ready."), 100, false);
    });
    toPathPage(wiz, TSetupServer::RemoteMSSQL);
    // A remote SQL Server needs a host before Next will start the run.
    type(&wiz, "HostEdit", QStringLiteral("dbsrv"));
    click(&wiz, "NextBtn");

    QCOMPARE(runs, 1);
    QCOMPARE(wiz.page(), TWizPage::Work);
    QCOMPARE(progressLines(&wiz), (QStringList{QStringLiteral("Creating the phrases database\t\tdone"),
                                               QStringLiteral("Opening the license database\t\tfailed")}));
    QCOMPARE(boxes.seen(), QStringList{QStringLiteral("The server is gone.")});
    QVERIFY(wiz.IsTryAgain());
    QCOMPARE(nextCaption(&wiz), QStringLiteral("&Try again"));
    QVERIFY(child<QPushButton>(&wiz, "PrevBtn")->isEnabled());

    // Try again calls the callback once more from the start, this time reaching the id 100 line
    // and enabling Next.
    click(&wiz, "NextBtn"); // try again: the whole run once more
    QCOMPARE(runs, 2);
    QVERIFY(!wiz.IsTryAgain());
    QCOMPARE(progressLines(&wiz).last(), QStringLiteral("The databases are ready."));
    QVERIFY(child<QPushButton>(&wiz, "NextBtn")->isEnabled());
    click(&wiz, "NextBtn");
    QCOMPARE(wiz.page(), TWizPage::Finish);
    QCOMPARE(nextCaption(&wiz), QStringLiteral("&Finish"));

    // An error already shown elsewhere (-1) changes no line and shows no box.
    boxes.clear();
    // An error with id -1 shows no box and changes no line, yet it still puts the dialog into the
    // try-again state, even on the Finish page. Back from there returns to the locations page.
    wiz.DoError(QStringLiteral("shown"), -1);
    QVERIFY(boxes.seen().isEmpty());
    QVERIFY(wiz.IsTryAgain());
    click(&wiz, "PrevBtn");
    QCOMPARE(wiz.page(), TWizPage::Path);
}

// The search for local instances runs when the locations page of a local
// server first shows; finding nothing, it offers the retry button and the
// help icon, which opens the troubleshooting page.
void TestWizardDialog::searchWithoutInstances()
{
    TConfigWiz wiz;
    wiz.setMSSQLDriverCheck([] { return true; });
    QString opened;
    // The opener only records the URL, so clicking the help icon opens nothing during the test.
    wiz.setUrlOpener([&opened](const QString &url) { opened = url; });
    toPathPage(wiz, TSetupServer::LocalMSSQL);
    // The search runs without blocking, so QTRY_VERIFY polls until the retry button appears, which
    // happens when the search has ended without an instance. At that point the animation is hidden
    // and Next stays disabled.
    QTRY_VERIFY(shown(wiz, "RetryScanBtn"));
    QVERIFY(!shown(wiz, "SearchAnim"));
    QVERIFY(shown(wiz, "InfoImg"));
    QVERIFY(!child<QPushButton>(&wiz, "NextBtn")->isEnabled());
    QTest::mouseClick(child<QLabel>(&wiz, "InfoImg"), Qt::LeftButton);
    // Only the end of the URL is compared.
    QVERIFY2(opened.endsWith(QStringLiteral("/docs/18/share/sql/troubleshooting/")), qPrintable(opened));

    // Retry runs the search again, and the test waits for that search to end in the same state.
    click(&wiz, "RetryScanBtn");
    QTRY_VERIFY(shown(wiz, "RetryScanBtn"));
    // A host typed in lets the user go on.
    child<QComboBox>(&wiz, "HostCombo")->setEditText(QStringLiteral("localhost"));
    QVERIFY(child<QPushButton>(&wiz, "NextBtn")->isEnabled());
    // No setFolders call was made, and the phrases file of a local SQL Server defaults to this
    // .mdf path.
    QCOMPARE(wiz.SelectedPhrasesPath(), QStringLiteral("/var/opt/mssql/data/zubphrases.mdf"));
}

// While the files lie in one folder, a file chosen in another folder takes
// the others along under their default names; once apart, they stay apart.
void TestWizardDialog::browseKeepsFilesTogether()
{
    TConfigWiz wiz;
    BoxAnswerer boxes;
    QStringList asked;
    QString answer;
    // The chooser records its filter, folder, default name and suffix joined with '|', and returns
    // whatever answer holds at that moment.
    wiz.setFileChooser([&](const QString &filter, const QString &folder, const QString &name, const QString &suffix) {
        asked << filter + u'|' + folder + u'|' + name + u'|' + suffix;
        return answer;
    });
    wiz.setFolders(QStringLiteral("/home/a/Desktop"), QStringLiteral("/home/a/db"));
    toPathPage(wiz, TSetupServer::FirebirdLocal);
    // The default files all start in /home/a/db, so sameDir holds at first.
    QVERIFY(wiz.sameDir());

    // An answer without a suffix gets ".fdb" appended: "/srv/new/zublicense" becomes
    // "/srv/new/zublicense.fdb". The phrases and statistics files follow into /srv/new under their
    // default names, no box is shown, and sameDir stays true.
    answer = QStringLiteral("/srv/new/zublicense");
    click(&wiz, "LicenseBrowseBtn");
    QCOMPARE(asked.last(),
             QStringLiteral("License database (*.fdb);;All files (*)|/home/a/db|zublicense.fdb|fdb"));
    QCOMPARE(child<QLineEdit>(&wiz, "LicensePathEdit")->text(), QStringLiteral("/srv/new/zublicense.fdb"));
    QCOMPARE(child<QLineEdit>(&wiz, "PhrasesPathEdit")->text(), QStringLiteral("/srv/new/zubphrases.fdb"));
    QCOMPARE(child<QLineEdit>(&wiz, "StatsPathEdit")->text(), QStringLiteral("/srv/new/zubstats.fdb"));
    QVERIFY(wiz.sameDir());
    QVERIFY(boxes.seen().isEmpty());

    // Another name is asked about (answered Yes here); the others follow
    // into its folder under their default names.
    answer = QStringLiteral("/srv/other/phrases-2.fdb");
    // A name other than the default (phrases-2.fdb) raises one question. After the Yes, the
    // license file moves to /srv/other under its default name.
    click(&wiz, "PhrasesBrowseBtn");
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(child<QLineEdit>(&wiz, "PhrasesPathEdit")->text(), answer);
    QCOMPARE(child<QLineEdit>(&wiz, "LicensePathEdit")->text(), QStringLiteral("/srv/other/zublicense.fdb"));

    // A field typed into another folder: the files lie apart, and a file
    // chosen now moves no other.
    type(&wiz, "LicensePathEdit", QStringLiteral("/srv/apart/zublicense.fdb"));
    // Typing a license path in another folder clears sameDir. After that, a browsed statistics
    // file moves neither of the other two paths.
    QVERIFY(!wiz.sameDir());
    answer = QStringLiteral("/srv/third/zubstats.fdb");
    click(&wiz, "StatsBrowseBtn");
    QCOMPARE(child<QLineEdit>(&wiz, "StatsPathEdit")->text(), answer);
    QCOMPARE(child<QLineEdit>(&wiz, "LicensePathEdit")->text(), QStringLiteral("/srv/apart/zublicense.fdb"));
    QCOMPARE(child<QLineEdit>(&wiz, "PhrasesPathEdit")->text(), QStringLiteral("/srv/other/phrases-2.fdb"));
}

void TestWizardDialog::finishWritesTheConfigurationFile_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticked") << true;
    QTest::newRow("not ticked") << false;
}

// Run once with the configuration box left ticked and once with it unticked.
void TestWizardDialog::finishWritesTheConfigurationFile()
{
    QFETCH(bool, ticked);
    TConfigWiz wiz;
    // The trailing slash on the folder still yields "/home/a/Desktop/config.xml" with a single
    // slash.
    wiz.setFolders(QStringLiteral("/home/a/Desktop/"), QString());
    QStringList written;
    // The configuration is recorded rather than written, and the run reports its id 100 line at
    // once, so the first Next from the locations page ends the run and the second reaches Finish.
    wiz.setOnGenConfig([&written](const QString &path) { written << path; });
    wiz.setOnFinish([&wiz] { wiz.DoStatus(QStringLiteral("ready"), 100, false); });
    toPathPage(wiz, TSetupServer::MySQLServer);
    type(&wiz, "HostEdit", QStringLiteral("db1"));
    click(&wiz, "NextBtn");
    click(&wiz, "NextBtn");
    QCOMPARE(wiz.page(), TWizPage::Finish);
    // GenCheck starts ticked. Finish accepts the dialog either way, but asks for exactly one
    // configuration file only while the box is ticked.
    QVERIFY(child<QCheckBox>(&wiz, "GenCheck")->isChecked());
    if (!ticked)
        click(&wiz, "GenCheck");
    click(&wiz, "NextBtn");
    QCOMPARE(wiz.result(), int(QDialog::Accepted));
    QCOMPARE(written, ticked ? QStringList{QStringLiteral("/home/a/Desktop/config.xml")} : QStringList());
}

void TestWizardDialog::screenshots()
{
    // Pictures are taken only on request, so the test is skipped when the variable is unset.
    const QString dir = qEnvironmentVariable("ZUB_TEST_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("ZUB_TEST_SHOT_DIR not set");
    QDir().mkpath(dir);
    // Pending events are processed before grab(), so the picture shows the latest state of the
    // page. Files are named by kind, step number and the current page widget's object name.
    const auto shoot = [&dir](TConfigWiz &wiz, const QString &name) {
        QApplication::processEvents();
        QVERIFY(wiz.grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    };
    const QList<QPair<TSetupServer, QString>> kinds{{TSetupServer::LocalMSSQL, QStringLiteral("mssql-local")},
                                                    {TSetupServer::RemoteMSSQL, QStringLiteral("mssql-remote")},
                                                    {TSetupServer::FirebirdServer, QStringLiteral("firebird")},
                                                    {TSetupServer::MySQLServer, QStringLiteral("mariadb")},
                                                    {TSetupServer::FirebirdLocal, QStringLiteral("localfiles")}};
    for (const auto &kind : kinds) {
        TConfigWiz wiz;
        BoxAnswerer boxes;
        wiz.setMSSQLDriverCheck([] { return true; });
        wiz.setFolders(QStringLiteral("/home/anna/Desktop"), QStringLiteral("/home/anna/.local/share/Wordlark Vantry/db"));
        wiz.setAdminUserName(QStringLiteral("zub_admin"));
        // Every kind's run fails at step 2, so the last picture of each kind shows a Work page
        // with one done line and one failed line.
        wiz.setOnFinish([&wiz] {
            wiz.DoStatus(QStringLiteral("Creating the administrator login"), 0, false);
            wiz.DoStatus(QStringLiteral("Creating the administrator login"), 0, true);
            wiz.DoStatus(QStringLiteral("Creating the phrases database"), 2, false);
            wiz.DoError(QStringLiteral("Access denied"), 2);
        });
        wiz.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wiz));
        click(&wiz, KindRadio[WizardNavigation::kindChoice(kind.first)]);
        shoot(wiz, kind.second + QStringLiteral("-0-KindTab"));
        click(&wiz, "NextBtn");
        int n = 1;
        // The loop ends at the Work page, or after nine steps, so a page that never lets Next
        // through cannot loop forever. Each page's required fields are filled before its picture
        // is taken.
        while (wiz.page() != TWizPage::Work && n < 10) {
            // The local server with Mac installations (the red warning), the
            // remote one through the driver page.
            if (wiz.page() == TWizPage::Welcome && kind.first == TSetupServer::LocalMSSQL)
                click(&wiz, "MacCheck");
            if (wiz.page() == TWizPage::Driver && kind.first == TSetupServer::RemoteMSSQL)
                click(&wiz, "RemoteRadio");
            if (wiz.page() == TWizPage::Sys)
                type(&wiz, "SysPwdEdit", QStringLiteral("sys-pw"));
            if (wiz.page() == TWizPage::Admin)
                type(&wiz, "PwdEdit", QStringLiteral("admin-pw"));
            if (wiz.page() == TWizPage::Path && child<QLineEdit>(&wiz, "HostEdit")->isVisible())
                type(&wiz, "HostEdit", QStringLiteral("dbsrv"));
            // For a local SQL Server, the picture waits for the search to end. The host is set
            // only after the picture is taken, so Next can then leave the page.
            if (wiz.page() == TWizPage::Path && kind.first == TSetupServer::LocalMSSQL)
                QTRY_VERIFY(shown(wiz, "RetryScanBtn"));
            shoot(wiz, QStringLiteral("%1-%2-%3").arg(kind.second).arg(n).arg(
                           child<QStackedWidget>(&wiz, "PageControl")->currentWidget()->objectName()));
            if (wiz.page() == TWizPage::Path && kind.first == TSetupServer::LocalMSSQL)
                child<QComboBox>(&wiz, "HostCombo")->setEditText(QStringLiteral("localhost"));
            click(&wiz, "NextBtn");
            ++n;
        }
        // The picture taken after the loop is the Work page of the failed run.
        shoot(wiz, kind.second + QStringLiteral("-%1-WorkTab-failed").arg(n));
    }
    // No ODBC driver for a local SQL Server.
    {
        // With no ODBC driver, two Nexts from the default kind reach the driver page, which is
        // pictured as it stands.
        TConfigWiz wiz;
        wiz.setMSSQLDriverCheck([] { return false; });
        wiz.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wiz));
        click(&wiz, "NextBtn");
        click(&wiz, "NextBtn");
        shoot(wiz, QStringLiteral("mssql-nodriver-DriverTab"));
    }
    // The last page.
    TConfigWiz wiz;
    // The run ends at once with its id 100 line, so one Next starts it and a second reaches the
    // Finish page.
    wiz.setOnFinish([&wiz] { wiz.DoStatus(QStringLiteral("The databases are ready."), 100, false); });
    wiz.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wiz));
    toPathPage(wiz, TSetupServer::FirebirdLocal);
    click(&wiz, "NextBtn");
    click(&wiz, "NextBtn");
    shoot(wiz, QStringLiteral("all-FinishTab"));
}

// QTEST_MAIN rather than a GUI-less main, because the dialog's widgets need a QApplication.
QTEST_MAIN(TestWizardDialog)
#include "tst_wizard_dialog.moc"
