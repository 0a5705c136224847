/*
 * Runs one update check at a time on a TUpdateThread and turns the thread's reports into state,
 * signals and UpdateUi calls on the controller's own thread. CheckForUpdates builds the request
 * from the settings and hooks, resolves the scratch folder, sets m_checking and starts the thread,
 * connecting every report through a queued connection. While the thread waits, the controller also
 * serves as its UpdateDecider and answers selectChannel and askQuestion through UpdateUi.
 * m_downloading is set only while m_checking holds, and CancelDownload clears it so late download
 * reports are dropped. The destructor aborts and joins a running thread.
 */
#include "UpdateController.h"

#include "ConsoleSettings.h"
#include "FTLanguage.h"
#include "FileVersionInfo.h"
#include "HTTPWrapper.h"
#include "ProgramInfo.h"
#include "TextFormat.h"
#include "UpdateUi.h"
#include "VersionNumbers.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

UpdateController::UpdateController(ConsoleSettings *settings, UpdateUi *ui, Hooks hooks, QObject *parent)
    : QObject(parent), m_settings(settings), m_ui(ui), m_hooks(std::move(hooks))
{
}

UpdateController::~UpdateController()
{
    // A running check ends at its next step; its transfer within a second.
    if (TUpdateThread *t = m_thread.data()) {
        // Disconnecting first keeps the thread's remaining signals from reaching this controller
        // while it is torn down.
        t->disconnect(this);
        // The abort flag makes pending main-thread waits return their fallback and the transfer's
        // abort callback report true; wait() then joins the thread so it is never deleted while
        // running.
        t->requestAbort();
        t->wait();
        delete t;
    }
}

void UpdateController::trace(const QString &line) const
{
    if (m_hooks.trace)
        m_hooks.trace(line);
}

bool UpdateController::connected() const
{
    // A missing connected hook counts as not connected, which in turn disables the oldest-client,
    // stored-installer and storeMaxZubVer hooks.
    return m_hooks.connected && m_hooks.connected();
}

QString UpdateController::requestUrl(int oldestClient, int mode) const
{
    const QUrl base(m_settings->updateServiceAddress.trimmed(), QUrl::StrictMode);
    // Anything other than a valid https address with a host yields an empty string, which
    // CheckForUpdates treats as "no service configured".
    if (!base.isValid() || base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || base.host().isEmpty())
        return QString();
    QUrl url = base;
    QString path = base.path();
    // Trailing slashes are dropped so the file name is joined with exactly one: a path "/svc//"
    // becomes "/svc/update" plus the major version plus ".php".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/update%1.php").arg(ProgramInfo::versionMajor()));
    QUrlQuery query;
    // The oldest registered client's version; it is 0 when the registry database is not connected.
    query.addQueryItem(QStringLiteral("version"), intToVersionText(oldestClient));
    query.addQueryItem(QStringLiteral("langid"), TFTLanguage::instance().CurLanguageIDStr());
    query.addQueryItem(QStringLiteral("priority"), QString::number(mode));
    url.setQuery(query);
    // FullyEncoded percent-encodes the query values, such as the language id.
    return url.toString(QUrl::FullyEncoded);
}

QString UpdateController::installerFile() const
{
    // Empty before any check has resolved a scratch folder, or when no provider was set.
    return m_scratchFolder.isEmpty() ? QString()
                                     : QDir(m_scratchFolder).filePath(TUpdateThread::installerFileName());
}

bool UpdateController::CheckForUpdates(bool silent)
{
    // One check at a time.
    if (m_checking)
        return false;
    const int mode = m_settings->updateMode;
    // Without a connection, oldest stays 0, and UpdateRules then chooses no client channel at all.
    const int oldest = connected() && m_hooks.oldestClientVersion ? m_hooks.oldestClientVersion() : 0;
    const QString url = requestUrl(oldest, mode);
    if (url.isEmpty()) {
        trace(QStringLiteral("CheckForUpdates -> no update service is configured (Updates/ServiceAddress)"));
        if (!silent)
            m_ui->showInformation(textOr(400, QStringLiteral("Information")),
                                  textOr(416, QStringLiteral("No update service is configured.")));
        return false;
    }

    // Made here, on the main thread, before the check may download.
    m_scratchFolder = m_scratchFolderProvider ? m_scratchFolderProvider() : QString();
    // The state is set before the thread starts, so a second call is refused at once and the UI
    // sees checking before any report arrives.
    m_checking = true;
    m_checkedSinceStart = true;
    m_invalidAnswer.clear();
    // The date is recorded when the check starts, whether or not the check later succeeds.
    m_settings->lastCheck = QDate::currentDate();
    Q_EMIT checkingChanged(true);

    // The CA file is set on THTTPWrapper before the thread makes its first request.
    THTTPWrapper::setCaFile(m_settings->updateCaFile);
    TUpdateThread::Inputs in;
    in.url = url;
    in.silent = silent;
    in.scratchFolder = m_scratchFolder;
    in.rules.oldestClient = oldest;
    in.rules.ownVersion = programFileVersionNumber();
    in.rules.storedInstaller = connected() && m_hooks.storedInstallerVersion ? m_hooks.storedInstallerVersion() : 0;
    // Automatic checking off: the check runs for the important updates.
    in.rules.mode = UpdateRules::checkMode(ProgramInfo::beta(), silent, mode == 0 ? 1 : mode);

    // The controller is passed both as the context whose thread runs the decisions and as the
    // decider itself.
    auto *t = new TUpdateThread(in, this, this);
    m_thread = t;
    // Queued connections make every handler run on the controller's thread, in the order the
    // thread emitted.
    connect(t, &TUpdateThread::checkFinished, this, &UpdateController::onCheckFinished, Qt::QueuedConnection);
    connect(t, &TUpdateThread::installerDownloaded, this, &UpdateController::onInstallerDownloaded,
            Qt::QueuedConnection);
    connect(t, &TUpdateThread::rememberVersion, this, &UpdateController::onRememberVersion, Qt::QueuedConnection);
    connect(t, &TUpdateThread::downloadStarted, this, &UpdateController::onDownloadStarted, Qt::QueuedConnection);
    connect(t, &TUpdateThread::downloadProgress, this, &UpdateController::downloadProgress, Qt::QueuedConnection);
    connect(t, &TUpdateThread::downloadBytes, this, &UpdateController::downloadBytes, Qt::QueuedConnection);
    connect(
        t, &TUpdateThread::nothingNew, this,
        [this] {
            m_ui->showInformation(textOr(400, QStringLiteral("Information")),
                                  textOr(414, QStringLiteral("No newer version is available: this installation "
                                                             "is up to date.")));
        },
        Qt::QueuedConnection);
    // answerInvalid is emitted before checkFinished on the same thread, so m_invalidAnswer is
    // already set when onCheckFinished reads it.
    connect(
        t, &TUpdateThread::answerInvalid, this, [this](const QString &detail) { m_invalidAnswer = detail; },
        Qt::QueuedConnection);
    connect(t, &TUpdateThread::openPage, this, &UpdateController::onOpenPage, Qt::QueuedConnection);
    connect(
        t, &TUpdateThread::directFetchFailed, this, [this](const QString &error) { m_ui->showError(error); },
        Qt::QueuedConnection);
    connect(
        t, &TUpdateThread::downloadFailed, this,
        [this](const QString &error) {
            // After Cancel nothing is shown.
            if (m_downloading)
                m_ui->showError(error);
        },
        Qt::QueuedConnection);
    connect(t, &TUpdateThread::trace, this, [this](const QString &line) { trace(line); }, Qt::QueuedConnection);
    // The thread frees itself when it ends.
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    trace(QStringLiteral("CheckForUpdates -> ") + url);
    t->start();
    return true;
}

void UpdateController::AutoCheckForUpdates()
{
    // Runs at most once per program start, only with a connected registry database and automatic
    // checking on.
    if (m_checkedSinceStart || !connected() || m_settings->updateMode == 0)
        return;
    CheckForUpdates(true);
}

void UpdateController::CancelDownload()
{
    // m_downloading is cleared first, so downloadFailed and installerDownloaded reports still in
    // flight are ignored; then the HTTP wrapper's cancel flag is set.
    setDownloading(false);
    THTTPWrapper::setDownloadCancel(true);
}

int UpdateController::selectChannel(const UpdateAnswer &answer, const QList<int> &channels)
{
    return m_ui->selectChannel(answer, channels);
}

bool UpdateController::askQuestion(const UpdateRules::QuestionItems &items)
{
    // The list joins the named versions, for example "client X, console Y", or just one of them
    // when only one is set.
    QStringList list;
    if (!items.clientVersion.isEmpty())
        list << formatText(textOr(410, QStringLiteral("client %s")), {items.clientVersion});
    if (!items.consoleVersion.isEmpty())
        list << formatText(textOr(412, QStringLiteral("console %s")), {items.consoleVersion});
    return m_ui->askQuestion(
        textOr(401, QStringLiteral("Confirmation")),
        formatText(textOr(413, QStringLiteral("A new version is available: %s. Open the download page now?")),
                   {list.join(QStringLiteral(", "))}));
}

void UpdateController::onCheckFinished(bool silent, bool success)
{
    m_checking = false;
    Q_EMIT checkingChanged(false);
    Q_EMIT updateStatusChanged();
    // Silent checks never show a failure. The flag stops a second box from opening if
    // showInformation runs a nested event loop that delivers another failed check.
    if (success || silent || m_failureBoxOpen)
        return;
    m_failureBoxOpen = true;
    // An answer arrived but was not one of the service's: the connection
    // and the proxy are not to blame.
    if (!m_invalidAnswer.isEmpty())
        m_ui->showInformation(textOr(402, QStringLiteral("Warning")),
                              formatText(textOr(850, QStringLiteral("The update service sent an answer that is not "
                                                                    "valid (%s). Please try again later.")),
                                         {m_invalidAnswer}));
    else
        m_ui->showInformation(textOr(402, QStringLiteral("Warning")),
                              textOr(415, QStringLiteral("The check for updates failed.")));
    m_failureBoxOpen = false;
}

void UpdateController::onDownloadStarted()
{
    // A download is only entered while a check runs; a report arriving after the check finished is
    // ignored.
    if (m_checking)
        setDownloading(true);
}

void UpdateController::setDownloading(bool on)
{
    // Only a real change emits downloadingChanged.
    if (m_downloading == on)
        return;
    m_downloading = on;
    Q_EMIT downloadingChanged(on);
}

void UpdateController::onInstallerDownloaded(int version, const QByteArray &sha256)
{
    // After Cancel the result is ignored.
    if (!m_downloading)
        return;
    const QString file = installerFile();
    // A version of 0 means the download failed, and a missing file means nothing can be handed on.
    if (version != 0 && QFileInfo::exists(file)) {
        const int fileVersion = versionToInt(fileVersionInfoEntry(file, VersionInfoEntry::ProductVersion));
        // The file's own product version wins: if the thread reports 5002000 but the file says
        // 5.2.1 (5002001), 5002001 is taken; the reported version is used only when the file has
        // none.
        const int newest = fileVersion != 0 ? fileVersion : version;
        takeNewVersion(newest);
        Q_EMIT installerDownloaded(file, newest, sha256);
    }
    // Every result, including a failure, ends the downloading state.
    setDownloading(false);
}

void UpdateController::takeNewVersion(int version)
{
    Q_EMIT newAppVer(version);
    // The version is stored in the registry database only when it is connected and the hook is
    // set.
    if (connected() && m_hooks.storeMaxZubVer)
        m_hooks.storeMaxZubVer(version);
}

void UpdateController::onRememberVersion(int version)
{
    takeNewVersion(version);
    Q_EMIT updateStatusChanged();
}

void UpdateController::onOpenPage(int version, const QString &url)
{
    // An empty url keeps the previously remembered page, which is then opened again.
    if (!url.isEmpty())
        m_updateWebPage = url;
    // Version 0 means no client channel was chosen; nothing is remembered then.
    if (version != 0) {
        onRememberVersion(version);
        Q_EMIT newVersionFound();
    }
    if (!m_updateWebPage.isEmpty())
        m_ui->openUrl(m_updateWebPage);
}
