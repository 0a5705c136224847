/*
 * Enciphers and deciphers macro arguments with AES-CBC through OpenSSL EVP contexts. The
 * constructor picks the AES variant from the key length, zero-pads key and vector, and keys one
 * encrypt and one decrypt context with padding off. encipher and decipher then only restart a
 * context with the stored vector and pass whole blocks through runBlocks. Zero padding to block
 * size and the Base64 framing are done here, so the cipher never sees a partial block. decipher
 * reports input that fails the Base64, block-length or UTF-8 checks as nothing instead of
 * throwing.
 */
#include "MacroCipher.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <stdexcept>

namespace {

constexpr int BlockSize = 16;

// A 20-byte key selects AES-192 and is then padded with four zero bytes to 24; a 40-byte key
// selects AES-256 and is cut to 32 by zeroPadded.
const EVP_CIPHER *cipherForKeyLength(qsizetype length)
{
    if (length <= 16)
        return EVP_aes_128_cbc();
    if (length <= 24)
        return EVP_aes_192_cbc();
    return EVP_aes_256_cbc();
}

// Cuts first, then pads, so the result is exactly size bytes either way.
QByteArray zeroPadded(QByteArray bytes, qsizetype size)
{
    bytes.truncate(size);
    if (bytes.size() < size)
        bytes.append(size - bytes.size(), '\0');
    return bytes;
}

bool isBase64Text(QStringView text)
{
    // Base64 of whole blocks always comes in groups of four characters. Passing this check also
    // makes the toLatin1 in decipher lossless, since every accepted character is ASCII.
    if (text.size() % 4 != 0)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'+' || u == u'/' || u == u'=';
        if (!ok)
            return false;
    }
    return true;
}

// Whole blocks through a keyed context, restarted with the vector; false
// when the cipher fails.
bool runBlocks(EVP_CIPHER_CTX *ctx, const QByteArray &iv, const QByteArray &in, QByteArray &out)
{
    // With padding off, an update over whole blocks writes exactly in.size() bytes, which the last
    // test checks, so no final call is made.
    out.resize(in.size());
    int written = 0;
    // -1: the context keeps its direction.
    return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, reinterpret_cast<const unsigned char *>(iv.constData()),
                             -1)
            == 1
        && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &written,
                            reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()))
            == 1
        && written == in.size();
}

} // namespace

// One context per direction, keyed once; each text restarts it with the
// vector only, so the key schedule is not computed again for every text.
struct MacroCipher::Contexts {
    Contexts() = default;
    // Copying is barred because the destructor frees both raw contexts.
    Contexts(const Contexts &) = delete;
    Contexts &operator=(const Contexts &) = delete;
    ~Contexts()
    {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }
    EVP_CIPHER_CTX *encrypt = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX *decrypt = EVP_CIPHER_CTX_new();
    QByteArray iv;
};

MacroCipher::MacroCipher(const QByteArray &key, const QByteArray &iv)
    : m_ctx(std::make_unique<Contexts>())
{
    const EVP_CIPHER *cipher = cipherForKeyLength(key.size());
    const QByteArray k = zeroPadded(key, EVP_CIPHER_key_length(cipher));
    m_ctx->iv = zeroPadded(iv, BlockSize);
    const auto *kp = reinterpret_cast<const unsigned char *>(k.constData());
    const auto *ivp = reinterpret_cast<const unsigned char *>(m_ctx->iv.constData());
    // Both contexts get the same key and vector. If either allocation or init fails, the
    // constructor throws and the unique_ptr frees what was allocated.
    if (!m_ctx->encrypt || !m_ctx->decrypt
        || EVP_EncryptInit_ex(m_ctx->encrypt, cipher, nullptr, kp, ivp) != 1
        || EVP_DecryptInit_ex(m_ctx->decrypt, cipher, nullptr, kp, ivp) != 1)
        throw std::runtime_error("The macro cipher could not be set up");
    // Zero padding is ours; the cipher sees whole blocks only.
    EVP_CIPHER_CTX_set_padding(m_ctx->encrypt, 0);
    EVP_CIPHER_CTX_set_padding(m_ctx->decrypt, 0);
}

MacroCipher::~MacroCipher() = default;
MacroCipher::MacroCipher(MacroCipher &&) noexcept = default;
MacroCipher &MacroCipher::operator=(MacroCipher &&) noexcept = default;

QString MacroCipher::encipher(QStringView text) const
{
    if (text.isEmpty())
        return QString();
    QByteArray plain = text.toUtf8();
    // Example: a 3-byte UTF-8 text gets 13 zero bytes, making one 16-byte block and 24 Base64
    // characters; a 16-byte text gets no padding.
    const qsizetype rest = plain.size() % BlockSize;
    if (rest)
        plain.append(BlockSize - rest, '\0');
    QByteArray out;
    if (!runBlocks(m_ctx->encrypt, m_ctx->iv, plain, out))
        throw std::runtime_error("Enciphering a macro argument failed");
    // Base64 output is ASCII, so the Latin-1 conversion is exact.
    return QString::fromLatin1(out.toBase64());
}

std::optional<QString> MacroCipher::decipher(QStringView cipherText) const
{
    if (cipherText.isEmpty())
        return QString();
    if (!isBase64Text(cipherText))
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(cipherText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty decoding, or one of the wrong length, cannot be cipher text of whole blocks.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % BlockSize != 0)
        return std::nullopt;
    QByteArray plain;
    if (!runBlocks(m_ctx->decrypt, m_ctx->iv, decoded.decoded, plain))
        return std::nullopt;
    // Removes the zero padding; zero bytes that ended the original text are removed with it.
    qsizetype n = plain.size();
    while (n > 0 && plain.at(n - 1) == '\0')
        --n;
    plain.truncate(n);
    // A byte order mark at the start is part of the text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(plain);
    // Bytes that are not UTF-8 are reported as nothing, so MacroCodec::decode keeps the stretch as
    // it was.
    if (utf8.hasError())
        return std::nullopt;
    return text;
}
