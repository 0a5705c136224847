#pragma once

// Cipher texts of the macro-argument cipher computed independently of our
// code, with OpenSSL's command-line tool on the UTF-8 bytes zero-padded to
// whole blocks of 16, for example for "abc":
//
//   printf 'abc\0\0\0\0\0\0\0\0\0\0\0\0\0' | openssl enc -aes-128-cbc -nopad -a
//       -K 39633165376130346633623238643631 -iv 38303730363035303430333032303130
//   (one line)
//
// (the key and vector are the hexadecimal ASCII codes of the built-in
// "9c1e7a04f3b28d61" and "8070605040302010").

#include <QString>

namespace MacroVectors {

// The built-in key and vector.
inline const QByteArray Key = QByteArrayLiteral("9c1e7a04f3b28d61");
inline const QByteArray Vector = QByteArrayLiteral("8070605040302010");

// "abc"
inline const QString Abc = QStringLiteral("6uWBkPNnOFDkV5QZQxKZ2w==");
// "0123456789abcdef": exactly one block, no padding block added.
inline const QString OneBlock = QStringLiteral("9EI/GtlWohdfucjvPikPXA==");
// "0123456789abcdefg": two blocks.
inline const QString TwoBlocks = QStringLiteral("9EI/GtlWohdfucjvPikPXDDvdA6NS/Ugzt5JIEjHSCw=");
// "Grüße € 日本" (UTF-8).
inline const QString Unicode = QStringLiteral("2cI7Qzkwx3IwWvgLqHJD5F4hUDw/g7Dk+BTCxHqtwgI=");
// "\}abc" (an escaped brace and "abc").
inline const QString EscapedBraceAbc = QStringLiteral("6kVhqM11VZ3dLU67d3aR0Q==");
// Sixteen bytes 0xFF: deciphers, but to no UTF-8 text.
inline const QString NoUtf8 = QStringLiteral("sBvYsinF/pF0YVUgQbtO9g==");
// "abc" under the key "0123456789abcdefXYZ" (19 characters: AES-192, key
// zero-padded to 24 bytes) and the vector "iv" (zero-padded to 16).
inline const QString Abc192 = QStringLiteral("j+XbizPef0LT7ttdNEYCxQ==");

} // namespace MacroVectors
