#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a session that ends, a service manager
// or a terminal that stops the program) into the signal received() on the
// thread that created the object, so that the program ends the way it ends
// normally: the console as when its window is closed (settings written,
// connections closed), the connect service by leaving its event loop.
//
// The handler only writes the signal number into a socket pair (the one thing
// a signal handler may safely do); a socket notifier reads it in the event
// loop. The Firebird client library installs handlers of its own for SIGINT
// and SIGTERM that close every attachment but leave the process running;
// installing ours at start-up keeps the console in charge of its end.
// One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override; // restores the default actions

    bool installed() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
