#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Firebird {
class IAttachment;
} // namespace Firebird

// Bounds the time a call on a remote Firebird attachment may wait for the
// server. A frozen server process keeps its TCP connection alive (the kernel
// still acknowledges), so neither the client library nor keepalive notices
// it. While a Scope is alive the watchdog's thread waits for the bound; when
// it expires, it aborts the attachment (cancelOperation with fb_cancel_abort
// closes the client's end of the connection), and the waiting call returns
// with a network read error. Scopes nest; only the outermost one counts.
class FirebirdReplyWatchdog
{
public:
    FirebirdReplyWatchdog() = default;
    ~FirebirdReplyWatchdog();
    FirebirdReplyWatchdog(const FirebirdReplyWatchdog &) = delete;
    FirebirdReplyWatchdog &operator=(const FirebirdReplyWatchdog &) = delete;

    // The attachment to abort and the bound in seconds; a null attachment
    // (closed, or opened in-process) switches the watchdog off.
    void watch(Firebird::IAttachment *attachment, int seconds);
    // A new bound for the calls that begin from now on.
    void setSeconds(int seconds);

    class Scope
    {
    public:
        explicit Scope(FirebirdReplyWatchdog &watchdog);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        // Whether the bound expired during this call (the attachment is lost).
        bool expired() const;

    private:
        FirebirdReplyWatchdog &m_watchdog;
    };

    int seconds() const;

private:
    void enter();
    void leave();
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    Firebird::IAttachment *m_attachment = nullptr;
    int m_seconds = 0;
    int m_depth = 0;
    unsigned m_round = 0; // changes with every outermost enter and leave
    std::chrono::steady_clock::time_point m_deadline;
    // The bound the thread waits for (max while it waits for none).
    std::chrono::steady_clock::time_point m_waitingUntil = std::chrono::steady_clock::time_point::max();
    bool m_expired = false;
    bool m_idle = false; // the thread waits without a bound
    bool m_stop = false;
};
