#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

struct evp_cipher_ctx_st;

// The cipher of macro arguments in phrase texts: AES in CBC mode over the
// text's UTF-8 bytes padded with zero bytes to whole blocks, written in
// standard Base64 with "=" padding. The key is zero-padded to 16, 24 or 32
// bytes (AES-128 for a key of at most 16 bytes, AES-192 up to 24, else
// AES-256 with the first 32 bytes); the vector is zero-padded or cut to 16.
//
// Key, vector and texts are secrets of the installation: never logged.
// One object is used by one thread at a time (it keeps its cipher contexts).
class MacroCipher
{
public:
    MacroCipher(const QByteArray &key, const QByteArray &iv);
    ~MacroCipher();
    MacroCipher(MacroCipher &&) noexcept;
    MacroCipher &operator=(MacroCipher &&) noexcept;
    MacroCipher(const MacroCipher &) = delete;
    MacroCipher &operator=(const MacroCipher &) = delete;

    // The Base64 cipher text of text; an empty text stays empty.
    QString encipher(QStringView text) const;
    // The text behind a cipher text; trailing zero bytes of the last block
    // are dropped. Nothing when cipherText is no cipher text of this key
    // (not Base64, not whole blocks, not UTF-8 after deciphering). An empty
    // text gives an empty text.
    std::optional<QString> decipher(QStringView cipherText) const;

private:
    struct Contexts;
    std::unique_ptr<Contexts> m_ctx;
};
