#pragma once

#include "HTTPWrapper.h"

#include <QString>

#include <functional>

// The console's web access: a GET into a text and a GET into a file that
// tries the proxy strategies in turn.

// GET of url (blanks and control characters trimmed from both ends) with the
// client as the caller configured it; the body as UTF-8 text. An answer
// larger than 4 MB is refused. Raises EHttpError.
QString HttpGetText(THTTPWrapper &client, const QString &url);

struct DownloadHooks {
    // The answer's body starts (the download has really begun).
    std::function<void()> started;
    // Kilobytes received so far by the running attempt.
    std::function<void(qint64 kilobytes)> progress;
    // Bytes received and the answer's size (0 while unknown), about every
    // percent.
    std::function<void(qint64 received, qint64 total)> bytes;
    // Each attempt as it ends: its strategy, whether it succeeded, the error.
    std::function<void(THTTPWrapper::Strategy strategy, bool ok, const QString &error)> attempt;
    // True ends the download (the owner is going away).
    std::function<bool()> abortRequested;
};

// GET of url into a newly created file (an existing one is replaced), with
// the proxy fallback: with a proxy server and both user name and password,
// HTTPAdvancedAuthProxy, then HTTPBasicAuthProxy, then HTTPNoProxy; with a
// proxy server but without full credentials, HTTPBasicAuthProxy, then
// HTTPNoProxy; without a proxy server, HTTPNoProxy. Each attempt starts
// the file anew. True when one attempt succeeded. A download ended by the
// cancel flag tries no further strategy. A failed download leaves the
// (possibly partial) file behind. Never raises.
//
// The file is made anew, never through a link. With sha256 it receives the
// SHA-256 of the bytes written by the attempt that succeeded, taken while
// they arrived: whoever stores or hands on the file checks its bytes
// against it.
bool DownloadFile(const QString &url, const QString &fileName, const DownloadHooks &hooks = {},
                  QByteArray *sha256 = nullptr);

// The strategies DownloadFile tries for the current proxy settings, in order.
QList<THTTPWrapper::Strategy> downloadStrategies();
