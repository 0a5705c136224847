/*
 * Asks AskWithCheckbox's question and returns true only when it is accepted; the box counts as
 * ticked when showAgain comes back false.
 */
#include "CheckboxQuestion.h"

#include "CheckboxDlg.h"

#include <QDialog>

bool askWithCheckbox(QWidget *parent, const QString &caption, const QString &text, const QString &checkCaption,
                     bool *checked)
{
    bool showAgain = true;
    const bool yes = AskWithCheckbox(parent, caption, text, checkCaption, &showAgain) == QDialog::Accepted;
    if (checked)
        *checked = !showAgain;
    return yes;
}
