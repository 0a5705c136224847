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
//
// Another thread may give the attachment up at any time (interrupt): the
// same abort, at once. Once aborted, the attachment stays lost: every later
// call fails without reaching the network (lost()).
class FirebirdReplyWatchdog
{
public:
    // How the watched attachment reaches its database.
    enum class Link {
        Remote,    // over TCP: bounded, aborted when the bound runs out
        InProcess, // the embedded engine: nothing to wait for, no bound
    };
    // Why a remote attachment was aborted.
    enum class Loss {
        None,
        ReplyTimeout, // the bound ran out
        Interrupted,  // interrupt()
    };

    FirebirdReplyWatchdog() = default;
    ~FirebirdReplyWatchdog();
    FirebirdReplyWatchdog(const FirebirdReplyWatchdog &) = delete;
    FirebirdReplyWatchdog &operator=(const FirebirdReplyWatchdog &) = delete;

    // The attachment to abort and the bound in seconds; a null attachment
    // (closed) switches the watchdog off. An in-process attachment has no
    // bound; the watchdog keeps it only for interrupt().
    void watch(Firebird::IAttachment *attachment, int seconds, Link link = Link::Remote);
    // A new bound for the calls that begin from now on.
    void setSeconds(int seconds);

    // Thread-safe. Remote: aborts the attachment now, whether a call waits
    // or not, and returns true (the connection is lost). In-process: raises
    // a cancel (fb_cancel_raise) in the call under way, if any, and returns
    // false: the call fails as cancelled, the attachment stays usable (a
    // call that leaves the engine just as the cancel is raised may leave it
    // to the attachment's next call). Returns false as well when nothing is
    // watched.
    bool interrupt();
    // Why the watched attachment was aborted (None while it works).
    Loss lost() const;

    class Scope
    {
    public:
        explicit Scope(FirebirdReplyWatchdog &watchdog);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        // Whether the attachment was aborted, during this call or before.
        Loss lost() const;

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
    // Aborts the remote attachment; m_mutex is held.
    void abortLocked(Loss why);

    Firebird::IAttachment *m_attachment = nullptr;
    Link m_link = Link::Remote;
    Loss m_loss = Loss::None;
    int m_seconds = 0;
    int m_depth = 0;
    unsigned m_round = 0; // changes with every outermost enter and leave
    std::chrono::steady_clock::time_point m_deadline;
    // The bound the thread waits for (max while it waits for none).
    std::chrono::steady_clock::time_point m_waitingUntil = std::chrono::steady_clock::time_point::max();
    bool m_idle = false; // the thread waits without a bound
    bool m_stop = false;
};
