/*
 * Swaps the console's database settings for a set-up run's and back. apply() snapshots the
 * console's settings and the shared copy's bytes on its first call after a restore() or accept(),
 * then stores the run's settings. setConnected() records the connection step's result, and
 * restore() puts the snapshot back, closing the database first only when that step connected.
 */
#include "SetupSettingsKeeper.h"

#include "AnyDBDataU.h"
#include "TscmMain.h"

#include <QFile>

namespace {

// Copies the run's fields into the window's settings, ending with the driver.
void store(TscmMain &w, const SetupSettings &s)
{
    ConsoleSettings &settings = w.settings();
    settings.DoOsAuth = s.osAuth;
    settings.AdminUserName = s.adminUser;
    settings.setAdminPassword(s.adminPassword);
    settings.PhrasesDBLocation = s.phrasesLocation;
    settings.LicenseDBLocation = s.registryLocation;
    settings.StatsDBLocation = s.statsLocation;
    // The title and the location fields follow.
    w.setDBDriver(s.driver);
}

} // namespace

void SetupSettingsKeeper::apply(const SetupSettings &settings)
{
    // Repeated calls during one run keep the first snapshot, so restore() returns to the settings
    // from before the run, not to an earlier attempt within it.
    if (!m_kept) {
        const ConsoleSettings &s = m_window.settings();
        m_before.driver = TDriverType(s.DBDriver);
        m_before.osAuth = s.DoOsAuth;
        m_before.adminUser = s.AdminUserName;
        m_before.adminPassword = s.adminPassword();
        m_before.phrasesLocation = s.PhrasesDBLocation;
        m_before.registryLocation = s.LicenseDBLocation;
        m_before.statsLocation = s.StatsDBLocation;
        const QString shared = m_window.settings().sharedFileName();
        QFile file(shared);
        m_sharedExisted = !shared.isEmpty() && file.exists() && file.open(QIODevice::ReadOnly);
        m_shared = m_sharedExisted ? file.readAll() : QByteArray();
        m_kept = true;
    }
    m_connected = false;
    store(m_window, settings);
}

void SetupSettingsKeeper::restore()
{
    if (!m_kept)
        return;
    m_kept = false;
    const bool wasConnected = m_connected;
    m_connected = false;
    // Only a successful connection step touched the database and the shared copy, so only then is
    // the database closed, the interface disabled and the copy restored.
    if (wasConnected) {
        m_window.AnyDBData()->CloseDatabase();
        m_window.setUIEnabled(false);
    }
    store(m_window, m_before);
    if (wasConnected)
        restoreSharedCopy();
}

void SetupSettingsKeeper::restoreSharedCopy()
{
    // The connection step published the run's settings; the copy goes back
    // to what it held (in place, so it keeps its mode and group).
    const QString shared = m_window.settings().sharedFileName();
    if (shared.isEmpty())
        return;
    QFile file(shared);
    // No readable copy was kept before the run, so the one the connection step wrote is removed; a
    // failure is only traced.
    if (!m_sharedExisted) {
        if (file.exists() && !file.remove())
            m_window.DebugLog(QStringLiteral("WriteSharedSettings -> ") + shared + QStringLiteral(": ")
                              + file.errorString());
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_shared) != m_shared.size())
        m_window.DebugLog(QStringLiteral("WriteSharedSettings -> ") + shared + QStringLiteral(": ")
                          + file.errorString());
}
