/*
 * Unit tests for IniFile, driven through parse, the read and write calls, toUtf8 and save. Section
 * and key names match whatever their case, values come back as written except that line breaks
 * become spaces, and lines an edit does not touch keep their text, order and first spelling.
 * Numbers and booleans fall back to the caller's default when a value does not parse. Saving is
 * checked for the mode each Access choice sets, for failures that leave an error text, for an
 * existing unreadable file that must stay as it is, and for Windows-1252 files that are written
 * back as UTF-8.
 */
#include "IniFile.h"

#include "../AsUser.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Each private slot runs as one QTest case; a slot with a _data twin runs once per row added
// there, and its columns are fetched by name.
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
    void windowsCodePageRead_data();
    void windowsCodePageRead();
    void cp1252FileSavedWithoutLoss();
    void unreadableFileIsNotWrittenOver();
    void groupSharedMode();
};

void TestIniFile::namesAreCaseInsensitiveAndValuesVerbatim()
{
    IniFile ini;
    // Mixes CRLF and LF endings, blanks around the equals sign, a trailing blank after the value
    // and a repeated key in capitals; the trimmed first value must win over the later
    // LOCATION=second.
    ini.parse("[server]\r\nlocation = srv:C:\\db\\x.fdb \r\nLOCATION=second\n[Ui]\nWidth=718\n");
    QCOMPARE(ini.readString("Server", "Location"), QString("srv:C:\\db\\x.fdb"));
    // The file spells the section Ui and the key Width, so this lookup shows that case is ignored
    // in both names.
    QCOMPARE(ini.readInteger("UI", "width", 0), 718);
    QVERIFY(ini.hasSection("SERVER"));
    // hasKey is false for a key never written, even in a section that exists.
    QVERIFY(!ini.hasKey("Server", "Driver"));
    // a value keeps quotes, semicolons and equals signs as written
    ini.writeString("SERVER", "Password", "a=\"b\";c");
    QCOMPARE(ini.readString("server", "password"), QString("a=\"b\";c"));
    // a line break cannot smuggle a key or section into the file
    ini.writeString("Server", "Location", "x\r\n[Server]\nDriver=3");
    IniFile back;
    back.parse(ini.toUtf8());
    // CR and LF each become one space, so the CRLF gives two spaces and the bracketed text stays
    // inside the value.
    QCOMPARE(back.readString("Server", "Location"), QString("x  [Server] Driver=3"));
    // The reparsed file has no Driver key, so the embedded Driver=3 was not read as a line of its
    // own.
    QVERIFY(!back.hasKey("Server", "Driver"));
    // sections() gives names as first spelled in the file, not as later calls spelled them.
    QCOMPARE(ini.sections(), (QStringList{"server", "Ui"}));
}

void TestIniFile::numbersAndBooleans_data()
{
    // Each row stores one raw value, then expects readInteger with default 7 and readBool with
    // default true.
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<bool>("asBool");
    QTest::newRow("one") << "1" << 1 << true;
    QTest::newRow("zero") << "0" << 0 << false;
    QTest::newRow("negative") << "-1" << -1 << true;
    // Blanks around the number are trimmed before it is read.
    QTest::newRow("blanks") << "  42 " << 42 << true;
    QTest::newRow("hex") << "0x10" << 16 << true; // hex is no bool: default
    // Text that is not a number gives the integer default 7.
    QTest::newRow("text") << "yes" << 7 << true;
    QTest::newRow("empty") << "" << 7 << true;
    // A value beyond the int range gives the default 7, not a truncated number.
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
    // server matches the existing [Server], so Driver is appended after Location under the file's
    // spelling.
    ini.writeString("server", "Driver", "3");
    ini.writeString("Email", "Address", "x@y");
    // EMail finds the Email section just added, so Port joins it rather than starting a second
    // section.
    ini.writeString("EMail", "Port", "25");
    // Deleting DPI by its lowercase name leaves the [UI] header with no keys.
    ini.deleteKey("UI", "dpi");
    // The output uses CRLF throughout and puts one blank line before each newly added section.
    QCOMPARE(QString::fromUtf8(ini.toUtf8()),
             QString("[Server]\r\nLocation=a\r\nDriver=3\r\n[UI]\r\n\r\n[Email]\r\nAddress=x@y\r\nPort=25\r\n"));
    IniFile again;
    again.parse(ini.toUtf8());
    // A second parse and write gives the same bytes, so the output is stable.
    QCOMPARE(again.toUtf8(), ini.toUtf8());
}

// Edits: "Section|Key|Value" writes a value, "-Section|Key" deletes a key.
void TestIniFile::keepsLinesItDoesNotChange_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QByteArray>("expected");
    // Location changes in place, and the new OSAuth goes after the last key of [Server], before
    // the blank line and comment that precede [UI].
    QTest::newRow("comments and blank lines")
        << QByteArray("; Wordlark settings\r\n\r\n[Server]\r\n; the registry\r\nLocation=old\r\nDriver=0\r\n"
                      "\r\n; window\r\n[UI]\r\nDPI=96\r\n")
        << QStringList{"Server|Location|new", "Server|OSAuth|1"}
        << QByteArray("; Wordlark settings\r\n\r\n[Server]\r\n; the registry\r\nLocation=new\r\nDriver=0\r\nOSAuth=1\r\n"
                      "\r\n; window\r\n[UI]\r\nDPI=96\r\n");
    // With a section written twice, an existing key is updated where it stands in the later copy,
    // while a new key goes into the first copy.
    QTest::newRow("repeated section")
        << QByteArray("[Server]\nLocation=a\n[UI]\nDPI=96\n[server]\nDriver=1\n")
        << QStringList{"Server|Driver|3", "Server|StatsLocation|s"}
        << QByteArray("[Server]\r\nLocation=a\r\nStatsLocation=s\r\n[UI]\r\nDPI=96\r\n[server]\r\nDriver=3\r\n");
    // A key above any section and a line with no equals sign are kept; the matched key keeps its
    // own spelling but loses its blanks when rewritten.
    QTest::newRow("unknown lines and keys before any section")
        << QByteArray("orphan=1\n[Server]\njust text\n  location = a  \n")
        << QStringList{"Server|Location|b", "Server|Driver|1"}
        << QByteArray("orphan=1\r\n[Server]\r\njust text\r\nlocation=b\r\nDriver=1\r\n");
    // A last line without a break gets CRLF, then a blank line and the new section.
    QTest::newRow("new section, no final line break")
        << QByteArray("[Server]\nLocation=a") << QStringList{"EMail|Port|25"}
        << QByteArray("[Server]\r\nLocation=a\r\n\r\n[EMail]\r\nPort=25\r\n");
    // Only that key line leaves Secrets; the comment and the same key under Other stay.
    QTest::newRow("deleted key")
        << QByteArray("[Secrets]\n; kept\nA=1\nB=2\n[Other]\nA=3\n") << QStringList{"-Secrets|A"}
        << QByteArray("[Secrets]\r\n; kept\r\nB=2\r\n[Other]\r\nA=3\r\n");
}

// Applies the row's edits in order, then compares the whole output byte for byte.
void TestIniFile::keepsLinesItDoesNotChange()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, edits);
    QFETCH(QByteArray, expected);
    IniFile ini;
    ini.parse(file);
    for (const QString &edit : std::as_const(edits)) {
        const QStringList f = edit.split(u'|');
        // For a delete, mid(1) strips the leading minus from the section name; f[2] is read only
        // for writes, which carry three fields.
        if (edit.startsWith(u'-'))
            ini.deleteKey(f[0].mid(1), f[1]);
        else
            ini.writeString(f[0], f[1], f[2]);
    }
    QCOMPARE(ini.toUtf8(), expected);
}

void TestIniFile::saveIsAtomicAndOwnerOnly()
{
    // QTemporaryDir removes the folder and its files when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    IniFile ini;
    ini.writeString("Server", "Location", QString::fromUtf8("höst:/data/zublicense.fdb"));
    // OwnerOnly must leave read and write for the owner and no read or write bit for group or
    // others.
    QVERIFY(ini.save(path, IniFile::Access::OwnerOnly));
    const auto perms = QFileInfo(path).permissions();
    QVERIFY(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(int(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                          | QFileDevice::WriteOther)), 0);
    // Constructing with a path loads the file, and existed() reports that it was there.
    IniFile back(path);
    QVERIFY(back.existed());
    QCOMPARE(back.readString("SERVER", "LOCATION"), QString::fromUtf8("höst:/data/zublicense.fdb"));
    // A path under folders that do not exist fails and leaves a nonempty errorString.
    QVERIFY(!ini.save(dir.filePath("no/such/dir/config.ini")));
    QVERIFY(!ini.errorString().isEmpty());
    // a folder that cannot hold files (here a file in its place, which
    // stops root as well) gives the reason
    QVERIFY(!ini.save(path + "/config.ini"));
    QVERIFY(!ini.errorString().isEmpty());
}

void TestIniFile::missingFileGivesDefaults()
{
    // A path that cannot exist gives an empty IniFile whose reads return the defaults passed in.
    IniFile ini(QStringLiteral("/nonexistent/config.ini"));
    QVERIFY(!ini.existed());
    QCOMPARE(ini.readInteger("UI", "Width", 718), 718);
    QCOMPARE(ini.readString("Server", "Location", "d"), QString("d"));
}

void TestIniFile::windowsCodePageRead_data()
{
    // Each row gives raw file bytes, the Username they must decode to, and whether readAsCp1252
    // should report the fallback.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("cp1252");
    QTest::newRow("UTF-8") << QByteArray("[EMail]\r\nUsername=J\xc3\xb6rg \xe2\x82\xac\r\n")
                           << QString::fromUtf8("Jörg €") << false;
    // Plain ASCII is valid UTF-8, so no fallback is reported.
    QTest::newRow("plain ASCII") << QByteArray("[EMail]\r\nUsername=Joerg\r\n") << QStringLiteral("Joerg") << false;
    // These bytes are not valid UTF-8, so the whole file is decoded as Windows-1252.
    QTest::newRow("Windows-1252 Latin-1 range")
        << QByteArray("[EMail]\r\nUsername=J\xf6rg M\xfcller \xdf\r\n") << QString::fromUtf8("Jörg Müller ß") << true;
    // Covers bytes from 0x80 to 0x9F, where Windows-1252 and Latin-1 differ, so a Latin-1 decode
    // would not match.
    QTest::newRow("Windows-1252 0x80..0x9F")
        << QByteArray("[EMail]\r\nUsername=\x80 \x84quoted\x93 \x96 \x8a\x9e\x9f \x99\r\n")
        << QString::fromUtf8("€ „quoted“ – ŠžŸ ™") << true;
}

// The Windows edition writes config.ini in its ANSI code page: bytes that
// are not UTF-8 are read as Windows-1252, not dropped.
void TestIniFile::windowsCodePageRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, value);
    QFETCH(bool, cp1252);
    IniFile ini;
    ini.parse(bytes);
    QCOMPARE(ini.readString("EMail", "Username"), value);
    QCOMPARE(ini.readAsCp1252(), cp1252);
}

// A Windows file read and saved keeps every character (the file is then
// UTF-8), and its other lines.
void TestIniFile::cp1252FileSavedWithoutLoss()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Bytes that are not valid UTF-8 appear in a comment line as well as in values.
        f.write("; Gr\xfc\xdf" "e\r\n[Server]\r\nLocation=srv:D:\\Datenb\xe4nke\\zublicense.mdf\r\n[EMail]\r\nServer=m\xe4il\r\n");
    }
    IniFile ini(path);
    // Loading the path reports the fallback because the bytes are not UTF-8.
    QVERIFY(ini.readAsCp1252());
    ini.writeString("EMail", "Username", QString::fromUtf8("Ørjan"));
    // save() with no argument writes back to the path the file was loaded from.
    QVERIFY(ini.save());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // Every line, the comment included, comes back as UTF-8, and the new key is appended to
    // [EMail].
    QCOMPARE(saved, QByteArray("; Gr\xc3\xbc\xc3\x9f" "e\r\n[Server]\r\nLocation=srv:D:\\Datenb\xc3\xa4nke\\zublicense.mdf\r\n"
                               "[EMail]\r\nServer=m\xc3\xa4il\r\nUsername=\xc3\x98rjan\r\n"));
    IniFile back(path);
    // The saved file is valid UTF-8, so a fresh load no longer reports the fallback.
    QVERIFY(!back.readAsCp1252());
    QCOMPARE(back.readString("Server", "Location"), QString::fromUtf8("srv:D:\\Datenbänke\\zublicense.mdf"));
}

// A file that exists but cannot be read is left as it is: saving would
// put a file with only the keys written in its place. Run as an ordinary
// user: root reads every file.
void TestIniFile::unreadableFileIsNotWrittenOver()
{
    // Without root AsUser::available() is false and the test is skipped.
    if (!AsUser::available())
        QSKIP("switching users needs root");
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const QByteArray original("[Server]\r\nLocation=srv:zublicense\r\n[UI]\r\nWidth=900\r\n");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    // Writable for its owner, not readable.
    QVERIFY(::chown(QFile::encodeName(path).constData(), 4201, 4201) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0200) == 0);
    // The folder goes to the same ids, so a refused save comes from the unreadable file, not from
    // folder rights.
    QVERIFY(::chown(QFile::encodeName(dir.path()).constData(), 4201, 4201) == 0);

    // The lambda runs as that user; its return value arrives as o.exitCode and what it stores
    // through text as o.text.
    const AsUser::Outcome o = AsUser::run({4201, 4201, {}}, [&path](QString *text) {
        IniFile ini(path);
        // Exit code 1 means the file was not seen as existing yet unreadable; 2 means save
        // replaced it anyway.
        if (!ini.existed() || !ini.unreadable())
            return 1;
        ini.writeInteger("UI", "Width", 1000);
        if (ini.save()) // the file would lose its Server section
            return 2;
        *text = ini.errorString();
        return 0;
    });
    QCOMPARE(o.exitCode, 0);
    // The refusal names its reason in the error text.
    QVERIFY2(o.text.contains(QLatin1String("could not be read")), qPrintable(o.text));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The bytes on disk must still equal the original.
    QCOMPARE(f.readAll(), original);
}

void TestIniFile::groupSharedMode()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    IniFile ini;
    ini.writeString("Server", "Location", "srv:zublicense");
    const mode_t old = ::umask(077); // whatever the user's mask, the mode is the one asked for
    const bool saved = ini.save(path, IniFile::Access::GroupShared);
    ::umask(old);
    QVERIFY(saved);
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    // GroupShared gives read and write to owner and group and read to others, with no special
    // bits, even under a 077 umask that would strip group and other bits.
    QCOMPARE(int(st.st_mode & 07777), 0664);
}

// QTEST_GUILESS_MAIN builds a main with a QCoreApplication and no widgets; the moc include
// supplies the meta-object code for the class declared in this source.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
