#pragma once

#include "UpdateRules.h"

#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

// The decisions of an update check that need the administrator. They run on
// the main thread (the thread's decision context) while the check waits.
class UpdateDecider
{
public:
    virtual ~UpdateDecider() = default;
    // The selection dialog over the offered client channels; the chosen
    // channel, or -1 for Cancel.
    virtual int selectChannel(const UpdateAnswer &answer, const QList<int> &channels) = 0;
    // The Yes/No question about the chosen versions; true for Yes.
    virtual bool askQuestion(const UpdateRules::QuestionItems &items) = 0;
};

// One update check on a thread of its own: fetch the service's answer
// (through the proxy when one is set, else or on failure directly), parse
// it, evaluate it, let the decider decide on the main thread, then download
// the chosen client installer into the scratch folder or report the page to
// open. Everything the main window hears arrives as a signal, delivered
// queued to receivers on the main thread.
//
// The thread does no database work; its inputs are read before it starts.
// requestAbort() ends a running check at its next step (a running transfer
// within a second); the owner calls it before it goes away and waits.
class TUpdateThread : public QThread
{
    Q_OBJECT
public:
    struct Inputs {
        QString url;          // the request, query included
        bool silent = false;  // an automatic check
        UpdateRules::Inputs rules;
        // A private folder (PrivateFolder) of this user: the download goes to
        // "WordlarkSetup.exe" there; any other folder is refused.
        QString scratchFolder;
    };

    // decisionContext: the main-thread object the decider's calls run in;
    // they are dropped when it is gone.
    TUpdateThread(const Inputs &inputs, QObject *decisionContext, UpdateDecider *decider);
    ~TUpdateThread() override;

    void requestAbort() { m_abort = true; }
    static QString installerFileName() { return QStringLiteral("WordlarkSetup.exe"); }
    // What a failed request shows: the proxy's failure (if the proxy was
    // tried) beside the direct attempt's.
    static QString failureText(const QString &proxyError, const QString &directError);

Q_SIGNALS:
    // The check has ended; success: an answer arrived and was parsed.
    void checkFinished(bool silent, bool success);
    // The client installer download has ended: the downloaded version, 0 when
    // it failed, and the SHA-256 of the bytes received.
    void installerDownloaded(int version, const QByteArray &sha256);
    // Remember this newest Windows client version.
    void rememberVersion(int version);
    // The installer download has started.
    void downloadStarted();
    // Kilobytes of the installer received so far.
    void downloadProgress(qint64 kilobytes);
    // Bytes of the installer received and its size (0 while unknown).
    void downloadBytes(qint64 received, qint64 total);
    // A manual check found nothing new (also when the service said not to
    // evaluate, or the newest client is stored already).
    void nothingNew();
    // The service's answer is not a valid answer (not XML): what was wrong.
    void answerInvalid(const QString &detail);
    // After Yes: the page to open (empty: keep the previous one) and the
    // chosen client version (0 none).
    void openPage(int version, const QString &url);
    // The direct request failed with this error (shown as it is).
    void directFetchFailed(const QString &error);
    // The installer download failed (not cancelled): what failed, the
    // proxy's refusal included.
    void downloadFailed(const QString &error);
    // A line for the debug trace.
    void trace(const QString &line);

protected:
    void run() override;

private:
    QString fetch();
    void evaluateAndAct(const UpdateAnswer &answer);
    void download(const UpdateAnswer &answer, const UpdateRules::Evaluation &e, int channel);
    void reportPage(const UpdateAnswer &answer, const UpdateRules::Evaluation &e);
    // Runs fn on the main thread and waits for its result; fallback when the
    // check is aborted or the context is gone.
    template <typename R>
    R onMainThread(std::function<R()> fn, R fallback);

    Inputs m_in;
    QPointer<QObject> m_context;
    UpdateDecider *m_decider;
    std::atomic<bool> m_abort{false};
};
