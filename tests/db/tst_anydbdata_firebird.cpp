// The data module on the Firebird test server: opens with good and bad
// credentials, a missing database, a server that is down, schema versions,
// every registry statement, a blob, an error's code and kind, and the event
// "UPDATE1" posted by another connection.

#include "AnyDBDataProbe.h"
#include "AnyDBDataU.h"
#include "DbScript.h"
#include "RegistryFixture.h"
#include "Secrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

using namespace RegistryFixture;

class TestAnyDBDataFirebird : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void openCredentials_data();
    void openCredentials();
    void missingDatabase_data();
    void missingDatabase();
    void serverDown();
    void schemaVersions_data();
    void schemaVersions();
    void registryStatements();
    void blobRoundTrip();
    void errorCodeAndKind();
    void execOnDBWithoutSharedLogin();
    void eventFromAnotherConnection();

private:
    void setUpDatabase();
    int openRegistry(TAnyDBData &dm, bool canCreate = false, bool canUpdate = false, const QString &password = {});

    QString m_host, m_user, m_password, m_file;
    std::unique_ptr<DbConnection> m_admin;
};

void TestAnyDBDataFirebird::initTestCase()
{
    try {
        setUpDatabase();
    } catch (const DbException &e) {
        QFAIL(qPrintable(QStringLiteral("test database not available: %1").arg(e.message())));
    }
}

void TestAnyDBDataFirebird::setUpDatabase()
{
    m_host = qEnvironmentVariable("ZUB_TEST_FB_HOST");
    m_user = qEnvironmentVariable("ZUB_TEST_FB_USER");
    m_password = qEnvironmentVariable("ZUB_TEST_FB_PASSWORD");
    const QString data = qEnvironmentVariable("ZUB_TEST_FB_DATA");
    if (m_host.isEmpty() || m_user.isEmpty() || data.isEmpty())
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    m_file = QStringLiteral("%1/dm_registry_%2.fdb").arg(data).arg(QCoreApplication::applicationPid());
    QFile::remove(m_file);

    m_admin = std::make_unique<DbConnection>();
    m_admin->params() = ConnectionParams{{"DriverID", "FB"}, {"Server", m_host}, {"Database", m_file},
                                         {"User_Name", m_user}, {"Password", m_password}};
    DbTransaction t(m_admin.get());
    DbScript create(m_admin.get(), &t);
    create.setText(QStringLiteral("CREATE DATABASE '%1' DEFAULT CHARACTER SET UTF8;").arg(m_file));
    create.execute();
    QVERIFY(m_admin->connected());
    exec(m_admin.get(), registryTables(dtFirebird));
}

void TestAnyDBDataFirebird::cleanupTestCase()
{
    if (m_admin)
        m_admin->close();
    m_admin.reset();
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

void TestAnyDBDataFirebird::init()
{
    exec(m_admin.get(), registryRows(17000018));
}

int TestAnyDBDataFirebird::openRegistry(TAnyDBData &dm, bool canCreate, bool canUpdate, const QString &password)
{
    return dm.OpenLicenseDatabase(m_host + ':' + m_file, 17000018, m_user,
                                  password.isEmpty() ? m_password : password, "RDB$ADMIN", false, dtFirebird,
                                  canCreate, canUpdate);
}

void TestAnyDBDataFirebird::openCredentials_data()
{
    QTest::addColumn<bool>("good");
    QTest::newRow("good") << true;
    QTest::newRow("wrong password") << false;
}

void TestAnyDBDataFirebird::openCredentials()
{
    QFETCH(bool, good);
    TAnyDBData dm;
    QStringList lines;
    connect(&dm, &TAnyDBData::OnLog, this, [&](QObject *, const QString &l, bool) { lines << l; });
    const QString wrong = QStringLiteral("wrong-%1").arg(m_password);
    const int r = openRegistry(dm, false, false, good ? QString() : wrong);
    QCOMPARE(r, good ? 0 : 3);
    if (good) {
        QVERIFY(dm.Database()->connected());
        QCOMPARE(dm.DBVersion(), 17000018);
        QCOMPARE(dm.DBDriverType(), dtFirebird);
    } else {
        QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
        QVERIFY(!dm.LastDBError().contains(wrong));
        QVERIFY(!lines.join('\n').contains(wrong));
    }
}

void TestAnyDBDataFirebird::missingDatabase_data()
{
    QTest::addColumn<bool>("canCreate");
    QTest::newRow("creation not allowed") << false;
    QTest::newRow("creation allowed") << true;
}

void TestAnyDBDataFirebird::missingDatabase()
{
    QFETCH(bool, canCreate);
    AnyDBDataProbe dm;
    dm.createResult = 0;
    const QString location = m_host + ":" + m_file + ".none";
    const int r = dm.OpenLicenseDatabase(location, 17000018, m_user, m_password, "RDB$ADMIN", false, dtFirebird,
                                         canCreate, false);
    if (canCreate) {
        QCOMPARE(r, 0);
        QCOMPARE(dm.calls, QStringList{QStringLiteral("CreateLicenseDatabase %1 17000018 0").arg(location)});
    } else {
        QCOMPARE(r, 2);
        QCOMPARE(dm.LastDBErrorCode(), 335544344);
        QVERIFY(dm.calls.isEmpty());
    }
}

void TestAnyDBDataFirebird::serverDown()
{
    // Nothing listens on this port. The connection error handler swallows a
    // Firebird "server gone" error; the open still reports the failure.
    TAnyDBData dm;
    const int r = dm.OpenLicenseDatabase(QStringLiteral("127.0.0.1/3059:") + m_file, 17000018, m_user, m_password,
                                         "RDB$ADMIN", false, dtFirebird, false, false);
    QCOMPARE(r, 2);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekServerGone);
    QVERIFY(!dm.Database()->connected());
}

void TestAnyDBDataFirebird::schemaVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("canUpdate");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << 17000018 << false << 0;
    QTest::newRow("newer") << 17000019 << false << 5;
    QTest::newRow("older") << 17000017 << false << 6;
    QTest::newRow("too old to upgrade") << 9000000 << true << 8;
}

void TestAnyDBDataFirebird::schemaVersions()
{
    QFETCH(int, version);
    QFETCH(bool, canUpdate);
    QFETCH(int, expected);
    setVersion(m_admin.get(), version);
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm, false, canUpdate), expected);
    QCOMPARE(dm.DBVersion(), version);
}

void TestAnyDBDataFirebird::registryStatements()
{
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm), 0);
    checkRegistryStatements(dm, m_admin.get());
}

void TestAnyDBDataFirebird::blobRoundTrip()
{
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm), 0);
    checkBlobRoundTrip(dm);
}

void TestAnyDBDataFirebird::errorCodeAndKind()
{
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm), 0);
    QStringList errors;
    connect(&dm, &TAnyDBData::OnLog, this, [&](QObject *, const QString &l, bool isError) {
        if (isError)
            errors << l;
    });
    dm.Query()->setSQL("INSERT INTO users (uid) VALUES (3)");
    try {
        dm.Query()->execSQL();
        QFAIL("no exception");
    } catch (const DbException &e) {
        QCOMPARE(e.kind(), TDBErrorKind::ekUKViolated);
        QCOMPARE(e.nativeCode(), 335544665); // violation of PRIMARY or UNIQUE KEY constraint
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(QStringLiteral("[%1] SQL Error: ").arg(m_file)));
    QVERIFY(m_password.isEmpty() || !errors[0].contains(m_password));
}

void TestAnyDBDataFirebird::execOnDBWithoutSharedLogin()
{
    // A shared client password the server does not know (whether or not the
    // login exists there): the statement fails and the error is remembered;
    // the main connection is untouched.
    Secrets::setValue(Secrets::SharedClientPassword, QStringLiteral("not-known-%1").arg(QCoreApplication::applicationPid()));
    auto restore = qScopeGuard([] { Secrets::setValue(Secrets::SharedClientPassword, QString()); });
    TAnyDBData dm;
    QCOMPARE(openRegistry(dm), 0);
    QCOMPARE(dm.ExecOnDB(m_host + ':' + m_file, "RDB$ADMIN", false, dtFirebird, "DELETE FROM cons"), -1);
    QCOMPARE(dm.LastDBErrorKind(), TDBErrorKind::ekUserPwdInvalid);
    QVERIFY(dm.Database()->connected());
    QCOMPARE(integer(m_admin.get(), "SELECT COUNT(*) FROM cons"), 2);
}

void TestAnyDBDataFirebird::eventFromAnotherConnection()
{
    TAnyDBData dm;
    QStringList events;
    connect(&dm, &TAnyDBData::OnEventAlert, this, [&](QObject *source, const QString &name) {
        QCOMPARE(source, &dm);
        events << name;
    });
    QCOMPARE(openRegistry(dm), 0);
    // The server takes the registration asynchronously: an event posted before
    // it is in place is not delivered, so the other connection posts again
    // until one arrives.
    for (int attempt = 0; attempt < 10 && !events.contains("UPDATE1"); ++attempt) {
        exec(m_admin.get(), {"EXECUTE BLOCK AS BEGIN POST_EVENT 'UPDATE1'; END"});
        if (QTest::qWaitFor([&] { return events.contains("UPDATE1"); }, 2000))
            break;
    }
    QVERIFY(events.contains("UPDATE1"));
    dm.DoResetAll();
}

QTEST_GUILESS_MAIN(TestAnyDBDataFirebird)
#include "tst_anydbdata_firebird.moc"
