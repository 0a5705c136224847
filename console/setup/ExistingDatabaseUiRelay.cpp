/*
 * Forwards each call of the check to the target on the gate's thread. Questions, boxes and the
 * start and end of an upgrade go through call, which returns the lambda's result, so askUpgrade
 * hands back the user's answer and the references captured by [&] are used while this frame still
 * stands.
 */
#include "ExistingDatabaseUiRelay.h"

#include "MainThreadGate.h"

void ExistingDatabaseUiRelay::warnNewerDatabase(const QString &text)
{
    m_gate.call([&] { m_target->warnNewerDatabase(text); });
}

bool ExistingDatabaseUiRelay::askUpgrade(const QString &text)
{
    return m_gate.call([&] { return m_target->askUpgrade(text); });
}

void ExistingDatabaseUiRelay::upgradeStarted(const QString &progressFormat)
{
    m_gate.call([&] { m_target->upgradeStarted(progressFormat); });
}

void ExistingDatabaseUiRelay::workBegin(qint64 total)
{
    // post may run the lambda after this method has returned, so it captures the target pointer
    // and the value by copy, not references to this frame.
    ExistingDatabaseUi *target = m_target;
    m_gate.post([target, total] { target->workBegin(total); });
}

void ExistingDatabaseUiRelay::workProgress(qint64 position)
{
    ExistingDatabaseUi *target = m_target;
    m_gate.post([target, position] { target->workProgress(position); });
}

void ExistingDatabaseUiRelay::upgradeEnded()
{
    m_gate.call([&] { m_target->upgradeEnded(); });
}

void ExistingDatabaseUiRelay::showScriptError(const QString &message)
{
    m_gate.call([&] { m_target->showScriptError(message); });
}

void ExistingDatabaseUiRelay::showUpgraded(const QString &text)
{
    m_gate.call([&] { m_target->showUpgraded(text); });
}

void ExistingDatabaseUiRelay::showUpgradeFailed(const QString &text)
{
    m_gate.call([&] { m_target->showUpgradeFailed(text); });
}

void ExistingDatabaseUiRelay::showCheckFailed(const QString &text)
{
    m_gate.call([&] { m_target->showCheckFailed(text); });
}
