/*
 * Wraps THTTPWrapper for two uses. HttpGetText collects a bounded body as text with the client the
 * caller configured. DownloadFile creates the file once, then tries each strategy from
 * downloadStrategies in order on one client, emptying the file and starting a new hash for each
 * attempt. A failed attempt is reported through hooks.attempt and leads to the next strategy,
 * unless it was cancelled.
 */
#include "InetGen.h"

#include "FileVersionInfo.h"
#include "ProxySettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

namespace {

constexpr qsizetype kMaxTextSize = 4 * 1024 * 1024;

} // namespace

QString HttpGetText(THTTPWrapper &client, const QString &url)
{
    QByteArray body;
    client.get(trimControl(url), [&body](const char *data, size_t size) {
        // Refusing the chunk makes get() raise EHttpError. A body reaching past 4194304 bytes
        // therefore fails instead of being truncated.
        if (body.size() + qsizetype(size) > kMaxTextSize)
            return false;
        body.append(data, qsizetype(size));
        return true;
    });
    return QString::fromUtf8(body);
}

QList<THTTPWrapper::Strategy> downloadStrategies()
{
    using S = THTTPWrapper::Strategy;
    const ProxySettings::Values v = ProxySettings::current();
    // Without a server, every proxy strategy would go direct anyway, so only NoProxy is tried.
    if (v.server.isEmpty())
        return {S::NoProxy};
    if (!v.userName.isEmpty() && !v.password.isEmpty())
        return {S::AdvancedAuthProxy, S::BasicAuthProxy, S::NoProxy};
    return {S::BasicAuthProxy, S::NoProxy};
}

bool DownloadFile(const QString &url, const QString &fileName, const DownloadHooks &hooks, QByteArray *sha256)
{
    if (sha256)
        sha256->clear();
    try {
        THTTPWrapper client;
        client.onHeadersAvailable = hooks.started;
        client.onWork = hooks.progress;
        client.onBytes = hooks.bytes;
        client.abortRequested = hooks.abortRequested;

        // NewOnly: O_CREAT | O_EXCL, which fails on a link of that name
        // instead of following it.
        QFile::remove(fileName);
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (hooks.attempt)
                hooks.attempt(THTTPWrapper::Strategy::NoProxy, false, file.errorString());
            return false;
        }
        for (THTTPWrapper::Strategy s : downloadStrategies()) {
            client.apply(s);
            // An attempt that failed half-way leaves nothing for the next one.
            file.resize(0);
            file.seek(0);
            // A fresh hash per attempt makes the digest cover only the bytes of the attempt that
            // succeeded.
            QCryptographicHash hash(QCryptographicHash::Sha256);
            try {
                client.get(trimControl(url), [&file, &hash](const char *data, size_t size) {
                    hash.addData(QByteArrayView(data, qsizetype(size)));
                    return file.write(data, qint64(size)) == qint64(size);
                });
                // A write that did not reach the disk counts as a failed attempt, so the next
                // strategy is tried.
                if (!file.flush())
                    throw EHttpError(file.errorString());
                if (sha256)
                    *sha256 = hash.result();
                if (hooks.attempt)
                    hooks.attempt(s, true, QString());
                return true;
            } catch (const EHttpError &e) {
                if (hooks.attempt)
                    hooks.attempt(s, false, e.message());
                // Cancelled: the user wants no more of this download.
                if (client.cancelled())
                    return false;
            }
        }
    } catch (const std::exception &e) {
        if (hooks.attempt)
            hooks.attempt(THTTPWrapper::Strategy::NoProxy, false, QString::fromUtf8(e.what()));
    }
    // Every strategy failed, the file could not be opened, or an exception ended the download.
    return false;
}
