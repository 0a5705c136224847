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
class ConsoleSettings
{
public:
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

    // Writes the connection keys to the shared copy. Errors are swallowed;
    // false when nothing was written.
    bool writeSharedCopy();
    // The connection settings as the [Server] section holds them (UserData
    // aside), e.g. for the discovery listener's replies.
    ServerSection serverSection() const;
    // The shared copy, then the per-user copy, UserData last. false when the
    // per-user copy could not be written (see errorString()).
    bool write();
    // Stores SharedClientPassword in the per-user copy at once.
    bool writeUserData();
    QString errorString() const { return m_error; }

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
    QString SharedClientPassword; // plain; the built-in default unless changed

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

    // Updates
    int updateMode = 1;
    bool autoInstall = false;
    QDate lastCheck = QDate::currentDate();
    int lastAppVer = -1;
    int lastAppVerMac = -1;
    int lastAppVerKTR = -1;

    // Proxy
    int useProxy = 2;
    int proxyPort = 80;
    QString proxyServer;
    QString proxyUsername;
    QString proxyPassword;

    // Events
    bool doErrorEvent = false;
    bool doUpdateEvent = false;
    bool doOutdatedEvent = false;

    // Email
    QString emailAddress;
    int emailPort = 25;
    QString emailServer;
    QString emailUsername;
    bool emailAuth = false;
    QString emailPassword;

    // Dialogs
    bool showConfigConfirm = true;
    bool showCloseConfirm = true;
    bool noPortCheck = false;

    // The date as the file holds it, and back.
    static QString dateToText(const QDate &date);
    static QDate textToDate(const QString &text);

private:
    // The connection settings read from the [Server] section; a back-end
    // number out of range counts as 0.
    void takeServerSection(const ServerSection &s);
    void readColumns(const IniFile &ini, int fileDpi, int windowDpi);
    void readUserData();
    void writeSecrets(IniFile &ini) const;
    void writeUserDataTo(IniFile &ini) const;

    QString m_userFolder;
    QString m_sharedFolder;
    QString m_machineKey;
    QString m_error;
    QByteArray m_adminPassword;
};
