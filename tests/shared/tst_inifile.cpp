#include "IniFile.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesAreCaseInsensitiveAndValuesVerbatim();
    void numbersAndBooleans_data();
    void numbersAndBooleans();
    void roundTripKeepsOrderAndSpelling();
    void saveIsAtomicAndOwnerOnly();
    void missingFileGivesDefaults();
};

void TestIniFile::namesAreCaseInsensitiveAndValuesVerbatim()
{
    IniFile ini;
    ini.parse("[server]\r\nlocation = srv:C:\\db\\x.fdb \r\nLOCATION=second\n[Ui]\nWidth=718\n");
    QCOMPARE(ini.readString("Server", "Location"), QString("srv:C:\\db\\x.fdb"));
    QCOMPARE(ini.readInteger("UI", "width", 0), 718);
    QVERIFY(ini.hasSection("SERVER"));
    QVERIFY(!ini.hasKey("Server", "Driver"));
    // a value keeps quotes, semicolons and equals signs as written
    ini.writeString("SERVER", "Password", "a=\"b\";c");
    QCOMPARE(ini.readString("server", "password"), QString("a=\"b\";c"));
    // a line break cannot smuggle a key or section into the file
    ini.writeString("Server", "Location", "x\r\n[Server]\nDriver=3");
    IniFile back;
    back.parse(ini.toUtf8());
    QCOMPARE(back.readString("Server", "Location"), QString("x  [Server] Driver=3"));
    QVERIFY(!back.hasKey("Server", "Driver"));
    QCOMPARE(ini.sections(), (QStringList{"server", "Ui"}));
}

void TestIniFile::numbersAndBooleans_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<bool>("asBool");
    QTest::newRow("one") << "1" << 1 << true;
    QTest::newRow("zero") << "0" << 0 << false;
    QTest::newRow("negative") << "-1" << -1 << true;
    QTest::newRow("blanks") << "  42 " << 42 << true;
    QTest::newRow("hex") << "0x10" << 16 << true; // hex is no bool: default
    QTest::newRow("text") << "yes" << 7 << true;
    QTest::newRow("empty") << "" << 7 << true;
    QTest::newRow("overflow") << "99999999999" << 7 << true;
}

void TestIniFile::numbersAndBooleans()
{
    QFETCH(QString, value);
    QFETCH(int, asInt);
    QFETCH(bool, asBool);
    IniFile ini;
    ini.writeString("S", "K", value);
    QCOMPARE(ini.readInteger("S", "K", 7), asInt);
    QCOMPARE(ini.readBool("S", "K", true), asBool);
}

void TestIniFile::roundTripKeepsOrderAndSpelling()
{
    IniFile ini;
    ini.parse("[Server]\nLocation=a\n[UI]\nDPI=96\n");
    ini.writeString("server", "Driver", "3");
    ini.writeString("Email", "Address", "x@y");
    ini.writeString("EMail", "Port", "25");
    ini.deleteKey("UI", "dpi");
    QCOMPARE(QString::fromUtf8(ini.toUtf8()),
             QString("[Server]\r\nLocation=a\r\nDriver=3\r\n\r\n[UI]\r\n\r\n[Email]\r\nAddress=x@y\r\nPort=25\r\n"));
    IniFile again;
    again.parse(ini.toUtf8());
    QCOMPARE(again.toUtf8(), ini.toUtf8());
}

void TestIniFile::saveIsAtomicAndOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    IniFile ini;
    ini.writeString("Server", "Location", QString::fromUtf8("höst:/data/zublicense.fdb"));
    QVERIFY(ini.save(path, true));
    const auto perms = QFileInfo(path).permissions();
    QVERIFY(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(int(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                          | QFileDevice::WriteOther)), 0);
    IniFile back(path);
    QVERIFY(back.existed());
    QCOMPARE(back.readString("SERVER", "LOCATION"), QString::fromUtf8("höst:/data/zublicense.fdb"));
    QVERIFY(!ini.save(dir.filePath("no/such/dir/config.ini")));
    QVERIFY(!ini.errorString().isEmpty());
}

void TestIniFile::missingFileGivesDefaults()
{
    IniFile ini(QStringLiteral("/nonexistent/config.ini"));
    QVERIFY(!ini.existed());
    QCOMPARE(ini.readInteger("UI", "Width", 718), 718);
    QCOMPARE(ini.readString("Server", "Location", "d"), QString("d"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
