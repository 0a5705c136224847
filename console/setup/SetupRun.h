#pragma once

#include "SetupChoices.h"

#include <QString>

#include <functional>

class SetupReporter;
class TAnyDBData;

// The console's set-up procedure behind the configuration wizard: creates
// the server logins, the phrases database (or adopts an existing one), the
// client registry database through the console's connection step, the
// statistics database where the server kind has one, and hands the console
// what it set up. It has no widgets: it runs on a worker thread of its own
// with a data module of its own (SetupRunner), or headless in tests, and
// reports every step through a SetupReporter.
//
// The steps, with their status numbers:
//   disconnect the console; choose the credentials of the kind;
//   [0] the console's administrator login (when it is not the server
//       administrator itself) and [1] the shared client login, both with the
//       server administrator's account (not with Windows authentication,
//       not for local Firebird files, which have no logins); on a Firebird
//       server, whose right to create databases can only be granted through
//       a database, the server administrator creates the databases below
//       and makes the console's administrator their administrator;
//   [2] the phrases database; an existing one is kept and [10] checked
//       (upgrade offer);
//   [4] the registry database: created when missing, then the console takes
//       the run's settings and its connection step opens it;
//   [5] the statistics database (Firebird kinds);
//   [100] the last line.
// A step that fails ends the run; what earlier steps made on the server
// stays, but the console's settings are those it had before the run (a run
// that fails after the connection step leaves the console disconnected).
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
        // The console takes the run's settings (back-end, authentication,
        // administrator, locations), just before its connection step, which
        // opens the registry with them, and keeps them when the run succeeds.
        std::function<void(const SetupSettings &settings)> applySettings;
        // The run failed after applySettings: the console's settings as they
        // were before the run, and no connection with the run's settings.
        std::function<void()> restoreSettings;
        // Shows the new phrases database's schema version in the window.
        std::function<void(int version)> showPhrasesVersion;
        // The console's connection step with a registry location and the
        // administrator: true when connected; it may raise with its failure
        // text.
        std::function<bool(const QString &location, const QString &user, const QString &password)> connect;
        // The check of an existing phrases database at the run's location
        // with the run's administrator, with its upgrade offer; true when an
        // upgrade ran. runModule: the run's data module (its list of allowed
        // users is the console's).
        std::function<bool(const SetupSettings &settings, const TAnyDBData *runModule)> checkExistingDatabase;
        // The console's database error box.
        std::function<void(TDBErrorKind kind, int nativeCode, const QString &message)> showDatabaseError;
    };

    SetupRun(TAnyDBData *dataModule, Console console, SetupReporter *reporter);

    // Runs every step; true when all succeeded and the last line is shown.
    // A hook or report that raises while the run ends on an error (the
    // window has gone: MainThreadGate::Closed) leaves it, after the
    // console's settings were put back where that still works.
    bool run(const SetupChoices &choices);

    // The settings a run with these choices gives the console (the
    // administrator of the kind; windowsAccount for Windows authentication).
    static SetupSettings settingsFor(const SetupChoices &choices, const QString &windowsAccount);

    // The error text of the data module's last error (DbErrorTexts::errorText).
    static QString databaseErrorText(const TAnyDBData *dataModule);

private:
    bool runSteps(const SetupChoices &choices);
    bool createLogins(const SetupChoices &choices, const QString &server);
    bool createPhrases();
    bool openRegistry();
    bool createStats();
    // Makes the console's administrator an administrator of a database that
    // another account created (a Firebird server's administrator); errors
    // end the run at statusId.
    bool grantAdmin(const QString &location, int statusId);
    // Creates the folder of a database file on this machine. A location
    // with a server part or a bare database name needs none.
    static bool ensureFolder(const QString &location);
    void status(int textNumber, int statusId, bool done);
    // Ends the run at statusId: the console's settings back, then the error.
    void fail(const QString &text, int statusId);
    // The console's settings as before the run, when the run gave it its own.
    void restoreSettings();

    TAnyDBData *m_db;
    Console m_console;
    SetupReporter *m_reporter;
    // The current step's status number, for errors that escape a step.
    int m_step = ErrorNoLine;
    // What the run sets up, and whether the console holds it already.
    SetupSettings m_settings;
    bool m_applied = false;
    // The account that creates the databases.
    QString m_creator;
    QString m_creatorPassword;
};
