#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Texts in the ANSI code page of the Windows clients (Windows-1252, the
// code page the phrases of this system were written in).
namespace AnsiText {

// The Windows-1252 bytes of text; nothing when a character has no byte
// there. The five bytes the code page leaves undefined stand for the
// characters U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows reads them.
std::optional<QByteArray> toWindows1252(QStringView text);

// Repairs a text that was stored as UTF-8 but read as Windows-1252: its
// Windows-1252 bytes decoded as UTF-8. A text that cannot have come about
// that way (a character outside the code page, or bytes that are no UTF-8)
// is returned as it is.
QString utf8ReadAsAnsiRepaired(const QString &text);

} // namespace AnsiText
