#include "ExistingDatabaseCheck.h"

#include "AnyDBDataU.h"
#include "ExistingDatabaseUi.h"
#include "SqlUtils.h"
#include "TextFormat.h"
#include "VersionNumbers.h"

#include <QScopeGuard>

ExistingDatabaseCheck::ExistingDatabaseCheck(Target target, const TAnyDBData *main, ExistingDatabaseUi &ui)
    : m_target(std::move(target)), m_main(main), m_ui(ui)
{
}

ExistingDatabaseCheck::~ExistingDatabaseCheck() = default;

QString ExistingDatabaseCheck::checkRole()
{
    return FirebirdAdminRole;
}

QString ExistingDatabaseCheck::upgradeRole()
{
    return ZubUserRole;
}

std::unique_ptr<TAnyDBData> ExistingDatabaseCheck::newDataModule() const
{
    std::unique_ptr<TAnyDBData> dm = m_factory ? m_factory() : std::make_unique<TAnyDBData>();
    if (m_main)
        dm->OSAuthUserList() = m_main->OSAuthUserList();
    return dm;
}

QString ExistingDatabaseCheck::location(Kind kind) const
{
    switch (kind) {
    case Kind::Phrases:
        return m_target.phrasesLocation;
    case Kind::Stats:
        return m_target.statsLocation;
    case Kind::Registry:
        return m_target.licenseLocation;
    }
    return QString();
}

void ExistingDatabaseCheck::trace(const QString &line) const
{
    if (m_trace)
        m_trace(line);
}

int ExistingDatabaseCheck::open(TAnyDBData &dm, Kind kind, OpenMode mode) const
{
    const Target &t = m_target;
    const bool allowUpgrade = mode == OpenMode::Upgrade;
    // The check may create a missing phrases or statistics database (the
    // wizard's run expects that); the upgrade open never creates. The
    // registry is the one the console is connected to: never created here.
    const bool canCreate = mode == OpenMode::Check && kind != Kind::Registry;
    const QString role = allowUpgrade && kind != Kind::Registry ? upgradeRole() : checkRole();
    switch (kind) {
    case Kind::Phrases:
        return dm.OpenPhrasesDatabase(t.phrasesLocation, role, t.osAuth, t.driver, canCreate, allowUpgrade,
                                      t.adminUser, t.adminPassword);
    case Kind::Stats:
        return dm.OpenStatsDatabase(t.statsLocation, TAnyDBData::StatsVersion, t.adminUser, t.adminPassword, role,
                                    t.osAuth, t.driver, canCreate, allowUpgrade);
    case Kind::Registry:
        return dm.OpenLicenseDatabase(t.licenseLocation, TAnyDBData::LicenseVersion, t.adminUser, t.adminPassword,
                                      role, t.osAuth, t.driver, canCreate, allowUpgrade);
    }
    return orFailed;
}

TZubDbKind ExistingDatabaseCheck::dbKind(Kind kind)
{
    return kind == Kind::Phrases ? TZubDbKind::Phrases : kind == Kind::Stats ? TZubDbKind::Stats : TZubDbKind::License;
}

ExistingDatabaseCheck::ServerFacts ExistingDatabaseCheck::serverFacts(TAnyDBData &dm, Kind kind, bool current) const
{
    ServerFacts facts;
    if (m_target.driver != dtMySQL)
        return facts;
    try {
        facts.cluster = dm.isGaleraCluster();
        // An outdated database gets its keys with the upgrade.
        if (current)
            facts.keysMissing = !dm.mySQLTablesWithoutPrimaryKey(dbKind(kind)).isEmpty();
    } catch (const DbException &e) {
        trace(QStringLiteral("ExistingDatabaseCheck Error -> ") + e.message());
    }
    return facts;
}

QString ExistingDatabaseCheck::onCluster(const QString &question, bool cluster)
{
    return cluster ? TAnyDBData::galeraSchemaChangeWarning() + QStringLiteral("\n\n") + question : question;
}

int ExistingDatabaseCheck::schemaVersion(Kind kind)
{
    switch (kind) {
    case Kind::Phrases:
        return TAnyDBData::PhrasesVersion;
    case Kind::Stats:
        return TAnyDBData::StatsVersion;
    case Kind::Registry:
        return TAnyDBData::LicenseVersion;
    }
    return 0;
}

// The question and the success text per database: phrases 444 / 446,
// statistics 472 / 475; the registry asks what the connection step asks
// (499) and, like it, says nothing on success.
int ExistingDatabaseCheck::questionText(Kind kind)
{
    return kind == Kind::Phrases ? 444 : kind == Kind::Stats ? 472 : 499;
}

int ExistingDatabaseCheck::keysQuestionText(Kind kind)
{
    return kind == Kind::Phrases ? 707 : kind == Kind::Registry ? 708 : 0;
}

int ExistingDatabaseCheck::successText(Kind kind)
{
    return kind == Kind::Phrases ? 446 : kind == Kind::Stats ? 475 : 0;
}

bool ExistingDatabaseCheck::backendHasDatabase(Kind kind) const
{
    return TAnyDBData::BackendHasDatabase(dbKind(kind), m_target.driver);
}

int ExistingDatabaseCheck::checkFailedText(Kind kind)
{
    return kind == Kind::Phrases ? 700 : kind == Kind::Stats ? 701 : 702;
}

void ExistingDatabaseCheck::traceLog(TAnyDBData &dm) const
{
    QObject::connect(&dm, &TAnyDBData::OnLog, &dm, [this](QObject *, const QString &message, bool isError) {
        trace((isError ? QStringLiteral("Upgrade Error -> ") : QStringLiteral("Upgrade -> ")) + message);
    });
}

QString ExistingDatabaseCheck::stoppedUpgradeText(const TAnyDBData &dm, Kind kind)
{
    // The statistics database has no steps: its version stays as it is.
    if (kind == Kind::Stats || dm.DBVersion() == schemaVersion(kind))
        return QString();
    QString reason = dm.LastUpgrade().stopReason;
    if (reason.isEmpty())
        reason = dm.LastDBError();
    return numberedText(704, {intToVersionText(dm.DBVersion()), intToVersionText(schemaVersion(kind)), reason});
}

bool ExistingDatabaseCheck::check(Kind kind)
{
    if (location(kind).isEmpty())
        return false;
    int version = 0;
    int result = orFailed;
    QString failure;
    ServerFacts facts;
    {
        const std::unique_ptr<TAnyDBData> dm = newDataModule();
        traceLog(*dm);
        result = open(*dm, kind, OpenMode::Check);
        // The version is known once the options row was read.
        if (result == orOk || result == orClientOutdated || result == orUpdateNeeded) {
            version = dm->DBVersion();
            if (result != orClientOutdated)
                facts = serverFacts(*dm, kind, result == orOk);
        } else {
            failure = dm->LastDBError();
            trace(QStringLiteral("ExistingDatabaseCheck Error -> ") + failure);
        }
        // A phrases database of some versions is brought forward by the
        // open itself, without a question: the user hears what happened.
        if (result == orOk && dm->LastUpgrade().ran()) {
            const QString stopped = stoppedUpgradeText(*dm, kind);
            if (!stopped.isEmpty())
                m_ui.showUpgradeFailed(stopped);
            else
                m_ui.showUpgraded(numberedText(703, {intToVersionText(dm->LastUpgrade().fromVersion),
                                                     intToVersionText(dm->DBVersion())}));
        }
        dm->CloseDatabase();
    }
    if (kind == Kind::Phrases)
        m_phrasesVersion = version;

    switch (result) {
    case orClientOutdated:
        m_ui.warnNewerDatabase(numberedText(443));
        return false;
    case orUpdateNeeded:
        break;
    case orOk:
        // An upgrade on open was reported above; the checks go on as after
        // any current database. A current database made by an earlier
        // build may lack the primary keys (MySQL): the key step is offered
        // like an upgrade, and the upgrade open runs it.
        if (!facts.keysMissing || !keysQuestionText(kind))
            return false;
        if (!m_ui.askUpgrade(onCluster(numberedText(keysQuestionText(kind)), facts.cluster)))
            return false;
        return upgrade(kind);
    default:
        // The database cannot be read: the panel alone would only say "Not
        // available". (A back-end without such a database has nothing to say.)
        if (backendHasDatabase(kind))
            m_ui.showCheckFailed(numberedText(checkFailedText(kind), {failure}));
        return false;
    }
    if (!m_ui.askUpgrade(onCluster(numberedText(questionText(kind),
                                                {intToVersionText(version), intToVersionText(schemaVersion(kind))}),
                                   facts.cluster)))
        return false;
    return upgrade(kind);
}

bool ExistingDatabaseCheck::upgrade(Kind kind)
{
    if (location(kind).isEmpty())
        return false;
    int result = orFailed;
    QString reason;
    QString stopped;
    {
        const std::unique_ptr<TAnyDBData> dm = newDataModule();
        TAnyDBData *module = dm.get();
        traceLog(*module);
        QObject::connect(module, &TAnyDBData::OnWorkBegin, module,
                         [this](QObject *, qint64 total) { m_ui.workBegin(total); });
        QObject::connect(module, &TAnyDBData::OnWorkProgress, module,
                         [this](QObject *, qint64 position) { m_ui.workProgress(position); });
        QObject::connect(module, &TAnyDBData::OnUpgradeScriptError, module,
                         [this](QObject *, const QString &message) { m_ui.showScriptError(message); });

        m_ui.upgradeStarted(numberedText(447));
        // The window comes back whatever happens in the open.
        const auto ended = qScopeGuard([this] { m_ui.upgradeEnded(); });
        result = open(*dm, kind, OpenMode::Upgrade);
        if (result == orOk) {
            if (kind == Kind::Phrases)
                m_phrasesVersion = dm->DBVersion();
            stopped = stoppedUpgradeText(*dm, kind);
        } else {
            reason = dm->LastDBError();
            trace(QStringLiteral("ExistingDatabaseCheck Upgrade Error -> ") + reason);
        }
        dm->CloseDatabase();
    }

    // Shown once the progress window is gone.
    if (!stopped.isEmpty()) {
        m_ui.showUpgradeFailed(stopped);
        return false;
    }
    if (result != orOk) {
        // What went wrong goes with the message: the version stays as it was.
        QString text = numberedText(445);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        m_ui.showUpgradeFailed(text);
        return false;
    }
    if (const int success = successText(kind))
        m_ui.showUpgraded(numberedText(success));
    return true;
}

bool ExistingDatabaseCheck::checkPhrases()
{
    return check(Kind::Phrases);
}

bool ExistingDatabaseCheck::checkStats()
{
    return check(Kind::Stats);
}

bool ExistingDatabaseCheck::checkRegistry()
{
    return check(Kind::Registry);
}

bool ExistingDatabaseCheck::upgradePhrases()
{
    if (m_target.driver == dtMySQL && !m_target.phrasesLocation.isEmpty()) {
        // The user asked for the upgrade, but on a Galera cluster only the
        // question tells what it holds up: it is asked after all.
        int version = 0;
        int result = orFailed;
        ServerFacts facts;
        {
            const std::unique_ptr<TAnyDBData> dm = newDataModule();
            traceLog(*dm);
            result = open(*dm, Kind::Phrases, OpenMode::CheckNoCreate);
            if (result == orOk || result == orUpdateNeeded) {
                version = dm->DBVersion();
                facts = serverFacts(*dm, Kind::Phrases, result == orOk);
            }
            dm->CloseDatabase();
        }
        // (A current database with its keys has nothing to change.)
        if (facts.cluster && (result == orUpdateNeeded || facts.keysMissing)) {
            const QString question =
                result == orOk ? numberedText(keysQuestionText(Kind::Phrases))
                               : numberedText(questionText(Kind::Phrases),
                                              {intToVersionText(version), intToVersionText(schemaVersion(Kind::Phrases))});
            if (!m_ui.askUpgrade(onCluster(question, true)))
                return false;
        }
    }
    return upgrade(Kind::Phrases);
}

bool ExistingDatabaseCheck::run()
{
    const bool phrases = checkPhrases();
    const bool stats = checkStats();
    return phrases || stats;
}

bool ExistingDatabaseCheck::runAfterConnecting()
{
    return run() || checkRegistry();
}
