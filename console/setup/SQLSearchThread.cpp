/*
 * Runs one search on the worker thread: a SqlBrowserClient set up from the stored options lists
 * instances, each named instance is probed, and those that answer are emitted. The destructor asks
 * for interruption and waits, so run() has ended before the fields it reads go away.
 */
#include "SQLSearchThread.h"

#include "AnyDBDataU.h"
#include "SqlBrowserClient.h"

#include <memory>

TSQLSearchThread::TSQLSearchThread(QObject *parent)
    : QThread(parent), fBrowserPort(SqlBrowserClient::DefaultPort), fListenMs(SqlBrowserClient::DefaultListenMs)
{
}

TSQLSearchThread::~TSQLSearchThread()
{
    requestInterruption();
    wait();
}

void TSQLSearchThread::run()
{
    // The data module for the probes belongs to this thread: created here,
    // freed here.
    std::unique_ptr<TAnyDBData> db;
    std::function<bool(const QString &)> probe = fProbe;
    if (!probe) {
        db = std::make_unique<TAnyDBData>();
        // The lambda holds db by reference; db is declared first and outlives the search call
        // below, the only place probe is used.
        probe = [&db](const QString &name) { return db->CheckMSServerConnection(name); };
    }

    SqlBrowserClient browser;
    browser.setPort(fBrowserPort);
    browser.setHosts(fHosts);
    browser.setBroadcast(fBroadcast);
    browser.setListenTime(fListenMs);
    const auto stop = [this] { return isInterruptionRequested(); };
    const bool asked = browser.search(stop, [&](const SqlServerInstance &instance) {
        // Only named instances are offered.
        if (instance.isDefault() || isInterruptionRequested())
            return;
        const QString name = instance.name();
        if (probe(name))
            Q_EMIT OnComputerFound(name);
    });
    if (!asked)
        fError = browser.errorString();
}
