#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// Measures how long the main thread's event loop stops answering: a thread
// of its own posts a probe to the main thread every period and notes how
// late it runs. A probe is posted only after the previous one ran, so a
// stall of S ms shows as one probe about S ms late. Nested event loops
// (modal dialogs, processEvents) answer probes as they answer the window
// system, so they do not count as stalls.
class StallMonitor : public QObject
{
    Q_OBJECT
public:
    explicit StallMonitor(int periodMs = 20, QObject *parent = nullptr);
    ~StallMonitor() override;

    void start();
    // Stops probing; a probe still waiting is counted as it runs now.
    void stop();

    // What the main thread is doing (set by the driver); the longest stall
    // is reported with the phase that was current when its probe was posted.
    void setPhase(const QString &phase);

    qint64 longestMs() const;
    QString longestPhase() const;
    int probes() const { return m_probes; }

private:
    using Clock = std::chrono::steady_clock;
    static qint64 nowMs();
    void run();
    void probeArrived(qint64 postedAt, const QString &phase);

    const int m_periodMs;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_outstanding{false};
    mutable std::mutex m_mutex;
    QString m_phase;
    qint64 m_longest = 0;
    QString m_longestPhase;
    int m_probes = 0;
};
