#pragma once

#include "UpdateThread.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ConsoleSettings;
class UpdateUi;

// The update check as the main window runs it: starts checks (one at a
// time), keeps the checking and downloading states, and handles what the
// check thread reports, on the main thread. Widget-free: what is shown goes
// through UpdateUi, what is stored through the hooks and signals.
//
// The address of the update service is the setting Updates/ServiceAddress
// (an https address; the request goes to its path "update18.php" with the
// query keys version, langid and priority). The program ships with none:
// then a manual check says so and an automatic one only traces it; neither
// touches the network.
class UpdateController : public QObject, private UpdateDecider
{
    Q_OBJECT
public:
    struct Hooks {
        // The registry database is connected.
        std::function<bool()> connected;
        // The lowest client version of the registered Windows clients (0 none).
        std::function<int()> oldestClientVersion;
        // The highest version of the client installers stored in the registry
        // database (0 none).
        std::function<int()> storedInstallerVersion;
        // "UPDATE options SET maxzubver = %d" on the registry database.
        std::function<void(int version)> storeMaxZubVer;
        // A line for the debug trace.
        std::function<void(const QString &line)> trace;
    };

    UpdateController(ConsoleSettings *settings, UpdateUi *ui, Hooks hooks, QObject *parent = nullptr);
    ~UpdateController() override;

    // The folder the installer is downloaded into: the private scratch
    // folder, asked for (and made) when a check starts.
    void setScratchFolder(std::function<QString()> folder) { m_scratchFolderProvider = std::move(folder); }

    // Starts a check; false when none was started (one runs already, no
    // service is configured). silent: an automatic check.
    bool CheckForUpdates(bool silent);
    // The automatic check: nothing when a check already ran since start, the
    // registry database is not connected or automatic checking is off.
    void AutoCheckForUpdates();
    // The Cancel button: ends the running download; its result is ignored.
    void CancelDownload();

    bool IsCheckingUpdate() const { return m_checking; }
    bool IsDownloading() const { return m_downloading; }
    bool checkedSinceStart() const { return m_checkedSinceStart; }
    // The page opened after a question (kept between checks).
    QString updateWebPage() const { return m_updateWebPage; }
    // The request of a check with these inputs (empty without a usable
    // service address).
    QString requestUrl(int oldestClient, int mode) const;
    // The downloaded installer's file.
    QString installerFile() const;

Q_SIGNALS:
    void checkingChanged(bool checking);
    // The Online Updates page shows the download state (text 103, the
    // animation, the Cancel button instead of the action button).
    void downloadingChanged(bool downloading);
    // The newest Windows client version (the Monitor page keeps it).
    void newAppVer(int version);
    // A newer client version was found and taken over: the event check runs.
    void newVersionFound();
    // A client installer was downloaded: its file, version and the SHA-256
    // of the bytes received; the installer distribution stores it when its
    // bytes are still those (and removes the file when stored).
    void installerDownloaded(const QString &fileName, int version, const QByteArray &sha256);
    // The update page's status is to be refreshed.
    void updateStatusChanged();
    void downloadProgress(qint64 kilobytes);
    // Bytes of the installer received and its size (0 while unknown).
    void downloadBytes(qint64 received, qint64 total);

private:
    // UpdateDecider (main thread, while the check waits)
    int selectChannel(const UpdateAnswer &answer, const QList<int> &channels) override;
    bool askQuestion(const UpdateRules::QuestionItems &items) override;

    void onCheckFinished(bool silent, bool success);
    void onDownloadStarted();
    void onInstallerDownloaded(int version, const QByteArray &sha256);
    void onRememberVersion(int version);
    void onOpenPage(int version, const QString &url);
    void setDownloading(bool on);
    void takeNewVersion(int version);
    void trace(const QString &line) const;
    bool connected() const;

    ConsoleSettings *m_settings;
    UpdateUi *m_ui;
    Hooks m_hooks;
    std::function<QString()> m_scratchFolderProvider;
    QString m_scratchFolder; // of the running or last check
    QPointer<TUpdateThread> m_thread;
    QString m_updateWebPage;
    bool m_checking = false;
    bool m_downloading = false;
    bool m_checkedSinceStart = false;
    bool m_failureBoxOpen = false;
    QString m_invalidAnswer; // what was wrong with the running check's answer
};
