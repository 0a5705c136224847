// Downloads through a real proxy (tinyproxy with basic authentication): the
// three strategies in turn, and a cancel that ends them all.

#include "InetGen.h"
#include "ProxySettings.h"
#include "UpdatePeers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace UpdatePeers;
using S = THTTPWrapper::Strategy;

// Registers the list type so QTest can hold it in a data column and QFETCH can read it back.
Q_DECLARE_METATYPE(QList<THTTPWrapper::Strategy>)

namespace {

// The login tinyproxy is configured with in initTestCase; rows that send other values must be
// refused.
const QString kUser = QStringLiteral("zubproxy");
const QString kPassword = QStringLiteral("s3cret-pw");

// One call of the attempt hook: the strategy tried and whether it succeeded.
struct Attempt {
    S strategy;
    bool ok;
};

} // namespace

// Runs downloads through one tinyproxy started for the whole test case; cleanup puts back direct
// connections and the cancel flag after each test function.
class TestProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void fallback_data();
    void fallback();
    void cancelEndsEveryStrategy();
    void serverField_data();
    void serverField();
    void hostColonPortReachesTheProxy();
    void refusedLoginSaysSo();
    void unreachableProxySaysSo();

private:
    void useProxy(const QString &user, const QString &password);

    std::unique_ptr<HttpsStandin> m_standin;
    std::unique_ptr<TinyProxy> m_proxy;
    QTemporaryDir m_tmp;
};

void TestProxy::initTestCase()
{
    m_standin = std::make_unique<HttpsStandin>();
    QVERIFY2(m_standin->ok(), "the HTTPS stand-in did not start");
    m_proxy = std::make_unique<TinyProxy>(kUser, kPassword);
    QVERIFY2(m_proxy->ok(), "tinyproxy did not start");
    // 300 KiB is 307200 bytes, the size fallback checks; big.bin is fetched only through the slow/
    // path.
    m_standin->put(QStringLiteral("setup.bin"), QByteArray(300 * 1024, 'z'));
    m_standin->put(QStringLiteral("big.bin"), QByteArray(2 * 1024 * 1024, 'b'));
    THTTPWrapper::setCaFile(m_standin->caFile());
}

void TestProxy::cleanup()
{
    THTTPWrapper::setDownloadCancel(false);
    ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()});
}

// Points the manual proxy at the local tinyproxy with the given login.
void TestProxy::useProxy(const QString &user, const QString &password)
{
    // Manual mode: the values stay as set when a client is created.
    ProxySettings::setCurrent(
        {ProxySettings::ModeManual, QStringLiteral("127.0.0.1"), int(m_proxy->port()), user, password});
}

// Each row gives the login, the strategies expected in the order the attempt hook reports them,
// whether each succeeded, and whether a tunnel through the proxy was established.
void TestProxy::fallback_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<S>>("strategies");
    QTest::addColumn<QList<bool>>("results");
    QTest::addColumn<bool>("throughProxy");

    QTest::newRow("right credentials") << kUser << kPassword << QList<S>{S::AdvancedAuthProxy} << QList<bool>{true}
                                       << true;
    // A wrong password makes both proxy strategies fail, then the direct connection succeeds.
    QTest::newRow("wrong password")
        << kUser << QStringLiteral("wrong") << QList<S>{S::AdvancedAuthProxy, S::BasicAuthProxy, S::NoProxy}
        << QList<bool>{false, false, true} << false;
    // Without credentials AdvancedAuthProxy is expected to be skipped; the basic attempt is
    // refused and the direct one succeeds.
    QTest::newRow("no credentials") << QString() << QString() << QList<S>{S::BasicAuthProxy, S::NoProxy}
                                    << QList<bool>{false, true} << false;
}

void TestProxy::fallback()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QList<S>, strategies);
    QFETCH(QList<bool>, results);
    QFETCH(bool, throughProxy);

    useProxy(user, password);
    QList<S> tried;
    QList<bool> ok;
    DownloadHooks hooks;
    hooks.attempt = [&](S s, bool done, const QString &) {
        tried << s;
        ok << done;
    };
    const QString file = m_tmp.filePath(QStringLiteral("setup.bin"));
    const int requestsBefore = m_standin->requests().size();
    QVERIFY(DownloadFile(m_standin->url(QStringLiteral("setup.bin")), file, hooks));
    QCOMPARE(tried, strategies);
    QCOMPARE(ok, results);
    QCOMPARE(QFileInfo(file).size(), qint64(300 * 1024));
    // The service saw exactly one request: a refused attempt never got there.
    QCOMPARE(m_standin->requests().size(), requestsBefore + 1);

    // The proxy's own log: the tunnel to the stand-in was opened, or refused.
    const QString tunnel = QStringLiteral("CONNECT 127.0.0.1:%1").arg(m_standin->port());
    const QString log = m_proxy->log();
    QVERIFY2(log.contains(tunnel), qPrintable(log));
    if (throughProxy)
        QVERIFY2(log.contains(QLatin1String("Established connection")), qPrintable(log));
}

void TestProxy::cancelEndsEveryStrategy()
{
    // Right credentials: the first strategy downloads; Cancel half-way must
    // not let the next strategy start the download again.
    useProxy(kUser, kPassword);
    const QString file = m_tmp.filePath(QStringLiteral("cancelled.bin"));
    std::atomic<qint64> received{0};
    std::atomic<bool> done{false};
    QList<S> tried;
    bool result = true;
    // The worker downloads while the test thread waits and presses Cancel; tried is read only
    // after join.
    std::thread worker([&] {
        DownloadHooks hooks;
        hooks.progress = [&](qint64 kb) { received = kb; };
        hooks.attempt = [&](S s, bool, const QString &) { tried << s; };
        result = DownloadFile(m_standin->url(QStringLiteral("slow/big.bin")), file, hooks);
        done = true;
    });
    // Either 128 KB of the 2 MiB arrived or the download already ended, in which case the result
    // check below fails.
    QTRY_VERIFY_WITH_TIMEOUT(received >= 128 || done, 30000);
    THTTPWrapper::setDownloadCancel(true);
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    worker.join();
    QVERIFY(!result);
    // Only the first strategy may appear: a cancel must end the whole download rather than count
    // as a failed attempt that passes on to BasicAuthProxy or NoProxy.
    QCOMPARE(tried, QList<S>{S::AdvancedAuthProxy});
    // The flag is expected to be cleared by the time DownloadFile returns.
    QVERIFY(!THTTPWrapper::downloadCancel());
}

// The proxy server field as administrators type it.
void TestProxy::serverField_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("portField");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host alone") << "proxy.example.org" << 8080 << "proxy.example.org" << 8080;
    // A port written in the server field overrides the port field.
    QTest::newRow("host:port wins over the field") << "proxy.example.org:3128" << 80 << "proxy.example.org" << 3128;
    QTest::newRow("address:port") << "10.0.0.5:3128" << 80 << "10.0.0.5" << 3128;
    QTest::newRow("with scheme") << "http://proxy:8000/" << 80 << "proxy" << 8000;
    // The colons of a bare IPv6 address are not read as a port, so the port field is kept.
    QTest::newRow("bare IPv6") << "fd00::1" << 3128 << "fd00::1" << 3128;
    QTest::newRow("bracketed IPv6 with port") << "[fd00::1]:8080" << 80 << "fd00::1" << 8080;
    QTest::newRow("blanks") << " proxy:3128 " << 80 << "proxy" << 3128;
}

void TestProxy::serverField()
{
    QFETCH(QString, server);
    QFETCH(int, portField);
    QFETCH(QString, host);
    QFETCH(int, port);
    // Only parses the text, with the port field as fallback; no proxy is contacted.
    const ProxySettings::Endpoint e = ProxySettings::proxyEndpoint(server, portField);
    QCOMPARE(e.host, host);
    QCOMPARE(e.port, port);
}

// "127.0.0.1:<port>" typed into the server field, the port field left at
// its default: the download goes through the proxy, not around it.
void TestProxy::hostColonPortReachesTheProxy()
{
    // The port field stays at 80, where nothing listens, so only the port inside the server field
    // can reach tinyproxy.
    ProxySettings::setCurrent({ProxySettings::ModeManual, QStringLiteral("127.0.0.1:%1").arg(m_proxy->port()), 80,
                               kUser, kPassword});
    QList<Attempt> attempts;
    DownloadHooks hooks;
    hooks.attempt = [&](S s, bool done, const QString &) { attempts << Attempt{s, done}; };
    const QString file = m_tmp.filePath(QStringLiteral("colon.bin"));
    // The proxy log is cumulative, so the count of established connections is compared with its
    // value before the download.
    const int before = m_proxy->log().count(QLatin1String("Established connection"));
    QVERIFY(DownloadFile(m_standin->url(QStringLiteral("setup.bin")), file, hooks));
    // A single successful AdvancedAuthProxy attempt shows there was no fallback to a direct
    // connection.
    QCOMPARE(attempts.size(), 1);
    QCOMPARE(attempts.first().strategy, S::AdvancedAuthProxy);
    QVERIFY(attempts.first().ok);
    QCOMPARE(m_proxy->log().count(QLatin1String("Established connection")), before + 1);
}

// A wrong proxy password: the proxy attempts say that the proxy refused the
// login and with which answer, not a generic failure.
void TestProxy::refusedLoginSaysSo()
{
    useProxy(kUser, QStringLiteral("wrong"));
    QStringList errors;
    DownloadHooks hooks;
    hooks.attempt = [&](S s, bool done, const QString &error) {
        // Failed NoProxy attempts are left out, so only the errors of the two proxy strategies are
        // kept.
        if (!done && s != S::NoProxy)
            errors << error;
    };
    QVERIFY(DownloadFile(m_standin->url(QStringLiteral("setup.bin")), m_tmp.filePath(QStringLiteral("r.bin")), hooks));
    // Both proxy strategies are expected to fail with the wrong password while the download still
    // succeeds directly.
    QCOMPARE(errors.size(), 2);
    // tinyproxy answers the tunnel request of a wrong login with 401.
    const QString expected =
        QStringLiteral("The proxy 127.0.0.1:%1 refused the user name or password (HTTP 401).").arg(m_proxy->port());
    QCOMPARE(errors, QStringList({expected, expected}));
    // The messages must not echo the password that was sent.
    for (const QString &e : errors)
        QVERIFY(!e.contains(QLatin1String("wrong")));
}

void TestProxy::unreachableProxySaysSo()
{
    // Nothing listens on this port once freePort's server is gone, so connections to it are
    // refused.
    const quint16 closed = freePort();
    // Without credentials no AdvancedAuthProxy attempt is expected, so the hook below keeps the
    // BasicAuthProxy error.
    ProxySettings::setCurrent({ProxySettings::ModeManual, QStringLiteral("127.0.0.1"), int(closed), QString(), QString()});
    QString error;
    DownloadHooks hooks;
    hooks.attempt = [&](S s, bool done, const QString &e) {
        if (!done && s == S::BasicAuthProxy)
            error = e;
    };
    // The download is expected to succeed anyway through the direct fallback.
    QVERIFY(DownloadFile(m_standin->url(QStringLiteral("setup.bin")), m_tmp.filePath(QStringLiteral("u.bin")), hooks));
    QVERIFY2(error.startsWith(QStringLiteral("The proxy 127.0.0.1:%1 could not be reached").arg(closed)),
             qPrintable(error));
}

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
