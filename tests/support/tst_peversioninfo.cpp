// The version resource of Windows program files, read from PE files that the
// test builds in memory: a complete one, variants lacking parts, truncated
// and damaged copies, and garbage.
#include "FileVersionInfo.h"
#include "PeVersionInfo.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Writes v little-endian at offset at. The array must already reach at + 1.
void put16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Little-endian, lowest byte first. The array must already reach at + 3.
void put32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Appends v little-endian.
void append16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void append32(QByteArray &b, quint32 v)
{
    append16(b, quint16(v & 0xFFFF));
    append16(b, quint16(v >> 16));
}

// Version resource parts start on 4-byte boundaries, so zero bytes are added until the size is a
// multiple of 4.
void pad4(QByteArray &b)
{
    while (b.size() % 4)
        b.append('\0');
}

// UTF-16 little-endian with a terminating zero unit. Each QChar becomes one unit, so a character
// outside the BMP takes two.
QByteArray utf16z(const QString &s)
{
    QByteArray b;
    for (QChar c : s)
        append16(b, c.unicode());
    append16(b, 0);
    return b;
}

// One block of a version resource: header, key, value, children.
QByteArray versionBlock(const QString &key, const QByteArray &value, quint16 valueLength,
                        quint16 type, const QList<QByteArray> &children = {})
{
    // Six zero bytes hold the header of length, value length and type. They are filled in last,
    // once the size is known.
    QByteArray b(6, '\0');
    b.append(utf16z(key));
    pad4(b);
    b.append(value);
    for (const QByteArray &child : children) {
        pad4(b);
        b.append(child);
    }
    // The length covers the header, key, padding, value and every child, with no padding after the
    // last child.
    put16(b, 0, quint16(b.size()));
    // Text blocks (type 1) count the value in UTF-16 units and binary blocks (type 0) in bytes, as
    // the callers below pass it.
    put16(b, 2, valueLength);
    put16(b, 4, type);
    return b;
}

QByteArray stringEntry(const QString &name, const QString &text)
{
    // The value length counts the terminator: "18.0.3" gives 7.
    return versionBlock(name, utf16z(text), quint16(text.size() + 1), 1);
}

// The defaults describe a complete file, and each test row changes only the fields it tests.
// versionMS holds 18 and 0 and versionLS holds 3 and 42, giving the FileVersion 18.0.3.42. The
// first translation pair matches tableKey, so strings are found. FileDescription carries blanks
// and control characters to test trimming.
struct Fixture {
    bool pe64 = false;
    bool useDataDirectory = true;
    bool codeSectionFirst = true;
    bool fixedInfo = true;
    quint32 versionMS = (18u << 16) | 0u;
    quint32 versionLS = (3u << 16) | 42u;
    QList<QPair<quint16, quint16>> translations{{0x0409, 0x04B0}, {0x0407, 0x04E4}};
    QString tableKey = QStringLiteral("040904B0"); // upper case, as resource compilers write it
    QList<QPair<QString, QString>> strings{
        {QStringLiteral("CompanyName"), QStringLiteral("Wordlark Software")},
        {QStringLiteral("FileDescription"), QStringLiteral("  Wordlark Setup\t\r\n")},
        {QStringLiteral("FileVersion"), QStringLiteral("18.0.3.42")},
        {QStringLiteral("ProductName"), QStringLiteral("Wordlark")},
        {QStringLiteral("ProductVersion"), QStringLiteral("18.0.3")},
        {QStringLiteral("LegalCopyright"), QString::fromUtf8("© Wordlark")},
    };
};

QByteArray versionInfo(const Fixture &f)
{
    QByteArray fixed;
    if (f.fixedInfo) {
        // The signature and structure version of the fixed file information. Thirteen 32-bit words
        // make 52 bytes in all.
        append32(fixed, 0xFEEF04BD);
        append32(fixed, 0x00010000);
        append32(fixed, f.versionMS);
        append32(fixed, f.versionLS);
        append32(fixed, f.versionMS); // product version
        append32(fixed, f.versionLS);
        append32(fixed, 0x3F);       // flags mask
        append32(fixed, 0);          // flags
        append32(fixed, 0x00040004); // NT, Win32
        append32(fixed, 1);          // application
        append32(fixed, 0);
        append32(fixed, 0);
        append32(fixed, 0);
    }
    QList<QByteArray> strings;
    for (const auto &s : f.strings)
        strings << stringEntry(s.first, s.second);
    // The string table has no value of its own; its children are the string entries.
    const QByteArray table = versionBlock(f.tableKey, {}, 0, 1, strings);
    const QByteArray stringInfo = versionBlock(QStringLiteral("StringFileInfo"), {}, 0, 1, {table});
    QByteArray pairs;
    for (const auto &t : f.translations) {
        append16(pairs, t.first);
        append16(pairs, t.second);
    }
    // The Translation value is a list of 16-bit language and code-page pairs, counted in bytes.
    const QByteArray var = versionBlock(QStringLiteral("Translation"), pairs, quint16(pairs.size()), 0);
    const QByteArray varInfo = versionBlock(QStringLiteral("VarFileInfo"), {}, 0, 1, {var});
    // The root's value is the fixed information, counted in bytes. It is empty with length 0 when
    // fixedInfo is off.
    return versionBlock(QStringLiteral("VS_VERSION_INFO"), fixed, quint16(fixed.size()), 0,
                        {stringInfo, varInfo});
}

// A minimal PE image: DOS header, PE header, optional header, section table,
// optionally a code section, and the resource section with the three
// directory levels (type 16, name 1, language 0x409) and the version block.
QByteArray peFile(const Fixture &f)
{
    // The PE header sits at 0x80. The optional header is 224 bytes for PE32 and 240 for PE32+.
    // With a code section first, the resources move to RVA 0x2000 and file offset 0x400; without
    // one, they sit at 0x1000 and 0x200.
    const QByteArray version = versionInfo(f);
    const quint32 peOffset = 0x80;
    const quint16 optionalSize = f.pe64 ? 240 : 224;
    const quint16 sectionCount = f.codeSectionFirst ? 2 : 1;
    const quint32 rsrcRva = f.codeSectionFirst ? 0x2000 : 0x1000;
    const quint32 rsrcRaw = f.codeSectionFirst ? 0x400 : 0x200;

    QByteArray rsrc;
    // Each directory is a 16-byte header whose id-entry count sits at offset 14, followed by one
    // 8-byte entry. The entry holds an id and an offset; the high bit of the offset marks a
    // subdirectory. Each directory thus takes 24 bytes, so the three sit at 0, 0x18 and 0x30, the
    // data entry at 0x48 and the version block at 0x58.
    auto directory = [&rsrc](quint32 id, quint32 offset) {
        QByteArray d(16, '\0');
        put16(d, 14, 1); // one id entry
        append32(d, id);
        append32(d, offset);
        rsrc.append(d);
    };
    directory(16, 0x80000000u | 0x18);
    directory(1, 0x80000000u | 0x30);
    directory(0x409, 0x48);
    QByteArray leaf;
    // The data entry holds an RVA, not a file offset, so the reader must map it through the
    // section table.
    append32(leaf, rsrcRva + 0x58);
    append32(leaf, quint32(version.size()));
    append32(leaf, 0);
    append32(leaf, 0);
    rsrc.append(leaf);
    rsrc.append(QByteArray(0x58 - rsrc.size(), '\0'));
    rsrc.append(version);
    const quint32 rsrcSize = quint32(rsrc.size());
    // The raw size is rounded up to the 0x200 file alignment: 0x3A0 bytes become 0x400.
    const quint32 rsrcRawSize = (rsrcSize + 0x1FF) & ~0x1FFu;
    rsrc.append(QByteArray(int(rsrcRawSize - rsrcSize), '\0'));

    // The first 0x200 bytes hold the DOS header, the PE headers and the section table.
    QByteArray file(0x200, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    put32(file, 0x3C, peOffset);
    file.replace(peOffset, 4, QByteArray("PE\0\0", 4));
    const quint32 coff = peOffset + 4;
    // The COFF machine type for x86 or x64, then the section count and the optional header size.
    put16(file, coff, f.pe64 ? 0x8664 : 0x14C);
    put16(file, coff + 2, sectionCount);
    put16(file, coff + 16, optionalSize);
    put16(file, coff + 18, 0x0102);
    const quint32 opt = coff + 20;
    // The optional header magic, 0x10B for PE32 and 0x20B for PE32+, which the reader uses to find
    // the data directory count.
    put16(file, opt, f.pe64 ? 0x20B : 0x10B);
    put32(file, opt + 32, 0x1000); // section alignment
    put32(file, opt + 36, 0x200);  // file alignment
    // The data directory count sits at offset 92 in PE32 and 108 in PE32+, with the 8-byte entries
    // after it. The resource directory is entry 2, hence the offsets +16 and +20.
    const quint32 countAt = opt + (f.pe64 ? 108 : 92);
    // A count of 0 leaves no directories, so the reader must find the .rsrc section by name.
    put32(file, countAt, f.useDataDirectory ? 16 : 0);
    if (f.useDataDirectory) {
        put32(file, countAt + 4 + 16, rsrcRva);
        put32(file, countAt + 4 + 20, rsrcSize);
    }
    // The section table follows the optional header, 40 bytes per section. For PE32 it starts at
    // 0x98 + 224.
    quint32 sec = opt + optionalSize;
    if (f.codeSectionFirst) {
        file.replace(sec, 5, ".text");
        put32(file, sec + 8, 0x100);   // virtual size
        put32(file, sec + 12, 0x1000); // virtual address
        put32(file, sec + 16, 0x200);  // raw size
        put32(file, sec + 20, 0x200);  // raw offset
        sec += 40;
    }
    file.replace(sec, 5, ".rsrc");
    put32(file, sec + 8, rsrcSize);
    put32(file, sec + 12, rsrcRva);
    put32(file, sec + 16, rsrcRawSize);
    put32(file, sec + 20, rsrcRaw);
    if (f.codeSectionFirst)
        file.append(QByteArray(0x200, '\xC3'));
    file.append(rsrc);
    return file;
}

// What one read yields: the version text and the 12 entries. The defaulted == lets truncated
// compare whole results.
struct Result {
    QString version;
    QStringList entries;
    bool operator==(const Result &o) const = default;
};

Result readAll(const QByteArray &data)
{
    // Reads in memory through fromData, with no file.
    const PeVersionInfo info = PeVersionInfo::fromData(data);
    Result r;
    r.version = info.fileVersionText();
    const QString table = info.firstTranslationKey();
    for (int i = 0; i < 12; ++i)
        r.entries << (table.isEmpty() ? QString() : trimControl(info.stringValue(table, versionInfoEntryName(i))));
    return r;
}

} // namespace

// Lets Fixture be a QTest data column.
Q_DECLARE_METATYPE(Fixture)

class TestPeVersionInfo : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_count = 0;
    QString writeFile(const QByteArray &data)
    {
        // Each write gets a new name from the counter (f1.exe, f2.exe, ...), so no file replaces
        // another.
        const QString name = m_dir.filePath(QStringLiteral("f%1.exe").arg(++m_count));
        QFile file(name);
        // A short write counts as a failure and stops the run.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qFatal("cannot write %s", qPrintable(name));
        return name;
    }

private slots:
    // A temporary folder that could not be made would fail every later write, so this is checked
    // first.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void entries_data();
    void entries();
    void missingParts_data();
    void missingParts();
    void entryNames();
    void truncated();
    void damaged();
    void garbage_data();
    void garbage();
};

// f is changed cumulatively. The fourth row has neither a code section nor a data directory, and
// the fifth starts again from the defaults.
void TestPeVersionInfo::entries_data()
{
    QTest::addColumn<Fixture>("fixture");
    Fixture f;
    QTest::newRow("PE32") << f;
    f.pe64 = true;
    QTest::newRow("PE32+") << f;
    f.pe64 = false;
    f.codeSectionFirst = false;
    QTest::newRow("resource section only") << f;
    f.useDataDirectory = false;
    QTest::newRow("no data directory, .rsrc by name") << f;
    f = Fixture();
    f.tableKey = QStringLiteral("040904b0");
    QTest::newRow("table key in lower case") << f;
}

void TestPeVersionInfo::entries()
{
    QFETCH(Fixture, fixture);
    const QString file = writeFile(peFile(fixture));
    // Only three parts are shown, 18, 0 and 3; the fourth word, 42, is left out.
    QCOMPARE(fileVersionText(file), QStringLiteral("18.0.3"));
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::CompanyName), QStringLiteral("Wordlark Software"));
    // Blanks and control characters trimmed from both ends.
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::FileDescription), QStringLiteral("Wordlark Setup"));
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::FileVersion), QStringLiteral("18.0.3.42"));
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::ProductName), QStringLiteral("Wordlark"));
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::ProductVersion), QStringLiteral("18.0.3"));
    // The int overload takes the entry's number directly.
    QCOMPARE(fileVersionInfoEntry(file, int(VersionInfoEntry::LegalCopyright)), QString::fromUtf8("© Wordlark"));
    // Entries the file lacks, and numbers outside the table.
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::Comments), QString());
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::SpecialBuild), QString());
    // Numbers outside 0..11 give empty strings.
    QCOMPARE(fileVersionInfoEntry(file, -1), QString());
    QCOMPARE(fileVersionInfoEntry(file, 12), QString());

    const PeVersionInfo info = PeVersionInfo::fromFile(file);
    QVERIFY(info.isValid());
    QCOMPARE(info.fileVersionMS(), fixture.versionMS);
    QCOMPARE(info.fileVersionLS(), fixture.versionLS);
    QCOMPARE(info.translations().size(), 2);
    QCOMPARE(info.translations().at(1).language, quint16(0x0407));
    QCOMPARE(info.translations().at(1).codePage, quint16(0x04E4));
    // The key is formed from the first pair in lower-case hex, whatever the case of the table key
    // in the file.
    QCOMPARE(info.firstTranslationKey(), QStringLiteral("040904b0"));
}

void TestPeVersionInfo::missingParts_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("companyName");
    Fixture f;
    // A file lacking one entry still gives all the others.
    f.strings.removeIf([](const auto &s) { return s.first == QLatin1String("CompanyName"); });
    QTest::newRow("entry missing") << f << "18.0.3" << "Wordlark" << "";
    f = Fixture();
    f.fixedInfo = false;
    // Without fixed information the version is "0.0.0", yet the strings are still read.
    QTest::newRow("no fixed information") << f << "0.0.0" << "Wordlark" << "Wordlark Software";
    f = Fixture();
    f.translations = {};
    // No pair means no table key, so no string is found even though the table exists.
    QTest::newRow("no translation pair") << f << "18.0.3" << "" << "";
    f = Fixture();
    f.translations = {{0x0407, 0x04E4}, {0x0409, 0x04B0}};
    // Only the first pair's table is looked up; the table for the second pair is not tried.
    QTest::newRow("first pair has no table") << f << "18.0.3" << "" << "";
    f = Fixture();
    f.strings = {{QStringLiteral("ProductName"), QString()}, {QStringLiteral("CompanyName"), QStringLiteral(" \t ")}};
    // A blanks-only value trims to empty, the same as an empty one.
    QTest::newRow("empty values") << f << "18.0.3" << "" << "";
    f = Fixture();
    f.versionMS = (65535u << 16) | 65535u;
    f.versionLS = (65535u << 16) | 1u;
    // The largest words come through without overflow, giving 65535.65535.65535.
    QTest::newRow("largest version words") << f << "65535.65535.65535" << "Wordlark" << "Wordlark Software";
}

void TestPeVersionInfo::missingParts()
{
    QFETCH(Fixture, fixture);
    QFETCH(QString, version);
    QFETCH(QString, productName);
    QFETCH(QString, companyName);
    const QString file = writeFile(peFile(fixture));
    QCOMPARE(fileVersionText(file), version);
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::ProductName), productName);
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::CompanyName), companyName);
}

void TestPeVersionInfo::entryNames()
{
    const QStringList names{"CompanyName", "FileDescription", "FileVersion", "InternalName",
                            "LegalCopyright", "LegalTrademarks", "OriginalFileName", "ProductName",
                            "ProductVersion", "Comments", "PrivateBuild", "SpecialBuild"};
    // The name for each entry number, in the order of the VersionInfoEntry values.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(versionInfoEntryName(i), names.at(i));
    QCOMPARE(versionInfoEntryName(12), QString());
    QCOMPARE(versionInfoEntryName(-1), QString());
}

// Every prefix of a good file: either the whole answer (the cut lies in the
// padding after the version block) or none at all.
void TestPeVersionInfo::truncated()
{
    const QByteArray good = peFile(Fixture());
    const Result full = readAll(good);
    QCOMPARE(full.version, QStringLiteral("18.0.3"));
    // The answer for a file that cannot be read: "0.0.0" and 12 empty entries.
    const Result none{QStringLiteral("0.0.0"), QStringList(12, QString())};
    // Every length from 0 up to one byte short of the whole file is tried.
    for (qsizetype n = 0; n < good.size(); ++n) {
        const Result r = readAll(good.left(n));
        QVERIFY2(r == full || r == none, qPrintable(QStringLiteral("cut at %1").arg(n)));
    }
    // Through the file functions as well.
    const QString file = writeFile(good.left(good.size() / 2));
    QCOMPARE(fileVersionText(file), QStringLiteral("0.0.0"));
    QCOMPARE(fileVersionInfoEntry(file, VersionInfoEntry::ProductName), QString());
}

// Random damage to a good file never crashes or hangs the reader.
void TestPeVersionInfo::damaged()
{
    const QByteArray good = peFile(Fixture());
    // A fixed seed repeats the same damage on every run.
    QRandomGenerator random(20240101);
    for (int round = 0; round < 4000; ++round) {
        QByteArray bad = good;
        // One to eight bytes are changed each round.
        const int flips = 1 + int(random.bounded(8));
        for (int i = 0; i < flips; ++i) {
            // Most damage goes to the headers and the resource tree, where
            // offsets and lengths live.
            const qsizetype at = random.bounded(4) == 0 ? random.bounded(int(bad.size()))
                                                        : 0x400 + random.bounded(0x200);
            // qMin keeps the index inside the copy.
            bad[qMin(at, bad.size() - 1)] = char(random.bounded(256));
        }
        const Result r = readAll(bad);
        // The reader always gives some version text and all 12 entries, whatever the damage.
        QVERIFY(!r.version.isEmpty());
        QCOMPARE(r.entries.size(), 12);
    }
}

void TestPeVersionInfo::garbage_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("This is not a program file at all.\n");
    QByteArray random(4096, '\0');
    QRandomGenerator gen(7);
    for (char &c : random)
        c = char(gen.bounded(256));
    QTest::newRow("random") << random;
    // The same random bytes, but with the DOS signature, so the reader gets past its first check.
    random[0] = 'M';
    random[1] = 'Z';
    QTest::newRow("random with MZ") << random;

    const QByteArray good = peFile(Fixture());
    // Each variant copies the good file and changes one field.
    auto variant = [&good](const std::function<void(QByteArray &)> &change) {
        QByteArray b = good;
        change(b);
        return b;
    };
    QTest::newRow("PE header past the end") << variant([](QByteArray &b) { put32(b, 0x3C, 0xFFFFFFF0u); });
    QTest::newRow("PE header inside the DOS header") << variant([](QByteArray &b) { put32(b, 0x3C, 2); });
    // 0x86 is the COFF section count: 0x80 + 4 + 2.
    QTest::newRow("65535 sections") << variant([](QByteArray &b) { put16(b, 0x86, 0xFFFF); });
    // 0x94 is the COFF optional header size field, at 0x84 + 16.
    QTest::newRow("huge optional header") << variant([](QByteArray &b) { put16(b, 0x94, 0xFFFF); });
    // 0x98 + 96 + 16 is the resource RVA in the PE32 data directory.
    QTest::newRow("resource address not in a section")
        << variant([](QByteArray &b) { put32(b, 0x98 + 96 + 16, 0x7FFF0000u); });
    // 0x400 is the resource section's file offset, and offset 14 is the root directory's id-entry
    // count.
    QTest::newRow("65535 directory entries") << variant([](QByteArray &b) { put16(b, 0x400 + 14, 0xFFFF); });
    // 0x18 + 16 + 4 is the second directory's entry offset. It now points back at 0x18, so an
    // unguarded walk would never end.
    QTest::newRow("directory points to itself")
        << variant([](QByteArray &b) { put32(b, 0x400 + 0x18 + 20, 0x80000000u | 0x18); });
    QTest::newRow("data entry past the end")
        << variant([](QByteArray &b) { put32(b, 0x400 + 0x48, 0x7FFFFFF0u); });
    QTest::newRow("data size huge") << variant([](QByteArray &b) { put32(b, 0x400 + 0x4C, 0xFFFFFFFFu); });
    QTest::newRow("version block length 0") << variant([](QByteArray &b) { put16(b, 0x400 + 0x58, 0); });
    QTest::newRow("version block length past the data")
        << variant([](QByteArray &b) { put16(b, 0x400 + 0x58, 0xFFFF); });
    QTest::newRow("value length past the block")
        << variant([](QByteArray &b) { put16(b, 0x400 + 0x58 + 2, 0xFFFF); });
    // The fixed signature sits at 40: a 6-byte header plus 32 bytes of key and terminator, padded
    // from 38.
    QTest::newRow("wrong fixed signature") << variant([](QByteArray &b) { put32(b, 0x400 + 0x58 + 40, 0); });
}

void TestPeVersionInfo::garbage()
{
    QFETCH(QByteArray, data);
    const QString file = writeFile(data);
    const QString version = fileVersionText(file);
    QVERIFY(!version.isEmpty());
    const PeVersionInfo info = PeVersionInfo::fromData(data);
    // Without fixed information the file function must also fall back to "0.0.0".
    if (!info.hasFixedInfo())
        QCOMPARE(version, QStringLiteral("0.0.0"));
    // Every entry number is read only to show that no read crashes.
    for (int i = 0; i < 12; ++i)
        fileVersionInfoEntry(file, i);
}

QTEST_GUILESS_MAIN(TestPeVersionInfo)
#include "tst_peversioninfo.moc"
