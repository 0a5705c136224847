/*
 * Reports version numbers and version-resource texts of program files. Entry names come from a
 * fixed table indexed by VersionInfoEntry's numbers, this program's own version from compile-time
 * constants, and other files are read through PeVersionInfo. fileVersionText returns the
 * compiled-in version when the file resolves to the running program.
 */
#include "FileVersionInfo.h"

#include "PeVersionInfo.h"
#include "VersionNumbers.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>

namespace {

// The order must follow VersionInfoEntry's numbers, since versionInfoEntryName indexes this array
// by them.
constexpr std::array<const char *, 12> kEntryNames{
    "CompanyName", "FileDescription", "FileVersion", "InternalName",
    "LegalCopyright", "LegalTrademarks", "OriginalFileName", "ProductName",
    "ProductVersion", "Comments", "PrivateBuild", "SpecialBuild",
};

bool isOwnProgram(const QString &fileName)
{
    // Without an application object the program's own path is unknown, so every file is read from
    // disk.
    if (!QCoreApplication::instance())
        return false;
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Canonical paths are empty for files that do not exist; the emptiness test keeps two empty
    // paths from counting as a match.
    return !own.isEmpty() && QFileInfo(fileName).canonicalFilePath() == own;
}

} // namespace

QString versionInfoEntryName(int entry)
{
    if (entry < 0 || entry >= int(kEntryNames.size()))
        return QString();
    return QString::fromLatin1(kEntryNames[size_t(entry)]);
}

QString programFileVersionText()
{
    // Major 18, minor 0, release 3 give "18.0.3".
    return QStringLiteral("%1.%2.%3").arg(ZUB_VERSION_MAJOR).arg(ZUB_VERSION_MINOR).arg(ZUB_VERSION_RELEASE);
}

int programFileVersionNumber()
{
    return versionNumber(ZUB_VERSION_MAJOR, ZUB_VERSION_MINOR, ZUB_VERSION_RELEASE);
}

QString fileVersionText(const QString &fileName)
{
    if (isOwnProgram(fileName))
        return programFileVersionText();
    return PeVersionInfo::fromFile(fileName).fileVersionText();
}

QString fileVersionInfoEntry(const QString &fileName, int entry)
{
    const QString name = versionInfoEntryName(entry);
    if (name.isEmpty())
        return QString();
    const PeVersionInfo info = PeVersionInfo::fromFile(fileName);
    // Only the first translation is used; without one there is no table to read from.
    const QString table = info.firstTranslationKey();
    if (table.isEmpty())
        return QString();
    return trimControl(info.stringValue(table, name));
}

QString fileVersionInfoEntry(const QString &fileName, VersionInfoEntry entry)
{
    return fileVersionInfoEntry(fileName, int(entry));
}

QString trimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Both loops treat NUL, tabs, line breaks and spaces alike, so "  Acme\r\n" gives "Acme"; an
    // all-blank text gives an empty string.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}
