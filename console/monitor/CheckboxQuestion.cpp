#include "CheckboxQuestion.h"

#include <QCheckBox>
#include <QMessageBox>

bool askWithCheckbox(QWidget *parent, const QString &caption, const QString &text, const QString &checkCaption,
                     bool *checked)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    auto *check = new QCheckBox(checkCaption, &box);
    box.setCheckBox(check);
    box.setDefaultButton(QMessageBox::No);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (checked)
        *checked = check->isChecked();
    return yes;
}
