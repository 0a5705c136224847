/*
 * Maps text to Windows-1252 bytes and uses that to undo UTF-8 that was decoded as Windows-1252:
 * the text is encoded back to its bytes and those bytes are decoded as UTF-8.
 */
#include "AnsiText.h"

#include <QStringDecoder>

#include <array>

namespace {

// The characters of the bytes 0x80 to 0x9F; the undefined bytes map to the
// control character of the same number.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> windows1252Byte(char16_t u)
{
    // Code points below 0x80 and from 0xA0 to 0xFF are the same byte; the rest are looked up in
    // HighControls, whose index k gives byte 0x80 + k.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (size_t k = 0; k < HighControls.size(); ++k) {
        if (HighControls[k] == u)
            return char(0x80 + k);
    }
    return std::nullopt;
}

} // namespace

namespace AnsiText {

std::optional<QByteArray> toWindows1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto b = windows1252Byte(c.unicode());
        if (!b)
            return std::nullopt;
        out.append(*b);
    }
    return out;
}

QString utf8ReadAsAnsiRepaired(const QString &text)
{
    const auto bytes = toWindows1252(text);
    if (!bytes)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString repaired = utf8.decode(*bytes);
    // Bytes that are not valid UTF-8 leave the text unchanged, as does a character outside
    // Windows-1252 above; pure ASCII decodes to itself.
    return utf8.hasError() ? text : repaired;
}

} // namespace AnsiText
