#pragma once

#include <QString>

class ConsoleSettings;

// The product's embedded default: the registry, phrases and statistics
// databases as Firebird files in one folder (AppPaths::embeddedDatabases:
// the user's data folder, or the portable data folder in a portable layout),
// opened in-process by the embedded engine, so the console works with no
// database server installed.
//
// install() creates what is missing and never overwrites: a database that
// exists is kept as it is (the creation answers "exists" for it), and a file
// in its place that is not such a database makes the installation fail
// untouched. Then it points the Server settings at the three files and
// writes the settings.
class EmbeddedInstall
{
public:
    // The folder of the normal layout: $XDG_DATA_HOME (absolute, else
    // ~/.local/share) + "/Wordlark Vantry/db/".
    static QString defaultFolder();

    static QString registryFile(const QString &folder);
    static QString phrasesFile(const QString &folder);
    static QString statsFile(const QString &folder);

    // Creates the installation in folder (empty: defaultFolder()) and writes
    // the settings: Location, PhrasesLocation and StatsLocation without
    // server part, Driver 0, no OS authentication, the console's own
    // administrative login. False with the reason in error on failure.
    static bool install(ConsoleSettings &settings, QString *error, const QString &folder = QString());
};
