#pragma once

#include "MainWindowPage.h"

#include <QString>
#include <QStringList>

// The Monitor page as the main window sees it. The page itself (client list,
// grid, search edit, Remove button, actions) lives in console/monitor/; the
// main window only installs one instance with TscmMain::installPage()
// and drives it through this interface. All calls run on the main thread.
//
// The page is given its data module by its own constructor (the main window's
// TAnyDBData); the main window never reaches into the page's widgets.
class MonitorPageApi : public MainWindowPage
{
    Q_OBJECT
public:
    using MainWindowPage::MainWindowPage;
    ~MonitorPageApi() override = default;

    MainPage pageId() const final { return MainPage::Monitor; }
    // Becoming active refreshes the clients.
    void pageActivated() override { refreshClients(); }

    // First load of the client list after a successful connection (reads the
    // registry options and the clients). On Firebird the page follows the
    // database event "UPDATE1" itself; for every other back-end the main
    // window starts its UpdateClientsTimer after this call and calls
    // refreshClients() on each tick while the interface is enabled. The page
    // may read the rows away from the main thread and show them when they
    // arrive.
    virtual void loadClients() = 0;
    // One refresh (the UpdateClientsTimer tick, the page becoming active),
    // applied when its rows have been read. A database error met there is
    // reported by databaseErrorDuringRefresh() and not shown in a box.
    virtual void refreshClients() = 0;
    // Forget all clients (connection gone or changed).
    virtual void clearClients() = 0;
    // Follows the main window's UIEnabled state.
    void setUiEnabled(bool enabled) override = 0;
    // The number of clients currently listed (the information box over the
    // grid is shown only while it is 0).
    virtual int clientCount() const = 0;
    // The grid the information box is centred in (may be the page itself).
    virtual QWidget *gridWidget() const = 0;
    // Widen the last visible column when the columns are narrower than the
    // grid (part of the window layout); default: nothing.
    virtual void adjustLastColumn() {}
    // The display names of the connected clients whose client version is
    // below the minimum this console supports (the warning at close);
    // default: none.
    virtual QStringList outdatedConnectedClients() const { return {}; }

Q_SIGNALS:
    // A refresh met a database error: the main window runs its
    // connection-lost path (disable the interface, start reconnecting).
    // Emit it queued-safe: the receiver may tear the connection down.
    void databaseErrorDuringRefresh(const QString &message);
    // The clients count changed (information box and counters follow).
    void clientCountChanged(int count);
};
