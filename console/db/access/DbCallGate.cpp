#include "DbCallGate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// How long the main thread waits for a call without an event loop, and for
// how long such waits may follow each other before the loop runs again.
constexpr int FastWaitMs = 2;
constexpr int FastWaitBudgetMs = 40;

std::atomic<DbCallGate::Waiter *> g_waiter{nullptr};
std::atomic<int> g_waiting{0};

// The gate's worker: one thread, started on first use, that runs the jobs
// in the order they were handed in.
class GateWorker
{
public:
    ~GateWorker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { loop(); });
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::thread m_thread;
    bool m_stop = false;
};

GateWorker &worker()
{
    static GateWorker w;
    return w;
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void DbCallGate::setWaiter(Waiter *waiter)
{
    g_waiter = waiter;
}

DbCallGate::Waiter *DbCallGate::waiter()
{
    return g_waiter;
}

bool DbCallGate::waiting()
{
    return g_waiting > 0;
}

bool DbCallGate::gatesThisThread()
{
    // While the application goes down there is no event loop to wait in.
    return g_waiter && onMainThread() && !QCoreApplication::closingDown();
}

void DbCallGate::run(const std::function<void()> &fn)
{
    Waiter *w = g_waiter;
    if (!w || !gatesThisThread()) {
        fn();
        return;
    }
    // The job's state lives on this stack frame: the wait below returns
    // only after the worker has finished with it.
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool waiterWaits = false; // the main thread waits in the waiter
        std::exception_ptr error;
    };
    State state;
    worker().post([&state, &fn, w] {
        std::exception_ptr error;
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        bool wake = false;
        {
            // Notified under the lock: once it is released the waiting
            // frame, and state with it, may be gone.
            std::lock_guard lock(state.mutex);
            state.error = error;
            state.done = true;
            wake = state.waiterWaits;
            state.finished.notify_all();
        }
        if (wake)
            w->wake();
    });

    // Most calls answer within a moment: those are waited for here, without
    // an event loop of their own, as long as the window's events were looked
    // at a moment ago. A run of many short calls (a conversion's rows) thus
    // costs little, and the event loop still runs every FastWaitBudgetMs.
    static QElapsedTimer sinceEventLoop;
    if (!sinceEventLoop.isValid())
        sinceEventLoop.start();
    bool done = false;
    if (sinceEventLoop.elapsed() < FastWaitBudgetMs) {
        std::unique_lock lock(state.mutex);
        done = state.finished.wait_for(lock, std::chrono::milliseconds(FastWaitMs), [&state] { return state.done; });
    }
    if (!done) {
        {
            std::lock_guard lock(state.mutex);
            state.waiterWaits = true;
        }
        ++g_waiting;
        w->wait([&state] {
            std::lock_guard lock(state.mutex);
            return state.done;
        });
        --g_waiting;
        sinceEventLoop.restart();
        // A waiter that gave up early (the application is going down) must
        // not leave the worker with a frame that is gone.
        std::unique_lock lock(state.mutex);
        state.finished.wait(lock, [&state] { return state.done; });
    }
    if (state.error)
        std::rethrow_exception(state.error);
}
