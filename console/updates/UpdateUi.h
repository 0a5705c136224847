#pragma once

#include "UpdateAnswer.h"

#include <QList>
#include <QString>

// What the update check shows the administrator, on the main thread. The
// program shows dialogs and message boxes (UpdateDialogs); tests answer and
// record.
class UpdateUi
{
public:
    virtual ~UpdateUi() = default;
    // The selection dialog (TUpdateSelDlg) over the offered client channels:
    // the selected channel, -1 for Cancel.
    virtual int selectChannel(const UpdateAnswer &answer, const QList<int> &channels) = 0;
    // A system-modal Yes/No question; true for Yes.
    virtual bool askQuestion(const QString &caption, const QString &text) = 0;
    // An information box.
    virtual void showInformation(const QString &caption, const QString &text) = 0;
    // An error as it came, in a box with an empty caption.
    virtual void showError(const QString &text) = 0;
    // Opens a web page in the default browser.
    virtual void openUrl(const QString &url) = 0;
};
