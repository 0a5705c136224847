/*
 * Maps a Qt language to a Windows primary language number through a fixed table, and picks the
 * start-up language from it. A number given on the command line wins over the user's locale.
 */
#include "UiLanguage.h"

#include <utility>

namespace UiLanguage {

int primaryLanguageNumber(QLocale::Language language)
{
    // The primary language numbers of the Windows language identifiers.
    static const std::pair<QLocale::Language, int> kNumbers[] = {
        {QLocale::Arabic, 0x01},     {QLocale::Bulgarian, 0x02},  {QLocale::Catalan, 0x03},
        {QLocale::Chinese, 0x04},    {QLocale::Czech, 0x05},      {QLocale::Danish, 0x06},
        {QLocale::German, 0x07},     {QLocale::Greek, 0x08},      {QLocale::English, 0x09},
        {QLocale::Spanish, 0x0A},    {QLocale::Finnish, 0x0B},    {QLocale::French, 0x0C},
        {QLocale::Hebrew, 0x0D},     {QLocale::Hungarian, 0x0E},  {QLocale::Icelandic, 0x0F},
        {QLocale::Italian, 0x10},    {QLocale::Japanese, 0x11},   {QLocale::Korean, 0x12},
        {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14}, {QLocale::NorwegianNynorsk, 0x14},
        {QLocale::Polish, 0x15},     {QLocale::Portuguese, 0x16}, {QLocale::Romansh, 0x17},
        {QLocale::Romanian, 0x18},   {QLocale::Russian, 0x19},    {QLocale::Croatian, 0x1A},
        {QLocale::Serbian, 0x1A},    {QLocale::Bosnian, 0x1A},    {QLocale::Slovak, 0x1B},
        {QLocale::Albanian, 0x1C},   {QLocale::Swedish, 0x1D},    {QLocale::Thai, 0x1E},
        {QLocale::Turkish, 0x1F},    {QLocale::Urdu, 0x20},       {QLocale::Indonesian, 0x21},
        {QLocale::Ukrainian, 0x22},  {QLocale::Belarusian, 0x23}, {QLocale::Slovenian, 0x24},
        {QLocale::Estonian, 0x25},   {QLocale::Latvian, 0x26},    {QLocale::Lithuanian, 0x27},
        {QLocale::Persian, 0x29},    {QLocale::Vietnamese, 0x2A}, {QLocale::Armenian, 0x2B},
        {QLocale::Basque, 0x2D},     {QLocale::Macedonian, 0x2F}, {QLocale::Afrikaans, 0x36},
        {QLocale::Georgian, 0x37},   {QLocale::Hindi, 0x39},      {QLocale::Malay, 0x3E},
        {QLocale::Kazakh, 0x3F},     {QLocale::Swahili, 0x41},    {QLocale::Bengali, 0x45},
        {QLocale::Tamil, 0x49},      {QLocale::Galician, 0x56},   {QLocale::Welsh, 0x52},
        {QLocale::Irish, 0x3C},      {QLocale::Filipino, 0x64},
    };
    // A linear search of the table. Each language appears only once, so the first match is the
    // only match.
    for (const auto &[lang, number] : kNumbers) {
        if (lang == language)
            return number;
    }
    // A language outside the table gives 0, and so does QLocale::C.
    return 0;
}

int startupLanguage(const QLocale &userLocale, std::optional<int> switchValue)
{
    // A given switch value wins even when it is 0 or a number no entry has. "-lang=12" gives 12
    // with any locale; no switch and a German locale give 7.
    return switchValue ? *switchValue : primaryLanguageNumber(userLocale.language());
}

} // namespace UiLanguage
