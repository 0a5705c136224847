// The HTTP client: the system proxy configuration, TLS with a site CA,
// downloads, the cancel flag, and services that do not answer.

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

class TestHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void readSystemProxy_data();
    void readSystemProxy();
    void refreshKeepsManualSettings();
    void certificateOfTheSiteCa_data();
    void certificateOfTheSiteCa();
    void downloadFile();
    void cancelHalfway();
    void serviceDoesNotAnswer_data();
    void serviceDoesNotAnswer();

private:
    std::unique_ptr<HttpsStandin> m_standin;
    // Holds the download targets for the whole run, so each test function writes to its own file
    // name.
    QTemporaryDir m_tmp;
};

void TestHttp::initTestCase()
{
    m_standin = std::make_unique<HttpsStandin>();
    QVERIFY2(m_standin->ok(), "the HTTPS stand-in did not start");
    // 2 MiB with the byte pattern i*7 truncated to a char, e.g. index 1 holds 7 and index 37 holds
    // 259-256=3, so a shifted, truncated or zero-filled copy compares unequal with the served
    // file.
    QByteArray big(2 * 1024 * 1024, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    m_standin->put(QStringLiteral("big.bin"), big);
    m_standin->put(QStringLiteral("hello.txt"), "hello from the stand-in");
    // Direct connections throughout.
    ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()});
}

// Runs after every test function, so a CA file, short timeouts or a set cancel flag left by one
// test cannot change the next; 30 and 60 are the values the tests treat as the defaults.
void TestHttp::cleanup()
{
    THTTPWrapper::setCaFile(QString());
    THTTPWrapper::setTimeouts(30, 60);
    THTTPWrapper::setDownloadCancel(false);
}

// Each row is a set of environment variables and the server and port expected from them; an empty
// server with port 0 means no usable proxy.
void TestHttp::readSystemProxy_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");

    QTest::newRow("host and port") << QStringList{"http_proxy=proxy.example:3128"} << "proxy.example" << 3128;
    QTest::newRow("address with credentials")
        << QStringList{"https_proxy=http://alice:pw@proxy.example:8080/"} << "proxy.example" << 8080;
    // When both are set, the https_proxy value is expected to win; the "lower case first" row
    // expects lower case to win over upper case.
    QTest::newRow("https before http")
        << QStringList{"http_proxy=a.example:1", "https_proxy=b.example:8080"} << "b.example" << 8080;
    QTest::newRow("upper case only") << QStringList{"HTTP_PROXY=c.example:3128"} << "c.example" << 3128;
    QTest::newRow("lower case first")
        << QStringList{"HTTPS_PROXY=upper.example:1", "https_proxy=lower.example:2"} << "lower.example" << 2;
    QTest::newRow("without a port") << QStringList{"http_proxy=proxy.example"} << "proxy.example" << 0;
    // A port with letters makes the whole entry unusable rather than keeping the host.
    QTest::newRow("port not a number") << QStringList{"http_proxy=proxy.example:80a"} << "" << 0;
    QTest::newRow("IPv6 address") << QStringList{"http_proxy=http://[::1]:3128"} << "::1" << 3128;
    QTest::newRow("none") << QStringList{"no_proxy=localhost"} << "" << 0;
}

void TestHttp::readSystemProxy()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, server);
    QFETCH(int, port);
    // A fresh QProcessEnvironment is empty, so only the row's variables are read, not the real
    // environment of the test run.
    QProcessEnvironment env;
    for (const QString &v : variables)
        env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    const ProxySettings::SystemProxy p = ProxySettings::ReadSystemProxySettings(env);
    QCOMPARE(p.server, server);
    QCOMPARE(p.port, port);

    // System mode takes it over with empty credentials.
    ProxySettings::setCurrent({ProxySettings::ModeSystem, QStringLiteral("old"), 1, QStringLiteral("u"),
                               QStringLiteral("p")});
    ProxySettings::RefreshProxySettings(env);
    const ProxySettings::Values v = ProxySettings::current();
    QCOMPARE(v.server, server);
    QCOMPARE(v.port, port);
    QVERIFY(v.userName.isEmpty());
    QVERIFY(v.password.isEmpty());
    // Back to direct connections for the following rows and tests.
    ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()});
}

// Manual settings must survive a refresh even when the environment names another proxy.
void TestHttp::refreshKeepsManualSettings()
{
    const ProxySettings::Values manual{ProxySettings::ModeManual, QStringLiteral("proxy.site"), 8080,
                                       QStringLiteral("bob"), QStringLiteral("pw")};
    ProxySettings::setCurrent(manual);
    QProcessEnvironment env;
    env.insert(QStringLiteral("http_proxy"), QStringLiteral("other.example:3128"));
    ProxySettings::RefreshProxySettings(env);
    QCOMPARE(ProxySettings::current(), manual);
    ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()});
}

void TestHttp::certificateOfTheSiteCa_data()
{
    QTest::addColumn<bool>("siteCa");
    QTest::newRow("site CA set: trusted") << true;
    QTest::newRow("system store only: refused") << false;
}

void TestHttp::certificateOfTheSiteCa()
{
    QFETCH(bool, siteCa);
    if (siteCa)
        THTTPWrapper::setCaFile(m_standin->caFile());
    THTTPWrapper client;
    client.HTTPNoProxy();
    try {
        const QString text = HttpGetText(client, QStringLiteral(" \t") + m_standin->url(QStringLiteral("hello.txt")) + u'\n');
        // Reaching this line means no exception was thrown, which is only right when the site CA
        // was set.
        QVERIFY2(siteCa, "a certificate of an unknown CA was accepted");
        QCOMPARE(text, QStringLiteral("hello from the stand-in"));
    } catch (const EHttpError &e) {
        QVERIFY2(!siteCa, qPrintable(e.message()));
        // The error text must name the certificate so the cause of the refusal is visible.
        QVERIFY2(e.message().contains(QLatin1String("certificate"), Qt::CaseInsensitive), qPrintable(e.message()));
    }
}

void TestHttp::downloadFile()
{
    THTTPWrapper::setCaFile(m_standin->caFile());
    const QString file = m_tmp.filePath(QStringLiteral("download.bin"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The 5 MiB of 'x' exceed the 2 MiB download, so comparing the whole file detects a target
    // that was appended to or not truncated.
    old.write(QByteArray(5 * 1024 * 1024, 'x')); // replaced, not appended to
    old.close();

    bool started = false;
    // The first hook is expected to be called during a successful download; the other three hooks
    // are left empty.
    QVERIFY(DownloadFile(m_standin->url(QStringLiteral("big.bin")), file, {[&] { started = true; }, {}, {}, {}}));
    QVERIFY(started);
    QFile got(file);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QFile want(m_standin->filesDir() + QStringLiteral("/big.bin"));
    QVERIFY(want.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == want.readAll());

    // An error status is a failed download.
    QVERIFY(!DownloadFile(m_standin->url(QStringLiteral("missing.bin")), file));
}

void TestHttp::cancelHalfway()
{
    THTTPWrapper::setCaFile(m_standin->caFile());
    const QString file = m_tmp.filePath(QStringLiteral("cancelled.bin"));
    // Atomics because the worker thread writes them while the QTRY loops read them on the test
    // thread.
    std::atomic<qint64> received{0};
    std::atomic<bool> done{false};
    // Written on the worker and read only after join, which orders the two accesses.
    bool result = true;
    std::thread worker([&] {
        DownloadHooks hooks;
        hooks.progress = [&](qint64 kb) { received = kb; };
        result = DownloadFile(m_standin->url(QStringLiteral("slow/big.bin")), file, hooks);
        done = true;
    });
    // The user presses Cancel once part of the file has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(received >= 256 || done, 30000);
    THTTPWrapper::setDownloadCancel(true);
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    worker.join();

    QVERIFY(!result);
    // DownloadFile is expected to clear the flag itself, otherwise the next download would stop at
    // once.
    QVERIFY2(!THTTPWrapper::downloadCancel(), "the cancel flag was not cleared");
    // The partial file stays behind.
    QVERIFY(QFile::exists(file));
    // A size below the full 2 MiB shows the transfer stopped before the end.
    QVERIFY(QFileInfo(file).size() < 2 * 1024 * 1024);
}

void TestHttp::serviceDoesNotAnswer_data()
{
    QTest::addColumn<bool>("acceptsTls");
    QTest::newRow("connection accepted, no TLS handshake") << false;
    QTest::newRow("request accepted, no answer") << true;
}

void TestHttp::serviceDoesNotAnswer()
{
    QFETCH(bool, acceptsTls);
    THTTPWrapper::setCaFile(m_standin->caFile());
    // Two-second timeouts make each row end in an EHttpError within seconds instead of waiting for
    // the defaults restored by cleanup.
    THTTPWrapper::setTimeouts(2, 2);
    // A listener that completes connections (the kernel does) and says nothing.
    QTcpServer silent;
    // Port 0 picks a free port; the server never reads from or writes to its connections, so a
    // client gets no TLS handshake.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString url = acceptsTls ? m_standin->url(QStringLiteral("hang"))
                                   : QStringLiteral("https://127.0.0.1:%1/update18.php").arg(silent.serverPort());
    THTTPWrapper client;
    client.HTTPNoProxy();
    QVERIFY_THROWS_EXCEPTION(EHttpError, HttpGetText(client, url));
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
