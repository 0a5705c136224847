/*
 * Gives the fixed program name, the version numbers compiled in through the ZUB_VERSION macros,
 * the version text from the file version info, and a process-wide beta flag.
 */
#include "ProgramInfo.h"

#include "FileVersionInfo.h"

#include <atomic>

namespace {
// Atomic so any thread can read it while start-up changes it. It stays true until setBeta(false).
std::atomic<bool> g_beta{true};
}

namespace ProgramInfo {

QString applicationName()
{
    return QStringLiteral("Wordlark Vantry");
}

int versionMajor()
{
    return ZUB_VERSION_MAJOR;
}

int versionMinor()
{
    return ZUB_VERSION_MINOR;
}

int versionRelease()
{
    return ZUB_VERSION_RELEASE;
}

QString versionText()
{
    return programFileVersionText();
}

bool beta()
{
    return g_beta.load();
}

void setBeta(bool on)
{
    g_beta.store(on);
}

} // namespace ProgramInfo
