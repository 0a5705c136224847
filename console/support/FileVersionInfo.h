#pragma once

#include <QString>

// Version information of program files: the compiled-in version of this
// program and the version resource of Windows program files (installers).

// Entry numbers of the version-information texts.
enum class VersionInfoEntry {
    CompanyName = 0,
    FileDescription = 1,
    FileVersion = 2,
    InternalName = 3,
    LegalCopyright = 4,
    LegalTrademarks = 5,
    OriginalFileName = 6,
    ProductName = 7,
    ProductVersion = 8,
    Comments = 9,
    PrivateBuild = 10,
    SpecialBuild = 11,
};

// The entry's name in the version resource ("CompanyName" ...); empty for a
// number outside 0..11.
QString versionInfoEntryName(int entry);

// This program's file version "major.minor.release" (compiled in).
QString programFileVersionText();
// The same as a version number (18.0.3 gives 18000003).
int programFileVersionNumber();

// "major.minor.release" from the fixed version information of a Windows
// program file; "0.0.0" for a file without it (or unreadable, or malformed).
// For this program's own file, its compiled-in version.
QString fileVersionText(const QString &fileName);

// A version-information text of a Windows program file: the first language
// and code page pair of "\VarFileInfo\Translation" selects the table
// "\StringFileInfo\<llllcccc>\", from which the entry is read, with blanks
// and control characters trimmed from both ends. Empty when any step fails.
QString fileVersionInfoEntry(const QString &fileName, int entry);
QString fileVersionInfoEntry(const QString &fileName, VersionInfoEntry entry);

// Trims characters up to U+0020 (blanks and control characters) from both ends.
QString trimControl(const QString &text);
