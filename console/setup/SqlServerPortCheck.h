#pragma once

#include <QString>
#include <QStringList>

// The check at start whether the SQL Server on this computer listens on the
// standard TCP port 1433. The port comes from the server's configuration
// file (/var/opt/mssql/mssql.conf, [network] tcpport; 1433 when the key is
// absent). On another port the user is asked (text 477) whether to restart
// the server's service; the console then lets go of its connection, has the
// service restarted through pkexec, waits for the server and connects again.
// Declining asks whether to stop checking (text 478). Widget-free: what the
// user sees and what the console does go through Console.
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

    explicit SqlServerPortCheck(Console &console);

    // The server's configuration file (tests use another).
    void setConfigFile(const QString &fileName) { m_configFile = fileName; }
    // The command that restarts the service, "pkexec systemctl restart
    // mssql-server" by default (tests use another).
    void setRestartCommand(const QString &program, const QStringList &arguments);
    // The waits (tests shorten them).
    void setWaits(int restartTimeoutMs, int settleMs);

    // The check: asks as long as the user answers No twice, restarts the
    // service on Yes. Returns when nothing more is to be done.
    void run();

    // The TCP port in the configuration file: "1433" when the file has no
    // tcpport, empty when the file does not exist.
    static QString configuredPort(const QString &fileName);
    static QString defaultConfigFile() { return QStringLiteral("/var/opt/mssql/mssql.conf"); }

private:
    void restartService();
    // Runs the restart command; on failure, the text that says why.
    QString runRestartCommand();
    void waitProcessingEvents(int ms);

    Console &m_console;
    QString m_configFile = defaultConfigFile();
    QString m_program = QStringLiteral("pkexec");
    QStringList m_arguments{QStringLiteral("systemctl"), QStringLiteral("restart"), QStringLiteral("mssql-server")};
    int m_restartTimeoutMs = RestartTimeoutMs;
    int m_settleMs = SettleMs;
};
