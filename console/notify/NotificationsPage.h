#pragma once

#include "MainWindowPage.h"

#include <functional>

class ConsoleSettings;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TStdSpinEdit;

// The Notifications page: the "Events" group with the three event check
// boxes and the "E-Mail Setup" group with the mail server settings and the
// test mail button. It shows the console settings it is given and writes
// every change back to them at once (the settings file is written at the
// end); the event check and the mail itself live in EventNotifier.
class NotificationsPage : public MainWindowPage
{
    Q_OBJECT
public:
    // settings: the console's settings (nullptr: the page shows defaults and
    // stores nothing).
    explicit NotificationsPage(ConsoleSettings *settings = nullptr, QWidget *parent = nullptr);

    MainPage pageId() const override { return MainPage::Notifications; }

    // The check boxes from the settings' event switches (after a mail
    // switched events off).
    void showEventSwitches();

    // Sends the test mail; answers the error text, empty on success.
    void setTestMail(std::function<QString()> send) { m_testMail = std::move(send); }
    // The "Email Test" button: disabled while the mail goes out (pending
    // window work runs first), then the result box.
    void mailTestBtnClick();

    QCheckBox *evErrorsCheck = nullptr;
    QCheckBox *evUpdateCheck = nullptr;
    QCheckBox *evOutdatedCheck = nullptr;
    QLineEdit *mailEdit = nullptr;
    QLineEdit *mailServerEdit = nullptr;
    TStdSpinEdit *mailPortEdit = nullptr;
    QLineEdit *mailUsrEdit = nullptr;
    QLineEdit *mailPwdEdit = nullptr;
    QCheckBox *mailTLSCheck = nullptr;
    QLineEdit *mailCAFileEdit = nullptr;
    QLineEdit *mailSenderEdit = nullptr;
    QCheckBox *mailPlainLoginCheck = nullptr;
    QPushButton *mailTestBtn = nullptr;

Q_SIGNALS:
    // The address, server, user name or password changed (the settings
    // already hold the new value).
    void emailFieldsChanged();

protected:
    // The result of the test mail: an information box (caption 400, text
    // 441) or an error box (caption 403, text 442 with the error). Tests
    // replace it.
    virtual void showTestMailResult(const QString &error);

private:
    void loadSettings();
    void storeSettings();

    ConsoleSettings *m_settings;
    std::function<QString()> m_testMail;
    QGroupBox *EventsGroup = nullptr;
    QGroupBox *EmailGroup = nullptr;
    bool m_loading = false;
};
