#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

// The way from a worker thread to the thread that made the gate (the main
// thread, where the widgets live): call() runs a function there and waits
// for its result (a question to the user, a store into the console's
// settings), post() runs one there without waiting (a progress line). Both
// keep their order. On the gate's own thread both run the function at once.
//
// close() (on the gate's thread) shuts the way: functions still waiting to
// run are dropped, and a worker waiting in call(), or calling later, gets
// MainThreadGate::Closed, so that it ends its work without touching a
// window that is gone.
class MainThreadGate
{
public:
    struct Closed : std::exception {
        const char *what() const noexcept override { return "The window of the work has been closed."; }
    };

    MainThreadGate();
    ~MainThreadGate(); // closes
    Q_DISABLE_COPY(MainThreadGate)

    template <typename F>
    auto call(F &&fn) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if (onGateThread())
            return fn();
        auto promise = std::make_shared<std::promise<R>>();
        std::future<R> result = promise->get_future();
        // The queued function holds the only reference: dropped unrun, it
        // breaks the promise.
        enqueue([promise = std::move(promise), &fn] {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    promise->set_value();
                } else {
                    promise->set_value(fn());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        try {
            return result.get();
        } catch (const std::future_error &) {
            // Dropped unrun: the gate was closed.
            throw Closed();
        }
    }

    void post(std::function<void()> fn);

    // No more calls; pending ones are dropped. Only on the gate's thread.
    void close();
    bool isClosed() const;

private:
    bool onGateThread() const;
    // Queues fn on the gate's thread; throws Closed when the gate is closed.
    void enqueue(std::function<void()> fn);

    mutable QMutex m_mutex;
    // The receiver of the queued functions; deleting it drops those that
    // have not run yet.
    QObject *m_context;
    QThread *m_thread;
};
