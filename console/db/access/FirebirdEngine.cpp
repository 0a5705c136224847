#include "FirebirdEngine.h"

#include "FirebirdErrors.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>

namespace {

constexpr int ProgramSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::mutex g_firstAttach;
std::atomic<bool> g_used{false};
// Set once the library has set its signal handlers (and they were put back).
std::atomic<bool> g_signalsTaken{false};

struct SignalActions
{
    struct sigaction action[std::size(ProgramSignals)];

    static SignalActions current()
    {
        SignalActions s;
        for (std::size_t i = 0; i < std::size(ProgramSignals); ++i)
            ::sigaction(ProgramSignals[i], nullptr, &s.action[i]);
        return s;
    }

    // Puts back every action that differs from the current one; true when
    // any did.
    bool restore() const
    {
        bool changed = false;
        for (std::size_t i = 0; i < std::size(ProgramSignals); ++i) {
            struct sigaction now = {};
            ::sigaction(ProgramSignals[i], nullptr, &now);
            const bool sameHandler = (now.sa_flags & SA_SIGINFO) == (action[i].sa_flags & SA_SIGINFO)
                && ((now.sa_flags & SA_SIGINFO) ? now.sa_sigaction == action[i].sa_sigaction
                                                : now.sa_handler == action[i].sa_handler);
            if (!sameHandler) {
                ::sigaction(ProgramSignals[i], &action[i], nullptr);
                changed = true;
            }
        }
        return changed;
    }
};

} // namespace

void FirebirdEngine::keepProgramSignals(const std::function<void()> &start)
{
    g_used = true;
    if (g_signalsTaken) {
        start();
        return;
    }
    std::lock_guard<std::mutex> lock(g_firstAttach);
    if (g_signalsTaken) {
        start();
        return;
    }
    const SignalActions before = SignalActions::current();
    try {
        start();
    } catch (...) {
        if (before.restore())
            g_signalsTaken = true;
        throw;
    }
    if (before.restore())
        g_signalsTaken = true;
}

void FirebirdEngine::prepare()
{
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    for (int number : ProgramSignals)
        sigaddset(&held, number);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    keepProgramSignals([] {
        // Expected to fail: only the set-up on the way matters.
        Firebird::IMaster *master = FirebirdErrors::master();
        Firebird::IStatus *status = master->getStatus();
        Firebird::CheckStatusWrapper st(status);
        Firebird::IXpbBuilder *dpb = master->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        if (!st.isEmpty() || !dpb) {
            status->dispose();
            return;
        }
        dpb->insertString(&st, isc_dpb_config, "Providers = Engine12");
        Firebird::IProvider *provider = master->getDispatcher();
        Firebird::IAttachment *attachment = provider->attachDatabase(
            &st, "/dev/null/zubvantry-engine-start.fdb", dpb->getBufferLength(&st), dpb->getBuffer(&st));
        if (attachment)
            attachment->detach(&st);
        provider->release();
        dpb->dispose();
        status->dispose();
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool FirebirdEngine::used()
{
    return g_used;
}

bool FirebirdEngine::shutdown(unsigned timeoutMs)
{
    if (!g_used)
        return true;
    // fb_shutdown() is the library's ordered end: attachments, then the
    // providers (the embedded engine among them), then the callbacks that
    // end the library's own threads. A shutdown already under way waits
    // for the first to finish.
    return ::fb_shutdown(timeoutMs, fb_shutrsn_app_stopped) == 0; // FB_SUCCESS
}
