#pragma once

#include "SqlServerPortCheck.h"

class TscmMain;

// The SQL Server port check's questions, boxes and connection work on the
// main window.
class PortCheckConsole : public SqlServerPortCheck::Console
{
public:
    explicit PortCheckConsole(TscmMain &window) : m_window(window) {}

    // Runs the check over the window (the window's first activation decides
    // whether it is due: SQL Server, and NoPortCheck not set).
    static void run(TscmMain &window);

    bool askYesNo(const QString &text) override;
    void showRestartFailure(const QString &text) override;
    void setSkipDisconnect(bool skip) override;
    void disconnectAsLost() override;
    bool connected() const override;
    void reload() override;
    void stopChecking() override;
    void trace(const QString &line) override;

private:
    TscmMain &m_window;
};
