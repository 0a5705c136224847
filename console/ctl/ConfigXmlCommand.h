#pragma once

#include <QStringList>

class CtlContext;

// "zubvantryctl config-xml [FOLDER]": writes the clients' configuration
// file config.xml into FOLDER (default: the current folder), as the
// Phrases page's button does; an existing file is updated in place. Prints
// the file written.
class ConfigXmlCommand
{
public:
    explicit ConfigXmlCommand(CtlContext &context);
    int run(const QStringList &args);

    static QString help();

private:
    CtlContext &m_ctx;
};
