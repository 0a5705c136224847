/*
 * Runs one update check on its own thread: it fetches the answer, parses it, evaluates it with
 * UpdateRules and acts on the resulting step, and always ends with checkFinished. Choices the user
 * must make go through onMainThread, which posts the decider call to the context object's thread
 * and polls so it can give up on abort. The atomic m_abort is shared with the controller's thread
 * and with the HTTP and download callbacks, so every stage stops early once requestAbort has been
 * called. Results leave the thread only as signals: the page to open, the version to remember, the
 * download's progress and the installer's file.
 */
#include "UpdateThread.h"

#include "TextFormat.h"

#include "InetGen.h"
#include "PrivateFolder.h"
#include "ProxySettings.h"

#include <QDir>
#include <QSemaphore>

#include <memory>

TUpdateThread::TUpdateThread(const Inputs &inputs, QObject *decisionContext, UpdateDecider *decider)
    : m_in(inputs), m_context(decisionContext), m_decider(decider)
{
}

TUpdateThread::~TUpdateThread()
{
    // Aborting before waiting lets a running fetch or decision end promptly instead of blocking
    // the destroying thread.
    requestAbort();
    wait();
}

template <typename R>
R TUpdateThread::onMainThread(std::function<R()> fn, R fallback)
{
    struct Box {
        QSemaphore done;
        R result{};
    };
    // The shared box outlives this call, so the semaphore and result stay valid even after the
    // wait gave up.
    auto box = std::make_shared<Box>();
    QObject *context = m_context.data();
    // Without a context object, or once aborted, nothing is posted and the fallback is returned.
    if (!context || m_abort)
        return fallback;
    // The call holds only the box and the function: when the check gives up
    // waiting, nothing of the thread is touched any more.
    QMetaObject::invokeMethod(
        context,
        [box, fn] {
            box->result = fn();
            box->done.release();
        },
        Qt::QueuedConnection);
    // Polling every 100 ms notices an abort or a destroyed context within about a tenth of a
    // second, and returns the fallback then.
    while (!box->done.tryAcquire(1, 100)) {
        if (m_abort || m_context.isNull())
            return fallback;
    }
    return box->result;
}

void TUpdateThread::run()
{
    // Success means only that an answer was fetched and parsed; an empty fetch or an abort leaves
    // it false.
    bool success = false;
    try {
        const QString text = fetch();
        if (!text.isEmpty() && !m_abort) {
            UpdateAnswer answer;
            QString error;
            if (!UpdateAnswer::parse(text, &answer, &error)) {
                Q_EMIT trace(QStringLiteral("CheckForUpdates Error -> the answer is not XML: ") + error);
                Q_EMIT answerInvalid(error);
            } else {
                success = true;
                if (!answer.noEvaluation())
                    evaluateAndAct(answer);
                else if (!m_in.silent)
                    Q_EMIT nothingNew();
            }
        }
    } catch (const std::exception &e) {
        success = false;
        Q_EMIT trace(QStringLiteral("CheckForUpdates Error -> ") + QString::fromUtf8(e.what()));
    }
    // Emitted on every path, so the controller always leaves the checking state.
    Q_EMIT checkFinished(m_in.silent, success);
}

QString TUpdateThread::fetch()
{
    ProxySettings::RefreshProxySettings();
    THTTPWrapper client;
    // The HTTP client polls this flag, so an abort ends a transfer in progress.
    client.abortRequested = [this] { return m_abort.load(); };
    QString text;
    QString proxyError;
    // The proxy is tried first when one is configured; its error is kept for the combined message.
    if (!ProxySettings::current().server.isEmpty()) {
        client.HTTPBasicAuthProxy();
        try {
            text = HttpGetText(client, m_in.url);
        } catch (const EHttpError &e) {
            proxyError = e.message();
            Q_EMIT trace(QStringLiteral("CheckForUpdates -> ") + e.message());
        }
    }
    // The direct attempt runs when there is no proxy, when the proxy failed or when it returned
    // empty text.
    if (text.isEmpty() && !m_abort) {
        client.HTTPNoProxy();
        try {
            text = HttpGetText(client, m_in.url);
        } catch (const EHttpError &e) {
            Q_EMIT trace(QStringLiteral("CheckForUpdates Error -> ") + e.message());
            // The proxy's failure is shown too: behind a proxy the direct
            // attempt's error says little about what went wrong.
            if (!m_abort)
                Q_EMIT directFetchFailed(failureText(proxyError, e.message()));
        }
    }
    return text;
}

void TUpdateThread::evaluateAndAct(const UpdateAnswer &answer)
{
    using UpdateRules::Step;
    const UpdateRules::Evaluation e = UpdateRules::evaluate(answer, m_in.rules);
    // Only the decider pointer is captured, so the posted call holds nothing of this thread
    // object.
    UpdateDecider *decider = m_decider;
    switch (UpdateRules::decide(answer, e, m_in.rules)) {
    case Step::NothingNew:
    case Step::Nothing:
        // Nothing to offer (the newest client may be stored already): a
        // manual check says that the installation is up to date.
        if (!m_in.silent)
            Q_EMIT nothingNew();
        return;
    case Step::SelectChannel: {
        const QList<int> channels = UpdateRules::offeredChannels(e, m_in.rules);
        // If the context goes away without an abort, -1 falls through to the cancel path.
        const int channel = onMainThread<int>([decider, answer, channels] { return decider->selectChannel(answer, channels); },
                                              -1);
        // After an abort nothing is remembered or downloaded.
        if (m_abort)
            return;
        if (channel < 0) {
            // A zero version means neither channel 0 nor 1 was available, so nothing is
            // remembered.
            if (const int version = UpdateRules::versionOnCancel(answer, e))
                Q_EMIT rememberVersion(version);
            return;
        }
        download(answer, e, channel);
        return;
    }
    case Step::AskQuestion: {
        const UpdateRules::QuestionItems items = UpdateRules::questionItems(answer, e);
        // The false fallback means an abandoned question opens no page.
        if (onMainThread<bool>([decider, items] { return decider->askQuestion(items); }, false) && !m_abort)
            reportPage(answer, e);
        return;
    }
    }
}

void TUpdateThread::download(const UpdateAnswer &answer, const UpdateRules::Evaluation &e, int channel)
{
    // A channel with no installer address falls back to opening its page.
    if (channel >= UpdateAnswer::ChannelCount || answer.clientInstaller[channel].isEmpty()) {
        reportPage(answer, e);
        return;
    }
    // Emitted before the checks, so the installerDownloaded below ends the downloading state on
    // every path.
    Q_EMIT downloadStarted();
    bool ok = false;
    QByteArray sha256;
    // The installer goes to every client: only over a verified connection.
    const QString address = answer.clientInstaller[channel].trimmed();
    if (!address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        Q_EMIT trace(QStringLiteral("DownloadFile Error -> not an https address: ") + address);
    else if (!PrivateFolder::isPrivate(m_in.scratchFolder))
        Q_EMIT trace(QStringLiteral("DownloadFile Error -> no private scratch folder: ") + m_in.scratchFolder);
    else {
        DownloadHooks hooks;
        hooks.progress = [this](qint64 kb) { Q_EMIT downloadProgress(kb); };
        hooks.bytes = [this](qint64 received, qint64 total) { Q_EMIT downloadBytes(received, total); };
        QString proxyError;
        QString lastError;
        // Attempts that succeeded are skipped. The direct attempt's error is overwritten by each
        // later one; for the proxy, only the first error is kept.
        hooks.attempt = [&, this](THTTPWrapper::Strategy s, bool done, const QString &error) {
            if (done)
                return;
            Q_EMIT trace(QStringLiteral("DownloadFile ") + THTTPWrapper::strategyName(s) + QStringLiteral(" -> ")
                         + error);
            if (s == THTTPWrapper::Strategy::NoProxy)
                lastError = error;
            else if (proxyError.isEmpty())
                proxyError = error;
        };
        hooks.abortRequested = [this] { return m_abort.load(); };
        // The file name matches the one the controller's installerFile() looks for.
        ok = DownloadFile(address, QDir(m_in.scratchFolder).filePath(installerFileName()), hooks, &sha256);
        // A failure is shown only when it was not aborted and some attempt left an error text.
        if (!ok && !m_abort && (!proxyError.isEmpty() || !lastError.isEmpty()))
            Q_EMIT downloadFailed(failureText(proxyError, lastError));
    }
    // Version 0 and an empty hash signal failure, which the controller ignores.
    Q_EMIT installerDownloaded(ok ? answer.clientVersion[channel] : 0, ok ? sha256 : QByteArray());
}

QString TUpdateThread::failureText(const QString &proxyError, const QString &directError)
{
    // With one error missing, the other is returned alone; with both, text 808 joins them, for
    // example a proxy timeout above a direct refusal.
    if (proxyError.isEmpty())
        return directError;
    if (directError.isEmpty())
        return proxyError;
    return formatText(textOr(808, QStringLiteral("Through the proxy: %s\nDirectly: %s")), {proxyError, directError});
}

void TUpdateThread::reportPage(const UpdateAnswer &answer, const UpdateRules::Evaluation &e)
{
    // Version 0 when no client channel was chosen, so the controller then only opens the page.
    const int version = e.clientChannel >= 0 ? answer.clientVersion[e.clientChannel] : 0;
    // An empty previous page means the controller reopens its stored page when the answer names
    // none.
    Q_EMIT openPage(version, UpdateRules::pageAfterYes(answer, e, QString()));
}
