#include "ServerSilenceWatch.h"

#include "DbBackend.h"
#include "DbException.h"
#include "GatedBackend.h"

#include <chrono>

namespace {

qint64 watchNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int ScanIntervalMs = 250;

} // namespace

ServerSilenceWatch &ServerSilenceWatch::instance()
{
    static ServerSilenceWatch watch;
    return watch;
}

ServerSilenceWatch::~ServerSilenceWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ServerSilenceWatch::setProbe(Probe probe)
{
    std::lock_guard lock(m_mutex);
    m_probe = std::move(probe);
}

void ServerSilenceWatch::setTimes(int probeAfterMs, int silentForMs)
{
    std::lock_guard lock(m_mutex);
    m_probeAfterMs = probeAfterMs;
    m_silentForMs = silentForMs;
}

void ServerSilenceWatch::add(GatedBackend *backend)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert(backend, Entry{});
}

void ServerSilenceWatch::remove(GatedBackend *backend)
{
    // Waits while the watch interrupts this backend (under the lock).
    std::lock_guard lock(m_mutex);
    m_entries.remove(backend);
}

void ServerSilenceWatch::setTarget(GatedBackend *backend, TDriverType type, const ConnectionParams &params,
                                   bool remote)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(backend);
    if (it == m_entries.end())
        return;
    it->type = type;
    it->params = params;
    it->remote = remote;
}

void ServerSilenceWatch::setInterruptHandler(GatedBackend *backend, std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(backend);
    if (it != m_entries.end())
        it->interrupt = std::move(handler);
}

void ServerSilenceWatch::interruptEntry(GatedBackend *backend, const Entry &entry)
{
    if (entry.interrupt)
        entry.interrupt();
    else
        backend->interrupt();
}

void ServerSilenceWatch::callStarted()
{
    // Every call of a gated connection comes here (a value read included),
    // so the lock is taken only when the watch must start or wake: the call
    // has stored its start before this reads m_idle, and the watch stores
    // m_idle before it looks at the calls once more (both sequentially
    // consistent), so one of them sees the other.
    if (m_running.load() && !m_idle.load())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { loop(); });
        m_running = true;
    }
    m_wake.notify_all();
}

bool ServerSilenceWatch::anyCallInFlight() const
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->remote && it.key()->callState()->startedMs != 0)
            return true;
    }
    return false;
}

QString ServerSilenceWatch::serverKey(TDriverType type, const ConnectionParams &params)
{
    return QString::number(int(type)) + u'|' + params.value(QStringLiteral("Server")) + u'|'
           + params.value(QStringLiteral("Port")) + u'|'
           + (type == dtFirebird ? params.value(QStringLiteral("Database")).section(u':', 0, 0) : QString());
}

bool ServerSilenceWatch::probeServer(TDriverType type, const ConnectionParams &params)
{
    ConnectionParams p = params;
    p.set(QStringLiteral("LoginTimeout"), QString::number(ProbeLimitSeconds));
    p.set(QStringLiteral("ReplyTimeout"), QString::number(ProbeLimitSeconds));
    try {
        std::unique_ptr<DbBackend> engine = DbBackend::createEngine(type);
        engine->open(p);
        engine->close();
        return true;
    } catch (const DbException &e) {
        // Only a connection that could not be made or was not answered
        // counts as silence; a refusal (login, limits) is an answer.
        return e.kind() != TDBErrorKind::ekServerGone;
    } catch (...) {
        return true;
    }
}

void ServerSilenceWatch::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        const qint64 now = watchNowMs();
        // Calls on a server found silent a moment ago end at once; calls
        // that have waited long enough are probed for, one server at a time.
        GatedBackend *due = nullptr;
        bool anyInFlight = false;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const auto &state = *it.key()->callState();
            if (!it->remote || state.startedMs == 0)
                continue;
            anyInFlight = true;
            const auto known = m_silentSince.constFind(serverKey(it->type, it->params));
            if (known != m_silentSince.constEnd() && now - *known < m_silentForMs) {
                if (it->probedCall != state.number) {
                    it->probedCall = state.number;
                    interruptEntry(it.key(), *it);
                }
                continue;
            }
            if (!due && now - state.startedMs >= m_probeAfterMs && it->probedCall != state.number)
                due = it.key();
        }
        if (!due) {
            if (anyInFlight) {
                m_wake.wait_for(lock, std::chrono::milliseconds(ScanIntervalMs));
            } else {
                m_idle = true;
                if (!anyCallInFlight())
                    m_wake.wait(lock);
                m_idle = false;
            }
            continue;
        }

        Entry &entry = m_entries[due];
        entry.probedCall = due->callState()->number;
        const TDriverType type = entry.type;
        const ConnectionParams params = entry.params;
        const Probe probe = m_probe;
        lock.unlock();
        const bool answered = probe ? probe(type, params) : probeServer(type, params);
        lock.lock();
        if (!answered) {
            // The next scan ends every call still waiting on that server.
            m_silentSince.insert(serverKey(type, params), watchNowMs());
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it.key() == due && it->probedCall == due->callState()->number)
                    it->probedCall = 0;
            }
        }
    }
}
