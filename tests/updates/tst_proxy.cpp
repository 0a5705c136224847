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

Q_DECLARE_METATYPE(QList<THTTPWrapper::Strategy>)

namespace {

const QString kUser = QStringLiteral("zubproxy");
const QString kPassword = QStringLiteral("s3cret-pw");

struct Attempt {
    S strategy;
    bool ok;
};

} // namespace

class TestProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void fallback_data();
    void fallback();
    void cancelEndsEveryStrategy();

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
    m_standin->put(QStringLiteral("setup.bin"), QByteArray(300 * 1024, 'z'));
    m_standin->put(QStringLiteral("big.bin"), QByteArray(2 * 1024 * 1024, 'b'));
    THTTPWrapper::setCaFile(m_standin->caFile());
}

void TestProxy::cleanup()
{
    THTTPWrapper::setDownloadCancel(false);
    ProxySettings::setCurrent({ProxySettings::ModeManual, QString(), 80, QString(), QString()});
}

void TestProxy::useProxy(const QString &user, const QString &password)
{
    // Manual mode: the values stay as set when a client is created.
    ProxySettings::setCurrent(
        {ProxySettings::ModeManual, QStringLiteral("127.0.0.1"), int(m_proxy->port()), user, password});
}

void TestProxy::fallback_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<S>>("strategies");
    QTest::addColumn<QList<bool>>("results");
    QTest::addColumn<bool>("throughProxy");

    QTest::newRow("right credentials") << kUser << kPassword << QList<S>{S::AdvancedAuthProxy} << QList<bool>{true}
                                       << true;
    QTest::newRow("wrong password")
        << kUser << QStringLiteral("wrong") << QList<S>{S::AdvancedAuthProxy, S::BasicAuthProxy, S::NoProxy}
        << QList<bool>{false, false, true} << false;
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
    std::thread worker([&] {
        DownloadHooks hooks;
        hooks.progress = [&](qint64 kb) { received = kb; };
        hooks.attempt = [&](S s, bool, const QString &) { tried << s; };
        result = DownloadFile(m_standin->url(QStringLiteral("slow/big.bin")), file, hooks);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(received >= 128 || done, 30000);
    THTTPWrapper::setDownloadCancel(true);
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    worker.join();
    QVERIFY(!result);
    QCOMPARE(tried, QList<S>{S::AdvancedAuthProxy});
    QVERIFY(!THTTPWrapper::downloadCancel());
}

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
