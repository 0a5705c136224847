#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Keeps the window's thread from waiting on a database server. Once a
// waiter is installed (the console does so at start), every backend call
// made on the main thread runs on the gate's worker thread instead, while
// the main thread runs its event loop in the waiter (a busy sign, user input
// held back) until the call has finished. Calls made on other threads run
// where they are made. Errors reach the caller as if the call had run on
// its own thread. A call that answers within a couple of milliseconds is
// waited for without an event loop, as long as the loop ran a moment ago
// (a run of short calls stays cheap, and the window still answers).
//
// One worker serves every gated call, one at a time, in the order they were
// made, so two calls of one connection never run at once: a call made while
// the main thread already waits (a timer's work during the wait) queues
// behind the running one and waits in a nested loop.
class DbCallGate
{
public:
    class Waiter
    {
    public:
        virtual ~Waiter() = default;
        // Main thread: returns once finished() holds, keeping the event
        // loop running meanwhile. finished() may be asked at any time.
        virtual void wait(const std::function<bool()> &finished) = 0;
        // Any thread: a call has finished; the waiting loops look again.
        virtual void wake() = 0;
    };

    // The waiter of the main thread; nullptr: every call runs inline (the
    // command-line program, the service, most tests).
    static void setWaiter(Waiter *waiter);
    static Waiter *waiter();
    // Whether the main thread waits for a gated call right now: periodic
    // work skips its turn rather than queue behind a slow server.
    static bool waiting();
    // Whether calls on this thread are gated (main thread, waiter installed).
    static bool gatesThisThread();

    // Runs fn on the worker when this thread is gated, else here.
    static void run(const std::function<void()> &fn);

    template <typename F>
    static auto call(F &&fn) -> decltype(fn())
    {
        using R = decltype(fn());
        if (!gatesThisThread())
            return fn();
        if constexpr (std::is_void_v<R>) {
            run([&] { fn(); });
        } else {
            std::optional<R> result;
            run([&] { result.emplace(fn()); });
            return std::move(*result);
        }
    }
};
