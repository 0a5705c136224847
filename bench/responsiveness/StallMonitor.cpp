/*
 * Runs a probe thread that posts a queued call to the monitor's thread every m_periodMs. It
 * records the largest delay between posting and running, with the phase current at posting.
 * m_outstanding keeps at most one probe in flight, and m_mutex guards the phase and results that
 * both threads share. start resets the results and launches the thread; stop joins it and then
 * delivers the last posted probe.
 */
#include "StallMonitor.h"

#include <QCoreApplication>
#include <QMetaObject>

StallMonitor::StallMonitor(int periodMs, QObject *parent) : QObject(parent), m_periodMs(periodMs) {}

StallMonitor::~StallMonitor()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

qint64 StallMonitor::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void StallMonitor::start()
{
    if (m_running)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_longest = 0;
        m_longestPhase.clear();
        m_probes = 0;
    }
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void StallMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_thread.join();
    // The probe posted last runs here (the main thread answers now).
    QCoreApplication::sendPostedEvents(this);
}

void StallMonitor::setPhase(const QString &phase)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_phase = phase;
}

qint64 StallMonitor::longestMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_longest;
}

QString StallMonitor::longestPhase() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_longestPhase;
}

void StallMonitor::run()
{
    while (m_running) {
        // exchange sets the flag and returns its old value, so a probe is posted only after
        // probeArrived cleared the previous one.
        if (!m_outstanding.exchange(true)) {
            const qint64 postedAt = nowMs();
            QString phase;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                phase = m_phase;
            }
            QMetaObject::invokeMethod(
                this, [this, postedAt, phase] { probeArrived(postedAt, phase); }, Qt::QueuedConnection);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_periodMs));
    }
}

void StallMonitor::probeArrived(qint64 postedAt, const QString &phase)
{
    // On a steady clock: a probe posted at 1000 ms that runs at 1350 ms counts as 350 ms late.
    const qint64 late = nowMs() - postedAt;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_probes;
        if (late > m_longest) {
            m_longest = late;
            m_longestPhase = phase;
        }
    }
    m_outstanding = false;
}
