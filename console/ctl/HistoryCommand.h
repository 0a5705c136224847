#pragma once

#include <QStringList>

class CtlContext;

// "zubvantryctl history": the phrase history, as the Phrases page's history
// group shows and limits it.
//   stats [--json]                  phrases with history, entries, stored limits
//   trim (--keep N | --days D)      deletes the surplus once, stores nothing
//   limit (--keep N|off) (--days D|off) [--yes]
//                                   stores a limit (0 for off) and, for a
//                                   limit, deletes the surplus at once; with
//                                   history present it asks, like the
//                                   console, unless --yes
class HistoryCommand
{
public:
    explicit HistoryCommand(CtlContext &context);
    int run(const QStringList &args);

    static QString help();

private:
    CtlContext &m_ctx;
};
