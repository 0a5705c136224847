#pragma once

#include "TConnectionTarget.h"
#include "ConnectDecisions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class ConnectionUi;
class ConsoleSettings;
class QThread;
class QTimer;
class TAnyDBData;

// Keeps the console's administrative connection to the client registry
// database: the connection step with its login dialog loop, the background
// attempt (a probe on a worker thread with a data module of its own), the
// reconnect timer and the lost-connection path. No widgets: everything the
// user sees goes through ConnectionUi.
class ConnectionSupervisor : public QObject
{
    Q_OBJECT
public:
    // The name and the fixed password of the console's own administrative login.
    static QString adminLoginName();

    ConnectionSupervisor(TAnyDBData *dataModule, ConsoleSettings *settings, ConnectionUi *ui,
                         QTimer *reconnectTimer, QObject *parent = nullptr);
    ~ConnectionSupervisor() override; // waits for a running probe

    // The connection step. Returns true when connected. Raises EZubException
    // with text 427, the kind text of the last database error and its message
    // when the open fails for any reason the step does not answer itself.
    // Whenever it ends without a connection the interface is disabled and the
    // reconnect timer runs.
    bool Connect(const QString &location, QString userName, QString password);

    // The background attempt. callback (may be empty) receives the enabled
    // state once the attempt has finished.
    void TryConnectInBackground(std::function<void(bool)> callback = {});
    bool probeRunning() const { return !fProbeThread.isNull(); }

    // The connection is gone: disable the interface, start reconnecting.
    void ConnectionLost();

    // The reconnect timer's tick (connected to its timeout by the owner).
    void ReconnectTimerTimer();

    // Creates a server login with a system account: (login, password, server,
    // database on that server, system user, system password, osAuth,
    // administrator) → success. The
    // program wires it to the data module's create-login operation; unset,
    // the console assumes its administrative login is already in place.
    std::function<bool(const QString &, const QString &, const QString &, const QString &, const QString &,
                       const QString &, bool, bool)>
        CreateUser;

    // The open of the registry database (tests replace it to script results).
    std::function<int(const QString &location, const QString &user, const QString &password, bool canUpdate)>
        OpenLicense;

    // The probe body: opens and closes a connection with the parameters on a
    // data module of its own; any error counts as failure. Runs on the
    // calling thread.
    static bool probe(const TConnectionTarget &params);

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    int openLicense(const QString &location, const QString &user, const QString &password, bool canUpdate);
    void setUpOwnLogins(const QString &location);
    // Text 427, the kind text of the data module's last error and its message.
    QString failureText() const;
    // No connection: the interface disabled, the reconnect timer running.
    void enterDisconnected();
    void probeFinished(bool opened, std::function<void(bool)> callback);

    TAnyDBData *fDb;
    ConsoleSettings *fSettings;
    ConnectionUi *fUi;
    QTimer *fReconnectTimer;
    QPointer<QThread> fProbeThread;
};
