#pragma once

#include "InstallerRules.h"
#include "InstallerStore.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>

class EZubDBError;
class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class TAnyDBData;

// The installer part of the Online Updates page's update group: the two
// status labels (clients, stored installer), the update action button with
// its popup (upload, release, hold back, delete) and the box
// "Auto-install clients remotely". The page puts the controls into its grid
// beside its "Status:" and "Update file:" labels (placeInto). The rules live
// in InstallerRules; the statements in the data module.
//
// Every action needs a connected registry database and does nothing
// otherwise. A database error of an action goes to the database error box.
//
// An installer is stored on a worker (InstallerStore) while a progress box
// shows the bytes sent and the percentage; its Cancel stops the stream while
// the bytes go out (the store is one transaction, so nothing stays). The
// status refresh waits until the store has ended.
class InstallerControls : public QObject
{
    Q_OBJECT
public:
    // The widgets are children of parent (the update group).
    explicit InstallerControls(QWidget *parent);
    ~InstallerControls() override;

    // Adds the clients status to statusRow, the installer status with the
    // action button to fileRow and the box to checkRow, all in column.
    void placeInto(QGridLayout *grid, int statusRow, int fileRow, int checkRow, int column = 1);

    void setDataModule(TAnyDBData *dm) { m_dm = dm; }
    // The newest known Windows and Mac client versions (NewAppVer, NewAppVerMac).
    void setKnownVersions(std::function<int()> win, std::function<int()> mac);
    // Shows a database error of an action (default: a message box).
    void setDatabaseErrorBox(std::function<void(const EZubDBError &)> box) { m_errorBox = std::move(box); }

    // The box's state as saved in the settings (AutoInstall); setting it runs no statement.
    bool autoInstall() const;
    void setAutoInstall(bool on);

    // A stored Windows installer can be released: the release action shows
    // exactly then, the hold-back action exactly when not and the box is clear.
    bool CheckIsPush() const { return m_status.checkIsPush; }
    int CurrentWinInstVer() const { return m_status.winVersion; }
    int CurrentMacInstVer() const { return m_status.macVersion; }
    InstallerRules::Status status() const { return m_status; }

    // While an installer downloads, the installer status shows text 103,
    // the action button hides and the status refresh is skipped.
    void setDownloading(bool on);
    bool isDownloading() const { return m_downloading; }
    // While downloading: text 103 with the bytes received, the size and the
    // percentage (the size when it is known).
    void showDownloadProgress(qint64 received, qint64 total);
    // An installer is being stored (on the worker).
    bool isStoring() const { return m_store->busy(); }
    // The progress box of the running store (nullptr when none).
    QProgressDialog *storeProgress() const { return m_progress; }

    // The widgets, by their names of the page design.
    QLabel *UpdateStatusLbl1() const { return m_statusLbl1; }
    QLabel *UpdateStatusLbl2() const { return m_statusLbl2; }
    QToolButton *UpdActBtn() const { return m_actBtn; }
    QMenu *UpdActPopup() const { return m_popup; }
    QCheckBox *AutoInstallCheck() const { return m_autoInstallCheck; }
    QAction *UploadInstallerAct() const { return m_uploadAct; }
    QAction *PushInstAct() const { return m_pushAct; }
    QAction *UnPushAct() const { return m_unpushAct; }
    QAction *DelInstAct() const { return m_deleteAct; }

public Q_SLOTS:
    // Reads the stored installers and the outdated clients and shows them.
    void RefreshStatus();
    void UploadInstallerActExecute();
    void PushInstActExecute();
    void UnPushActExecute();
    void DelInstActExecute();
    void AutoInstallCheckClick();
    // A downloaded installer: its own "ProductVersion" (version when that is
    // unreadable) becomes the newest known client version, the installer is
    // stored and its file deleted once stored. True when the store started
    // (its end: storeFinished). With sha256 (the hash taken while
    // downloading) a file whose bytes differ is refused and removed, and the
    // stored value is checked against it.
    bool storeDownloadedInstaller(const QString &path, int version, const QByteArray &sha256 = QByteArray());

Q_SIGNALS:
    // The box was clicked (the settings keep AutoInstall).
    void autoInstallChanged(bool on);
    // A downloaded installer's version became the newest known Windows client version.
    void newClientVersionKnown(int version);
    // The popup opens and closes: the periodic client refresh holds off meanwhile.
    void popupOpened();
    void popupClosed();
    // A store has ended (stored: the installer is in the database).
    void storeFinished(bool stored);
    // Storing an installer failed with a database error (the error event).
    void databaseError(const QString &message);

protected:
    // Dialogs, replaced in tests. The chosen installer file; empty when none.
    virtual QString chooseInstallerFile();
    // The version typed for a file that is not ".exe"; false when cancelled.
    virtual bool askVersion(QString *answer);
    // A warning box with caption 403 and the text.
    virtual void showWarning(int textId);
    // The question before deleting (warning icon, No the default).
    virtual bool confirmDelete();

private:
    bool connected() const;
    void showError(const EZubDBError &e);
    // Runs a statement of an action; false after showing its error.
    bool runAction(const std::function<void()> &statement);
    void applyStatus();
    void openPopup();
    void store(const QString &fileName, int version);
    struct StoreJob {
        QString fileName;
        int version = 0;
        QByteArray sha256;
        bool downloaded = false;
    };
    bool startStore(const StoreJob &job);
    void storeProgressed(qint64 done, qint64 total);
    void storeDone(const InstallerStore::Outcome &outcome);

    QWidget *m_parent;
    TAnyDBData *m_dm = nullptr;
    std::function<int()> m_newAppVer;
    std::function<int()> m_newAppVerMac;
    std::function<void(const EZubDBError &)> m_errorBox;
    InstallerRules::Status m_status;
    bool m_downloading = false;
    InstallerStore *m_store;
    StoreJob m_job;                   // the running store
    QList<StoreJob> m_waiting;        // downloads that came meanwhile
    QPointer<QProgressDialog> m_progress;

    QLabel *m_statusLbl1;
    QLabel *m_statusLbl2;
    QWidget *m_fileRow;
    QToolButton *m_actBtn;
    QMenu *m_popup;
    QAction *m_uploadAct;
    QAction *m_pushAct;
    QAction *m_unpushAct;
    QAction *m_deleteAct;
    QCheckBox *m_autoInstallCheck;
};
