#pragma once

#include <QStringList>

class CtlContext;

// "zubvantryctl installer": the client installer stored in the registry's
// updates table, as the Online Updates page handles it.
//   list [--json]                  stored installers, release state, outdated clients
//   upload FILE [--version V]      stores FILE (version from the file, or V for a file
//                                  that is not ".exe"), under the console's rules
//   push | hold                    releases / holds back every stored installer
//   delete --yes                   removes every stored installer
class InstallerCommand
{
public:
    explicit InstallerCommand(CtlContext &context);
    int run(const QStringList &args);

    static QString help();

private:
    CtlContext &m_ctx;
};
