#pragma once

#include <QString>
#include <QStringList>

// The check at start whether the SQL Server on this computer listens on the
// standard TCP port 1433. The port comes from the server's configuration
// file (/var/opt/mssql/mssql.conf, [network] tcpport; 1433 when the key is
// absent). On another port the user is asked (text 477) whether to set the
// port to 1433; the console then lets go of its connection, runs
// "mssql-conf set network.tcpport 1433" and "systemctl restart mssql-server"
// through pkexec (each program by its absolute path, arguments as a list, no
// shell), waits for the server and connects again. Declining asks whether to
// stop checking (text 478). A configuration file that exists but cannot be
// read is said so (text 809), never taken for port 1433. Widget-free: what
// the user sees and what the console does go through Console.
class SqlServerPortCheck
{
public:
    // What the check asks of the console and its user.
    class Console
    {
    public:
        virtual ~Console() = default;
        // A Yes/No question (caption text 401, question icon); true for Yes.
        virtual bool askYesNo(const QString &text) = 0;
        // Why the service could not be restarted (an error box).
        virtual void showRestartFailure(const QString &text) = 0;
        // SkipDisconnect: the refresh holds off and a failing connection
        // step ends silently while the service restarts.
        virtual void setSkipDisconnect(bool skip) = 0;
        // Lets go of the connection as on a lost connection.
        virtual void disconnectAsLost() = 0;
        virtual bool connected() const = 0;
        // The reload action (a background connection attempt).
        virtual void reload() = 0;
        // The user declined further checks: NoPortCheck.
        virtual void stopChecking() = 0;
        virtual void trace(const QString &line) = 0;
    };

    static constexpr int StandardPort = 1433;
    // Longest wait for the restart command, then the wait for the server.
    static constexpr int RestartTimeoutMs = 60000;
    static constexpr int SettleMs = 8000;

    // The programs the check runs, by absolute path: the shipped program
    // uses systemCommands() and looks nothing up on the PATH; tests pass
    // stand-ins here.
    struct Commands {
        QString pkexec;
        QString mssqlConf;
        QString systemctl;
    };
    static Commands systemCommands();

    explicit SqlServerPortCheck(Console &console, const Commands &commands = systemCommands());

    // The server's configuration file (tests use another).
    void setConfigFile(const QString &fileName) { m_configFile = fileName; }
    // The waits (tests shorten them).
    void setWaits(int restartTimeoutMs, int settleMs);

    // The check: asks as long as the user answers No twice, restarts the
    // service on Yes. Returns when nothing more is to be done.
    void run();

    // The TCP port in the configuration file: "1433" when the file has no
    // tcpport, empty when the file does not exist (no SQL Server here).
    // A file that exists but cannot be read gives an empty port and the
    // reason in *unreadable.
    static QString configuredPort(const QString &fileName, QString *unreadable = nullptr);
    static QString defaultConfigFile() { return QStringLiteral("/var/opt/mssql/mssql.conf"); }

private:
    void restartService();
    // Sets the port, then restarts the service; on failure, the text that
    // says why.
    QString setPortAndRestart();
    // Runs pkexec with the program and its arguments; on failure, the text
    // that says why (failedText with the exit code and the output when the
    // program itself failed).
    QString runElevated(const QStringList &command, int failedText, const QString &failedEnglish);
    void waitProcessingEvents(int ms);

    Console &m_console;
    Commands m_commands;
    QString m_configFile = defaultConfigFile();
    int m_restartTimeoutMs = RestartTimeoutMs;
    int m_settleMs = SettleMs;
};
