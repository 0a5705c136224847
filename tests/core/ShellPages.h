#pragma once

// The Phrases and Debug pages, installed as the composition root installs
// them, for the suites that try the main window shell on its own.

#include "DebugPage.h"
#include "PhrasesPage.h"
#include "TscmMain.h"

namespace ConsoleFixture {

inline void installShellPages(TscmMain &w)
{
    w.installPage(new DebugPage);
    w.installPage(new PhrasesPage(&w.settings()));
}

} // namespace ConsoleFixture
