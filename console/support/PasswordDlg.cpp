/*
 * Builds a modal login dialog with a user name field, a masked password field and OK and Cancel
 * buttons, and AskAdminLogin runs it with the caller's user name filled in. OK stays disabled
 * while the user name is empty; that check runs on every edit, once at construction and again when
 * the dialog is shown. setRepeated marks a repeated request by colouring the password label red
 * and setting the title from caption 253 or an English fallback. AskAdminLogin writes both fields
 * back only when the dialog was accepted.
 */
#include "PasswordDlg.h"

#include "FTLanguage.h"
#include "FormTranslator.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordDlg::TPasswordDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPasswordDlg"));
    setWindowTitle(QStringLiteral("Adiministrator Account Login"));
    FormTranslator::setTag(this, 250);
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Username:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    FormTranslator::setTag(Label1, 251);
    PassLbl = new QLabel(QStringLiteral("Password:"), this);
    PassLbl->setObjectName(QStringLiteral("PassLbl"));
    FormTranslator::setTag(PassLbl, 252);
    UsrEdit = new QLineEdit(this);
    UsrEdit->setObjectName(QStringLiteral("UsrEdit"));
    PwdEdit = new QLineEdit(this);
    PwdEdit->setObjectName(QStringLiteral("PwdEdit"));
    PwdEdit->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(UsrEdit);
    PassLbl->setBuddy(PwdEdit);

    OKbtn = new QPushButton(QStringLiteral("&OK"), this);
    OKbtn->setObjectName(QStringLiteral("OKbtn"));
    FormTranslator::setTag(OKbtn, 203);
    // As the default button, OK is pressed by Return in either field, but not while UsrEditChange
    // keeps it disabled.
    OKbtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    FormTranslator::setTag(CancelBtn, 204);

    auto *form = new QFormLayout;
    form->addRow(Label1, UsrEdit);
    form->addRow(PassLbl, PwdEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKbtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    connect(OKbtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(UsrEdit, &QLineEdit::textChanged, this, &TPasswordDlg::UsrEditChange);
    TranslateForm(this);
    // The user name is still empty here, so OK starts out disabled.
    UsrEditChange();
}

void TPasswordDlg::setRepeated(bool repeated)
{
    fRepeated = repeated;
    QPalette pal = PassLbl->palette();
    // When repeated is false, the label goes back to the dialog's own text colour, so the call can
    // also undo an earlier red mark.
    pal.setColor(QPalette::WindowText, repeated ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    PassLbl->setPalette(pal);
    if (repeated) {
        const QString text = TFTLanguage::instance().GetCaption(253, QString());
        // An empty caption falls back to the English title.
        setWindowTitle(text.isEmpty() ? QStringLiteral("Login failed - please try again") : text);
    }
}

void TPasswordDlg::UsrEditChange()
{
    OKbtn->setEnabled(!UsrEdit->text().isEmpty());
}

void TPasswordDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    UsrEditChange();
    // With a user name already filled in, focus goes straight to the password.
    if (!UsrEdit->text().isEmpty())
        PwdEdit->setFocus();
    else
        UsrEdit->setFocus();
}

bool AskAdminLogin(QWidget *parent, bool repeated, QString *userName, QString *password)
{
    TPasswordDlg dlg(parent);
    dlg.setRepeated(repeated);
    // Both userName and password are dereferenced without a check, so they must point to valid
    // strings.
    dlg.UsrEdit->setText(*userName);
    // On Cancel or close, false is returned and neither output string is written.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *userName = dlg.UsrEdit->text();
    *password = dlg.PwdEdit->text();
    return true;
}
