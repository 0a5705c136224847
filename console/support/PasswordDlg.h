#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The administrator login dialog: user name and password of the server login
// the console connects with. On a repeated request the password label is red
// and the caption is text 253.
class TPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget *parent = nullptr);

    void setRepeated(bool repeated);
    bool repeated() const { return fRepeated; }

    QLabel *Label1 = nullptr;
    QLabel *PassLbl = nullptr;
    QLineEdit *UsrEdit = nullptr;
    QLineEdit *PwdEdit = nullptr;
    QPushButton *OKbtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void UsrEditChange();
    bool fRepeated = false;
};

// The administrator login request: true when the user confirmed with OK;
// then userName and password hold what was entered.
bool AskAdminLogin(QWidget *parent, bool repeated, QString *userName, QString *password);
