#pragma once

#include "MacroCipher.h"

#include <QString>
#include <QStringView>

// The macro walk over phrase texts: enciphers (encode) or deciphers (decode)
// the arguments of macros, leaving every other character as it is.
//
// A macro is "{#" name " " arguments "}" in plain text; in RTF text both of
// its braces carry the RTF escape backslash ("\{#" ... "\}"). Macros nest:
// an argument may hold macros itself. Macros whose lower-case name is in the
// plain list are copied whole; of every other macro the head ("{#" name " ")
// and the closing brace stay, and the text of its arguments is enciphered,
// each stretch between nested macros on its own (nested macros are walked
// in turn). A macro without a blank before its end, or whose name runs into
// a nested macro, is copied unchanged; a macro start without an end leaves
// the rest of the text as it is.
//
// What counts as text, not as macro syntax (the client's rules for braces
// that belong to the text):
//   plain form  "\{", "\}" and "\\" (a backslash escapes a brace or a
//               backslash); "{{" (a doubled opening brace), so "{{#x y}"
//               is no macro.
//   RTF form    "\\" (an escaped backslash), "\{\{" (a doubled brace),
//               a "\{" that is not followed by "#", and the RTF group
//               braces "{" and "}" without backslash.
// A closing brace inside a macro always closes the innermost open macro,
// so nested macros that end together ("{#a {#b x}}") close both; a literal
// closing brace inside an argument is written escaped. Outside macros a
// closing brace is text.
//
// Decoding leaves every stretch that is no cipher text of the key as it is:
// a text that is partly or not at all enciphered is never corrupted.
class MacroCodec
{
public:
    enum class Form { Plain, Rtf };
    // The macros whose arguments stay in plain.
    enum class Rule {
        Current, // "insert", "msgbox", "embed", "docgen", "formphrasecombo", "setphrase"
        Old,     // "insert" and "msgbox" only (databases at version 16000086)
    };

    explicit MacroCodec(MacroCipher cipher);

    QString encode(const QString &text, Form form) const;
    QString decode(const QString &text, Form form, Rule rule = Rule::Current) const;
    // Deciphered under the old rule, enciphered again under the current one.
    QString reencode(const QString &text, Form form) const;

    static bool keepsPlain(QStringView name, Rule rule);
    // Whether the text holds a macro start at all (the walk copies texts
    // without one unchanged).
    static bool mayHoldMacros(QStringView text, Form form);

private:
    MacroCipher m_cipher;
};
