#pragma once

#include "ExistingDatabaseUi.h"

class MainThreadGate;

// The existing-database check's boxes and progress window for a check that
// runs on a worker thread: every call goes through the gate to the window's
// thread, where target shows it (the questions and boxes wait for the user,
// the progress does not wait).
class ExistingDatabaseUiRelay : public ExistingDatabaseUi
{
public:
    // target lives on the gate's thread and outlives the relay.
    ExistingDatabaseUiRelay(MainThreadGate &gate, ExistingDatabaseUi *target) : m_gate(gate), m_target(target) {}

    void warnNewerDatabase(const QString &text) override;
    bool askUpgrade(const QString &text) override;
    void upgradeStarted(const QString &progressFormat) override;
    void workBegin(qint64 total) override;
    void workProgress(qint64 position) override;
    void upgradeEnded() override;
    void showScriptError(const QString &message) override;
    void showUpgraded(const QString &text) override;
    void showUpgradeFailed(const QString &text) override;
    void showCheckFailed(const QString &text) override;

private:
    MainThreadGate &m_gate;
    ExistingDatabaseUi *m_target;
};
