/*
 * Adapts the SQL Server port check to the main window: its questions and its restart failure
 * become message boxes on the window, and disconnecting, reloading, tracing and the connected test
 * go to the window's own methods.
 */
#include "PortCheckConsole.h"

#include "ZubDbTypes.h"
#include "TextFormat.h"
#include "TscmMain.h"

#include <QMessageBox>

void PortCheckConsole::run(TscmMain &window)
{
    PortCheckConsole console(window);
    SqlServerPortCheck(console).run();
}

bool PortCheckConsole::askYesNo(const QString &text)
{
    return QMessageBox::question(&m_window, textOr(401, QStringLiteral("Confirmation")), text,
                                 QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void PortCheckConsole::showRestartFailure(const QString &text)
{
    QMessageBox::critical(&m_window, textOr(403, QStringLiteral("Error")), text);
}

void PortCheckConsole::setSkipDisconnect(bool skip)
{
    m_window.setSkipDisconnect(skip);
}

void PortCheckConsole::disconnectAsLost()
{
    m_window.ConnectionLost();
}

bool PortCheckConsole::connected() const
{
    // The check treats an enabled interface as a live connection.
    return m_window.UIEnabled();
}

void PortCheckConsole::reload()
{
    m_window.ReloadActExecute();
}

void PortCheckConsole::stopChecking()
{
    // Sets the window's NoPortCheck setting, which decides whether the check is due.
    m_window.settings().noPortCheck = true;
}

void PortCheckConsole::trace(const QString &line)
{
    m_window.DebugLog(line);
}
