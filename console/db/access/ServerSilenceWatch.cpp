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

void ServerSilenceWatch::callStarted()
{
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { loop(); });
    m_wake.notify_all();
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
        // Calls that have waited long enough, one server at a time.
        const qint64 now = watchNowMs();
        GatedBackend *due = nullptr;
        bool anyInFlight = false;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            const auto &state = *it.key()->callState();
            const qint64 started = state.startedMs;
            if (!it->remote || started == 0)
                continue;
            anyInFlight = true;
            if (now - started >= m_probeAfterMs && it->probedCall != state.number) {
                due = it.key();
                break;
            }
        }
        if (!due) {
            if (anyInFlight)
                m_wake.wait_for(lock, std::chrono::milliseconds(ScanIntervalMs));
            else
                m_wake.wait(lock);
            continue;
        }

        Entry &entry = m_entries[due];
        const quint64 call = due->callState()->number;
        entry.probedCall = call;
        const TDriverType type = entry.type;
        const ConnectionParams params = entry.params;
        const QString key = serverKey(type, params);
        bool silent = false;
        const auto known = m_silentSince.constFind(key);
        if (known != m_silentSince.constEnd() && now - *known < m_silentForMs) {
            silent = true;
        } else {
            const Probe probe = m_probe;
            lock.unlock();
            const bool answered = probe ? probe(type, params) : probeServer(type, params);
            lock.lock();
            silent = !answered;
            if (silent)
                m_silentSince.insert(key, watchNowMs());
        }
        if (!silent)
            continue;
        // Every call still waiting on that server ends now.
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->remote && it.key()->callState()->startedMs != 0 && serverKey(it->type, it->params) == key) {
                it->probedCall = it.key()->callState()->number;
                it.key()->interrupt();
            }
        }
    }
}
