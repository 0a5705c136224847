#pragma once

#include <QStringList>

class CtlContext;

// "zubvantryctl settings show [--json]": the console's settings as it reads
// them (config.ini, per-user copy, else shared copy). Passwords are never
// printed: only whether one is set.
class SettingsCommand
{
public:
    explicit SettingsCommand(CtlContext &context);
    int run(const QStringList &args);

    static QString help();

private:
    CtlContext &m_ctx;
};
