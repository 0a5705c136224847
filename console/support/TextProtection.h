#pragma once

#include <QByteArray>
#include <QString>

// Reversible protection of stored passwords: the text's UTF-8 bytes are
// Base64-encoded (CR LF after every 76 output characters), XOR-ed with a key
// and followed by a length trailer. The protected text is a byte string (one
// byte per character). Stored in config.ini, it is Base64-encoded once more
// and written as upper-case hexadecimal, two digits per byte.
//
// Installed clients and existing settings files depend on this exact form.
// Nothing here raises: an empty text or key, or malformed input, gives an
// empty result.
class TextProtection
{
public:
    static QByteArray protect(const QString &text, const QString &key);
    static QString unprotect(const QByteArray &protectedText, const QString &key);

    // The stored form of a protected text and back.
    static QString toStored(const QByteArray &protectedText);
    static QByteArray fromStored(const QString &stored);

    // protect + toStored, fromStored + unprotect.
    static QString protectToStored(const QString &text, const QString &key);
    static QString unprotectStored(const QString &stored, const QString &key);

    // Standard Base64 with a CR LF after every 76 output characters (none at
    // the end), and its strict reverse that skips CR and LF.
    static QByteArray base64WithLineBreaks(const QByteArray &data);
    static bool decodeBase64(const QByteArray &text, QByteArray *out);
};
