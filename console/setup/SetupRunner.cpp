#include "SetupRunner.h"

#include "AnyDBDataU.h"
#include "SetupReporter.h"

#include <QThread>

namespace {

// The run's reports, carried to the reporter's thread: progress lines
// without waiting, errors (which show a box) waiting for the box. The last
// line and the error end the run for the reporter; ended (called on the
// reporter's thread, with whether the run succeeded) notes it.
class GatedReporter : public SetupReporter
{
public:
    GatedReporter(MainThreadGate &gate, SetupReporter *target, std::function<void(bool)> ended)
        : m_gate(gate), m_target(target), m_ended(std::move(ended))
    {
    }

    void DoStatus(const QString &S, int StatusId, bool Done) override
    {
        SetupReporter *target = m_target;
        const std::function<void(bool)> ended = m_ended;
        m_gate.post([target, ended, S, StatusId, Done] {
            if (StatusId == SetupRun::Ready)
                ended(true);
            target->DoStatus(S, StatusId, Done);
        });
    }
    void DoError(const QString &S, int StatusId) override
    {
        m_gate.call([this, &S, StatusId] {
            m_ended(false);
            m_target->DoError(S, StatusId);
        });
    }

private:
    MainThreadGate &m_gate;
    SetupReporter *m_target;
    std::function<void(bool)> m_ended;
};

} // namespace

SetupRunner::SetupRunner(SetupReporter *reporter, QObject *parent)
    : QObject(parent), m_reporter(reporter), m_gate(std::make_unique<MainThreadGate>())
{
}

SetupRunner::~SetupRunner()
{
    // Nothing of the run reaches the window from here on; the worker ends
    // at its next report or hook.
    m_gate->close();
    wait();
    if (m_settingsApplied && m_console.restoreSettings)
        m_console.restoreSettings();
    m_settingsApplied = false;
}

void SetupRunner::wait()
{
    if (m_thread)
        m_thread->wait();
}

SetupRun::Console SetupRunner::workerConsole()
{
    MainThreadGate *gate = m_gate.get();
    const SetupRun::Console &c = m_console;
    SetupRun::Console w;
    // A hook of this thread, called from the worker and waited for.
    const auto here = [gate](auto fn) {
        return [gate, fn](auto &&...args) {
            return gate->call([&] { return fn(std::forward<decltype(args)>(args)...); });
        };
    };
    if (c.disconnect)
        w.disconnect = here(c.disconnect);
    w.windowsAccount = c.windowsAccount;
    w.applySettings = here(std::function<void(const SetupSettings &)>([this](const SetupSettings &s) {
        m_settingsApplied = true;
        if (m_console.applySettings)
            m_console.applySettings(s);
    }));
    w.restoreSettings = here(std::function<void()>([this] {
        m_settingsApplied = false;
        if (m_console.restoreSettings)
            m_console.restoreSettings();
    }));
    if (c.showPhrasesVersion) {
        const auto show = c.showPhrasesVersion;
        w.showPhrasesVersion = [gate, show](int version) { gate->post([show, version] { show(version); }); };
    }
    if (c.connect)
        w.connect = here(c.connect);
    w.checkExistingDatabase = c.checkExistingDatabase;
    if (c.showDatabaseError)
        w.showDatabaseError = here(c.showDatabaseError);
    return w;
}

bool SetupRunner::start(const SetupChoices &choices)
{
    if (m_running && !m_endReported)
        return false;
    // A run that has reported its end calls nothing more: it is leaving its
    // thread, and its own end is not this run's.
    wait();
    m_thread.reset();
    const int run = ++m_run;
    m_running = true;
    m_endReported = false;
    SetupRun::Console console = workerConsole();
    m_thread.reset(QThread::create([this, run, choices, console] {
        bool succeeded = false;
        {
            // The data module belongs to this thread: made and destroyed here.
            std::unique_ptr<TAnyDBData> dm = m_factory ? m_factory() : std::make_unique<TAnyDBData>();
            GatedReporter reporter(*m_gate, m_reporter, [this](bool succeeded) { endReported(succeeded); });
            try {
                succeeded = SetupRun(dm.get(), console, &reporter).run(choices);
            } catch (...) {
                // The window went away: nothing to report to.
            }
        }
        try {
            m_gate->post([this, run, succeeded] { settle(run, succeeded); });
        } catch (const MainThreadGate::Closed &) {
        }
    }));
    m_thread->setObjectName(QStringLiteral("SetupRun"));
    m_thread->start();
    return true;
}

void SetupRunner::endReported(bool succeeded)
{
    m_endReported = true;
    // The run's settings are the console's own now, even if the runner
    // goes before the run has left its thread.
    if (succeeded)
        m_settingsApplied = false;
}

void SetupRunner::settle(int run, bool succeeded)
{
    if (run != m_run)
        return;
    m_running = false;
    if (succeeded)
        m_settingsApplied = false;
    Q_EMIT finished(succeeded);
}
