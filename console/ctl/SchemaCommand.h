#pragma once

#include <QStringList>

class CtlContext;

// "zubvantryctl schema": the schema versions of the databases and their
// upgrade, as the console's check of existing databases does it.
//   check   [--phrases LOCATION [--driver D] [--os-auth]]
//   upgrade [--yes] [--phrases LOCATION [--driver D] [--os-auth]]
// Without --phrases: the databases of the settings. With it: that one
// phrases database alone (a SQLite file included), no settings needed.
// One line per database on standard output: "STATE name: location, schema
// VERSION" with STATE current, outdated, newer, upgraded or failed; the
// upgrade's log on standard error.
class SchemaCommand
{
public:
    explicit SchemaCommand(CtlContext &context);
    int run(const QStringList &args);

    static QString help();
    // A back-end given on the command line: a name or its number; -1 for none.
    static int parseDriver(const QString &text);

private:
    CtlContext &m_ctx;
};
