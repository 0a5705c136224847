/*
 * Builds the notification settings page, an events group and a mail setup group, and keeps it
 * two-way bound to the ConsoleSettings it was given. loadSettings fills the widgets once, and only
 * afterwards are the change signals connected. Every later edit calls storeSettings, which copies
 * all widgets back at once, while m_loading keeps programmatic updates from writing half-loaded
 * state. The test mail goes through the injected m_testMail callback. m_testMailRunning links
 * mailTestBtnClick to the later testMailFinished call, which shows the result box.
 */
#include "NotificationsPage.h"

#include "ConsoleSettings.h"
#include "FormTranslator.h"
#include "StdSpinEdit.h"
#include "TextFormat.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *edit(QWidget *parent, const char *name)
{
    return FormTranslator::named(new QLineEdit(parent), name, 0);
}

} // namespace

NotificationsPage::NotificationsPage(ConsoleSettings *settings, QWidget *parent)
    : MainWindowPage(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("NotificationsPage"));

    EventsGroup = FormTranslator::named(new QGroupBox(QStringLiteral("Events"), this), "EventsGroup", 630);
    evErrorsCheck = FormTranslator::named(new QCheckBox(QStringLiteral("Error occurs"), EventsGroup), "evErrorsCheck", 631);
    evUpdateCheck = FormTranslator::named(new QCheckBox(QStringLiteral("An update for the clients is available"), EventsGroup),
                          "evUpdateCheck", 632);
    evOutdatedCheck =
        FormTranslator::named(new QCheckBox(QStringLiteral("Clients use an outdated version"), EventsGroup), "evOutdatedCheck", 633);
    auto *events = new QVBoxLayout(EventsGroup);
    events->addWidget(evErrorsCheck);
    events->addWidget(evUpdateCheck);
    events->addWidget(evOutdatedCheck);

    EmailGroup = FormTranslator::named(new QGroupBox(QStringLiteral("E-Mail Setup"), this), "EmailGroup", 634);
    // All line edits come from the edit helper with 0 as their number; their captions come from
    // the labels that addRow places beside them.
    mailEdit = edit(EmailGroup, "mailEdit");
    mailServerEdit = edit(EmailGroup, "mailServerEdit");
    mailPortEdit = FormTranslator::named(new TStdSpinEdit(EmailGroup), "mailPortEdit", 0);
    mailPortEdit->setMin(1);
    mailPortEdit->setMax(65535);
    mailPortEdit->setDefaultValue(25);
    // Five digits cover ports up to 65535; the width allows seven zeros in the current font plus
    // 40 pixels.
    mailPortEdit->setMaximumWidth(mailPortEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 40);
    mailUsrEdit = edit(EmailGroup, "mailUsrEdit");
    mailPwdEdit = edit(EmailGroup, "mailPwdEdit");
    mailPwdEdit->setEchoMode(QLineEdit::Password);
    mailPwdEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    mailTLSCheck = FormTranslator::named(new QCheckBox(QStringLiteral("Use encrypted authentification"), EmailGroup),
                         "mailTLSCheck", 636);
    mailCAFileEdit = edit(EmailGroup, "mailCAFileEdit");
    mailSenderEdit = edit(EmailGroup, "mailSenderEdit");
    mailPlainLoginCheck = FormTranslator::named(
        new QCheckBox(QStringLiteral("Allow the login without encryption"), EmailGroup), "mailPlainLoginCheck", 803);
    mailTestBtn = FormTranslator::named(new QPushButton(QStringLiteral("Email Test"), EmailGroup), "mailTestBtn", 637);

    auto *grid = new QGridLayout(EmailGroup);
    int row = 0;
    // row is captured by reference, so each call fills the next grid row: a label right-aligned in
    // column 0 and the field in column 1. The check boxes and the test button below take column 1
    // of their own rows with row++. That gives rows 0 to 9: address, server, port, user, password,
    // TLS, plain login, CA file, sender, button.
    const auto addRow = [&](const char *name, const QString &caption, int tag, QWidget *field) {
        auto *label = FormTranslator::named(new QLabel(caption, EmailGroup), name, tag);
        // The buddy lets the label's mnemonic move focus to its field.
        label->setBuddy(field);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        ++row;
    };
    addRow("mailLbl", QStringLiteral("E-Mail:"), 635, mailEdit);
    addRow("mailServerLbl", QStringLiteral("Server:"), 610, mailServerEdit);
    addRow("mailPortLbl", QStringLiteral("Port:"), 611, mailPortEdit);
    addRow("mailUsrLbl", QStringLiteral("Username:"), 251, mailUsrEdit);
    addRow("mailPwdLbl", QStringLiteral("Password:"), 252, mailPwdEdit);
    grid->addWidget(mailTLSCheck, row++, 1);
    grid->addWidget(mailPlainLoginCheck, row++, 1);
    addRow("mailCAFileLbl", QStringLiteral("CA file:"), 638, mailCAFileEdit);
    addRow("mailSenderLbl", QStringLiteral("Sender:"), 802, mailSenderEdit);
    grid->addWidget(mailTestBtn, row++, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(EventsGroup);
    layout->addWidget(EmailGroup);
    layout->addStretch(1);

    // Loading runs before any signal is connected, so filling the widgets here triggers no
    // storeSettings or emailFieldsChanged.
    loadSettings();
    TranslateForm(this);

    // Any toggle stores every setting, not just the box that changed.
    for (QCheckBox *box : {evErrorsCheck, evUpdateCheck, evOutdatedCheck, mailTLSCheck, mailPlainLoginCheck})
        connect(box, &QCheckBox::toggled, this, [this] { storeSettings(); });
    for (QLineEdit *e : {mailEdit, mailServerEdit, mailUsrEdit, mailPwdEdit})
        connect(e, &QLineEdit::textChanged, this, [this] {
            storeSettings();
            if (!m_loading)
                Q_EMIT emailFieldsChanged();
        });
    for (QLineEdit *e : {mailCAFileEdit, mailSenderEdit})
        connect(e, &QLineEdit::textChanged, this, [this] { storeSettings(); });
    // The port spin edit reports changes through its own OnChange signal instead of a Qt value
    // signal.
    connect(mailPortEdit, &TStdSpinEdit::OnChange, this, [this] { storeSettings(); });
    connect(mailTestBtn, &QPushButton::clicked, this, [this] { mailTestBtnClick(); });
}

void NotificationsPage::loadSettings()
{
    // Without settings the widgets keep their defaults and nothing is loaded.
    if (!m_settings)
        return;
    // storeSettings copies every widget at once. If it ran while the fields are half filled, empty
    // widgets would overwrite stored values, so the flag blocks it until all are set.
    m_loading = true;
    const ConsoleSettings &s = *m_settings;
    showEventSwitches();
    mailEdit->setText(s.emailAddress);
    mailServerEdit->setText(s.emailServer);
    mailPortEdit->setPosition(s.emailPort);
    mailUsrEdit->setText(s.emailUsername);
    mailPwdEdit->setText(s.emailPassword);
    mailTLSCheck->setChecked(s.emailAuth);
    mailCAFileEdit->setText(s.emailCAFile);
    mailSenderEdit->setText(s.emailSender);
    mailPlainLoginCheck->setChecked(s.emailAllowPlainLogin);
    m_loading = false;
}

void NotificationsPage::showEventSwitches()
{
    if (!m_settings)
        return;
    // The previous flag is restored rather than cleared, so a call from inside loadSettings leaves
    // the guard on until loadSettings itself ends. Called on its own, the toggled signals reach
    // storeSettings, which returns early.
    const bool wasLoading = m_loading;
    m_loading = true;
    evErrorsCheck->setChecked(m_settings->doErrorEvent);
    evUpdateCheck->setChecked(m_settings->doUpdateEvent);
    evOutdatedCheck->setChecked(m_settings->doOutdatedEvent);
    m_loading = wasLoading;
}

void NotificationsPage::storeSettings()
{
    // Returns without writing when there are no settings or while widgets are being filled.
    if (!m_settings || m_loading)
        return;
    ConsoleSettings &s = *m_settings;
    s.doErrorEvent = evErrorsCheck->isChecked();
    s.doUpdateEvent = evUpdateCheck->isChecked();
    s.doOutdatedEvent = evOutdatedCheck->isChecked();
    s.emailAddress = mailEdit->text();
    s.emailServer = mailServerEdit->text();
    s.emailPort = mailPortEdit->Position();
    s.emailUsername = mailUsrEdit->text();
    s.emailPassword = mailPwdEdit->text();
    s.emailAuth = mailTLSCheck->isChecked();
    // Only the CA file and sender are trimmed; the address, server, user name and password are
    // stored exactly as typed.
    s.emailCAFile = mailCAFileEdit->text().trimmed();
    s.emailSender = mailSenderEdit->text().trimmed();
    s.emailAllowPlainLogin = mailPlainLoginCheck->isChecked();
}

void NotificationsPage::mailTestBtnClick()
{
    // Does nothing without a start callback, while a test is already running, or while the button
    // is disabled by setMailBusy.
    if (!m_testMail || m_testMailRunning || !mailTestBtn->isEnabled())
        return;
    // The mail goes out on a worker: the window goes on answering, the
    // button stays disabled until the result box.
    m_testMailRunning = true;
    bool started = false;
    // A throwing callback clears the running flag and shows the exception text at once as the
    // error result.
    try {
        started = m_testMail();
    } catch (const std::exception &e) {
        m_testMailRunning = false;
        showTestMailResult(QString::fromUtf8(e.what()));
        return;
    }
    // A start that reports false clears the flag without a box, so a later testMailFinished is
    // ignored.
    if (!started)
        m_testMailRunning = false;
}

void NotificationsPage::setMailBusy(bool busy)
{
    // Disables the test button and sets the busy cursor for any mail in flight, test or event,
    // independent of m_testMailRunning.
    mailTestBtn->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void NotificationsPage::testMailFinished(const QString &error)
{
    // Only a finish that matches a running test shows a box; a duplicate or late call returns
    // without one.
    if (!m_testMailRunning)
        return;
    m_testMailRunning = false;
    showTestMailResult(error);
}

void NotificationsPage::showTestMailResult(const QString &error)
{
    // An empty error means the mail was sent: information box. Otherwise an error box with the
    // text put in place of %s.
    if (error.isEmpty())
        QMessageBox::information(this, textOr(400, QStringLiteral("Information")),
                                 textOr(441, QStringLiteral("The test e-mail was sent.")));
    else
        QMessageBox::critical(this, textOr(403, QStringLiteral("Error")),
                              formatText(textOr(442, QStringLiteral("The test e-mail could not be sent:\n%s")),
                                         {error}));
}
