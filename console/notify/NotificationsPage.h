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

    // Starts the test mail; false when it could not start (a mail is on
    // its way). Its end comes through testMailFinished().
    void setTestMail(std::function<bool()> start) { m_testMail = std::move(start); }
    // The "Email Test" button: starts the test mail; the result box follows
    // when it has ended.
    void mailTestBtnClick();

public Q_SLOTS:
    // While a mail is on its way (a test or an event mail) the button is
    // disabled and the page shows the busy cursor.
    void setMailBusy(bool busy);
    // The test mail ended: the result box (error empty: sent).
    void testMailFinished(const QString &error);

public:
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
    std::function<bool()> m_testMail;
    bool m_testMailRunning = false;
    QGroupBox *EventsGroup = nullptr;
    QGroupBox *EmailGroup = nullptr;
    bool m_loading = false;
};
