// The embedded default: three Firebird files under the user's data folder,
// the Server settings pointing at them, the console's connection with them,
// and no overwriting of what is there.

#include "AnyDBDataU.h"
#include "AppPaths.h"
#include "ConsoleSettings.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "EmbeddedInstall.h"
#include "SqlUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each test works under m_tmp, and initTestCase points XDG_DATA_HOME into it first, so installs
// that use the default folder stay inside the temporary directory.
class TestEmbeddedInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaultFolder_data();
    void defaultFolder();
    void folderFollowsLayout_data();
    void folderFollowsLayout();
    void installAndConnect();
    void installAgainKeepsEverything();
    void foreignFileIsNotOverwritten();

private:
    ConsoleSettings settings(const QString &name);
    QTemporaryDir m_tmp;
};

// Gives each test its own user and shared settings folders under m_tmp. Two ConsoleSettings built
// with the same name therefore share one settings file, which lets installAndConnect write with
// one and read back with the other.
ConsoleSettings TestEmbeddedInstall::settings(const QString &name)
{
    ConsoleSettings s;
    s.setFolders(m_tmp.filePath(name + QStringLiteral("/user")), m_tmp.filePath(name + QStringLiteral("/shared")));
    return s;
}

void TestEmbeddedInstall::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    // With this value the default folder becomes m_tmp/data/Wordlark Vantry/db/, which
    // installAndConnect checks. The defaultFolder rows change the variable only for the length of
    // one call.
    qputenv("XDG_DATA_HOME", m_tmp.filePath(QStringLiteral("data")).toUtf8());
}

void TestEmbeddedInstall::defaultFolder_data()
{
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_DATA_HOME") << QByteArray("/srv/data") << QStringLiteral("/srv/data/Wordlark Vantry/db/");
    // A relative XDG_DATA_HOME counts the same as an unset one: both rows expect .local/share
    // under the home directory.
    QTest::newRow("relative is ignored") << QByteArray("rel/data")
                                         << QDir::homePath() + QStringLiteral("/.local/share/Wordlark Vantry/db/");
    QTest::newRow("unset") << QByteArray()
                           << QDir::homePath() + QStringLiteral("/.local/share/Wordlark Vantry/db/");
}

void TestEmbeddedInstall::defaultFolder()
{
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);
    // The variable is restored before QCOMPARE because a failing comparison returns from the
    // function. Without that, the row's value would stay set for later rows and for
    // installAndConnect.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    if (xdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", xdg);
    const QString got = EmbeddedInstall::defaultFolder();
    qputenv("XDG_DATA_HOME", saved);
    QCOMPARE(got, expected);
}

// In the portable layouts the databases travel with the settings.
void TestEmbeddedInstall::folderFollowsLayout_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("layout"); // AppPaths::Layout
    QTest::addColumn<QString>("expected");
    // The Normal layout ignores the program folder and takes XDG_DATA_HOME from in.env: "/x/data"
    // becomes "/x/data/Wordlark Vantry/db/".
    QTest::newRow("normal") << "/opt/zub" << int(AppPaths::Normal) << "/x/data/Wordlark Vantry/db/";
    QTest::newRow("portable") << "/media/stick/zub" << int(AppPaths::Portable) << "/media/stick/zub/db/";
    // A program under .../Zub/App/zub gets its databases in the sibling folder .../Zub/Data/db/,
    // next to App and not inside it.
    QTest::newRow("PortableApps") << "/media/stick/PortableApps/Zub/App/zub" << int(AppPaths::PortableApps)
                                  << "/media/stick/PortableApps/Zub/Data/db/";
    QTest::newRow("U3") << "/media/stick/zub" << int(AppPaths::U3) << "/u3/data/db/";
}

void TestEmbeddedInstall::folderFollowsLayout()
{
    QFETCH(QString, program);
    QFETCH(int, layout);
    QFETCH(QString, expected);
    AppPaths::Input in;
    in.env.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/x/data"));
    // The U3 row sets neither switch, yet it expects layout U3, so that layout is detected from
    // these two variables alone.
    if (layout == AppPaths::U3) {
        in.env.insert(QStringLiteral("U3_DEVICE_SERIAL"), QStringLiteral("0000000012345678"));
        in.env.insert(QStringLiteral("U3_APP_DATA_PATH"), QStringLiteral("/u3/data"));
    }
    in.programFolder = program;
    // Each switch is set only for its own layout. The Normal and U3 rows pass neither switch.
    in.switchPortable = layout == AppPaths::Portable;
    in.switchPortableApps = layout == AppPaths::PortableApps;
    const AppPaths paths = AppPaths::compute(in);
    QCOMPARE(int(paths.layout), layout);
    QCOMPARE(paths.embeddedDatabases, expected);
}

// A fresh installation, read back from the settings file and opened the way
// the console's connection step opens it.
void TestEmbeddedInstall::installAndConnect()
{
    ConsoleSettings s = settings(QStringLiteral("fresh"));
    QString error;
    // Without a folder argument, install uses defaultFolder(), so the three files land under
    // m_tmp/data.
    QVERIFY2(EmbeddedInstall::install(s, &error), qPrintable(error));
    const QString folder = m_tmp.filePath(QStringLiteral("data/Wordlark Vantry/db/"));
    QCOMPARE(EmbeddedInstall::defaultFolder(), folder);
    for (const QString &f : {EmbeddedInstall::registryFile(folder), EmbeddedInstall::phrasesFile(folder),
                             EmbeddedInstall::statsFile(folder)}) {
        QVERIFY2(QFile::exists(f), qPrintable(f));
    }

    ConsoleSettings read = settings(QStringLiteral("fresh"));
    read.read(96);
    QCOMPARE(read.LicenseDBLocation, EmbeddedInstall::registryFile(folder));
    QCOMPARE(read.PhrasesDBLocation, EmbeddedInstall::phrasesFile(folder));
    QCOMPARE(read.StatsDBLocation, EmbeddedInstall::statsFile(folder));
    QCOMPARE(read.DBDriver, 0);
    QCOMPARE(read.DoOsAuth, false);
    QCOMPARE(read.AdminUserName, TAnyDBData::adminLoginUser());

    // Each database is opened with the location and login read back from the settings file, and
    // each open must return orOk.
    TAnyDBData dm;
    QCOMPARE(dm.OpenLicenseDatabase(read.LicenseDBLocation, TAnyDBData::LicenseVersion, read.AdminUserName,
                                    TAnyDBData::adminLoginPassword(), FirebirdAdminRole, false, dtFirebird,
                                    false, false),
             int(TAnyDBData::orOk));
    TAnyDBData phrases;
    QCOMPARE(phrases.OpenPhrasesDatabase(read.PhrasesDBLocation, QString(), false, dtFirebird, false, false),
             int(TAnyDBData::orOk));
    TAnyDBData stats;
    QCOMPARE(stats.OpenStatsDatabase(read.StatsDBLocation, TAnyDBData::StatsVersion, TAnyDBData::sharedClientUser(),
                                     TAnyDBData::sharedClientPassword(), QString(), false, dtFirebird, false, false),
             int(TAnyDBData::orOk));
}

// A second installation keeps the databases and their rows (the embedded
// engine writes its header on every attach, so the rows tell, not the bytes).
void TestEmbeddedInstall::installAgainKeepsEverything()
{
    const QString folder = m_tmp.filePath(QStringLiteral("again/"));
    ConsoleSettings s = settings(QStringLiteral("again"));
    QString error;
    QVERIFY2(EmbeddedInstall::install(s, &error, folder), qPrintable(error));
    // Each call opens a new connection to the registry file with only the admin login name, so
    // every step works on its own connection.
    auto connect = [&]() {
        auto c = std::make_unique<DbConnection>();
        c->params() = ConnectionParams{{"DriverID", "FB"},
                                       {"Database", EmbeddedInstall::registryFile(folder)},
                                       {"User_Name", TAnyDBData::adminLoginUser()}};
        c->open();
        return c;
    };
    // Opens a new connection for each query, so the count is read from the database as the second
    // install left it.
    auto count = [&](const QString &sql) {
        auto c = connect();
        DbTransaction t(c.get());
        DbQuery q(c.get(), &t);
        q.setSQL(sql);
        q.open();
        return q.field(0).toLongLong();
    };
    {
        // The block ends this connection after the commit and before install runs again on the
        // same file.
        auto c = connect();
        DbTransaction t(c.get());
        DbQuery q(c.get(), &t);
        q.setSQL(QStringLiteral("INSERT INTO users (domain, comp, \"user\") VALUES ('d', 'c', 'kept')"));
        q.execSQL();
        t.commit();
    }
    // A second install into a folder that already holds the databases must succeed, not fail on
    // the existing files.
    QVERIFY2(EmbeddedInstall::install(s, &error, folder), qPrintable(error));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM users WHERE \"user\" = 'kept'")), 1);
    // Exactly one row in options after two installs means the second install did not add its
    // default options again.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM options")), 1);
}

// A file in place of a database that is no such database stays as it is.
void TestEmbeddedInstall::foreignFileIsNotOverwritten()
{
    const QString folder = m_tmp.filePath(QStringLiteral("foreign/"));
    QVERIFY(QDir().mkpath(folder));
    // The registry file's name is taken by bytes that are no database, so install meets a file it
    // cannot use.
    QFile f(EmbeddedInstall::registryFile(folder));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a database");
    f.close();
    ConsoleSettings s = settings(QStringLiteral("foreign"));
    QString error;
    // Install refuses the file and must say why through error.
    QVERIFY(!EmbeddedInstall::install(s, &error, folder));
    QVERIFY(!error.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not a database"));
    // On failure the settings keep their empty license location, so they do not point at the
    // foreign file.
    QVERIFY(s.LicenseDBLocation.isEmpty());
}

// No widgets are used, so the test runs without a window system.
QTEST_GUILESS_MAIN(TestEmbeddedInstall)
#include "tst_embeddedinstall.moc"
