#pragma once

#include <QLocale>

#include <optional>

// The number of the user-interface language at start: the Windows primary
// language number of the user's locale (German 7, English 9, French 12 ...),
// replaced by the number given with "-lang=". The translation source looks
// the number up and falls back to its first language.
namespace UiLanguage {

// 0 when the language has no primary language number.
int primaryLanguageNumber(QLocale::Language language);
int startupLanguage(const QLocale &userLocale, std::optional<int> switchValue);

} // namespace UiLanguage
