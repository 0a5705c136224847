#pragma once

#include "AppPaths.h"
#include "ConsoleSettings.h"
#include "ZubDbTypes.h"

#include <QString>

class CtlIo;
class TAnyDBData;

// What every subcommand works with: the console's settings, read from the
// same files and in the same way as the console reads them, the
// administrator's login, and the opening of the three databases with the
// messages and exit status of a failure.
class CtlContext
{
public:
    explicit CtlContext(CtlIo &io);
    Q_DISABLE_COPY(CtlContext)

    CtlIo &io() { return m_io; }

    // Reads the settings (per-user copy, else shared copy). Never fails:
    // missing files give the defaults.
    void loadSettings();
    const ConsoleSettings &settings() const { return m_settings; }
    ConsoleSettings &settings() { return m_settings; }
    const AppPaths &paths() const { return m_paths; }
    // The file the settings came from; empty when neither copy exists.
    QString settingsFile() const;
    // A registry location is set.
    bool configured() const { return !m_settings.LicenseDBLocation.isEmpty(); }
    TDriverType driver() const { return TDriverType(m_settings.DBDriver); }
    // Reports a missing configuration; returns CtlExit::NotConfigured.
    int notConfigured();

    // Login options of the command line.
    void setUser(const QString &user) { m_user = user; }
    void setPasswordFile(const QString &file) { m_passwordFile = file; }

    // The administrator's login as the console would use it: the stored
    // administrator (or the console's own administrative login when none
    // is stored); its password from the settings (the administrative
    // login's), from the password file, or asked on the terminal. Never
    // from the command line. False with a message when none is available.
    bool adminLogin(QString *user, QString *password);

    // Opens the client registry on dm's main connection as the console does
    // (role RDB$ADMIN, no creation). Returns a CtlExit value; a failure is
    // reported on standard error with the database's message.
    int openRegistry(TAnyDBData &dm, bool canUpdate = false);
    // The phrase and statistics databases, as the administrator (role
    // RDB$ADMIN). A missing SQLite file is reported, never created.
    int openPhrases(TAnyDBData &dm, const QString &location, bool canUpdate = false);
    int openStats(TAnyDBData &dm, const QString &location);

    // The main query of dm reads a result's rows as they are used instead of
    // all of them at its open (the data module's choice for Firebird), so
    // that a list of any length is written with bounded memory. For a
    // program that runs one statement at a time on the registry.
    static void streamRows(TAnyDBData &dm);

    // The exit status and message of an open result; the message is empty
    // for orOk.
    static int exitForOpenResult(int result);
    static QString openFailureText(const QString &what, const QString &location, int result, const TAnyDBData &dm);
    // The back-end's name ("Firebird", "MS SQL", "SQLite", "MySQL/MariaDB").
    static QString backendName(int driver);
    // A SQLite location whose file does not exist.
    static bool missingSQLiteFile(TDriverType driver, const QString &location);

private:
    CtlIo &m_io;
    ConsoleSettings m_settings;
    AppPaths m_paths;
    QString m_user;
    QString m_passwordFile;
    bool m_haveLogin = false;
    QString m_loginUser;
    QByteArray m_loginPassword; // held only while the run lasts
};
