#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

// A failed HTTP request: network, TLS, proxy or an HTTP status of 400 and
// above. The message names the address's host and the reason, never a
// password.
class EHttpError : public std::runtime_error
{
public:
    explicit EHttpError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One HTTP client (a libcurl easy handle) configured for one of the three
// ways of reaching the web through the process-wide proxy settings
// (ProxySettings):
//  - HTTPAdvancedAuthProxy: through the proxy, authenticating with the
//    proxy's user name and password by whatever method the proxy asks for;
//  - HTTPBasicAuthProxy: through the proxy, with basic authentication when
//    both user name and password are set, else without credentials;
//  - HTTPNoProxy: directly, ignoring the proxy environment variables too.
// Certificates are verified (libcurl's default) with TLS 1.2 or newer; a
// site CA file may be set for the whole process. Redirects are followed,
// never from https to http.
//
// Progress and cancel: while a request runs, the process-wide download cancel
// flag is looked at on every progress step; when it is set the request ends
// as failed, cancelled() turns true and the flag is cleared. Creating a
// wrapper refreshes the proxy settings from the system and clears the flag.
//
// A wrapper is used by one thread at a time; several wrappers may run at
// once on different threads.
class THTTPWrapper
{
public:
    enum class Strategy { AdvancedAuthProxy, BasicAuthProxy, NoProxy };

    THTTPWrapper();
    ~THTTPWrapper();
    THTTPWrapper(const THTTPWrapper &) = delete;
    THTTPWrapper &operator=(const THTTPWrapper &) = delete;

    void HTTPAdvancedAuthProxy();
    void HTTPBasicAuthProxy();
    void HTTPNoProxy();
    void apply(Strategy strategy);
    static QString strategyName(Strategy strategy);

    // GET of url; the body goes to sink (return false to stop, which fails
    // the request). Raises EHttpError.
    using Sink = std::function<bool(const char *data, size_t size)>;
    void get(const QString &url, const Sink &sink);

    // The response headers of a successful request have arrived and its body
    // starts: the download has really begun.
    std::function<void()> onHeadersAvailable;
    // Kilobytes received so far by the running request.
    std::function<void(qint64 kilobytes)> onWork;
    // Bytes received and the answer's size (0 while unknown), about every
    // percent (every megabyte while the size is unknown).
    std::function<void(qint64 received, qint64 total)> onBytes;
    // Asked on every progress step besides the cancel flag: true ends the
    // running request as failed (the owner is going away).
    std::function<bool()> abortRequested;

    // The last request was ended by the download cancel flag or by
    // abortRequested.
    bool cancelled() const { return m_cancelled; }

    // The process-wide download cancel flag (the Cancel button sets it).
    static void setDownloadCancel(bool on);
    static bool downloadCancel();

    // Certificates of the site's own CA, in PEM (empty: the system's store).
    static void setCaFile(const QString &fileName);
    static QString caFile();

    // Bounds of a request that hangs: the connection phase (including the
    // TLS handshake and the proxy's answer) and a stall of the transfer
    // (less than one byte a second for that long) end it as failed.
    static void setTimeouts(int connectSeconds, int stallSeconds);

private:
    struct Private;
    Private *d;
    bool m_cancelled = false;
};
