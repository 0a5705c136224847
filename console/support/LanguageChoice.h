#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class TFTLanguage;

// Choosing the user-interface language at start: the primary language of the
// user's locale, overridden by the first "-lang=" switch, looked up among the
// languages of the translator's data file. Languages are named by Windows
// primary language numbers (English 9, German 7, French 12 ...), the numbers
// the data file and the update service use.

// The Windows primary language number of a Qt language; 0 (neutral) when
// the table does not know it.
int windowsLanguageNumber(QLocale::Language language);

// The primary language of a Windows language identifier: its last two
// hexadecimal digits (0x407 gives 7, 0x40C gives 12).
int primaryLanguageOf(int languageIdentifier);

// The primary language number of the user's locale.
int systemLanguageNumber();

// The number of the language at start: the value of the parsed "-lang="
// switch when there is one, else the primary language number of the user's
// locale. The translator looks it up and falls back to its first language.
int startupLanguageNumber(const QLocale &userLocale, std::optional<int> switchValue);

// The number chosen from the locale's number and the command line: the first
// argument starting with "-lang=" (case ignored) replaces it by its value
// read as a hexadecimal number; a value that does not convert keeps the
// locale's number.
int chosenLanguageNumber(int localeLanguageNumber, const QStringList &arguments);

// The name of the language data file.
QString languageFileName();

// Where the language data file is looked for, in this order: beside the
// program, then where an installed package puts it (the program in
// <prefix>/bin, its data in <prefix>/share/zubvantry).
QStringList languageFileCandidates(const QString &programFolder);

// The copy of the shipped language data built into the program.
QString builtInLanguageFile();

// Sets the translator up at start: the first language data file found among
// the candidates, in the language with the given number (the file's first
// language when it lacks that number). When no file is found, or the one
// found cannot be read, the translator reports that once through its error
// sink ("Source Dll not Found!" and its kin) and then uses the built-in
// English texts, so that the window never shows blank texts.
void loadStartupLanguage(TFTLanguage &translator, const QString &programFolder, int languageNumber);

// The index of the chosen language in the translator's list, 0 when the
// list does not hold that number.
int chooseLanguageIndex(const TFTLanguage &translator, int localeLanguageNumber,
                        const QStringList &arguments);
