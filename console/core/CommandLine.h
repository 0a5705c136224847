#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The console's command-line switches. Tokens compare without regard to case;
// a token that matches no switch is ignored.
struct StartupSwitches
{
    bool doDebug = false;      // "-debug"
    bool doBlock = false;      // "-block"
    bool noBeta = false;       // "-nobeta"
    // The first of "-portable" and "-PortableApps" decides.
    bool portable = false;     // portable layout asked for
    bool portableApps = false; // PortableApps layout asked for (implies portable)
    // "-lang=" + hexadecimal number: only the first such token counts; empty
    // when it is absent or its number does not parse.
    std::optional<int> language;
    int passwordCount = 0;     // number of "-pwd=" tokens met
};

class CommandLine
{
public:
    // "--help" (also "-help", "-h", "-?") and "--version" ("-version") are
    // answered on standard output before anything else starts, without a
    // display; the first such token decides.
    enum class InfoRequest { None, Help, Version };
    static InfoRequest infoRequest(const QStringList &args);
    static QString helpText();
    static QString versionText(); // "zubvantry 18.0.3"

    // args: the tokens after the program name, in order. Every "-pwd=" token
    // calls onPassword with its password at the moment it is met.
    static StartupSwitches parse(const QStringList &args,
                                 const std::function<void(const QString &password)> &onPassword = {});
    // Blanks the value of every "-pwd=" token in the process's own argument
    // vector, so that the password does not stay readable in the process
    // list (/proc/<pid>/cmdline). Call it once the arguments have been read.
    static void hidePasswords(int argc, char **argv);
};
