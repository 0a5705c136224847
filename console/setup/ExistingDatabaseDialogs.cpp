/*
 * Shows the existing-database check's questions, outcome boxes and upgrade progress over a calling
 * window held in a QPointer, so a window destroyed meanwhile reads as null and the boxes go
 * without a parent. upgradeStarted and upgradeEnded bracket each upgrade: the first disables the
 * window and makes the progress window, the second deletes it and enables only a window that it
 * disabled itself.
 */
#include "ExistingDatabaseDialogs.h"

#include "TextFormat.h"
#include "WaitForm.h"

#include <QMessageBox>
#include <QWidget>

ExistingDatabaseDialogs::ExistingDatabaseDialogs(QWidget *window) : m_window(window) {}

ExistingDatabaseDialogs::~ExistingDatabaseDialogs()
{
    // An upgrade still open when the dialogs go leaves no progress window behind and no window
    // disabled.
    upgradeEnded();
}

void ExistingDatabaseDialogs::showScriptErrorBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok,
                    parent && parent->isEnabled() ? parent : nullptr);
    box.setObjectName(QStringLiteral("UpgradeScriptErrorBox"));
    box.exec();
}

void ExistingDatabaseDialogs::warnNewerDatabase(const QString &text)
{
    QMessageBox::warning(m_window, textOr(403, QStringLiteral("Error")), text);
}

bool ExistingDatabaseDialogs::askUpgrade(const QString &text)
{
    return QMessageBox::question(m_window, textOr(401, QStringLiteral("Confirmation")), text,
                                 QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

void ExistingDatabaseDialogs::upgradeStarted(const QString &progressFormat)
{
    // A window already disabled elsewhere is left alone and not marked, so upgradeEnded does not
    // enable it.
    if (m_window && m_window->isEnabled()) {
        m_window->setEnabled(false);
        m_disabledWindow = true;
    }
    // A repeated start replaces any earlier progress window instead of leaving two.
    delete m_wait;
    m_wait = new TWaitForm(m_window);
    m_wait->MessageText = progressFormat;
}

void ExistingDatabaseDialogs::workBegin(qint64 total)
{
    if (!m_wait)
        return;
    m_wait->WorkBegin(nullptr, total);
    // The upgrade runs on this thread: paint now, without letting other work
    // (timers, input) in between the steps.
    m_wait->repaint();
}

void ExistingDatabaseDialogs::workProgress(qint64 position)
{
    if (!m_wait)
        return;
    m_wait->WorkProgress(nullptr, position);
    // The position is stored either way; only a visible window is painted at once.
    if (m_wait->isVisible())
        m_wait->repaint();
}

void ExistingDatabaseDialogs::upgradeEnded()
{
    // The QPointer reads null after the delete, so a second call, as from the destructor, deletes
    // nothing.
    delete m_wait;
    if (m_disabledWindow && m_window)
        m_window->setEnabled(true);
    m_disabledWindow = false;
}

void ExistingDatabaseDialogs::showScriptError(const QString &message)
{
    showScriptErrorBox(m_window, message);
}

void ExistingDatabaseDialogs::showUpgraded(const QString &text)
{
    QMessageBox::information(m_window, textOr(400, QStringLiteral("Information")), text);
}

void ExistingDatabaseDialogs::showUpgradeFailed(const QString &text)
{
    QMessageBox::critical(m_window, textOr(403, QStringLiteral("Error")), text);
}

// Not modal: the check runs after every connection, and the window goes on
// while the box says which database could not be read.
void ExistingDatabaseDialogs::showCheckFailed(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Critical, textOr(403, QStringLiteral("Error")), text, QMessageBox::Ok,
                                m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
