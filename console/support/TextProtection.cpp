/*
 * protect turns the text's UTF-8 into line-broken Base64 and XORs it with the key's bytes, cycling
 * through the key. It then appends the Base64 length as decimal digits and one byte holding the
 * digit count. unprotect reads that trailer from the end, XORs back only the first len bytes and
 * decodes strictly. toStored and fromStored wrap the protected bytes in a second Base64 layer and
 * upper-case hex for config.ini, and the combined methods chain the two steps.
 */
#include "TextProtection.h"

#include <QStringDecoder>

namespace {

// Key characters as bytes. The keys in use are plain ASCII; other characters
// take their UTF-8 bytes.
QByteArray keyBytes(const QString &key)
{
    return key.toUtf8();
}

} // namespace

QByteArray TextProtection::base64WithLineBreaks(const QByteArray &data)
{
    const QByteArray plain = data.toBase64();
    QByteArray out;
    // Leaves room for one CR LF per 76 Base64 characters.
    out.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            out += "\r\n";
        out += plain.mid(i, 76);
    }
    return out;
}

bool TextProtection::decodeBase64(const QByteArray &text, QByteArray *out)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (char c : text) {
        // Line breaks are dropped first so that strict decoding accepts the wrapped form.
        if (c != '\r' && c != '\n')
            compact += c;
    }
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = *result;
    return true;
}

QByteArray TextProtection::protect(const QString &text, const QString &key)
{
    const QByteArray k = keyBytes(key);
    if (text.isEmpty() || k.isEmpty())
        return QByteArray();
    const QByteArray b = base64WithLineBreaks(text.toUtf8());
    const qsizetype len = b.size();
    const qsizetype keyLen = k.size();
    QByteArray out;
    // Example: a 12-byte key and text "ab": Base64 "YWI=" has len 4 <= 12, so the body is 12
    // bytes, "YWI=" then 'Y' eight times, each XOR-ed with key[i]; then "4" and byte 1 follow, 14
    // bytes in all.
    if (len > keyLen) {
        out.resize(len);
        for (qsizetype i = 0; i < len; ++i)
            out[i] = char(b[i] ^ k[i % keyLen]);
    } else {
        // Short texts are padded to the key's length with the first
        // character, so the length of the result does not give them away.
        out.resize(keyLen);
        for (qsizetype i = 0; i < keyLen; ++i)
            out[i] = char((i < len ? b[i] : b[0]) ^ k[i]);
    }
    const QByteArray digits = QByteArray::number(len);
    out += digits;
    // Example: len 120 appends "120" and then the byte 3.
    out += char(digits.size());
    return out;
}

QString TextProtection::unprotect(const QByteArray &protectedText, const QString &key)
{
    const QByteArray k = keyBytes(key);
    if (protectedText.isEmpty() || k.isEmpty())
        return QString();
    // The last byte is read unsigned so that values above 127 are not negative.
    const int digitCount = static_cast<unsigned char>(protectedText.back());
    const qsizetype body = protectedText.size() - 1 - digitCount;
    // One to nine digits are accepted, and at least one body byte must stay before them.
    if (digitCount < 1 || digitCount > 9 || body < 1)
        return QString();
    const QByteArray digits = protectedText.mid(body, digitCount);
    for (char c : digits) {
        if (c < '0' || c > '9')
            return QString();
    }
    const qsizetype len = digits.toLongLong();
    // The body is max(len, key length) bytes long, so a valid len never exceeds it.
    if (len < 1 || len > body)
        return QString();
    QByteArray b(len, Qt::Uninitialized);
    for (qsizetype i = 0; i < len; ++i)
        b[i] = char(protectedText[i] ^ k[i % k.size()]);
    QByteArray utf8;
    if (!decodeBase64(b, &utf8))
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(utf8);
    // Invalid UTF-8 gives an empty result rather than replacement characters.
    if (decoder.hasError())
        return QString();
    return text;
}

QString TextProtection::toStored(const QByteArray &protectedText)
{
    if (protectedText.isEmpty())
        return QString();
    // Each Base64 character becomes two upper-case hex digits.
    return QString::fromLatin1(base64WithLineBreaks(protectedText).toHex().toUpper());
}

QByteArray TextProtection::fromStored(const QString &stored)
{
    // toLatin1 turns characters outside Latin-1 into '?', which the hex check below rejects.
    const QByteArray hex = stored.trimmed().toLatin1();
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return QByteArray();
    for (char c : hex) {
        const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!isHex)
            return QByteArray();
    }
    QByteArray protectedText;
    if (!decodeBase64(QByteArray::fromHex(hex), &protectedText))
        return QByteArray();
    return protectedText;
}

QString TextProtection::protectToStored(const QString &text, const QString &key)
{
    return toStored(protect(text, key));
}

QString TextProtection::unprotectStored(const QString &stored, const QString &key)
{
    return unprotect(fromStored(stored), key);
}
