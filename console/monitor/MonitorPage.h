#pragma once

#include "ClientActions.h"
#include "ClientRules.h"
#include "ClientSnapshot.h"
#include "MonitorPageApi.h"

#include <QMessageBox>

#include <functional>
#include <memory>

class ClientFetcher;
class ClientGrid;
class ClientListModel;
class ClientListSync;
class ConsoleSettings;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class TAnyDBData;
class TSearchEdit;

// The Monitor page: the search edit, the Remove button, the clients counter,
// the client grid and its menus, and the actions on clients. The main window
// drives it through MonitorPageApi; the page follows the Firebird event
// "UPDATE1" itself.
class MonitorPage : public MonitorPageApi
{
    Q_OBJECT
public:
    MonitorPage(TAnyDBData *dm, ConsoleSettings *settings, bool doBlock, QWidget *parent = nullptr);
    ~MonitorPage() override;

    // MonitorPageApi
    void loadClients() override;
    void refreshClients() override;
    void clearClients() override;
    void setUiEnabled(bool enabled) override;
    int clientCount() const override { return m_clientsCount; }
    QWidget *gridWidget() const override;

    // Seams to the main window.
    // While it answers true (a connection attempt or an action that must not
    // be interrupted) refreshes do nothing.
    void setRefreshGuard(std::function<bool()> guard) { m_refreshGuard = std::move(guard); }
    // The database error box of the connection supervisor.
    void setDatabaseErrorBox(std::function<void(const EZubDBError &error)> box) { m_errorBox = std::move(box); }
    // The repair of the clients' rights (grants them the right to read the
    // database definitions); true on success.
    void setRightsRepair(std::function<bool()> repair) { m_rightsRepair = std::move(repair); }
    // Whether the data module reports an empty database identity key.
    void setEmptyIdentityKey(std::function<bool()> check) { m_emptyIdentityKey = std::move(check); }

    // The rights check after a refresh: offers the repair once per run when
    // a client lacks a right or the identity key is empty. The repair is a
    // SQL Server operation: it is offered only on that back-end.
    void CheckClientsState(bool clientLacksRights);
    bool rightsRepairAvailable() const;
    bool ShowPermsWarn = true;
    // A read of the client list runs or waits (tests and benchmarks wait
    // until it is false).
    bool readsPending() const;

    // The newest known client versions (NewAppVer, NewAppVerMac,
    // NewAppVerKTR): seeded from the settings' LastAppVer values, replaced by
    // the registry options after every connection, set by the update check.
    // The list's outdated marks follow them, and the settings hold the
    // current values for the write at close.
    ClientRules::NewestVersions newestVersions() const;
    void setNewestVersions(const ClientRules::NewestVersions &newest);
    // The update check reports the newest Windows client version.
    void setNewAppVer(int version);

    // The display names of the connected clients whose version this console
    // no longer supports (the warning at close).
    QStringList outdatedConnectedClients() const override;

    ClientListModel *model() const { return m_model; }
    ClientGrid *grid() const { return m_grid; }
    ClientActions *actions() const { return m_actions.get(); }
    TSearchEdit *searchEdit() const { return SearchEdit; }
    QLabel *clientsLabel() const { return ClientsCountLabel; }
    QGroupBox *informationGroup() const { return InfoGroup; }

    QAction *RemoveAct = nullptr;
    QAction *BlockAct = nullptr;
    QAction *UnblockAct = nullptr;
    QAction *SetMasterAct = nullptr;
    QAction *GlobalCfgAct = nullptr;
    QMenu *DisconnectedPopup = nullptr;

    // The actions' enabled and checked states from the selection.
    void updateActionStates();
    // The counter label and the count the information box follows, counted
    // on the main connection.
    void updateInformation();

protected:
    // Boxes; tests answer them.
    virtual bool askYesNo(int captionId, int textId, QMessageBox::Icon icon);
    virtual void showBox(int captionId, int textId, QMessageBox::Icon icon);
    // The confirmation before the configuration push, with its check box.
    virtual bool askWithDontShowAgain(int captionId, int textId, int checkTextId, bool *dontShowAgain);

private:
    // The main window takes the lost-connection path (queued).
    void reportLostConnection(const QString &message);
    bool connectionGivenUp() const;
    static const QString GivenUpText;
    QString text(int id) const;
    void OnDBEvent(QObject *source, const QString &eventName);
    void requestRefresh(bool checkRights);
    // A connection attempt or an action that must not be interrupted runs.
    bool refreshHeldOff() const;
    // A refresh that a guard held off is asked for again once the guard is
    // off (Firebird has no timer that would catch up).
    void refreshWhenUnguarded();
    void applySnapshot(std::shared_ptr<ClientSnapshot> snapshot);
    void showCounts(int clients, int connected);
    // The search edit's no-results state from the rows the filter leaves.
    void updateSearchState();
    void RemoveActExecute();
    void BlockActExecute();
    void UnblockActExecute();
    void SetMasterActExecute();
    void GlobalCfgActExecute();
    void showRowMenu(const QPoint &globalPos);
    void showDatabaseError(const EZubDBError &error);
    void showSyncError();

    TAnyDBData *m_dm;
    ConsoleSettings *m_settings;
    ClientListModel *m_model;
    std::unique_ptr<ClientListSync> m_sync;
    ClientFetcher *m_fetcher;
    std::unique_ptr<ClientActions> m_actions;
    ClientGrid *m_grid = nullptr;
    TSearchEdit *SearchEdit = nullptr;
    QGroupBox *InfoGroup = nullptr;
    QLabel *ClientsLbl = nullptr;
    QLabel *ClientsCountLabel = nullptr;
    QPushButton *RemoveBtn = nullptr;
    bool m_uiEnabled = false;
    bool m_refreshRetryPending = false;
    int m_clientsCount = 0;
    int m_connectedCount = 0;
    std::function<bool()> m_refreshGuard;
    std::function<void(const EZubDBError &)> m_errorBox;
    std::function<bool()> m_rightsRepair;
    std::function<bool()> m_emptyIdentityKey;
};
