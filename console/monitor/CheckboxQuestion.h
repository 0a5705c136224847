#pragma once

#include <QString>

class QWidget;

// A Yes/No question with a check box under it ("do not ask again"). Returns
// true for Yes; *checked tells whether the check box was ticked. The one
// place that builds this question, so that the console's own check-box
// dialog can take its place.
bool askWithCheckbox(QWidget *parent, const QString &caption, const QString &text, const QString &checkCaption,
                     bool *checked);
