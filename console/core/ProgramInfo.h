#pragma once

#include <QString>

// The program's identity: its name, its compiled-in file version and the
// process-wide beta flag (set at start, cleared by "-nobeta").
namespace ProgramInfo {

QString applicationName(); // "Wordlark Vantry"
int versionMajor();
int versionMinor();
int versionRelease();
// "major.minor.release"
QString versionText();

bool beta();
void setBeta(bool on);

} // namespace ProgramInfo
