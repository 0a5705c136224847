#pragma once

#include "SetupChoices.h"

#include <QString>

#include <functional>

class SetupReporter;
class TAnyDBData;

// The console's set-up procedure behind the configuration wizard: creates
// the server logins, the phrases database (or adopts an existing one), the
// client registry database through the console's connection step, the
// statistics database where the server kind has one, and stores what it set
// up in the console's settings. It runs on the main thread and reports every
// step through a SetupReporter; it has no widgets, so tests run it headless.
//
// The steps, with their status numbers:
//   disconnect the console; choose the credentials of the kind; store the
//   back-end and the authentication;
//   [0] the console's administrator login (when it is not the server
//       administrator itself) and [1] the shared client login, both with the
//       server administrator's account (not with Windows authentication,
//       not for local Firebird files, which have no logins); on a Firebird
//       server, whose right to create databases can only be granted through
//       a database, the server administrator creates the databases below
//       and makes the console's administrator their administrator;
//   [2] the phrases database; an existing one is kept and [10] checked
//       (upgrade offer);
//   [4] the registry database: created when missing, then the console's
//       connection step opens it;
//   [5] the statistics database (Firebird kinds);
//   [100] the last line.
// A step that fails ends the run; what earlier steps made stays.
class SetupRun
{
public:
    enum Status {
        AdminLoginStep = 0,
        ClientLoginStep = 1,
        PhrasesStep = 2,
        RegistryStep = 4,
        StatsStep = 5,
        ExistingPhrasesStep = 10,
        Ready = 100,
        ErrorShown = -1,   // the error is in the database error box already
        ErrorNoLine = -2,  // the error box without a failed line
    };

    // What the run asks of the console. Every hook may be left empty (then
    // that part does nothing), except connect.
    struct Console
    {
        // Closes the console's connection and disables its pages.
        std::function<void()> disconnect;
        // The current logon account as "domain\user" (Windows authentication).
        std::function<QString()> windowsAccount;
        // Stores the back-end number and the authentication mode.
        std::function<void(TDriverType driver, bool osAuth)> storeBackEnd;
        // Stores the console's administrator and its password.
        std::function<void(const QString &user, const QString &password)> rememberAdmin;
        std::function<void(const QString &location)> storePhrasesLocation;
        std::function<void(const QString &location)> storeStatsLocation;
        // Shows the new phrases database's schema version in the window.
        std::function<void(int version)> showPhrasesVersion;
        // The console's connection step with a registry location and the
        // administrator: true when connected; it may raise with its failure
        // text.
        std::function<bool(const QString &location, const QString &user, const QString &password)> connect;
        // The check of an existing phrases (and statistics) database with
        // the stored locations and administrator, with its upgrade offer;
        // true when an upgrade ran.
        std::function<bool()> checkExistingDatabase;
        // The console's database error box.
        std::function<void(TDBErrorKind kind, int nativeCode, const QString &message)> showDatabaseError;
    };

    SetupRun(TAnyDBData *dataModule, Console console, SetupReporter *reporter);

    // Runs every step; true when all succeeded and the last line is shown.
    bool run(const SetupChoices &choices);

    // The error text of the data module's last error: the text of its kind,
    // two line breaks, its message.
    static QString databaseErrorText(const TAnyDBData *dataModule);
    static QString errorText(TDBErrorKind kind, int nativeCode, const QString &message);

private:
    bool runSteps(const SetupChoices &choices);
    bool createLogins(const SetupChoices &choices, const QString &server);
    bool createPhrases();
    bool openRegistry(const QString &location);
    bool createStats(const QString &location);
    // Makes the console's administrator an administrator of a database that
    // another account created (a Firebird server's administrator); errors
    // end the run at statusId.
    bool grantAdmin(const QString &location, int statusId);
    // Creates the folder of a database file on this machine. A location
    // with a server part or a bare database name needs none.
    static bool ensureFolder(const QString &location);
    void status(int textNumber, int statusId, bool done);
    void fail(const QString &text, int statusId);

    TAnyDBData *m_db;
    Console m_console;
    SetupReporter *m_reporter;
    // The current step's status number, for errors that escape a step.
    int m_step = ErrorNoLine;
    // The run's credentials and its database of the phrases.
    TDriverType m_driver = dtMSSQL;
    bool m_osAuth = false;
    QString m_admin;
    QString m_adminPassword;
    QString m_phrases;
    // The account that creates the databases.
    QString m_creator;
    QString m_creatorPassword;
};
