// libFuzzer target for the macro walk of phrase texts: for any text, in
// plain and RTF form, decoding what encoding made gives the text back, and
// decoding a text that was never enciphered (under either rule) leaves it
// intact as far as it is no cipher text. The bytes are read as UTF-8; NUL
// characters are left out, since the cipher format drops trailing zero
// bytes of an argument by design.
#include "MacroCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const MacroCodec codec(MacroCipher(QByteArrayLiteral("9c1e7a04f3b28d61"),
                                              QByteArrayLiteral("8070605040302010")));
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    text.remove(QChar(u'\0'));
    for (const auto form : {MacroCodec::Form::Plain, MacroCodec::Form::Rtf}) {
        const QString encoded = codec.encode(text, form);
        if (codec.decode(encoded, form) != text)
            std::abort();
        if (!MacroCodec::mayHoldMacros(text, form) && encoded != text)
            std::abort();
        // Encoding what is encoded already changes only argument texts:
        // the macro structure, and so a second decode, holds.
        if (codec.decode(codec.decode(codec.encode(encoded, form), form), form) != text)
            std::abort();
        (void)codec.reencode(text, form);
    }
    return 0;
}
