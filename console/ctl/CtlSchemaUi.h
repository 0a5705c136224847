#pragma once

#include "ExistingDatabaseUi.h"

class CtlIo;

// The existing-database check's questions and messages on standard error:
// the upgrade's log, its progress and its outcome. The question whether to
// upgrade is answered beforehand (--yes, or the terminal).
class CtlSchemaUi : public ExistingDatabaseUi
{
public:
    explicit CtlSchemaUi(CtlIo &io);

    void setAnswer(bool upgrade) { m_answer = upgrade; }
    bool upgraded() const { return m_upgraded; }
    bool failed() const { return m_failed; }
    int scriptErrors() const { return m_scriptErrors; }
    void reset();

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
    void log(const QString &text);

    CtlIo &m_io;
    bool m_answer = false;
    bool m_upgraded = false;
    bool m_failed = false;
    int m_scriptErrors = 0;
    qint64 m_total = 0;
    int m_lastPercent = -1;
};
