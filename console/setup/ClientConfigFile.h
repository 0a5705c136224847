#pragma once

#include "ServerAddressQuery.h"

#include <QString>

#include <functional>

class TAnyDBData;

// The clients' configuration file "config.xml": where the Wordlark clients
// (and the ZBM client) find the phrases, registry and statistics databases,
// in the form of the discovery reply ("A D|location"). An existing file is
// updated in place: its other sections and values stay.
class ClientConfigFile
{
public:
    struct Content {
        bool osAuth = false;
        int driver = 0;
        // The locations as the console reports them to clients; statistics
        // empty when none is set.
        QString phrasesLocation;
        QString registryLocation;
        QString statsLocation;
        // Server, port and database names for the ZBM client.
        ServerAddressQuery::Result address;
    };

    // The content for the console's settings: the locations as the console
    // reports them to clients, server, port and names from the server
    // address query (dm: the console's data module).
    static Content contentFor(TAnyDBData *dm, const ServerAddressQuery::Input &in);

    static QString fileName() { return QStringLiteral("config.xml"); }
    // The file in a folder: "/" added when the folder does not end in one.
    static QString fileInFolder(const QString &folder);

    // The phrases file fragment of the Data value for the location text
    // (inserted as it is).
    static QString dataFragment(const QString &sql);

    // Asked before an existing file that is not ours is replaced: the file,
    // why it is not ours (for the user), and the name its backup will get.
    // True replaces it.
    using ConfirmReplace =
        std::function<bool(const QString &fileName, const QString &reason, const QString &backupName)>;

    struct Result {
        bool written = false; // false: the replacement was declined
        QString backup;       // the previous file's copy; empty when none was needed
    };

    // Writes the file. An existing file of ours (document element "xml",
    // root node "zubconfig") is updated in place. A file that is not (it
    // does not parse, cannot be read, or holds other settings) is replaced
    // only when confirm says so; without confirm it is left alone. Whenever
    // an existing file's content changes, its previous content is kept
    // first beside it as "config.xml.bak" (or "config.xml.bak.2", ... when
    // that is taken: a backup is never written over). A phrases location
    // that the fragment cannot hold ("<" or "&") stops the write before
    // anything is saved. Throws std::runtime_error with a message for the
    // user on every failure.
    static Result write(const QString &fileName, const Content &content, const ConfirmReplace &confirm = {});

    // The first host of the content that is this computer's loopback
    // ("localhost", 127.x.x.x, "::1"): a client on another computer that is
    // sent there looks for the databases on itself. Empty when there is none.
    static QString loopbackHost(const Content &content);
    static bool isLoopbackHost(const QString &host);

    // The first free backup name for fileName.
    static QString backupName(const QString &fileName);
};
