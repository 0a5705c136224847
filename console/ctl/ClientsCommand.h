#pragma once

#include <QStringList>

class CtlContext;

// "zubvantryctl clients": the Monitor page's client list and its actions.
//   list [--json|--csv] [--search TEXT] [--blocked] [--connected]
//        [--outdated] [--sort KEY [--reverse]]
//   block|unblock CLIENT...
//   remove [--block-connected] CLIENT...
//   master [--off] CLIENT...
//   push-config CLIENT --yes | push-config --off
//   rights [--write on|off] [--config on|off] [--private on|off]
//          (CLIENT... | --default)
// A CLIENT is a UID or a computer name (every client of that computer).
class ClientsCommand
{
public:
    explicit ClientsCommand(CtlContext &context);
    int run(const QStringList &args);

    static QString help();

private:
    int list(const QStringList &args);
    int action(const QString &verb, const QStringList &args);

    CtlContext &m_ctx;
};
