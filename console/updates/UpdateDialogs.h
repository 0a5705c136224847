#pragma once

#include "UpdateUi.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The update check's dialogs and boxes over the main window.
class UpdateDialogs : public UpdateUi
{
public:
    // languageNumber: asked when a dialog opens (the change log's language).
    UpdateDialogs(QWidget *window, std::function<int()> languageNumber);

    int selectChannel(const UpdateAnswer &answer, const QList<int> &channels) override;
    bool askQuestion(const QString &caption, const QString &text) override;
    void showInformation(const QString &caption, const QString &text) override;
    void showError(const QString &text) override;
    void openUrl(const QString &url) override;

private:
    // The active window when one is visible, else the main window.
    QWidget *owner() const;

    QPointer<QWidget> m_window;
    std::function<int()> m_language;
};
