#include "FirebirdReplyWatchdog.h"

#include "FirebirdErrors.h"

#include <firebird/Interface.h>
#include <ibase.h>

FirebirdReplyWatchdog::~FirebirdReplyWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_attachment)
        m_attachment->release();
}

void FirebirdReplyWatchdog::watch(Firebird::IAttachment *attachment, int seconds, Link link)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The watchdog holds its own reference: a detach that releases the
    // caller's reference while the bound runs out (or while another thread
    // interrupts) leaves a valid interface.
    if (attachment)
        attachment->addRef();
    if (m_attachment)
        m_attachment->release();
    m_attachment = attachment;
    m_link = link;
    m_loss = Loss::None;
    m_seconds = seconds;
    if (attachment && link == Link::Remote && !m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void FirebirdReplyWatchdog::abortLocked(Loss why)
{
    if (m_loss != Loss::None)
        return; // aborted already
    m_loss = why;
    Firebird::IStatus *status = FirebirdErrors::master()->getStatus();
    Firebird::CheckStatusWrapper check(status);
    m_attachment->cancelOperation(&check, fb_cancel_abort);
    status->dispose();
}

bool FirebirdReplyWatchdog::interrupt()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_attachment)
        return false;
    if (m_link == Link::Remote) {
        // Closing the client's end returns at once, frozen server or not;
        // the waiting call (or the next one) fails with a network error.
        abortLocked(Loss::Interrupted);
        return true;
    }
    // The embedded engine checks for a raised cancel while it works and
    // at the start of the next call: raised only while a call is under way.
    if (m_depth > 0) {
        Firebird::IStatus *status = FirebirdErrors::master()->getStatus();
        Firebird::CheckStatusWrapper check(status);
        m_attachment->cancelOperation(&check, fb_cancel_raise);
        status->dispose();
    }
    return false;
}

FirebirdReplyWatchdog::Loss FirebirdReplyWatchdog::lost() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loss;
}

void FirebirdReplyWatchdog::setSeconds(int seconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seconds = seconds;
}

int FirebirdReplyWatchdog::seconds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seconds;
}

void FirebirdReplyWatchdog::enter()
{
    // Every fetch of a row passes here: the watchdog's thread is woken only
    // when it sleeps without a bound. While it waits for an earlier call's
    // bound, it finds the later bound of this call when it wakes.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_depth++ > 0)
        return;
    ++m_round;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_seconds);
    // The bound may have been lowered since (the end of long work): a thread
    // that waits for a later bound than this call's is woken as well.
    if (m_idle || m_deadline < m_waitingUntil)
        m_wake.notify_all();
}

void FirebirdReplyWatchdog::leave()
{
    // Waits while the watchdog's thread aborts the attachment: once the call
    // has left, nothing touches the attachment behind the caller's back. The
    // thread is not woken: when its bound runs out it sees that the call it
    // waited for has left.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_depth > 0)
        return;
    ++m_round;
}

void FirebirdReplyWatchdog::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        // No call under way, or this one's attachment is aborted already.
        if (m_depth == 0 || !m_attachment || m_link != Link::Remote || m_seconds <= 0 || m_loss != Loss::None) {
            m_idle = true;
            m_wake.wait(lock);
            m_idle = false;
            continue;
        }
        const unsigned round = m_round;
        const auto deadline = m_deadline;
        m_waitingUntil = deadline;
        const bool woken = m_wake.wait_until(lock, deadline, [&] { return m_stop || m_deadline < deadline; });
        m_waitingUntil = std::chrono::steady_clock::time_point::max();
        if (m_stop)
            break;
        if (woken)
            continue; // a later call has an earlier bound
        // The call waited for left; a later one has a later bound.
        if (m_round != round || m_depth == 0)
            continue;
        // The call is still waiting: close the connection under it.
        abortLocked(Loss::ReplyTimeout);
    }
}

FirebirdReplyWatchdog::Scope::Scope(FirebirdReplyWatchdog &watchdog) : m_watchdog(watchdog)
{
    m_watchdog.enter();
}

FirebirdReplyWatchdog::Scope::~Scope()
{
    m_watchdog.leave();
}

FirebirdReplyWatchdog::Loss FirebirdReplyWatchdog::Scope::lost() const
{
    return m_watchdog.lost();
}
