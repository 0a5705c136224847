// The macro-argument cipher against cipher texts computed with OpenSSL's
// command-line tool, and the macro walk over plain and RTF texts.

#include "MacroCipher.h"
#include "MacroCodec.h"
#include "MacroVectors.h"

#include <QtTest>

using Form = MacroCodec::Form;
using Rule = MacroCodec::Rule;

// Registering Form lets it serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Form)

class TestMacroCipher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vectors_data();
    void vectors();
    void noCipherText_data();
    void noCipherText();
    void walk_data();
    void walk();
    void reencode_data();
    void reencode();

private:
    // Every walk and re-encode test uses this one key and vector, so the expected texts can be
    // built from the MacroVectors cipher texts made with the same pair.
    static MacroCodec codec() { return MacroCodec(MacroCipher(MacroVectors::Key, MacroVectors::Vector)); }
};

void TestMacroCipher::vectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cipherText");
    const QByteArray k = MacroVectors::Key;
    const QByteArray v = MacroVectors::Vector;
    // Three bytes, well under one 16-byte block.
    QTest::newRow("short text") << k << v << QStringLiteral("abc") << MacroVectors::Abc;
    // "0123456789abcdef" is exactly 16 ASCII bytes, one whole block.
    QTest::newRow("one whole block") << k << v << QStringLiteral("0123456789abcdef") << MacroVectors::OneBlock;
    // One byte more than the row above, 17 bytes, so the text spills into a second block.
    QTest::newRow("two blocks") << k << v << QStringLiteral("0123456789abcdefg") << MacroVectors::TwoBlocks;
    // The umlauts, the euro sign and the CJK characters take more than one byte each in UTF-8, so
    // the cipher must work on the encoded bytes and not on characters.
    QTest::newRow("UTF-8") << k << v << QStringLiteral("Grüße € 日本") << MacroVectors::Unicode;
    // An empty text must give an empty cipher text, and an empty cipher text must decipher to an
    // empty text.
    QTest::newRow("empty stays empty") << k << v << QString() << QString();
    // The key has 19 bytes and the vector only 2; the row name says these lengths choose AES-192,
    // and the cipher text must match MacroVectors::Abc192.
    QTest::newRow("19-character key: AES-192")
        << QByteArrayLiteral("0123456789abcdefXYZ") << QByteArrayLiteral("iv") << QStringLiteral("abc")
        << MacroVectors::Abc192;
}

void TestMacroCipher::vectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QString, text);
    QFETCH(QString, cipherText);
    const MacroCipher cipher(key, iv);
    // Both directions are checked: encipher must give the precomputed text exactly, and decipher
    // must give back an optional holding the original text.
    QCOMPARE(cipher.encipher(text), cipherText);
    QCOMPARE(cipher.decipher(cipherText), std::optional<QString>(text));
}

void TestMacroCipher::noCipherText_data()
{
    QTest::addColumn<QString>("text");
    // Each row is a text that decipher must reject with an empty optional.
    QTest::newRow("plain word") << QStringLiteral("abc");
    // This is valid Base64, but it decodes to only three bytes, fewer than one block.
    QTest::newRow("Base64 of less than a block") << QStringLiteral("YWJj");
    // left(8) keeps characters 0 to 7 and mid(9) resumes at 9, so the ninth character becomes a
    // blank and the length stays the same.
    QTest::newRow("Base64 with a blank") << MacroVectors::Abc.left(8) + u' ' + MacroVectors::Abc.mid(9);
    // Removing every '=' leaves Base64 whose length no longer fits its padding.
    QTest::newRow("Base64 without its padding") << QString(MacroVectors::Abc).remove(u'=');
    // This text deciphers, but the bytes it yields are not valid UTF-8.
    QTest::newRow("deciphers to no UTF-8") << MacroVectors::NoUtf8;
}

void TestMacroCipher::noCipherText()
{
    QFETCH(QString, text);
    // The negation is true only when the optional holds no value.
    QVERIFY(!MacroCipher(MacroVectors::Key, MacroVectors::Vector).decipher(text));
    // The walk leaves such an argument as it is.
    const QString macro = QStringLiteral("{#date %1}").arg(text);
    QCOMPARE(codec().decode(macro, Form::Plain), macro);
}

void TestMacroCipher::walk_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("encoded");
    const QString abc = MacroVectors::Abc;
    // Adds a row whose encoded text is the input itself, for cases that encoding must not change.
    const auto same = [](const char *name, const QString &t, Form f) { QTest::newRow(name) << t << f << t; };

    // insert is one of the macros whose argument is kept in plain.
    same("kept macro", QStringLiteral("{#insert abc}"), Form::Plain);
    // The macro name is matched without regard to case.
    same("kept macro, name in upper case", QStringLiteral("{#INSERT abc}"), Form::Plain);
    same("embed is kept now", QStringLiteral("{#embed abc}"), Form::Plain);
    // A #date argument is replaced by the cipher text of "abc".
    QTest::newRow("enciphered argument") << QStringLiteral("{#date abc}") << Form::Plain
                                         << QStringLiteral("{#date %1}").arg(abc);
    QTest::newRow("text around macros stays")
        << QStringLiteral("Dear abc, {#date abc} and {#insert abc}.") << Form::Plain
        << QStringLiteral("Dear abc, {#date %1} and {#insert abc}.").arg(abc);
    // The inner #insert splits the outer argument into two stretches; each "abc" is enciphered on
    // its own, and the kept inner macro stays in plain.
    QTest::newRow("nested kept macro: each stretch on its own")
        << QStringLiteral("{#date abc{#insert x y}abc}") << Form::Plain
        << QStringLiteral("{#date %1{#insert x y}%1}").arg(abc);
    // The two closing braces end the inner and then the outer macro, and both stretches are
    // enciphered.
    QTest::newRow("nested macros ending together")
        << QStringLiteral("{#date abc{#time abc}}") << Form::Plain
        << QStringLiteral("{#date %1{#time %1}}").arg(abc);
    // Everything inside a kept macro, nested macros included, stays in plain.
    QTest::newRow("kept macro keeps its nested macros")
        << QStringLiteral("{#msgbox {#date abc}}") << Form::Plain << QStringLiteral("{#msgbox {#date abc}}");
    same("no macro", QStringLiteral("plain text {with braces} and # signs"), Form::Plain);
    // A macro needs a blank after its name before the closing brace; "{#date}" has none, so it is
    // plain text.
    same("no blank before the end", QStringLiteral("{#date}"), Form::Plain);
    same("no end", QStringLiteral("x {#date abc"), Form::Plain);
    // An opening brace right before "{#" prevents that macro from being recognised.
    same("doubled brace", QStringLiteral("{{#date abc}"), Form::Plain);
    same("escaped brace", QStringLiteral("\\{#date abc}"), Form::Plain);
    // The escaped closing brace belongs to the argument, which is enciphered as a whole into
    // EscapedBraceAbc.
    QTest::newRow("escaped braces inside an argument")
        << QStringLiteral("{#date \\}abc}") << Form::Plain
        << QStringLiteral("{#date %1}").arg(MacroVectors::EscapedBraceAbc);
    // The C++ literal holds two backslashes, which form an escaped backslash, so the brace after
    // them still opens a macro.
    QTest::newRow("escaped backslash before a macro")
        << QStringLiteral("\\\\{#date abc}") << Form::Plain << QStringLiteral("\\\\{#date %1}").arg(abc);

    // RTF escapes literal braces as \{ and \}, so in this form a macro is written with escaped
    // braces, and the bare braces are RTF groups.
    QTest::newRow("RTF macro") << QStringLiteral("{\\rtf1 \\{#date abc\\}\\par}") << Form::Rtf
                               << QStringLiteral("{\\rtf1 \\{#date %1\\}\\par}").arg(abc);
    same("RTF kept macro", QStringLiteral("{\\rtf1 \\{#insert abc\\}}"), Form::Rtf);
    QTest::newRow("RTF nested") << QStringLiteral("\\{#date abc\\{#insert a b\\}abc\\}") << Form::Rtf
                                << QStringLiteral("\\{#date %1\\{#insert a b\\}%1\\}").arg(abc);
    // In RTF form, bare braces are groups, so a macro written as in plain text is left alone.
    same("RTF: a plain-text macro is text", QStringLiteral("{#date abc}"), Form::Rtf);
    // The escaped backslash is consumed first, which leaves a bare brace that opens a group, not a
    // macro.
    same("RTF: escaped backslash, then a group", QStringLiteral("\\\\{#date abc\\}"), Form::Rtf);
    same("RTF: doubled brace", QStringLiteral("\\{\\{#date abc\\}"), Form::Rtf);
}

void TestMacroCipher::walk()
{
    QFETCH(QString, text);
    QFETCH(Form, form);
    QFETCH(QString, encoded);
    const MacroCodec c = codec();
    // Encoding must give the expected text, and decoding that text must give back the input, a
    // round trip.
    QCOMPARE(c.encode(text, form), encoded);
    QCOMPARE(c.decode(encoded, form), text);
}

void TestMacroCipher::reencode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("expected");
    const QString abc = MacroVectors::Abc;
    // Databases at 16000086 kept only "insert" and "msgbox" in plain.
    QTest::newRow("embed enciphered by the old rule")
        << QStringLiteral("{#embed %1}").arg(abc) << Form::Plain << QStringLiteral("{#embed abc}");
    // Arguments of macros now kept in plain are deciphered back to plain text when they were
    // enciphered by the old rule.
    QTest::newRow("RTF setphrase enciphered by the old rule")
        << QStringLiteral("\\{#setphrase %1\\}").arg(abc) << Form::Rtf << QStringLiteral("\\{#setphrase abc\\}");
    // An argument that is already enciphered is not enciphered a second time.
    QTest::newRow("enciphered macro stays enciphered")
        << QStringLiteral("{#date %1}").arg(abc) << Form::Plain << QStringLiteral("{#date %1}").arg(abc);
    // An embed argument that does not decipher is left exactly as it is.
    QTest::newRow("plain embed argument that is no cipher text")
        << QStringLiteral("{#embed abc}") << Form::Plain << QStringLiteral("{#embed abc}");
    // A plain #date argument is enciphered, as encode would do.
    QTest::newRow("argument of a macro written in plain gets enciphered")
        << QStringLiteral("{#date abc}") << Form::Plain << QStringLiteral("{#date %1}").arg(abc);
}

void TestMacroCipher::reencode()
{
    QFETCH(QString, text);
    QFETCH(Form, form);
    QFETCH(QString, expected);
    QCOMPARE(codec().reencode(text, form), expected);
}

QTEST_GUILESS_MAIN(TestMacroCipher)
#include "tst_macrocipher.moc"
