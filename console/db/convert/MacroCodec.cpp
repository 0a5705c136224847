/*
 * Walks a phrase text once, token by token, copying it to a new string and passing the argument
 * stretches of macros through a transform: encipher for encode, decipher with fall-back to the
 * original stretch for decode. tokenAt classifies each position as text, macro start or close
 * according to the form. Walk::range copies text and hands each macro to Walk::macro, which relies
 * on findEnd's depth count for its close and recurses into the arguments through range. The rule
 * only decides which macro names keep their arguments plain, and reencode chains decode under the
 * old rule with encode under the current one.
 */
#include "MacroCodec.h"

#include <array>
#include <functional>

namespace {

enum class TokenKind { Text, Start, Close };

struct Token {
    TokenKind kind;
    qsizetype length;
};

// The token at i; the text is read from the left, so token boundaries are
// the same whatever position a scan starts at, as long as it starts on one.
Token tokenAt(QStringView s, qsizetype i, MacroCodec::Form form)
{
    const qsizetype n = s.size();
    const auto at = [&](qsizetype k) { return k < n ? s[k] : QChar(); };
    const QChar c = s[i];
    const QChar next = at(i + 1);
    if (form == MacroCodec::Form::Plain) {
        // Escape pairs are taken as one text token, so in "\{#x y}" the brace after the backslash
        // is never read as a start.
        if (c == u'\\' && (next == u'{' || next == u'}' || next == u'\\'))
            return {TokenKind::Text, 2};
        // Consuming both braces keeps the second from pairing with a following "#", so "{{#x y}"
        // holds no start.
        if (c == u'{' && next == u'{')
            return {TokenKind::Text, 2};
        if (c == u'{' && next == u'#')
            return {TokenKind::Start, 2};
        if (c == u'}')
            return {TokenKind::Close, 1};
        return {TokenKind::Text, 1};
    }
    if (c != u'\\')
        return {TokenKind::Text, 1};
    if (next == u'\\')
        return {TokenKind::Text, 2};
    if (next == u'}')
        return {TokenKind::Close, 2};
    // In RTF form "\{\{" is one four-character text token and "\{#" a three-character start; any
    // other "\{" is two characters of text.
    if (next == u'{') {
        if (at(i + 2) == u'\\' && at(i + 3) == u'{')
            return {TokenKind::Text, 4};
        if (at(i + 2) == u'#')
            return {TokenKind::Start, 3};
        return {TokenKind::Text, 2};
    }
    return {TokenKind::Text, 1};
}

// One walk over one text.
struct Walk {
    QStringView s;
    MacroCodec::Form form;
    MacroCodec::Rule rule;
    std::function<QString(QStringView)> transform; // of the argument stretches
    QString out;

    qsizetype startLength() const { return form == MacroCodec::Form::Plain ? 2 : 3; }
    qsizetype closeLength() const { return form == MacroCodec::Form::Plain ? 1 : 2; }

    // Just past the closing token of the macro starting at i; -1 without one.
    qsizetype findEnd(qsizetype i) const
    {
        // Counts nested starts so each close matches the innermost open macro. For "{#a {#b x}}"
        // scanned from 0, the close at 9 ends b and the close at 10 returns 11.
        int depth = 0;
        for (qsizetype j = i + startLength(); j < s.size();) {
            const Token t = tokenAt(s, j, form);
            if (t.kind == TokenKind::Start) {
                ++depth;
            } else if (t.kind == TokenKind::Close) {
                if (depth == 0)
                    return j + t.length;
                --depth;
            }
            j += t.length;
        }
        return -1;
    }

    void flush(qsizetype from, qsizetype to, bool argument)
    {
        if (to <= from)
            return;
        const QStringView stretch = s.sliced(from, to - from);
        if (argument)
            out += transform(stretch);
        else
            out += stretch;
    }

    // Text in [from, to): macros walked, the stretches between them
    // transformed in argument mode, copied otherwise.
    void range(qsizetype from, qsizetype to, bool argument)
    {
        qsizetype stretch = from;
        for (qsizetype j = from; j < to;) {
            const Token t = tokenAt(s, j, form);
            if (t.kind == TokenKind::Start) {
                const qsizetype end = findEnd(j);
                if (end < 0)
                    break; // without an end the rest is text
                flush(stretch, j, argument);
                macro(j, end);
                // Scanning resumes after the macro, which macro() has already written.
                j = stretch = end;
                continue;
            }
            j += t.length;
        }
        flush(stretch, to, argument);
    }

    // The macro in [i, end).
    void macro(qsizetype i, qsizetype end)
    {
        const qsizetype bodyStart = i + startLength();
        const qsizetype bodyEnd = end - closeLength();
        // The name ends at the first blank token. If there is none before the body's end, or a
        // nested start or close comes first, the macro is copied whole.
        qsizetype blank = -1;
        for (qsizetype j = bodyStart; j < bodyEnd;) {
            const Token t = tokenAt(s, j, form);
            if (t.kind != TokenKind::Text)
                break; // the name runs into a nested macro
            if (t.length == 1 && s[j] == u' ') {
                blank = j;
                break;
            }
            j += t.length;
        }
        if (blank < 0 || MacroCodec::keepsPlain(s.sliced(bodyStart, blank - bodyStart), rule)) {
            out += s.sliced(i, end - i);
            return;
        }
        // For "{#a {#b x}}" with neither name plain, this writes "{#a ", then walks "{#b x}" as
        // argument text (writing "{#b ", the transformed "x" and "}"), and finally writes the last
        // "}".
        out += s.sliced(i, blank + 1 - i);
        range(blank + 1, bodyEnd, true);
        out += s.sliced(bodyEnd, end - bodyEnd);
    }

    QString run()
    {
        // Leaves room for growth, since enciphered stretches are longer than plain ones because of
        // block padding and Base64.
        out.reserve(s.size() + s.size() / 2);
        range(0, s.size(), false);
        return out;
    }
};

// The old rule uses only the first OldPlainListSize names, so the order of this list matters.
constexpr std::array<QStringView, 6> CurrentPlainList = {u"insert", u"msgbox", u"embed",
                                                         u"docgen", u"formphrasecombo", u"setphrase"};
constexpr qsizetype OldPlainListSize = 2; // the first two of the list

} // namespace

MacroCodec::MacroCodec(MacroCipher cipher)
    : m_cipher(std::move(cipher))
{
}

bool MacroCodec::keepsPlain(QStringView name, Rule rule)
{
    const qsizetype count = rule == Rule::Current ? qsizetype(CurrentPlainList.size()) : OldPlainListSize;
    for (qsizetype k = 0; k < count; ++k) {
        if (name.compare(CurrentPlainList[k], Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool MacroCodec::mayHoldMacros(QStringView text, Form form)
{
    // Every start token contains this substring, so a text without it would come out of the walk
    // unchanged anyway.
    return text.contains(form == Form::Plain ? QStringView(u"{#") : QStringView(u"\\{#"));
}

QString MacroCodec::encode(const QString &text, Form form) const
{
    if (!mayHoldMacros(text, form))
        return text;
    // Encoding always applies the current rule, whatever rule the text was decoded with.
    Walk walk{text, form, Rule::Current, [this](QStringView stretch) { return m_cipher.encipher(stretch); }, {}};
    return walk.run();
}

QString MacroCodec::decode(const QString &text, Form form, Rule rule) const
{
    if (!mayHoldMacros(text, form))
        return text;
    Walk walk{text, form, rule,
              [this](QStringView stretch) {
                  const auto plain = m_cipher.decipher(stretch);
                  return plain ? *plain : stretch.toString();
              },
              {}};
    return walk.run();
}

QString MacroCodec::reencode(const QString &text, Form form) const
{
    // Example: "{#embed E}", where E is the cipher text of "x", is deciphered under the old rule,
    // which does not list embed, to "{#embed x}". The current rule then copies that macro whole,
    // so its argument stays plain.
    return encode(decode(text, form, Rule::Old), form);
}
