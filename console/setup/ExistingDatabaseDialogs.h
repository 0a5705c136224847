#pragma once

#include "ExistingDatabaseCheck.h"
#include "ExistingDatabaseUi.h"

#include <QPointer>

class QWidget;
class TWaitForm;

// The existing-database check's boxes and progress window over a calling
// window, which stays disabled while an upgrade runs.
class ExistingDatabaseDialogs : public ExistingDatabaseUi
{
public:
    explicit ExistingDatabaseDialogs(QWidget *window);
    ~ExistingDatabaseDialogs() override;
    Q_DISABLE_COPY(ExistingDatabaseDialogs)

    // The box for an upgrade script's error: titled "Error", with an OK
    // button. A disabled parent (its upgrade still running) would disable
    // the box too: then it stands on its own.
    static void showScriptErrorBox(QWidget *parent, const QString &message);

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
    QPointer<QWidget> m_window;
    QPointer<TWaitForm> m_wait;
    bool m_disabledWindow = false;
};
