#pragma once

#include "ColumnLayout.h"
#include "ServerSection.h"

#include <QByteArray>
#include <QDate>
#include <QString>

class IniFile;

// The console's settings file "config.ini": a per-user copy (the working
// file, mode 0600) and a shared copy that carries only the connection part of
// the Server section for the connect service. Read once at start, written
// once at the end; the shared copy also after every successful connection.
//
// Passwords in the file are protected (see TextProtection): the proxy and
// e-mail passwords and the [Secrets] overrides with the settings key, the
// shared client login's password (UserData) with the machine key. A missing
// or malformed file or value gives the defaults; nothing here raises.
//
// The plain keys (Updates, Proxy, Events, Email, Dialogs) are read, written
// and given their defaults from one table in the source; the [Server] keys
// belong to ServerSection; the window placement and the grid columns are
// scaled and converted here.
class ConsoleSettings
{
public:
    ConsoleSettings(); // every value at its default
    static QString fileName() { return QStringLiteral("config.ini"); }

    // Folders as given by AppPaths (empty: that copy is not used).
    void setFolders(const QString &userFolder, const QString &sharedFolder);
    void setMachineKey(const QString &key) { m_machineKey = key; }
    QString userFileName() const;
    QString sharedFileName() const;

    // Applies the [Secrets] section (per-user copy, else shared copy) to
    // Secrets. Called before the command line is applied and again by read().
    void loadSecrets();

    // Reads every value; windowDpi is the dpi of the window that shows them.
    void read(int windowDpi);

    // Writes the connection keys to the shared copy, mode 0664: writable
    // for the group of the shared settings folder (the package makes it
    // setgid for the group "zubvantry", so every administrator in it may
    // write after another), readable by the connect service. Only network
    // locations are published (publishable()); personal ones leave the copy
    // as it was. Errors are swallowed: false when the copy could not be
    // written, with the file and the reason in errorString() for the trace
    // and, once, a message with the fix in takeSharedCopyError(). The
    // portable layouts have no shared copy; there it does nothing and gives
    // true.
    bool writeSharedCopy();
    // The shared copy could not be written: the message for the user, with
    // the commands that fix it, handed out once per run (empty otherwise).
    QString takeSharedCopyError();
    // The commands an administrator runs so that user may write the shared
    // copy in folder.
    static QString sharedCopyFixCommands(const QString &folder, const QString &userName);
    // The connection settings may go into the shared copy, and be taken
    // from it: a registry location and only locations that clients on the
    // network reach (ServerSection::hasNetworkLocations), or, for SQLite,
    // files on a network file system.
    static bool publishable(const ServerSection &s);
    // The connection settings as the [Server] section holds them (UserData
    // aside), e.g. for the discovery listener's replies.
    ServerSection serverSection() const;
    // The shared copy, then the per-user copy, UserData last. false when the
    // per-user copy could not be written (see errorString()).
    bool write();
    // Stores the shared client login's password in the per-user copy at once.
    bool writeUserData();
    QString errorString() const { return m_error; }
    // A per-user copy that could not be written, told to the user once: the
    // file and the reason of the first failed write() or writeUserData()
    // that has not been taken yet; empty when there is none or it was taken
    // before, so the window shows one message box however often it fails.
    QString takeUserFileError();

    // The shared client login's password: the data module's process-wide
    // value (TAnyDBData::sharedClientPassword), which read() sets from
    // UserData and the "-pwd=" switch sets through the setter.
    static QString sharedClientPassword();
    static void setSharedClientPassword(const QString &password);

    // In-memory administrator password: held only in protected form.
    void setAdminPassword(const QString &password);
    QString adminPassword() const;

    // Server
    QString LicenseDBLocation;
    QString PhrasesDBLocation;
    QString StatsDBLocation;
    QString AdminUserName;
    int DBDriver = 0;
    bool DoOsAuth = false;
    QString ForceMSSQLDriver;

    // UI: after read() at the window's dpi, already scaled and raised to the
    // minimum size; the window sets them (and dpi) before write().
    struct Window {
        int dpi = 96;
        bool maximized = false;
        bool hasPosition = false; // Left and Top were stored
        int left = 0;
        int top = 0;
        int width = 718;
        int height = 490;
    } window;
    ColumnLayout columns = ColumnLayout::defaults();
    bool oldColumnFile = false; // the file had eleven columns and was converted

    // SortOptions
    int sortColumn = 3;
    bool sortAscending = true;

    // Updates, Proxy, Events, Email, Dialogs: defaults in the key table.
    int updateMode;
    bool autoInstall;
    QDate lastCheck;
    int lastAppVer;
    int lastAppVerMac;
    int lastAppVerKTR;
    // The update service's https address (none by default) and a CA file of
    // the site for its certificates (empty: the system's store).
    QString updateServiceAddress;
    QString updateCaFile;

    int useProxy;
    int proxyPort;
    QString proxyServer;
    QString proxyUsername;
    QString proxyPassword;

    bool doErrorEvent;
    bool doUpdateEvent;
    bool doOutdatedEvent;

    QString emailAddress;
    int emailPort;
    QString emailServer;
    QString emailUsername;
    bool emailAuth;
    QString emailPassword;
    // CA certificates the mail server's certificate is checked against
    // (empty: the system's).
    QString emailCAFile;
    // The sender address of the mails (empty: the user name when it is an
    // address, else the first recipient), TLS from the first byte (always on
    // port 465), and the consent to send the login without TLS.
    QString emailSender;
    bool emailImplicitTls;
    bool emailAllowPlainLogin;

    // SQL Server sessions are encrypted; the server's certificate is checked
    // against this CA file (empty: the system's store) unless the
    // administrator sets TrustServerCertificate, which accepts any
    // certificate. Only by hand in the file: a choice made knowingly.
    QString sqlServerCAFile;
    bool sqlServerTrustCertificate;

    bool showConfigConfirm;
    bool showCloseConfirm;
    bool noPortCheck;
    // The message about a shared copy that cannot be written is shown.
    bool showSharedCopyWarning;

    // The date as the file holds it, and back.
    static QString dateToText(const QDate &date);
    static QDate textToDate(const QString &text);

private:
    // The connection settings read from the [Server] section; a back-end
    // number out of range counts as 0.
    void takeServerSection(const ServerSection &s);
    void readColumns(const IniFile &ini, int fileDpi, int windowDpi);
    void readPlainKeys(const IniFile &ini);
    void writePlainKeys(IniFile &ini) const;
    void readUserData();
    void writeSecrets(IniFile &ini) const;
    void writeUserDataTo(IniFile &ini) const;
    // Saves the per-user copy; on failure keeps the reason for errorString()
    // and, once, for takeUserFileError().
    bool saveUserFile(IniFile &ini);

    QString m_userFolder;
    QString m_sharedFolder;
    QString m_machineKey;
    QString m_error;
    QString m_userFileError;      // not yet taken by takeUserFileError()
    bool m_userFileErrorTold = false;
    QString m_sharedCopyError;    // not yet taken by takeSharedCopyError()
    bool m_sharedCopyErrorTold = false;
    QByteArray m_adminPassword;
};
