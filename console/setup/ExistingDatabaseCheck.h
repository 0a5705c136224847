#pragma once

#include "ZubDbTypes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ExistingDatabaseUi;
class TAnyDBData;
enum class TZubDbKind;

// The check of databases that exist already: each is opened in a data
// module of its own (sharing the console's list of allowed users) with the
// administrator's credentials and without permission to upgrade. A database
// newer than this program is reported; an older one is offered for upgrade,
// and on Yes opened again with the upgrade allowed while the progress window
// runs. A current MySQL database whose tables lack the primary keys of a new
// one (made by an earlier build) is offered the key step the same way. On a
// Galera cluster the question first says that the schema change holds up
// the whole cluster while it runs. Widget-free: what the user sees goes
// through ExistingDatabaseUi.
//
// The configuration wizard runs it on a phrases database it found in place;
// the console runs it after the first connection and after every reload,
// and its status bar link runs the phrases upgrade through it.
class ExistingDatabaseCheck
{
public:
    // Where the databases are and how to log in (the stored settings).
    struct Target {
        QString phrasesLocation;
        QString statsLocation; // empty: no statistics database
        QString licenseLocation;
        QString adminUser;
        QString adminPassword;
        bool osAuth = false;
        TDriverType driver = dtMSSQL;
    };
    // Makes the data module of one open (tests give one whose upgrade they
    // watch).
    using DataModuleFactory = std::function<std::unique_ptr<TAnyDBData>()>;

    // main: the console's data module, whose list of allowed users the
    // separate data modules share (may be null).
    ExistingDatabaseCheck(Target target, const TAnyDBData *main, ExistingDatabaseUi &ui);
    ~ExistingDatabaseCheck();

    void setDataModuleFactory(DataModuleFactory factory) { m_factory = std::move(factory); }
    // Where failing opens are noted (the debug trace); they show nothing.
    void setTrace(std::function<void(const QString &)> trace) { m_trace = std::move(trace); }

    // The phrases database, then the statistics database (skipped without a
    // location). True when an upgrade ran.
    bool run();
    // After the console connected: run(), and only when nothing was
    // upgraded, the client registry the same way. True when an upgrade ran.
    bool runAfterConnecting();

    // One database each; true when an upgrade ran.
    bool checkPhrases();
    bool checkStats();
    bool checkRegistry();

    // The phrases upgrade without a question (the user asked for it): true
    // when it succeeded. On a Galera cluster the question is asked after
    // all, behind what the upgrade means for the cluster.
    bool upgradePhrases();

    // The phrases database's schema version as last read (0: unknown).
    int phrasesVersion() const { return m_phrasesVersion; }

    // Role names of the two opens.
    static QString checkRole();   // "RDB$ADMIN"
    static QString upgradeRole(); // "ZUBUSER"

private:
    enum class Kind { Phrases, Stats, Registry };
    enum class OpenMode {
        Check,       // the check: may create a missing phrases or statistics database
        CheckNoCreate,
        Upgrade,
    };
    // Opens one database (role, creation, permission after mode). Returns
    // the open result.
    int open(TAnyDBData &dm, Kind kind, OpenMode mode) const;
    bool check(Kind kind);
    // What an open database tells beyond its version (MySQL only): whether
    // its server is a Galera node, and (when current) whether its tables
    // lack primary keys. A failing question is traced and counts as no.
    struct ServerFacts {
        bool cluster = false;
        bool keysMissing = false;
    };
    ServerFacts serverFacts(TAnyDBData &dm, Kind kind, bool current) const;
    // A question as asked on a Galera cluster: what the change means for
    // the cluster, then the question.
    static QString onCluster(const QString &question, bool cluster);
    static TZubDbKind dbKind(Kind kind);
    static int schemaVersion(Kind kind);
    static int questionText(Kind kind);
    // The offer of the key step (phrases 707, registry 708; 0: none).
    static int keysQuestionText(Kind kind);
    static int successText(Kind kind);
    static int checkFailedText(Kind kind);
    bool backendHasDatabase(Kind kind) const;
    // What to say when the upgrade of an open stopped short of the current
    // version (the open itself succeeded); empty when it did not.
    static QString stoppedUpgradeText(const TAnyDBData &dm, Kind kind);
    // The data module's log lines go to the debug trace.
    void traceLog(TAnyDBData &dm) const;
    bool upgrade(Kind kind);
    std::unique_ptr<TAnyDBData> newDataModule() const;
    QString location(Kind kind) const;
    void trace(const QString &line) const;

    Target m_target;
    const TAnyDBData *m_main;
    ExistingDatabaseUi &m_ui;
    DataModuleFactory m_factory;
    std::function<void(const QString &)> m_trace;
    int m_phrasesVersion = 0;
};
