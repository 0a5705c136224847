/*
 * Checks a reversible text protection. protect XORs the Base64 of a text with the key, padding
 * short Base64 to the key's length. It then appends the Base64 length as digits and a byte giving
 * the count of those digits. toStored writes those bytes as upper-case hex of their Base64, and
 * fromStored, unprotect and unprotectStored undo the steps. Data-driven round trips cover short,
 * long and non-ASCII texts and keys. Fixed cases pin exact bytes, the padding and the 76-character
 * Base64 line breaks, and malformed stored text or empty input must yield an empty result.
 */
#include "Secrets.h"
#include "TextProtection.h"

#include <QTest>

class TestTextProtection : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void twentyCharactersWithSettingsKey();
    void shortTextIsPadded();
    void emptyTextOrKey();
    void base64LineBreaks_data();
    void base64LineBreaks();
    void malformedGivesEmpty_data();
    void malformedGivesEmpty();
};

void TestTextProtection::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // Both default keys come from Secrets; the rows pair texts with them and with literal keys,
    // one of them non-ASCII, so each kind of key goes through the same round trip.
    const QString settingsKey = Secrets::defaultValue(Secrets::SettingsKey);
    const QString memoryKey = Secrets::defaultValue(Secrets::MemoryKey);
    QTest::newRow("one char") << "x" << settingsKey;
    // 12 bytes give exactly 16 Base64 characters, the length of the settings key (checked in
    // twentyCharactersWithSettingsKey), so no padding is added.
    QTest::newRow("length equals key") << "123456789012" << settingsKey; // Base64 length 16
    QTest::newRow("machine key") << "secret password" << "0A1B2C3D";
    QTest::newRow("memory key") << "admin:pw with blanks" << memoryKey;
    QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße, 日本語 🙂 ß") << settingsKey;
    // 300 'q' plus the two UTF-8 bytes of é make 302 bytes, which is 404 Base64 characters, more
    // than one 76-character line.
    QTest::newRow("long, with line breaks") << QString(300, u'q') + QString::fromUtf8("é") << settingsKey;
    QTest::newRow("non-ASCII key") << "text" << QString::fromUtf8("schlüssel");
}

void TestTextProtection::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    const QByteArray p = TextProtection::protect(text, key);
    QVERIFY(!p.isEmpty());
    QCOMPARE(TextProtection::unprotect(p, key), text);
    const QString stored = TextProtection::toStored(p);
    // Stored text is upper-case hex, yet fromStored must also read the lower-case form back to the
    // same bytes.
    QCOMPARE(stored, stored.toUpper());
    QCOMPARE(TextProtection::fromStored(stored), p);
    QCOMPARE(TextProtection::fromStored(stored.toLower()), p);
    QCOMPARE(TextProtection::unprotectStored(TextProtection::protectToStored(text, key), key), text);
}

void TestTextProtection::twentyCharactersWithSettingsKey()
{
    // Reference values computed independently from the scheme.
    const QString key = Secrets::defaultValue(Secrets::SettingsKey);
    QCOMPARE(key.size(), 16);
    const QByteArray p = TextProtection::protect(QStringLiteral("Pa55word-for-sharing"), key);
    // 20 UTF-8 bytes give 28 Base64 characters, then the digits "28" and the count byte 2: 31
    // bytes. Their Base64 is 44 characters, so the stored form below has 88 hex digits.
    QCOMPARE(p.size(), 28 + 2 + 1);
    QCOMPARE(p.mid(28, 2), QByteArray("28"));
    QCOMPARE(int(p.back()), 2);
    QCOMPARE(p.toHex().toUpper(), QByteArray("1E15120B023005151A182B112B095001070A195515302B131B181958323802"));
    QCOMPARE(TextProtection::toStored(p),
             QStringLiteral("486855534377497742525561474373524B776C514151634B475655564D4373544778675A5744493441673D3D"));
}

void TestTextProtection::shortTextIsPadded()
{
    // "ab" is "YWI=" in Base64 (4 characters): 16 characters, "4", code 1.
    const QByteArray key = Secrets::defaultValue(Secrets::SettingsKey).toLatin1();
    QCOMPARE(key.size(), 16);
    const QByteArray p = TextProtection::protect(QStringLiteral("ab"), QString::fromLatin1(key));
    QCOMPARE(p.size(), 16 + 1 + 1);
    QCOMPARE(p.mid(16), QByteArray("4\x01"));
    const QByteArray b = "YWI=";
    for (int k = 0; k < 16; ++k)
        QCOMPARE(p[k], char((k < 4 ? b[k] : b[0]) ^ key[k]));
    QCOMPARE(TextProtection::unprotect(p, QString::fromLatin1(key)), QStringLiteral("ab"));
}

void TestTextProtection::emptyTextOrKey()
{
    QVERIFY(TextProtection::protect(QString(), QStringLiteral("key")).isEmpty());
    QVERIFY(TextProtection::protect(QStringLiteral("password"), QString()).isEmpty());
    QVERIFY(TextProtection::protectToStored(QStringLiteral("password"), QString()).isEmpty());
    // A value unprotected with an empty key gives empty text, not the plain text.
    QVERIFY(TextProtection::unprotect(TextProtection::protect(QStringLiteral("pw"), QStringLiteral("k")), QString()).isEmpty());
    QVERIFY(TextProtection::unprotectStored(QString(), QStringLiteral("k")).isEmpty());
}

void TestTextProtection::base64LineBreaks_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("breaks");
    // Base64 writes 4 characters per 3 bytes. 57 bytes fill exactly one 76-character line, so
    // there is no break. 58 bytes give 80 characters with one CRLF after the 76th. 114 bytes give
    // two full lines joined by one CRLF and none at the end.
    QTest::newRow("57 bytes: one full line") << 57 << 76 << 0;
    QTest::newRow("58 bytes: a second line") << 58 << 80 + 2 << 1;
    QTest::newRow("114 bytes: two full lines") << 114 << 152 + 2 << 1;
}

void TestTextProtection::base64LineBreaks()
{
    QFETCH(int, bytes);
    QFETCH(int, length);
    QFETCH(int, breaks);
    const QByteArray data(bytes, 'z');
    const QByteArray b = TextProtection::base64WithLineBreaks(data);
    QCOMPARE(b.size(), length);
    QCOMPARE(int(b.count("\r\n")), breaks);
    if (breaks)
        QCOMPARE(b.indexOf("\r\n"), 76);
    QByteArray back;
    QVERIFY(TextProtection::decodeBase64(b, &back));
    QCOMPARE(back, data);
}

void TestTextProtection::malformedGivesEmpty_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not hex") << "zz";
    QTest::newRow("odd digit count") << "ABC";
    QTest::newRow("hex of non-Base64") << "2A2A2A2A";
    // Base64 of four plain bytes with no digits or count byte after them.
    QTest::newRow("no trailer") << QString::fromLatin1(QByteArray("abcd").toBase64().toHex());
    // The last byte is the digit count. Here it is 0. The next row has 2 with "99", more than the
    // four characters before it. Then comes 1 with a non-digit, and 0xff, more digits than the
    // data holds.
    QTest::newRow("digit count zero") << QString::fromLatin1(QByteArray("abcd\x00", 5).toBase64().toHex());
    QTest::newRow("length beyond text") << QString::fromLatin1(QByteArray("abcd99\x02").toBase64().toHex());
    QTest::newRow("length not digits") << QString::fromLatin1(QByteArray("abcdx\x01").toBase64().toHex());
    QTest::newRow("huge digit count") << QString::fromLatin1(QByteArray("ab\xff").toBase64().toHex());
    QTest::newRow("non-Latin-1") << QString::fromUtf8("日本");
}

void TestTextProtection::malformedGivesEmpty()
{
    QFETCH(QString, stored);
    QVERIFY(TextProtection::unprotectStored(stored, Secrets::defaultValue(Secrets::SettingsKey)).isEmpty());
}

// No application object is created; the protection functions run without one.
QTEST_APPLESS_MAIN(TestTextProtection)
#include "tst_textprotection.moc"
