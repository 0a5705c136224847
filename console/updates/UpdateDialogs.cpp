/*
 * Implements UpdateUi with modal Qt boxes and the channel-selection dialog, each opened over the
 * window returned by owner().
 */
#include "UpdateDialogs.h"

#include "UpdateSelDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

UpdateDialogs::UpdateDialogs(QWidget *window, std::function<int()> languageNumber)
    : m_window(window), m_language(std::move(languageNumber))
{
}

QWidget *UpdateDialogs::owner() const
{
    // A visible active window wins, so a box opens over a dialog in front; otherwise the main
    // window while it still exists and is visible, else null.
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    return m_window && m_window->isVisible() ? m_window.data() : nullptr;
}

int UpdateDialogs::selectChannel(const UpdateAnswer &answer, const QList<int> &channels)
{
    // Language 9 is used when no language function was given; a rejected dialog returns -1.
    TUpdateSelDlg dlg(answer, channels, m_language ? m_language() : 9, owner());
    return dlg.exec() == QDialog::Accepted ? dlg.selectedChannel() : -1;
}

bool UpdateDialogs::askQuestion(const QString &caption, const QString &text)
{
    // System-modal: above every window, nothing else answers meanwhile.
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner());
    // Application-wide modality with stay-on-top keeps the question in front of every window.
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Yes;
}

void UpdateDialogs::showInformation(const QString &caption, const QString &text)
{
    QMessageBox::information(owner(), caption, text);
}

void UpdateDialogs::showError(const QString &text)
{
    QMessageBox::warning(owner(), QString(), text);
}

void UpdateDialogs::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}
