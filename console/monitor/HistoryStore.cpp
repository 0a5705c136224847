/*
 * Gives the history group its access to the phrase database through the data module. The target
 * callback is asked again on every call, so a changed location, driver or login takes effect at
 * the next operation. read() opens a separate module of its own. storeLimit, trim and lastError go
 * through the main module m_dm, so lastError describes the last of those two calls.
 */
#include "HistoryStore.h"

#include "SqlUtils.h"

HistoryStore::HistoryStore(TAnyDBData *dm, std::function<Target()> target)
    : m_dm(dm), m_target(std::move(target))
{
}

HistoryStore::Reading HistoryStore::read() const
{
    Reading r;
    // The target is fetched once, so every field used by this read comes from the same call.
    const Target t = m_target();
    // When a factory is set, it supplies the module this read opens.
    std::unique_ptr<TAnyDBData> db = m_factory ? m_factory() : std::make_unique<TAnyDBData>();
    db->OSAuthUserList() = m_dm->OSAuthUserList();
    // If the open fails, opened stays false with no statistics, no limits and an empty error. The
    // temporary module is released on every return.
    if (db->OpenPhrasesDatabase(t.location, FirebirdAdminRole, t.osAuth, t.driver, false, false, t.adminUser,
                                t.adminPassword)
        != TAnyDBData::orOk)
        return r;
    r.opened = true;
    try {
        // Statistics are read first. If that statement throws, limits stays empty.
        r.statistics = db->ReadHistoryStatistics();
        r.limits = db->ReadHistoryLimits();
    } catch (const EZubException &e) {
        r.error = e.message();
    } catch (const std::exception &e) {
        r.error = QString::fromUtf8(e.what());
    }
    return r;
}

bool HistoryStore::storable(Limit limit) const
{
    // Whether a limit can be stored is decided from the limit and the target's driver alone,
    // without opening the database.
    return TAnyDBData::HistoryLimitStorable(limit, m_target().driver);
}

int HistoryStore::storeLimit(Limit limit, int value)
{
    const Target t = m_target();
    return m_dm->StoreHistoryLimit(t.location, t.osAuth, t.driver, limit, value);
}

int HistoryStore::trim(Limit limit, int value)
{
    const Target t = m_target();
    return m_dm->TrimHistory(t.location, t.osAuth, t.driver, limit, value);
}

QString HistoryStore::lastError() const
{
    return m_dm->LastDBError();
}
