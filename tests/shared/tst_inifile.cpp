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
    void keepsLinesItDoesNotChange_data();
    void keepsLinesItDoesNotChange();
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
             QString("[Server]\r\nLocation=a\r\nDriver=3\r\n[UI]\r\n\r\n[Email]\r\nAddress=x@y\r\nPort=25\r\n"));
    IniFile again;
    again.parse(ini.toUtf8());
    QCOMPARE(again.toUtf8(), ini.toUtf8());
}

// Edits: "Section|Key|Value" writes a value, "-Section|Key" deletes a key.
void TestIniFile::keepsLinesItDoesNotChange_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("comments and blank lines")
        << QByteArray("; Wordlark settings\r\n\r\n[Server]\r\n; the registry\r\nLocation=old\r\nDriver=0\r\n"
                      "\r\n; window\r\n[UI]\r\nDPI=96\r\n")
        << QStringList{"Server|Location|new", "Server|OSAuth|1"}
        << QByteArray("; Wordlark settings\r\n\r\n[Server]\r\n; the registry\r\nLocation=new\r\nDriver=0\r\nOSAuth=1\r\n"
                      "\r\n; window\r\n[UI]\r\nDPI=96\r\n");
    QTest::newRow("repeated section")
        << QByteArray("[Server]\nLocation=a\n[UI]\nDPI=96\n[server]\nDriver=1\n")
        << QStringList{"Server|Driver|3", "Server|StatsLocation|s"}
        << QByteArray("[Server]\r\nLocation=a\r\nStatsLocation=s\r\n[UI]\r\nDPI=96\r\n[server]\r\nDriver=3\r\n");
    QTest::newRow("unknown lines and keys before any section")
        << QByteArray("orphan=1\n[Server]\njust text\n  location = a  \n")
        << QStringList{"Server|Location|b", "Server|Driver|1"}
        << QByteArray("orphan=1\r\n[Server]\r\njust text\r\nlocation=b\r\nDriver=1\r\n");
    QTest::newRow("new section, no final line break")
        << QByteArray("[Server]\nLocation=a") << QStringList{"EMail|Port|25"}
        << QByteArray("[Server]\r\nLocation=a\r\n\r\n[EMail]\r\nPort=25\r\n");
    QTest::newRow("deleted key")
        << QByteArray("[Secrets]\n; kept\nA=1\nB=2\n[Other]\nA=3\n") << QStringList{"-Secrets|A"}
        << QByteArray("[Secrets]\r\n; kept\r\nB=2\r\n[Other]\r\nA=3\r\n");
}

void TestIniFile::keepsLinesItDoesNotChange()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, edits);
    QFETCH(QByteArray, expected);
    IniFile ini;
    ini.parse(file);
    for (const QString &edit : std::as_const(edits)) {
        const QStringList f = edit.split(u'|');
        if (edit.startsWith(u'-'))
            ini.deleteKey(f[0].mid(1), f[1]);
        else
            ini.writeString(f[0], f[1], f[2]);
    }
    QCOMPARE(ini.toUtf8(), expected);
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
    // a folder that cannot hold files (here a file in its place, which
    // stops root as well) gives the reason
    QVERIFY(!ini.save(path + "/config.ini"));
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
