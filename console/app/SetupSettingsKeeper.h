#pragma once

#include "SetupChoices.h"

#include <QByteArray>

class TscmMain;

// The console's settings that a set-up run changes, kept from before the
// run. The run's settings go into the console for its connection step and
// stay there when it succeeds; restore() puts the kept ones back when it
// does not: in memory (and so in config.ini at the end), and in the shared
// copy when the run's connection had written its own settings there, which
// also leaves the console disconnected, as the run's first step left it.
class SetupSettingsKeeper
{
public:
    explicit SetupSettingsKeeper(TscmMain &window) : m_window(window) {}

    void apply(const SetupSettings &settings);
    // The result of the console's connection step with the run's settings.
    void setConnected(bool connected) { m_connected = connected; }
    void restore();
    // The run succeeded: its settings are the console's own now.
    void accept() { m_kept = false; }

private:
    void restoreSharedCopy();

    TscmMain &m_window;
    bool m_kept = false;
    bool m_connected = false;
    SetupSettings m_before;
    // The shared copy as it was (the connection step writes it).
    bool m_sharedExisted = false;
    QByteArray m_shared;
};
