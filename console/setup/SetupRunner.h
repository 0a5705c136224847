#pragma once

#include "MainThreadGate.h"
#include "SetupChoices.h"
#include "SetupRun.h"

#include <QObject>

#include <functional>
#include <memory>

class QThread;
class SetupReporter;
class TAnyDBData;

// Runs the set-up run on a worker thread with a data module of its own, so
// that the wizard's window keeps answering while servers are contacted and
// databases are made. The run's progress and errors reach the reporter (the
// wizard) on the runner's thread, in order; the console's hooks run there
// too, and the worker waits for them (the login dialog of the connection
// step, the database error box, the settings). One run at a time.
//
// Destroying the runner while a run works shuts the way back (see
// MainThreadGate): the run stops at its next report or hook, the console's
// settings are put back if the run had given it its own, and the destructor
// waits for the worker to end.
class SetupRunner : public QObject
{
    Q_OBJECT
public:
    explicit SetupRunner(SetupReporter *reporter, QObject *parent = nullptr);
    ~SetupRunner() override;

    // The console's hooks. windowsAccount and checkExistingDatabase are
    // called on the worker (they work without widgets, or reach the window
    // through gate()); all others on the runner's thread.
    void setConsole(SetupRun::Console console) { m_console = std::move(console); }
    // Makes the run's data module, on the worker (none: a plain one).
    using DataModuleFactory = std::function<std::unique_ptr<TAnyDBData>()>;
    void setDataModuleFactory(DataModuleFactory factory) { m_factory = std::move(factory); }

    // The way from the worker to the runner's thread, for hooks that ask
    // the user.
    MainThreadGate &gate() { return *m_gate; }

    // Starts a run; false (and nothing happens) while one works and has not
    // reported its end.
    bool start(const SetupChoices &choices);
    bool running() const { return m_running; }

Q_SIGNALS:
    // The run has ended: succeeded when the last line was shown.
    void finished(bool succeeded);

private:
    // Waits until the worker has ended.
    void wait();
    // The hooks as the worker calls them: through the gate where they must
    // run on this thread.
    SetupRun::Console workerConsole();
    // The run showed its last line (succeeded) or its error.
    void endReported(bool succeeded);
    void settle(int run, bool succeeded);

    SetupReporter *m_reporter;
    SetupRun::Console m_console;
    DataModuleFactory m_factory;
    std::unique_ptr<MainThreadGate> m_gate;
    std::unique_ptr<QThread> m_thread;
    bool m_running = false;
    // The run under way has shown its last line or its error.
    bool m_endReported = false;
    // Number of the latest run.
    int m_run = 0;
    // The console holds the run's settings and the run has not succeeded.
    bool m_settingsApplied = false;
};
