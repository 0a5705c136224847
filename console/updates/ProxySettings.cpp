/*
 * Keeps the single process-wide set of proxy values behind one mutex and turns proxy texts into
 * host and port. parseProxyValue reads one URL-like value. proxyEndpoint uses it only when the
 * server text carries a scheme, brackets or one colon. RefreshProxySettings replaces the values
 * from the environment unless the mode is manual.
 */
#include "ProxySettings.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

namespace {

QMutex &lock()
{
    static QMutex m;
    return m;
}

ProxySettings::Values &values()
{
    static ProxySettings::Values v;
    return v;
}

} // namespace

namespace ProxySettings {

Values current()
{
    QMutexLocker guard(&lock());
    // Returns a copy taken under the lock, so a caller never sees a half-written set.
    return values();
}

void setCurrent(const Values &v)
{
    QMutexLocker guard(&lock());
    values() = v;
}

SystemProxy parseProxyValue(const QString &value)
{
    QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    // Without a scheme QUrl would read "host:port" as scheme and path.
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    SystemProxy p;
    p.server = url.host();
    // QUrl takes a port of 0 to 65535 only; any other text makes the URL invalid.
    p.port = qMax(0, url.port(0));
    return p;
}

Endpoint proxyEndpoint(const QString &server, int port)
{
    const QString text = server.trimmed();
    Endpoint e{text, qMax(0, port)};
    if (text.isEmpty())
        return e;
    // One colon is read as host:port. A bare IPv6 address such as "fe80::1" has more colons and is
    // kept as typed with the port field. "proxy:3128" gives host "proxy" and port 3128.
    if (text.contains(QLatin1String("://")) || text.startsWith(u'[') || text.count(u':') == 1) {
        const SystemProxy p = parseProxyValue(text);
        if (p.server.isEmpty())
            return e; // not understood: used as typed, so the failure names it
        e.host = p.server;
        if (p.port > 0)
            e.port = p.port;
    }
    return e;
}

SystemProxy ReadSystemProxySettings(const QProcessEnvironment &env)
{
    // The first non-blank variable decides, even when it does not parse; a value that does not
    // parse gives no proxy.
    for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        const QString v = env.value(QString::fromLatin1(name));
        if (!v.trimmed().isEmpty())
            return parseProxyValue(v);
    }
    return {};
}

void RefreshProxySettings(const QProcessEnvironment &env)
{
    QMutexLocker guard(&lock());
    Values &v = values();
    // Manual values, credentials included, are left as the user set them.
    if (v.manual())
        return;
    const SystemProxy p = ReadSystemProxySettings(env);
    v.server = p.server;
    v.port = p.port;
    v.userName.clear();
    v.password.clear();
}

} // namespace ProxySettings
