#pragma once

#include <QThread>

// The search for SQL Server instances on the network that fills the host list
// of the configuration wizard. Runs on its own thread with a data module of
// its own for the connection probes; each usable named instance is reported
// through OnComputerFound, which reaches receivers on the main thread.
class TSQLSearchThread : public QThread
{
    Q_OBJECT
public:
    explicit TSQLSearchThread(QObject *parent = nullptr);
    ~TSQLSearchThread() override;

Q_SIGNALS:
    // One named instance ("host\instance") that answered the probe.
    void OnComputerFound(const QString &name);

protected:
    void run() override;
};
