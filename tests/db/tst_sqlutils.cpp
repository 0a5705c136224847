// The SQL helpers: database locations, SQL text literals, numbers, dates,
// host protocols and back-end names.
#include "SqlUtils.h"

#include <QLocale>
#include <QtTest>

class TestSqlUtils : public QObject
{
    Q_OBJECT

private slots:
    // parse, format and date change the default locale, so it is reset to C after each test
    // function. Without this, a later test would run under the last row's locale.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void location_data();
    void location();
    void serverWithDefault_data();
    void serverWithDefault();
    void databaseName_data();
    void databaseName();
    void sqlText_data();
    void sqlText();
    void truth();
    void parse_data();
    void parse();
    void format_data();
    void format();
    void date();
    void hostProtocol_data();
    void hostProtocol();
    void backEndNames();
};

void TestSqlUtils::location_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");
    QTest::newRow("drive letter") << "C:\\x.fdb" << "" << "C:\\x.fdb";
    QTest::newRow("server and drive") << "db1:C:\\x.fdb" << "db1" << "C:\\x.fdb";
    QTest::newRow("named instance")
        << "srv\\SQLEXPRESS:zubphrases" << "srv\\SQLEXPRESS" << "zubphrases";
    QTest::newRow("unix path") << "/var/db/x.fdb" << "" << "/var/db/x.fdb";
    QTest::newRow("localhost and unix path") << "localhost:/var/x.fdb" << "localhost" << "/var/x.fdb";
    QTest::newRow("two-letter server") << "ab:x" << "ab" << "x";
    // A colon at index 0 or 1 yields no server, which keeps drive letters whole, while "ab:x"
    // shows that a colon at index 2 already splits.
    QTest::newRow("colon at position 1") << ":x" << "" << ":x";
    QTest::newRow("address with port part")
        << "10.0.0.5/3051:/db/x.fdb" << "10.0.0.5/3051" << "/db/x.fdb";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("bare name") << "zublicense" << "" << "zublicense";
}

// splitLocation returns the server and leaves only the database part in its argument. databasePart
// must give that same part from the full location.
void TestSqlUtils::location()
{
    QFETCH(QString, location);
    QFETCH(QString, server);
    QFETCH(QString, database);
    QString rest = location;
    QCOMPARE(splitLocation(rest), server);
    QCOMPARE(rest, database);
    QCOMPARE(databasePart(location), database);
}

void TestSqlUtils::serverWithDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("server");
    QTest::newRow("server") << "db1:C:\\x.fdb" << "db1";
    QTest::newRow("no server") << "C:\\x.fdb" << "HOST";
    QTest::newRow("unix path") << "/var/db/x.fdb" << "HOST";
    QTest::newRow("prefix with bar") << "0|srv:zubphrases" << "srv";
    // Only the text up to the first bar is dropped; the rest is split at its colon as usual, so
    // "a|b|c:d" gives "b|c".
    QTest::newRow("only the first bar") << "a|b|c:d" << "b|c";
    // After the bar, "C:" is read as a drive letter, so the default server is used.
    QTest::newRow("bar then drive") << "x|C:\\x.fdb" << "HOST";
    QTest::newRow("empty") << "" << "HOST";
}

void TestSqlUtils::serverWithDefault()
{
    QFETCH(QString, text);
    QFETCH(QString, server);
    QCOMPARE(serverPartWithDefault(text, QStringLiteral("HOST")), server);
}

void TestSqlUtils::databaseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("windows file") << "D:\\dbs\\zubphrases.mdf" << "zubphrases";
    QTest::newRow("unix file") << "/var/opt/mssql/data/zubstats.mdf" << "zubstats";
    QTest::newRow("bare name") << "zublicense" << "zublicense";
    // Only the last extension is removed, so "my.db.mdf" gives "my.db", and a dot in a folder name
    // is ignored.
    QTest::newRow("dots in the name") << "D:\\a\\my.db.mdf" << "my.db";
    QTest::newRow("dot in a folder only") << "/a.b/name" << "name";
    // When the name left would be empty, as with ".mdf" or a trailing separator, the whole input
    // comes back.
    QTest::newRow("only an extension") << "D:\\dbs\\.mdf" << "D:\\dbs\\.mdf";
    QTest::newRow("trailing separator") << "D:\\dbs\\" << "D:\\dbs\\";
    QTest::newRow("empty") << "" << "";
}

void TestSqlUtils::databaseName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(::databaseName(path), name);
}

void TestSqlUtils::sqlText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("result");
    QTest::newRow("quote doubled") << "O'Neil" << 125 << "O''Neil";
    // The cut comes before the doubling: 200 characters are cut to 125 (124 "a" plus the quote),
    // and the doubling then makes 126. The result may therefore be longer than maxLength.
    QTest::newRow("cut before doubling")
        << QString(QString(124, QLatin1Char('a')) + "'" + QString(75, QLatin1Char('b'))) << 125
        << QString(QString(124, QLatin1Char('a')) + "''");
    QTest::newRow("200 characters")
        << QString(200, QLatin1Char('x')) << 125 << QString(125, QLatin1Char('x'));
    QTest::newRow("quote after the cut") << "abc'" << 3 << "abc";
    QTest::newRow("only quotes") << "'''" << 255 << "''''''";
    // The emoji is a surrogate pair at indices 2 and 3. A limit of 3 would split it, so the whole
    // pair is dropped and "ab" remains.
    QTest::newRow("no half character")
        << QString::fromUtf8("ab\U0001F600") << 3 << "ab";
    QTest::newRow("empty") << "" << 125 << "";
    QTest::newRow("length 0") << "abc" << 0 << "";
}

void TestSqlUtils::sqlText()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, result);
    QCOMPARE(::sqlText(text, maxLength), result);
}

void TestSqlUtils::truth()
{
    // True gives the passed value, -1 by default. False gives 0 whatever value is passed.
    QCOMPARE(truthValue(true, -1), -1);
    QCOMPARE(truthValue(false, -1), 0);
    QCOMPARE(truthValue(true, 5), 5);
    QCOMPARE(truthValue(true), -1);
    QCOMPARE(truthValue(false), 0);
}

void TestSqlUtils::parse_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("comma locale, comma") << "de_DE" << "1,5" << 1.5;
    QTest::newRow("comma locale, point") << "de_DE" << "1.5" << 1.5;
    QTest::newRow("point locale, point") << "en_US" << "2.25" << 2.25;
    // "." is the only retry: a comma does not parse under a point locale.
    QTest::newRow("point locale, comma") << "en_US" << "2,25" << 0.0;
    QTest::newRow("C locale") << "C" << "-3.5" << -3.5;
    QTest::newRow("not a number") << "de_DE" << "x" << 0.0;
    // Text that cannot be parsed, the empty string included, gives 0.0 rather than an error.
    QTest::newRow("empty") << "C" << "" << 0.0;
}

void TestSqlUtils::parse()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(parseNumber(text), value);
}

void TestSqlUtils::format_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    // The output uses a point and no group separators under every locale, so it can go straight
    // into SQL.
    QTest::newRow("comma locale") << "de_DE" << 1.5 << 2 << "1.50";
    QTest::newRow("C locale") << "C" << 1.5 << 2 << "1.50";
    QTest::newRow("no group separators") << "de_DE" << 1234567.891 << 1 << "1234567.9";
    QTest::newRow("no decimals") << "de_DE" << 2.4 << 0 << "2";
    QTest::newRow("negative") << "fr_FR" << -0.125 << 3 << "-0.125";
    // A negative decimal count acts as 0: 1.25 becomes "1".
    QTest::newRow("decimals below 0") << "C" << 1.25 << -1 << "1";
}

void TestSqlUtils::format()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(formatNumber(value, decimals), text);
}

void TestSqlUtils::date()
{
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // The German default locale is set to show that the output stays ISO yyyy-MM-dd. The time is
    // dropped, year 999 is padded to "0999", and an invalid date gives an empty string.
    QCOMPARE(sqlDate(QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59))), QStringLiteral("2024-03-07"));
    QCOMPARE(sqlDate(QDate(999, 1, 2)), QStringLiteral("0999-01-02"));
    QCOMPARE(sqlDate(QDate()), QString());
}

void TestSqlUtils::hostProtocol_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("protocol");
    // An empty host or "localhost" in any case gives 0. A dot at index 1 or later gives 1, and
    // anything else gives 2. So ".srv" gives 2 while "a.b" gives 1.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("LOCALHOST") << "LOCALHOST" << 0;
    QTest::newRow("localhost") << "localhost" << 0;
    QTest::newRow("dotted") << "srv.lan" << 1;
    QTest::newRow("address") << "127.0.0.1" << 1;
    QTest::newRow("plain") << "srv" << 2;
    QTest::newRow("leading dot") << ".srv" << 2;
    QTest::newRow("dot at position 2") << "a.b" << 1;
    QTest::newRow("named instance") << "srv\\SQLEXPRESS" << 2;
}

void TestSqlUtils::hostProtocol()
{
    QFETCH(QString, host);
    QFETCH(int, protocol);
    QCOMPARE(::hostProtocol(host), protocol);
}

void TestSqlUtils::backEndNames()
{
    QCOMPARE(backEndDisplayName(0), QStringLiteral("Firebird"));
    QCOMPARE(backEndDisplayName(1), QStringLiteral("MS SQL"));
    QCOMPARE(backEndDisplayName(2), QStringLiteral("SQLite"));
    // Indices outside 0 to 2, negative ones included, give an empty name.
    QCOMPARE(backEndDisplayName(3), QString());
    QCOMPARE(backEndDisplayName(-1), QString());
}

QTEST_GUILESS_MAIN(TestSqlUtils)
#include "tst_sqlutils.moc"
