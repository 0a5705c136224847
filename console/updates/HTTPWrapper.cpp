/*
 * Runs HTTP GETs, each wrapper through its own libcurl easy handle. A strategy method stores the
 * proxy host, port and credentials in the private state. get() then resets the handle and sets
 * every option anew. It streams the body through the static write callback into the caller's sink,
 * while the progress callback reports counts and checks both cancel sources. Afterwards libcurl's
 * result, the response code and the proxy's tunnel answer are mapped to an EHttpError with a proxy
 * or host message. The cancel flag, the timeouts and the CA file name are shared by all wrappers.
 */
#include "HTTPWrapper.h"

#include "CurlGlobal.h"

#include "ProxySettings.h"
#include "TextFormat.h"

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>

// How a request authenticates at the proxy. (Outside the anonymous namespace:
// the wrapper's private state, a member type, holds it.)
enum class HttpProxyAuth { None, Any, Basic };

namespace {

// progress() clears this with exchange. A single set flag therefore ends the one request whose
// progress step sees it first.
std::atomic<bool> g_downloadCancel{false};
// Seconds. get() reads both timeouts at the start of each request, so a change applies to the next
// request, not to a running one.
std::atomic<int> g_connectTimeout{30};
std::atomic<int> g_stallTimeout{60};

// Guards the CA file name, which setCaFile may change on one thread while get() reads it on
// another.
QMutex &caLock()
{
    static QMutex m;
    return m;
}

QString &caFileName()
{
    static QString name;
    return name;
}

// A host for libcurl's proxy option: an IPv6 address in brackets.
QByteArray proxyHost(const ProxySettings::Endpoint &e)
{
    const QByteArray host = e.host.toUtf8();
    // For example, "::1" becomes "[::1]" and "proxy.local" stays as it is.
    return e.isIpv6() ? '[' + host + ']' : host;
}

QString proxyName(const QByteArray &host, long port)
{
    // Used only in error messages. Host "[::1]" with port 8080 gives "[::1]:8080"; port 0 gives
    // the host alone.
    return QString::fromUtf8(host) + (port > 0 ? u':' + QString::number(port) : QString());
}

} // namespace

// The proxy fields are set by the strategy methods and kept across requests. The per-request
// fields are reset by get() before each transfer. sink points at the caller's function only while
// get() runs.
struct THTTPWrapper::Private {
    CURL *curl = nullptr;
    bool useProxy = false;
    QByteArray proxy;
    long proxyPort = 0;
    HttpProxyAuth auth = HttpProxyAuth::None;
    QByteArray proxyUser;
    QByteArray proxyPassword;

    // Per request.
    THTTPWrapper *owner = nullptr;
    const Sink *sink = nullptr;
    bool bodyStarted = false;
    bool sinkStopped = false;
    // -1 makes the first progress step always report, even at 0 bytes.
    qint64 lastKb = -1;
    qint64 lastBytes = -1;
    // libcurl writes its detailed error text here. get() empties it before each request so a stale
    // text is never reported.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Returning anything other than n makes libcurl end the transfer with a write error.
    // sinkStopped then lets get() name the storage failure as the reason.
    static size_t write(char *data, size_t size, size_t count, void *user)
    {
        auto *p = static_cast<Private *>(user);
        const size_t n = size * count;
        long code = 0;
        // Asked on every chunk, so the status of the answer now arriving decides whether its body
        // is kept.
        curl_easy_getinfo(p->curl, CURLINFO_RESPONSE_CODE, &code);
        // The body of an error answer (a proxy's 407 page, a 404 page) is
        // not the content asked for.
        if (code >= 400)
            return n;
        // Fires once per request, on the first chunk of a body whose status is below 400.
        if (!p->bodyStarted) {
            p->bodyStarted = true;
            if (p->owner->onHeadersAvailable)
                p->owner->onHeadersAvailable();
        }
        if (!(*p->sink)(data, n)) {
            p->sinkStopped = true;
            return 0;
        }
        return n;
    }

    // A nonzero return aborts the transfer. get() then sees a result other than CURLE_OK with
    // m_cancelled set and reports "cancelled".
    static int progress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
    {
        auto *p = static_cast<Private *>(user);
        THTTPWrapper *w = p->owner;
        // The owner's abort check comes first and leaves the process-wide flag untouched.
        if (w->abortRequested && w->abortRequested()) {
            w->m_cancelled = true;
            return 1;
        }
        if (g_downloadCancel.exchange(false)) {
            w->m_cancelled = true;
            return 1;
        }
        // Reports only when the whole kilobyte count changes. 1500 and 2000 bytes both give 1 and
        // report once.
        const qint64 kb = qint64(now) / 1024;
        if (kb != p->lastKb) {
            p->lastKb = kb;
            if (w->onWork)
                w->onWork(kb);
        }
        if (w->onBytes && p->bodyStarted) {
            // The step is one percent of a known size, at least 1 byte, or 1 MiB while the size is
            // unknown. A total of 250000 gives a step of 2500 bytes.
            const qint64 step = total > 0 ? qMax<qint64>(1, qint64(total) / 100) : 1024 * 1024;
            // Reports on the first step, after at least one step of bytes, and once on reaching
            // the total, so the final count is always delivered.
            if (p->lastBytes < 0 || qint64(now) - p->lastBytes >= step || (total > 0 && now == total && p->lastBytes != now)) {
                p->lastBytes = qint64(now);
                w->onBytes(qint64(now), qint64(total));
            }
        }
        return 0;
    }
};

// d->curl stays null when curl_easy_init fails. get() then raises instead of using it.
THTTPWrapper::THTTPWrapper() : d(new Private)
{
    curlGlobalInit();
    d->curl = curl_easy_init();
    d->owner = this;
    ProxySettings::RefreshProxySettings();
    // Clearing here keeps a Cancel pressed for an earlier download from ending this wrapper's
    // first request.
    g_downloadCancel = false;
}

THTTPWrapper::~THTTPWrapper()
{
    if (d->curl)
        curl_easy_cleanup(d->curl);
    delete d;
}

void THTTPWrapper::HTTPAdvancedAuthProxy()
{
    const ProxySettings::Values v = ProxySettings::current();
    // The port may come from the server text, in which case it overrides v.port.
    const ProxySettings::Endpoint e = ProxySettings::proxyEndpoint(v.server, v.port);
    d->useProxy = true;
    d->proxy = proxyHost(e);
    d->proxyPort = e.port;
    d->auth = HttpProxyAuth::Any;
    d->proxyUser = v.userName.toUtf8();
    // The credentials are passed even when empty. With CURLAUTH_ANY, libcurl picks whatever method
    // the proxy asks for.
    d->proxyPassword = v.password.toUtf8();
}

void THTTPWrapper::HTTPBasicAuthProxy()
{
    const ProxySettings::Values v = ProxySettings::current();
    const ProxySettings::Endpoint e = ProxySettings::proxyEndpoint(v.server, v.port);
    d->useProxy = true;
    d->proxy = proxyHost(e);
    d->proxyPort = e.port;
    // Both must be set. With only one of them, requests go to the proxy without a login.
    const bool credentials = !v.userName.isEmpty() && !v.password.isEmpty();
    d->auth = credentials ? HttpProxyAuth::Basic : HttpProxyAuth::None;
    d->proxyUser = credentials ? v.userName.toUtf8() : QByteArray();
    d->proxyPassword = credentials ? v.password.toUtf8() : QByteArray();
}

void THTTPWrapper::HTTPNoProxy()
{
    // Clears every proxy field, so get() takes the direct branch.
    d->useProxy = false;
    d->proxy.clear();
    d->proxyPort = 0;
    d->auth = HttpProxyAuth::None;
    d->proxyUser.clear();
    d->proxyPassword.clear();
}

void THTTPWrapper::apply(Strategy strategy)
{
    switch (strategy) {
    case Strategy::AdvancedAuthProxy:
        HTTPAdvancedAuthProxy();
        break;
    case Strategy::BasicAuthProxy:
        HTTPBasicAuthProxy();
        break;
    case Strategy::NoProxy:
        HTTPNoProxy();
        break;
    }
}

QString THTTPWrapper::strategyName(Strategy strategy)
{
    switch (strategy) {
    case Strategy::AdvancedAuthProxy:
        return QStringLiteral("HTTPAdvancedAuthProxy");
    case Strategy::BasicAuthProxy:
        return QStringLiteral("HTTPBasicAuthProxy");
    case Strategy::NoProxy:
        // NoProxy and any value outside the enum share the final return.
        break;
    }
    return QStringLiteral("HTTPNoProxy");
}

void THTTPWrapper::get(const QString &url, const Sink &sink)
{
    CURL *c = d->curl;
    if (!c)
        throw EHttpError(QStringLiteral("The HTTP client could not be created."));
    // Clears all options of the previous request (proxy, headers, callbacks). Each option below
    // must therefore be set again for every request.
    curl_easy_reset(c);
    m_cancelled = false;
    d->sink = &sink;
    d->bodyStarted = false;
    d->sinkStopped = false;
    d->lastKb = -1;
    d->lastBytes = -1;
    d->errorBuffer[0] = 0;

    const QByteArray address = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    // Needed because wrappers run on several threads; without it, libcurl may use signals for
    // timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->errorBuffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // After an https start, only https redirects are followed, so an https request never continues
    // over plain http. An http start may move to https.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, url.startsWith(QLatin1String("https"), Qt::CaseInsensitive)
                                                          ? "https"
                                                          : "http,https");
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    QByteArray ca;
    {
        // The name is copied under the lock, so the lock is not held during the transfer.
        QMutexLocker guard(&caLock());
        ca = caFileName().toLocal8Bit();
    }
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    // With a stall time of 60, a transfer that stays below 1 byte a second for 60 seconds fails.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(g_connectTimeout.load()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(g_stallTimeout.load()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Private::write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, d);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Private::progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, d);

    curl_slist *headers = nullptr;
    // A proxy strategy with an empty server takes the direct branch below.
    if (d->useProxy && !d->proxy.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, d->proxy.constData());
        if (d->proxyPort > 0)
            curl_easy_setopt(c, CURLOPT_PROXYPORT, d->proxyPort);
        // A proxy set here is used for every host (no bypass list).
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
        // Sent only through a proxy.
        headers = curl_slist_append(headers, "Pragma: no-cache");
        if (d->auth != HttpProxyAuth::None) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, d->proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, d->proxyPassword.constData());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, d->auth == HttpProxyAuth::Basic ? long(CURLAUTH_BASIC)
                                                                                 : long(CURLAUTH_ANY));
        }
    } else {
        // Directly: the proxy variables of the environment are not used either.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
    if (headers)
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    const CURLcode rc = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    long connectCode = 0;
    // The proxy's answer to the tunnel request that https through a proxy uses. It stays 0 when no
    // tunnel was asked for or none was answered.
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // The header list is detached before it is freed, so the handle keeps no pointer to freed
    // memory.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    // The sink belongs to the caller and is valid only during this call.
    d->sink = nullptr;

    const QString host = QUrl(url).host();
    const bool viaProxy = d->useProxy && !d->proxy.isEmpty();
    // A proxy that refuses the login answers 407 (some, tinyproxy among
    // them, 401) to the tunnel request, or 407 to a plain request.
    const long refusedLogin = connectCode == 401 || connectCode == 407 ? connectCode : code == 407 ? code : 0;
    // The checks run in this order: refused login, other refused tunnels, unreachable proxy,
    // libcurl failure, then HTTP status. A cancelled request skips the two refusal checks.
    if (viaProxy && !m_cancelled && refusedLogin != 0) {
        throw EHttpError(formatText(textOr(805, QStringLiteral("The proxy %s refused the user name or password "
                                                               "(HTTP %s).")),
                                    {proxyName(d->proxy, d->proxyPort), QString::number(refusedLogin)}));
    }
    if (viaProxy && !m_cancelled && connectCode >= 400) {
        throw EHttpError(formatText(textOr(806, QStringLiteral("The proxy %s refused the connection to %s "
                                                               "(HTTP %s).")),
                                    {proxyName(d->proxy, d->proxyPort), host, QString::number(connectCode)}));
    }
    // A tunnel code of 0 means the proxy never answered. A failure to connect is then the proxy's,
    // not the target host's.
    if (viaProxy && (rc == CURLE_COULDNT_RESOLVE_PROXY || (rc == CURLE_COULDNT_CONNECT && connectCode == 0))) {
        const QString reason = d->errorBuffer[0] ? QString::fromUtf8(d->errorBuffer)
                                                 : QString::fromUtf8(curl_easy_strerror(rc));
        throw EHttpError(formatText(textOr(807, QStringLiteral("The proxy %s could not be reached (%s).")),
                                    {proxyName(d->proxy, d->proxyPort), reason}));
    }
    if (rc != CURLE_OK) {
        QString reason;
        // The cause is named by priority: cancellation, then the sink's refusal, then libcurl's
        // detailed text or its generic message.
        if (m_cancelled)
            reason = QStringLiteral("cancelled");
        else if (d->sinkStopped)
            reason = QStringLiteral("the data could not be stored");
        else
            reason = d->errorBuffer[0] ? QString::fromUtf8(d->errorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
        throw EHttpError(host + QStringLiteral(": ") + reason);
    }
    // Reached only when the transfer itself succeeded. The error body was already discarded by
    // write().
    if (code == 401)
        throw EHttpError(host + QStringLiteral(": HTTP 401 Unauthorized"));
    if (code >= 400)
        throw EHttpError(host + QStringLiteral(": HTTP ") + QString::number(code));
}

void THTTPWrapper::setDownloadCancel(bool on)
{
    g_downloadCancel = on;
}

bool THTTPWrapper::downloadCancel()
{
    return g_downloadCancel;
}

void THTTPWrapper::setCaFile(const QString &fileName)
{
    QMutexLocker guard(&caLock());
    caFileName() = fileName;
}

QString THTTPWrapper::caFile()
{
    QMutexLocker guard(&caLock());
    return caFileName();
}

void THTTPWrapper::setTimeouts(int connectSeconds, int stallSeconds)
{
    // Values below 1 are raised to 1, so 0 or a negative number gives 1 second.
    g_connectTimeout = qMax(1, connectSeconds);
    g_stallTimeout = qMax(1, stallSeconds);
}
