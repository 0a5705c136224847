// The data module on the Firebird test server: opens with good and bad
// credentials, a missing database, a server that is down, schema versions,
// every registry statement, a blob, an error's code and kind, and the event
// "UPDATE1" posted by another connection.

#include "../TestServers.h"
#include "AnyDBDataU.h"
#include "DbScript.h"
#include "RegistryEngineTest.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

using namespace RegistryFixture;

class TestAnyDBDataFirebird : public RegistryEngineTest
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase();
    void eventFromAnotherConnection();

private:
    void setUpDatabase() override;

    QString m_host, m_user, m_password, m_file;
};

void TestAnyDBDataFirebird::setUpDatabase()
{
    const auto server = TestServers::firebird();
    if (!server)
        QSKIP("Firebird test server not configured (ZUB_TEST_FB_*)");
    m_host = server->host;
    m_user = server->user;
    m_password = server->password;
    m_file = QStringLiteral("%1/dm_registry_%2.fdb").arg(server->data).arg(QCoreApplication::applicationPid());
    QFile::remove(m_file);
    m_engine.type = dtFirebird;
    m_engine.location = m_host + ':' + m_file;
    m_engine.user = m_user;
    m_engine.password = m_password;
    m_engine.errorSource = m_file;
    m_engine.missingLocation = m_host + ":" + m_file + ".none";
    // Nothing listens on this port.
    m_engine.downLocation = QStringLiteral("127.0.0.1/3059:") + m_file;
    m_engine.missingDatabaseCode = 335544344;
    m_engine.duplicateKeyCode = 335544665; // violation of PRIMARY or UNIQUE KEY constraint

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
