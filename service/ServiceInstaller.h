#pragma once

#include <QString>
#include <QStringList>

// Installs and removes the connect service as the systemd unit
// sqlInfoMain.service: started at boot (multi-user.target), run under a
// dynamic user of its own, restarted on failure. systemctl is asked to
// reload and to enable or disable the unit; a machine where systemd is not
// running gets the unit file and the enable link only. An install that
// systemctl refuses, or a systemctl that cannot be started, leaves the unit
// as it was before and counts as a failure.
class ServiceInstaller
{
public:
    static constexpr const char *ServiceName = "sqlInfoMain";
    static constexpr const char *DisplayName = "Wordlark Connect Service";

    // unitDir: where the unit file goes (/etc/systemd/system in service);
    // systemctl: the program that manages units, empty to skip that step
    // (test programs only; the shipped program always names systemctl).
    ServiceInstaller(const QString &unitDir, const QString &systemctl);

    QString unitFile() const;
    // The command the unit runs: the program, the settings file it reads
    // (named, so the service reads the file the console writes whatever
    // environment systemd gives it) and further options.
    static QStringList command(const QString &program, const QString &configFile,
                               const QStringList &options = {});
    // The unit file's text: what install() writes, and what the package
    // ships for the installed program.
    static QString unitText(const QStringList &command);

    // Both return false and fill errorString() on failure.
    bool install(const QStringList &command);
    bool uninstall();
    QString errorString() const { return m_error; }

private:
    bool writeUnit(const QByteArray &text);
    bool systemctl(const QStringList &args);
    static bool systemdRunning();

    QString m_unitDir;
    QString m_systemctl;
    QString m_error;
};
