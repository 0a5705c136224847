#pragma once

#include <QStringList>

class CtlIo;

// zubvantryctl: the console's administration without its window, on the
// same settings, data module and rules. run() takes the arguments after
// the program name and returns the exit status (CtlExit, or the monitoring
// plugin's numbers for "check").
class CtlProgram
{
public:
    explicit CtlProgram(CtlIo &io);
    int run(const QStringList &args);

    static QString help();
    static QString versionText();

private:
    CtlIo &m_io;
};
