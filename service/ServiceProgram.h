#pragma once

#include <QString>

// The program ZubConnectService: its command line and what each form does.
// Without a switch it runs the service in the foreground, as systemd starts
// it, until SIGTERM, SIGINT or SIGHUP. "install" and "uninstall" (with "-",
// "--" or "/", any case; "silent" suppresses the success message) set up or
// remove the systemd unit; "--help" and "--version" print and end.
// --port=N (discovery port, default 1047) and --config=FILE (settings file,
// default config.ini in the shared settings folder) are for special set-ups;
// the installed unit always names the settings file, so the service reads
// the file the console writes whatever environment systemd gives it.
class ServiceProgram
{
public:
    // Where the install switch puts the unit and the program that manages
    // units (empty: that step is left out). The shipped program always uses
    // system(); nothing in the environment changes them.
    struct UnitPlaces
    {
        QString unitDir;
        QString systemctl;

        static UnitPlaces system(); // /etc/systemd/system, systemctl
    };

    // Runs the program with its process arguments; returns the exit code.
    static int run(int &argc, char **argv, const UnitPlaces &places);

    static QString helpText();
    static QString versionText(); // "ZubConnectService 18.0.3"
};
