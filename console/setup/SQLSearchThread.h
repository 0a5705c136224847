#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// The search for SQL Server instances on the network that fills the host list
// of the configuration wizard. Asks the SQL Server Browser services of the
// local networks (and of named hosts), and probes every named instance with a
// data module of its own before it reports it; default instances are not
// offered. Runs on its own thread; each usable named instance is reported
// through OnComputerFound, which reaches receivers on the main thread.
// Set the search up before start().
class TSQLSearchThread : public QThread
{
    Q_OBJECT
public:
    explicit TSQLSearchThread(QObject *parent = nullptr);
    ~TSQLSearchThread() override;

    // Hosts asked directly besides the broadcast (a name typed by the user).
    void setHosts(const QStringList &hosts) { fHosts = hosts; }
    // Whether the local networks are asked by broadcast (on by default).
    void setBroadcast(bool on) { fBroadcast = on; }
    // The Browser's UDP port, 1434 (tests use another).
    void setBrowserPort(quint16 port) { fBrowserPort = port; }
    // How long answers are awaited, in ms.
    void setListenTime(int ms) { fListenMs = ms; }
    // The probe of one instance ("host\instance"), called on the search
    // thread; true when it answers. Unset: CheckMSServerConnection of the
    // thread's own data module.
    void setProbe(std::function<bool(const QString &)> probe) { fProbe = std::move(probe); }

    // Why the search could not ask at all (after the thread finished).
    QString errorString() const { return fError; }

Q_SIGNALS:
    // One named instance ("host\instance") that answered the probe.
    void OnComputerFound(const QString &name);

protected:
    void run() override;

private:
    QStringList fHosts;
    bool fBroadcast = true;
    quint16 fBrowserPort;
    int fListenMs;
    std::function<bool(const QString &)> fProbe;
    QString fError;
};
