#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// A Yes/No question with a "&Do not show again" check box.
class TCheckboxDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TCheckboxDlg(QWidget *parent = nullptr);

    QLabel *MsgLbl = nullptr;
    QCheckBox *CheckBox = nullptr;
    QPushButton *OkBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    // Places the check box 18 below the message and sizes the dialog: the
    // check box's bottom plus a button height plus 12 (96 dpi).
    void layoutControls();

protected:
    void showEvent(QShowEvent *e) override;

private:
    int scaled(int v) const;
};

// Shows the question modally. *showAgain is true when the check box was
// left clear. Returns QDialog::Accepted for Yes, QDialog::Rejected for No.
int AskWithCheckbox(QWidget *parent, const QString &caption, const QString &message, const QString &checkBoxText,
                    bool *showAgain);
