// The stateless helpers of the support library: version numbers, texts,
// numbers, wildcard match, file-name rewriting, web page addresses.
#include "EFileNameError.h"
#include "FileNameUtils.h"
#include "FileVersionInfo.h"
#include "NumberUtils.h"
#include "TextUtils.h"
#include "VersionNumbers.h"
#include "WebPages.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestUtilities : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and restores the C locale, because realToText and textToReal set a
    // default locale that would otherwise leak into later tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void versionText_data();
    void versionText();
    void versionFromText_data();
    void versionFromText();
    void versionRoundTrip();

    void duration_data();
    void duration();

    void positions_data();
    void positions();
    void posFromStart_data();
    void posFromStart();
    void compareNoCase();

    void split_data();
    void split();

    void shorten_data();
    void shorten();

    void guid();

    void realToText_data();
    void realToText();
    void textToReal_data();
    void textToReal();

    void dateNumber_data();
    void dateNumber();

    void wildcard_data();
    void wildcard();

    void rewrite_data();
    void rewrite();
    void rewriteWrongName_data();
    void rewriteWrongName();

    void ownVersion();
    void webPages_data();
    void webPages();
};

void TestUtilities::versionText_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    // The number holds groups of three decimal digits: major * 1000000 + minor * 1000 + release.
    // So 18000003 reads as 18, 000, 003 and prints as "18.0.3", with each group unpadded.
    QTest::newRow("6.0.39") << 6000039 << "6.0.39";
    QTest::newRow("18.0.3") << 18000003 << "18.0.3";
    QTest::newRow("17.0.18") << 17000018 << "17.0.18";
    QTest::newRow("16.0.86") << 16000086 << "16.0.86";
    QTest::newRow("4.0.9") << 4000009 << "4.0.9";
    QTest::newRow("group of three") << 1234567 << "1.234.567";
    QTest::newRow("zero groups in the middle") << 5000000 << "5.0.0";
    QTest::newRow("below a thousand") << 39 << "39";
    QTest::newRow("two groups") << 1002 << "1.2";
    QTest::newRow("four groups") << 2000000001 << "2.0.0.1";
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("negative") << -1 << "";
    QTest::newRow("very negative") << -18000003 << "";
}

void TestUtilities::versionText()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(intToVersionText(number), text);
}

void TestUtilities::versionFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("6.0.39") << "6.0.39" << 6000039;
    QTest::newRow("18.0.3") << "18.0.3" << 18000003;
    QTest::newRow("padded groups") << "18.000.003" << 18000003;
    QTest::newRow("major only") << "6" << 6;
    // Each group shifts the earlier ones left by three digits. "6.1" gives 6 * 1000 + 1 = 6001,
    // and "6" stays 6.
    QTest::newRow("two groups") << "6.1" << 6001;
    QTest::newRow("blanks around") << " 6.0.39 " << 6000039;
    // An empty group counts as 0, so "6..1" gives 6 * 1000000 + 0 * 1000 + 1 = 6000001.
    // Surrounding blanks are trimmed and padded groups such as "000" are accepted.
    QTest::newRow("empty group") << "6..1" << 6000001;
    QTest::newRow("empty") << "" << 0;
    // Any character other than digits, dots and outer blanks, including a sign, makes the whole
    // result 0. A text of only dots does too.
    QTest::newRow("letters") << "6.0.beta" << 0;
    QTest::newRow("trailing letter") << "6.0.39a" << 0;
    QTest::newRow("sign") << "-6.0.39" << 0;
    QTest::newRow("only dots") << ".." << 0;
    QTest::newRow("beyond the integer range") << "99999.0.0" << 0;
    QTest::newRow("four groups beyond the range") << "18.0.3.0" << 0;
}

void TestUtilities::versionFromText()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(versionToInt(text), number);
}

void TestUtilities::versionRoundTrip()
{
    for (int v : {1, 999, 1000, 1001, 6000039, 18000003, 999999999, 2147483647})
        QCOMPARE(versionToInt(intToVersionText(v)), v);
    QCOMPARE(versionNumber(18, 0, 3), 18000003);
}

void TestUtilities::duration_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // The seconds are split into days, hours and minutes, leftover seconds are dropped, and parts
    // that are zero are left out. 93784 = 86400 + 2 * 3600 + 3 * 60 + 4 gives "1d 2h 3m".
    QTest::newRow("day hours minutes") << qint64(93784) << "1d 2h 3m";
    // When no whole minute remains, as for 59, 0 or a negative value, the text is "0".
    QTest::newRow("59 s") << qint64(59) << "0";
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("one hour") << qint64(3600) << "1h";
    QTest::newRow("one day") << qint64(86400) << "1d";
    QTest::newRow("one minute") << qint64(60) << "1m";
    QTest::newRow("day and minute") << qint64(86400 + 60 + 59) << "1d 1m";
    QTest::newRow("many days") << qint64(400) * 86400 + 7200 << "400d 2h";
    QTest::newRow("negative") << qint64(-5) << "0";
}

void TestUtilities::duration()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(durationText(seconds), text);
}

void TestUtilities::positions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Positions count from 1, with 0 for no match. In "Hello World hello" the first match is at 1
    // and the last at 13.
    QTest::newRow("case ignored") << "Hello World hello" << "HELLO" << 1 << 13;
    QTest::newRow("inside") << "abcabc" << "bc" << 2 << 5;
    QTest::newRow("absent") << "abc" << "x" << 0 << 0;
    QTest::newRow("part longer than text") << "ab" << "abc" << 0 << 0;
    QTest::newRow("empty part") << "abc" << "" << 0 << 0;
    QTest::newRow("empty text") << "" << "a" << 0 << 0;
    // The positions of "Grüße GRÜSSE" are G1 r2 ü3 ß4 e5 blank6 G7 R8 Ü9. Only the match at 9 is
    // found, so "ß" is not treated as equal to "SS" here.
    QTest::newRow("umlaut") << QString::fromUtf8("Grüße GRÜSSE") << QString::fromUtf8("ÜSS") << 9 << 9;
}

void TestUtilities::positions()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(int, first);
    QFETCH(int, last);
    QCOMPARE(posNoCase(text, part), first);
    QCOMPARE(lastPosNoCase(text, part), last);
}

void TestUtilities::posFromStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("escape");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("pos");
    // start is 1-based. From 2 the first "{#" at 1 is passed and the one at 5 is found.
    QTest::newRow("from the start") << "{#a}{#B}" << "{#" << 1 << "" << 0 << 1;
    QTest::newRow("after the start") << "{#a}{#B}" << "{#" << 2 << "" << 0 << 5;
    QTest::newRow("case ignored") << "xxABC" << "abc" << 1 << "" << 0 << 3;
    // An occurrence directly preceded by the escape text is skipped. In "\{#a}{#b}" the "{#" at 2
    // follows "\", so the result is the next one at 6.
    QTest::newRow("escaped one skipped") << "\\{#a}{#b}" << "{#" << 1 << "\\" << 0 << 6;
    QTest::newRow("only escaped ones") << "\\{#a" << "{#" << 1 << "\\" << 0 << 0;
    // The escape text is matched ignoring case: "esc" skips the "{#" after "ESC" at 4, leaving the
    // one at 8.
    QTest::newRow("escape text of two") << "ESC{#x {#" << "{#" << 1 << "esc" << 0 << 8;
    // A nonzero end requires the match to end at or before that position. "de" in "abcdef" spans 4
    // to 5, so end 4 finds nothing and end 5 returns 4. Rows with end 0 are unrestricted.
    QTest::newRow("must end by the end") << "abcdef" << "de" << 1 << "" << 4 << 0;
    QTest::newRow("ends at the end") << "abcdef" << "de" << 1 << "" << 5 << 4;
    // A start below 1 is treated as 1. A start past the text, or an empty part, returns 0.
    QTest::newRow("start below 1") << "abc" << "a" << -3 << "" << 0 << 1;
    QTest::newRow("start past the text") << "abc" << "a" << 9 << "" << 0 << 0;
    QTest::newRow("empty part") << "abc" << "" << 1 << "" << 0 << 0;
}

void TestUtilities::posFromStart()
{
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(int, start);
    QFETCH(QString, escape);
    QFETCH(int, end);
    QFETCH(int, pos);
    QCOMPARE(posFromStartNoCase(text, part, start, escape, end), pos);
}

void TestUtilities::compareNoCase()
{
    QCOMPARE(compareTextNoCase(QStringLiteral("Abc"), QStringLiteral("aBC")), 0);
    QVERIFY(compareTextNoCase(QStringLiteral("abc"), QStringLiteral("ABD")) < 0);
    QVERIFY(compareTextNoCase(QStringLiteral("b"), QStringLiteral("A")) > 0);
    // A null string compares below any nonempty one.
    QVERIFY(compareTextNoCase(QString(), QStringLiteral("a")) < 0);
}

void TestUtilities::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("pieces");
    // Adjacent separators yield empty pieces, but a single final separator adds none. "a;;b;"
    // gives a, "", b, and "a;;" gives a, "".
    QTest::newRow("adjacent and final separators")
        << "a;;b;" << ";" << QStringList{"a", "", "b"};
    // The separator is matched ignoring case, so both "AND" and "and" split.
    QTest::newRow("separator case ignored") << "oneANDtwoandthree" << "and"
                                            << QStringList{"one", "two", "three"};
    QTest::newRow("no separator") << "abc" << ";" << QStringList{"abc"};
    // An empty text yields no pieces, while ";" alone yields one empty piece. An empty separator
    // leaves the text whole.
    QTest::newRow("empty text") << "" << ";" << QStringList{};
    QTest::newRow("separator only") << ";" << ";" << QStringList{""};
    QTest::newRow("leading separator") << ";a" << ";" << QStringList{"", "a"};
    QTest::newRow("two final separators") << "a;;" << ";" << QStringList{"a", ""};
    QTest::newRow("separator of two") << "a\r\nb\r\n" << "\r\n" << QStringList{"a", "b"};
    QTest::newRow("empty separator") << "abc" << "" << QStringList{"abc"};
}

void TestUtilities::split()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, pieces);
    const TSplitResult result = splitText(text, separator);
    QCOMPARE(result, pieces);
}

void TestUtilities::shorten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("result");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("shorter") << "abc" << 5 << "abc";
    QTest::newRow("exactly") << "abcde" << 5 << "abcde";
    // A text longer than maxLength is cut to maxLength - 1 characters followed by the ellipsis
    // U+2026. "abcdef" at 5 gives "abcd…".
    QTest::newRow("longer") << "abcdef" << 5 << QString("abcd" + ellipsis);
    QTest::newRow("one") << "abcdef" << 1 << ellipsis;
    QTest::newRow("empty") << "" << 3 << "";
    // The emoji takes two UTF-16 units at indexes 3 and 4. Cutting to four units would split it,
    // so the result keeps "abc" and is one unit shorter than the limit.
    QTest::newRow("no half character")
        << QString::fromUtf8("abc\U0001F600def") << 5 << QString("abc" + ellipsis);
    QTest::newRow("255")
        << QString(300, QLatin1Char('x')) << 255 << QString(QString(254, QLatin1Char('x')) + ellipsis);
}

void TestUtilities::shorten()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, result);
    const QString shortened = shortenText(text, maxLength);
    QCOMPARE(shortened, result);
    // The result never exceeds maxLength unless the text already fitted. qMax keeps the bound from
    // going negative.
    QVERIFY(shortened.size() <= qMax(maxLength, 0) || text.size() <= maxLength);
}

void TestUtilities::guid()
{
    // The expected form is 36 upper-case hexadecimal characters grouped 8-4-4-4-12, without
    // braces.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString g = newGuidText();
        QCOMPARE(g.size(), 36);
        QVERIFY2(form.match(g).hasMatch(), qPrintable(g));
        seen.insert(g);
    }
    // All 50 texts produced in the loop must differ.
    QCOMPARE(seen.size(), 50);
}

void TestUtilities::realToText_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("comma") << QChar(',') << 1.5 << "1,5";
    QTest::newRow("point") << QChar('.') << 1.5 << "1.5";
    // Whole values print with no separator or fraction.
    QTest::newRow("integer") << QChar(',') << 42.0 << "42";
    QTest::newRow("negative") << QChar(',') << -0.25 << "-0,25";
    // 0.1 + 0.2 is 0.30000000000000004 in double. With at most 15 significant digits it prints as
    // "0.3".
    QTest::newRow("15 digits") << QChar('.') << 0.1 + 0.2 << "0.3";
}

void TestUtilities::realToText()
{
    QFETCH(QChar, separator);
    QFETCH(double, value);
    QFETCH(QString, text);
    // The German locale would use a comma. The "point" row proving "1.5" shows that the separator
    // argument, not the locale, decides the output.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(::realToText(separator, value), text);
}

void TestUtilities::textToReal_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    const double def = -7;
    // Every row is repeated for three locales with the same expected value, so parsing must not
    // depend on the default locale.
    for (const char *locale : {"de_DE", "C", "en_US"}) {
        const QString l = QString::fromLatin1(locale);
        QTest::addRow("%s point", locale) << l << "1.5" << 1.5;
        // Either a point or a single comma is taken as the decimal separator.
        QTest::addRow("%s comma", locale) << l << "1,5" << 1.5;
        QTest::addRow("%s integer", locale) << l << "12" << 12.0;
        QTest::addRow("%s negative", locale) << l << "-0,25" << -0.25;
        QTest::addRow("%s blanks", locale) << l << " 2.5 " << 2.5;
        QTest::addRow("%s exponent", locale) << l << "1.5e3" << 1500.0;
        // Text with both separators, with two commas, with letters, or empty, returns the given
        // default -7. textToReal is called with the same value.
        QTest::addRow("%s both separators", locale) << l << "1.500,5" << def;
        QTest::addRow("%s two commas", locale) << l << "1,2,3" << def;
        QTest::addRow("%s letters", locale) << l << "abc" << def;
        QTest::addRow("%s empty", locale) << l << "" << def;
    }
}

void TestUtilities::textToReal()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(::textToReal(text, -7), value);
}

void TestUtilities::dateNumber_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("number");
    // A date becomes the number yyyymmdd: 7 March 2024 gives 20240307.
    QTest::newRow("ordinary") << QDate(2024, 3, 7) << 20240307;
    QTest::newRow("end of year") << QDate(1999, 12, 31) << 19991231;
    QTest::newRow("null date") << QDate() << 0;
    // Both the null date and 30 December 1899 map to 0.
    QTest::newRow("zero date") << QDate(1899, 12, 30) << 0;
}

void TestUtilities::dateNumber()
{
    QFETCH(QDate, date);
    QFETCH(int, number);
    QCOMPARE(dateAsNumber(date), number);
    // The QDateTime overload ignores the time of day and must give the same number.
    QCOMPARE(dateAsNumber(QDateTime(date, QTime(13, 45))), number);
}

void TestUtilities::wildcard_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("match");
    // A star counts only at the start or end of the pattern. The pattern is trimmed and case is
    // ignored, but the value is compared as given.
    QTest::newRow("star any") << "*" << "abc" << true;
    // A lone star needs at least one character, so an empty value fails.
    QTest::newRow("star empty value") << "*" << "" << false;
    QTest::newRow("contains") << "*Bc*" << "xABCy" << true;
    QTest::newRow("contains at start") << "*ab*" << "abc" << true;
    QTest::newRow("not contained") << "*zz*" << "abc" << false;
    QTest::newRow("begins") << "AB*" << "abc" << true;
    QTest::newRow("begins equal") << "abc*" << "abc" << true;
    QTest::newRow("does not begin") << "bc*" << "abc" << false;
    QTest::newRow("ends") << "*BC" << "abc" << true;
    // A leading star needs at least one character before the rest, so "*x" rejects "x" itself. A
    // pattern with stars on both sides still matches at the very start, as "*ab*" on "abc" shows.
    QTest::newRow("ends not the value itself") << "*x" << "x" << false;
    QTest::newRow("ends case ignored") << "*X" << "ax" << true;
    QTest::newRow("ends, earlier occurrence too") << "*ax" << "baxax" << true;
    QTest::newRow("does not end") << "*ab" << "abc" << false;
    QTest::newRow("equal") << "  ABC " << "abc" << true;
    QTest::newRow("not equal") << "abc" << "abcd" << false;
    QTest::newRow("value not trimmed") << "abc" << "abc " << false;
    // A star inside the pattern is an ordinary character and matches only a literal star.
    QTest::newRow("inner star is literal") << "a*c" << "abc" << false;
    QTest::newRow("inner star equal") << "a*c" << "A*C" << true;
    // An empty pattern matches only an empty value.
    QTest::newRow("empty pattern empty value") << "" << "" << true;
    QTest::newRow("empty pattern") << "" << "a" << false;
}

void TestUtilities::wildcard()
{
    QFETCH(QString, pattern);
    QFETCH(QString, value);
    QFETCH(bool, match);
    QCOMPARE(wildcardMatch(pattern, value), match);
}

void TestUtilities::rewrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("result");
    // With keep set, the folder is kept and the file part becomes prefix + "." + extension.
    QTest::newRow("keep, backslash") << "C:\\dir\\old.txt" << "new" << "csv" << true << false
                                     << "C:\\dir\\new.csv";
    QTest::newRow("keep, slash") << "/home/u/old.txt" << "new" << "csv" << true << false
                                 << "/home/u/new.csv";
    // Without keep, the file name stays and everything after its first dot is replaced. "x.tar.gz"
    // becomes "x.zip".
    QTest::newRow("extension replaced") << "/home/u/report.txt" << "p" << "csv" << false << false
                                        << "/home/u/report.csv";
    // An extension already equal ignoring case is left as written.
    QTest::newRow("same extension kept") << "C:\\a\\report.CSV" << "p" << "csv" << false << false
                                         << "C:\\a\\report.CSV";
    QTest::newRow("extension added") << "C:\\a\\report" << "p" << "csv" << false << false
                                     << "C:\\a\\report.csv";
    QTest::newRow("extension after the first dot") << "/a/x.tar.gz" << "p" << "zip" << false
                                                   << false << "/a/x.zip";
    // If nothing comes before the extension, or there is no file part at all, the prefix becomes
    // the name.
    QTest::newRow("only the extension") << "/a/.csv" << "pre" << "csv" << false << false
                                        << "/a/pre.csv";
    QTest::newRow("no file part") << "/a/" << "pre" << "csv" << false << false << "/a/pre.csv";
    // Whichever of "/" and "\" comes last splits the folder from the file.
    QTest::newRow("last separator counts") << "C:/a\\b/c.txt" << "p" << "log" << false << false
                                           << "C:/a\\b/c.log";
    // A bare drive with keep gets the prefix alone, without the extension.
    QTest::newRow("bare drive, keep") << "D:" << "pre" << "csv" << true << false << "D:pre";
    // With fallback, a name the rewrite cannot handle is returned unchanged.
    QTest::newRow("bare drive, fallback") << "D:" << "pre" << "csv" << false << true << "D:";
    QTest::newRow("no separator, fallback") << "file.txt" << "p" << "csv" << false << true
                                            << "file.txt";
    // With neither keep nor fallback, a name without any separator returns an empty text, and keep
    // changes nothing here.
    QTest::newRow("no separator") << "file.txt" << "p" << "csv" << false << false << "";
    QTest::newRow("no separator, keep") << "file.txt" << "p" << "csv" << true << false << "";
}

void TestUtilities::rewrite()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(QString, extension);
    QFETCH(bool, keep);
    QFETCH(bool, fallback);
    QFETCH(QString, result);
    QCOMPARE(rewriteFileName(name, prefix, extension, keep, fallback), result);
}

void TestUtilities::rewriteWrongName_data()
{
    QTest::addColumn<QString>("name");
    // The drive forms without keep or fallback throw instead of returning. The message and what()
    // carry the same text.
    QTest::newRow("bare drive") << "D:";
    QTest::newRow("drive and name") << "D:file.txt";
}

void TestUtilities::rewriteWrongName()
{
    QFETCH(QString, name);
    try {
        rewriteFileName(name, QStringLiteral("p"), QStringLiteral("csv"), false, false);
        QFAIL("no exception");
    } catch (const EFileNameError &e) {
        QCOMPARE(e.message(), QStringLiteral("Wrong file name!"));
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Wrong file name!"));
    }
}

void TestUtilities::ownVersion()
{
    // The expected text is assembled from the same version macros the build uses.
    QCOMPARE(programFileVersionText(), QStringLiteral("%1.%2.%3")
                                           .arg(ZUB_VERSION_MAJOR)
                                           .arg(ZUB_VERSION_MINOR)
                                           .arg(ZUB_VERSION_RELEASE));
    // The program's number must be the same as its text read back through versionToInt.
    QCOMPARE(programFileVersionNumber(), versionToInt(programFileVersionText()));
    // This test program's own file answers with the compiled-in version.
    QCOMPARE(fileVersionText(QCoreApplication::applicationFilePath()), programFileVersionText());
    // A file that cannot be read answers with "0.0.0" rather than an empty text.
    QCOMPARE(fileVersionText(QStringLiteral("/nonexistent/file.exe")), QStringLiteral("0.0.0"));
}

void TestUtilities::webPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("path");
    const QString major = QString::number(ZUB_VERSION_MAJOR);
    // Language 7 gets the German path under "/de/". Languages 9, 12 and 0 share the English paths.
    QTest::newRow("docs de") << int(WebPage::SqlDocumentation) << 7
                             << QString("/de/docs/" + major + "/gemeinsam-nutzen/sql/");
    QTest::newRow("docs en") << int(WebPage::SqlDocumentation) << 9
                             << QString("/docs/" + major + "/share/sql/");
    QTest::newRow("docs fr") << int(WebPage::SqlDocumentation) << 12
                             << QString("/docs/" + major + "/share/sql/");
    QTest::newRow("troubleshooting de")
        << int(WebPage::Troubleshooting) << 7
        << QString("/de/docs/" + major + "/gemeinsam-nutzen/sql/fehlerbehebung/");
    QTest::newRow("troubleshooting en") << int(WebPage::Troubleshooting) << 9
                                        << QString("/docs/" + major + "/share/sql/troubleshooting/");
    QTest::newRow("change log de") << int(WebPage::ChangeLog) << 7
                                   << "/de/download/versionshistorie/";
    QTest::newRow("change log en") << int(WebPage::ChangeLog) << 0 << "/download/changelog/";
}

void TestUtilities::webPages()
{
    QFETCH(int, page);
    QFETCH(int, language);
    QFETCH(QString, path);
    // Every address is the site base followed by the page path, and versioned paths carry the
    // current major version.
    QCOMPARE(webPageUrl(WebPage(page), language), productSiteBaseUrl() + path);
    // The patterns for the documentation pages hold a "%d". Only the change log pattern holds
    // none.
    QVERIFY(webPagePathPattern(WebPage(page), language).contains(QLatin1String("%d"))
            == (page != int(WebPage::ChangeLog)));
    if (page == int(WebPage::SqlDocumentation)) {
        // helpUrl is the documentation address, with "#" and the topic appended when a topic is
        // given.
        QCOMPARE(helpUrl(language, QStringLiteral("logins")),
                 productSiteBaseUrl() + path + QStringLiteral("#logins"));
        QCOMPARE(helpUrl(language), productSiteBaseUrl() + path);
    }
}

QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
