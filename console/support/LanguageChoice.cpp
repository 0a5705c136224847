/*
 * Picks the interface language at start and loads the language data. Qt languages map to Windows
 * primary language numbers through a fixed table, a "-lang=" argument can replace that number, and
 * the translator's index for the number is looked up. loadStartupLanguage looks for the data file
 * beside the program and then in an installed share folder. If neither loads, it falls back to the
 * copy compiled in as a resource, which builtInLanguageFile registers once before its path is
 * used.
 */
#include "LanguageChoice.h"

#include "FTLanguage.h"

#include <QDir>
#include <QFileInfo>

// Q_INIT_RESOURCE must be used outside any namespace; the built-in language
// data lives in this static library.
static void initLanguageResource()
{
    // Resources linked from a static library are not registered on their own; without this call
    // ":/language/" finds nothing.
    Q_INIT_RESOURCE(zubvantrylang);
}

namespace {

// One row of the mapping table; several Qt languages may share a number, as the two Norwegians do
// with 0x14.
struct LanguageNumber
{
    QLocale::Language language;
    int number;
};

// Qt languages and their Windows primary language numbers (LANG_xxx).
const LanguageNumber LanguageTable[] = {
    {QLocale::Arabic, 0x01},     {QLocale::Bulgarian, 0x02},  {QLocale::Catalan, 0x03},
    {QLocale::Chinese, 0x04},    {QLocale::Czech, 0x05},      {QLocale::Danish, 0x06},
    {QLocale::German, 0x07},     {QLocale::Greek, 0x08},      {QLocale::English, 0x09},
    {QLocale::Spanish, 0x0a},    {QLocale::Finnish, 0x0b},    {QLocale::French, 0x0c},
    {QLocale::Hebrew, 0x0d},     {QLocale::Hungarian, 0x0e},  {QLocale::Icelandic, 0x0f},
    {QLocale::Italian, 0x10},    {QLocale::Japanese, 0x11},   {QLocale::Korean, 0x12},
    {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14},
    {QLocale::NorwegianNynorsk, 0x14},                        {QLocale::Polish, 0x15},
    {QLocale::Portuguese, 0x16}, {QLocale::Romansh, 0x17},    {QLocale::Romanian, 0x18},
    {QLocale::Russian, 0x19},    {QLocale::Croatian, 0x1a},   {QLocale::Serbian, 0x1a},
    {QLocale::Bosnian, 0x1a},    {QLocale::Slovak, 0x1b},     {QLocale::Albanian, 0x1c},
    {QLocale::Swedish, 0x1d},    {QLocale::Thai, 0x1e},       {QLocale::Turkish, 0x1f},
    {QLocale::Urdu, 0x20},       {QLocale::Indonesian, 0x21}, {QLocale::Ukrainian, 0x22},
    {QLocale::Belarusian, 0x23}, {QLocale::Slovenian, 0x24},  {QLocale::Estonian, 0x25},
    {QLocale::Latvian, 0x26},    {QLocale::Lithuanian, 0x27}, {QLocale::Persian, 0x29},
    {QLocale::Vietnamese, 0x2a}, {QLocale::Armenian, 0x2b},   {QLocale::Azerbaijani, 0x2c},
    {QLocale::Basque, 0x2d},     {QLocale::Macedonian, 0x2f}, {QLocale::Afrikaans, 0x36},
    {QLocale::Georgian, 0x37},   {QLocale::Faroese, 0x38},    {QLocale::Hindi, 0x39},
    {QLocale::Maltese, 0x3a},    {QLocale::Irish, 0x3c},      {QLocale::Malay, 0x3e},
    {QLocale::Kazakh, 0x3f},     {QLocale::Swahili, 0x41},    {QLocale::Uzbek, 0x43},
    {QLocale::Bengali, 0x45},    {QLocale::Tamil, 0x49},      {QLocale::Welsh, 0x52},
    {QLocale::Galician, 0x56},   {QLocale::Filipino, 0x64},
};

// Six characters, so the value starts at index 6 of the argument.
const QLatin1String LangSwitch("-lang=");

} // namespace

int windowsLanguageNumber(QLocale::Language language)
{
    // The search is linear and takes the first row with that Qt language; a language missing from
    // the table gives 0.
    for (const LanguageNumber &entry : LanguageTable) {
        if (entry.language == language)
            return entry.number;
    }
    return 0;
}

int primaryLanguageOf(int languageIdentifier)
{
    // Only the low byte is kept, so 0x0816 gives 0x16.
    return languageIdentifier & 0xff;
}

int systemLanguageNumber()
{
    return windowsLanguageNumber(QLocale::system().language());
}

int startupLanguageNumber(const QLocale &userLocale, std::optional<int> switchValue)
{
    // A switch value wins even when it is 0.
    return switchValue ? *switchValue : windowsLanguageNumber(userLocale.language());
}

int chosenLanguageNumber(int localeLanguageNumber, const QStringList &arguments)
{
    // Only the first "-lang=" argument counts: if its value is bad, the locale's number is
    // returned and later switches are never read.
    for (const QString &arg : arguments) {
        if (!arg.startsWith(LangSwitch, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        // The value is read as hexadecimal, so "-lang=10" gives 16 and "-lang=0c" gives 12.
        const int number = arg.mid(LangSwitch.size()).trimmed().toInt(&ok, 16);
        return ok ? number : localeLanguageNumber;
    }
    return localeLanguageNumber;
}

int chooseLanguageIndex(const TFTLanguage &translator, int localeLanguageNumber,
                        const QStringList &arguments)
{
    const int index =
        translator.IndexOfLangID(chosenLanguageNumber(localeLanguageNumber, arguments));
    // A number the translator does not know (index -1) selects its first language.
    return index < 0 ? 0 : index;
}

QString languageFileName()
{
    return QStringLiteral("zubvantrylang.txt");
}

QStringList languageFileCandidates(const QString &programFolder)
{
    const QDir program(programFolder);
    // For "/usr/bin" this gives "/usr/bin/zubvantrylang.txt" and, after cleanPath removes "..",
    // "/usr/share/zubvantry/zubvantrylang.txt".
    return {program.filePath(languageFileName()),
            QDir::cleanPath(program.filePath(QStringLiteral("../share/zubvantry/") + languageFileName()))};
}

QString builtInLanguageFile()
{
    // The static initialiser runs the comma expression once, on the first call, so the resource is
    // registered a single time.
    static const bool initialised = (initLanguageResource(), true);
    Q_UNUSED(initialised);
    return QStringLiteral(":/language/") + languageFileName();
}

void loadStartupLanguage(TFTLanguage &translator, const QString &programFolder, int languageNumber)
{
    const QStringList candidates = languageFileCandidates(programFolder);
    // If no candidate exists, the first one is passed anyway, so the error message names the file
    // beside the program.
    QString file = candidates.constFirst();
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            file = candidate;
            break;
        }
    }
    // Without any file this reports "Source Dll not Found!" for the file
    // beside the program, the place it belongs.
    translator.setSource(file);
    // A count above zero shows the file was read and holds languages; otherwise the built-in copy
    // replaces it.
    if (translator.LanguageCount() > 0) {
        const int index = translator.IndexOfLangID(languageNumber);
        translator.setCurrentLanguage(index >= 0 ? index : 0);
        return;
    }
    // Nothing to translate with: the built-in English texts, so that the
    // status bar and the messages still say something.
    translator.setSource(builtInLanguageFile());
    // English is number 9 in the table; if the built-in data lacks it, index 0 is used.
    const int english = translator.IndexOfLangID(windowsLanguageNumber(QLocale::English));
    translator.setCurrentLanguage(english >= 0 ? english : 0);
}
