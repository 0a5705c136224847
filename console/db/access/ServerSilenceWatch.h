#pragma once

#include "ConnectionParams.h"
#include "DbTypes.h"

#include <QHash>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class GatedBackend;

// Notices a database server that has stopped answering, within seconds and
// without any thread of the console waiting on it: while a call of a gated
// connection has waited longer than ProbeAfterMs, the watch's own thread
// opens a fresh connection to the same server with short limits. When that
// fails as a lost connection (a frozen or unreachable server), the waiting
// calls on that server are interrupted and fail as ekServerGone, so that the
// console takes the lost-connection path. A server that answers the probe is
// only slow: its calls go on under their own limits.
class ServerSilenceWatch
{
public:
    static constexpr int ProbeAfterMs = 1500;
    static constexpr int ProbeLimitSeconds = 3;
    // A server found silent is taken as silent this long without a new probe.
    static constexpr int SilentForMs = 5000;

    // Whether the server at params answers; true or false, never throws.
    using Probe = std::function<bool(TDriverType type, const ConnectionParams &params)>;

    static ServerSilenceWatch &instance();
    ~ServerSilenceWatch();

    // Tests: another probe (empty: the real one) and other times.
    void setProbe(Probe probe);
    void setTimes(int probeAfterMs, int silentForMs);

    // The gated backends' bookkeeping.
    void add(GatedBackend *backend);
    void remove(GatedBackend *backend);
    // The connection's target once it is open; remote: whether a server
    // can go silent on it at all (not SQLite, not embedded Firebird).
    void setTarget(GatedBackend *backend, TDriverType type, const ConnectionParams &params, bool remote);
    // How the watch gives a connection up: its owner's interrupt (so that
    // the owner knows the connection is lost and opens it again), else the
    // backend's own.
    void setInterruptHandler(GatedBackend *backend, std::function<void()> handler);
    // A call began (wakes the watch).
    void callStarted();

    // The real probe: opens and closes an engine backend with the login and
    // reply limits cut to ProbeLimitSeconds.
    static bool probeServer(TDriverType type, const ConnectionParams &params);
    // The key that tells servers apart (back-end, server, port).
    static QString serverKey(TDriverType type, const ConnectionParams &params);

private:
    ServerSilenceWatch() = default;
    void loop();

    struct Entry {
        TDriverType type = dtFirebird;
        ConnectionParams params;
        bool remote = false;
        quint64 probedCall = 0; // the call number last probed for
        std::function<void()> interrupt;
    };
    void interruptEntry(GatedBackend *backend, const Entry &entry);
    // Under m_mutex.
    bool anyCallInFlight() const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_idle{false}; // the watch sleeps until a call begins
    bool m_stop = false;
    QHash<GatedBackend *, Entry> m_entries;
    QHash<QString, qint64> m_silentSince; // server key → when found silent
    Probe m_probe;
    int m_probeAfterMs = ProbeAfterMs;
    int m_silentForMs = SilentForMs;
};
