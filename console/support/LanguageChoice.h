#pragma once

#include <QLocale>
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

// The index of the chosen language in the translator's list, 0 when the
// list does not hold that number.
int chooseLanguageIndex(const TFTLanguage &translator, int localeLanguageNumber,
                        const QStringList &arguments);
