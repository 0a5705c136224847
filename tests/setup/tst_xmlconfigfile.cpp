/*
 * Tests TXMLConfigFile, which holds a settings document as a DOM tree and writes values into
 * section and name child elements. RootNode is the element below the outer "xml" element. One
 * constructor takes a file name, a header text used when the file is missing or cannot be parsed,
 * and the encoding the saved file gets. The other parses a text alone and has no file name.
 * UpdateFile saves the tree, and init gives every test function and data row a fresh temporary
 * folder, so the checks can read the saved bytes back to pin indentation, declaration and
 * encoding.
 */
#include "XMLConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Parts are separated by carriage returns; the first test shows the saved file re-indented with
// two blanks per level and newlines instead.
const QString skeleton = "<xml>\r<zubconfig>\r</zubconfig>\r</xml>";

// A file that cannot be opened reads as an empty array, so comparing a missing file fails the
// check instead of stopping the run.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from this helper on failure; the failure is recorded, but the calling test
// carries on.
void writeAll(const QString &name, const QByteArray &data)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestXMLConfigFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void newFileIsIndentedWithDeclaration();
    void blanksRemovedFromNames_data();
    void blanksRemovedFromNames();
    void writingTwiceKeepsOneElement();
    void writeXmlReplacesContent();
    void malformedWriteXmlRaisesAndChangesNothing();
    void existingFileIsUpdatedInPlace();
    void unparsableFileStartsFromHeader();
    void deleteIfEmpty_data();
    void deleteIfEmpty();
    void textConstructor();
    void writeErrorsRaise();

private:
    // Replaced in init before each test function and data row; deleting the previous QTemporaryDir
    // also removes its folder and files.
    QTemporaryDir *dir = nullptr;
    QString file;
};

void TestXMLConfigFile::init()
{
    delete dir;
    dir = new QTemporaryDir;
    file = dir->filePath("config.xml");
}

void TestXMLConfigFile::newFileIsIndentedWithDeclaration()
{
    // The folder is new, so there is no file yet and the header is used; FailedToLoad stays false
    // for that case.
    TXMLConfigFile x(file, skeleton, "utf-8");
    QVERIFY(!x.FailedToLoad());
    QCOMPARE(x.FileName(), file);
    QCOMPARE(x.RootNode().tagName(), QString("zubconfig"));
    // "Phrase File" is saved as the element PhraseFile, and the fragment's own line breaks give
    // way to the file's indentation.
    x.WriteXML("Phrase File", "Data", "<phrases>\r <file>\r  <sql>01|SRV:zubphrases</sql>\r </file>\r</phrases>");
    x.WriteString("General", "SQLLicenseDatabase", QString::fromUtf8("01|SRV:zublicense-ä"));
    // Booleans are stored as the text 0 or 1.
    x.WriteBool("General", "FirstStart", false);
    x.WriteBool("General", "Beta", true);
    x.WriteString("ZBM", "SQLPhrasesDatabase", "01|srv:1433:zubphrases");
    x.UpdateFile(false);
    // Sections appear in the order they were first written, after a declaration naming the
    // requested encoding; the ä is stored as its UTF-8 bytes.
    QCOMPARE(readAll(file),
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        "<xml>\n"
                        "  <zubconfig>\n"
                        "    <PhraseFile>\n"
                        "      <Data>\n"
                        "        <phrases>\n"
                        "          <file>\n"
                        "            <sql>01|SRV:zubphrases</sql>\n"
                        "          </file>\n"
                        "        </phrases>\n"
                        "      </Data>\n"
                        "    </PhraseFile>\n"
                        "    <General>\n"
                        "      <SQLLicenseDatabase>01|SRV:zublicense-\xc3\xa4</SQLLicenseDatabase>\n"
                        "      <FirstStart>0</FirstStart>\n"
                        "      <Beta>1</Beta>\n"
                        "    </General>\n"
                        "    <ZBM>\n"
                        "      <SQLPhrasesDatabase>01|srv:1433:zubphrases</SQLPhrasesDatabase>\n"
                        "    </ZBM>\n"
                        "  </zubconfig>\n"
                        "</xml>\n"));
    // Writing the same again gives the same file.
    const QByteArray first = readAll(file);
    // Loading the saved file and writing an unchanged value must give byte-identical output, so a
    // load and save round trip adds no blanks and changes no order.
    TXMLConfigFile again(file, skeleton, "utf-8");
    again.WriteString("General", "SQLLicenseDatabase", QString::fromUtf8("01|SRV:zublicense-ä"));
    again.UpdateFile(false);
    QCOMPARE(readAll(file), first);
}

void TestXMLConfigFile::blanksRemovedFromNames_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    // All three rows name the same elements once blanks, inside or at the ends, are removed.
    QTest::newRow("as it is") << "PhraseFile" << "Data";
    QTest::newRow("blank in section") << "Phrase File" << "Data";
    QTest::newRow("blanks everywhere") << " Phrase  File " << " Da ta";
}

void TestXMLConfigFile::blanksRemovedFromNames()
{
    QFETCH(QString, section);
    QFETCH(QString, name);
    TXMLConfigFile x(skeleton);
    x.WriteString("PhraseFile", "Data", "first");
    x.WriteString(section, name, "second");
    // elementsByTagName searches at every depth, so a count of one also rules out a second
    // PhraseFile nested anywhere.
    QCOMPARE(x.RootNode().elementsByTagName("PhraseFile").count(), 1);
    QCOMPARE(x.RootNode().firstChildElement("PhraseFile").elementsByTagName("Data").count(), 1);
    QCOMPARE(x.RootNode().firstChildElement("PhraseFile").firstChildElement("Data").text(), QString("second"));
}

void TestXMLConfigFile::writingTwiceKeepsOneElement()
{
    TXMLConfigFile x(skeleton);
    x.WriteString("General", "FirstStart", "1");
    x.WriteBool("General", "FirstStart", false);
    const QDomElement general = x.RootNode().firstChildElement("General");
    // Rewriting a key with another writer replaces its text instead of adding a sibling.
    QCOMPARE(general.childNodes().count(), 1);
    QCOMPARE(general.firstChildElement("FirstStart").text(), QString("0"));
}

void TestXMLConfigFile::writeXmlReplacesContent()
{
    TXMLConfigFile x(skeleton);
    x.WriteString("Phrase File", "Data", "plain text");
    x.WriteXML("Phrase File", "Data", "<phrases><min_ver>9.0.84</min_ver></phrases>");
    // Each WriteXML replaces all children of Data, both the earlier plain text and the earlier
    // fragment.
    x.WriteXML("Phrase File", "Data", "<phrases><version>4.0.21</version></phrases>");
    const QDomElement data = x.RootNode().firstChildElement("PhraseFile").firstChildElement("Data");
    QCOMPARE(data.childNodes().count(), 1);
    QCOMPARE(data.firstChildElement("phrases").firstChildElement("version").text(), QString("4.0.21"));
    QVERIFY(!x.XMLText().contains("plain text"));
    QVERIFY(!x.XMLText().contains("min_ver"));
}

void TestXMLConfigFile::malformedWriteXmlRaisesAndChangesNothing()
{
    TXMLConfigFile x(skeleton);
    x.WriteString("Phrase File", "Data", "kept");
    // The snapshot is taken after a valid write, so the comparison below shows that failed writes
    // leave existing values alone.
    const QString before = x.XMLText();
    // a location with "&" or "<" makes the fragment malformed
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             x.WriteXML("Phrase File", "Data", "<phrases><sql>01|A&B</sql></phrases>"));
    // A fragment with unbalanced tags also raises, and the section it names is not created either,
    // since the text stays unchanged.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, x.WriteXML("New Section", "Data", "<a><b></a>"));
    QCOMPARE(x.XMLText(), before);
}

void TestXMLConfigFile::existingFileIsUpdatedInPlace()
{
    // The Key holds a single non-ASCII byte read under the ISO-8859-1 declaration; after saving,
    // the file must hold that character as UTF-8.
    writeAll(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<xml><zubconfig>"
                   "<General><SQLStatsDatabase>01|old:stats</SQLStatsDatabase><Own>x</Own></General>"
                   "<Other><Key>\xe4</Key></Other></zubconfig></xml>");
    // The file parses, so its content is kept instead of the header, including the Own and Other
    // elements this test never writes.
    TXMLConfigFile x(file, skeleton, "utf-8");
    QVERIFY(!x.FailedToLoad());
    x.WriteString("General", "SQLLicenseDatabase", "01|SRV:zublicense");
    x.UpdateFile(false);
    TXMLConfigFile reread(file, skeleton, "utf-8");
    const QDomElement root = reread.RootNode();
    QCOMPARE(root.firstChildElement("General").firstChildElement("SQLStatsDatabase").text(), QString("01|old:stats"));
    QCOMPARE(root.firstChildElement("General").firstChildElement("SQLLicenseDatabase").text(), QString("01|SRV:zublicense"));
    QCOMPARE(root.firstChildElement("Other").firstChildElement("Key").text(), QString::fromUtf8("ä"));
    // the declaration now names utf-8 and the file is UTF-8
    const QByteArray bytes = readAll(file);
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));
    QVERIFY(bytes.contains("<Key>\xc3\xa4</Key>"));
}

void TestXMLConfigFile::unparsableFileStartsFromHeader()
{
    // Truncated XML: loading fails, the object starts from the header's empty zubconfig, and the
    // next save overwrites the broken file with a readable one.
    writeAll(file, "<xml><zubconfig><General>broken");
    TXMLConfigFile x(file, skeleton, "utf-8");
    QVERIFY(x.FailedToLoad());
    QCOMPARE(x.RootNode().tagName(), QString("zubconfig"));
    QVERIFY(!x.RootNode().hasChildNodes());
    x.WriteString("General", "FirstStart", "0");
    x.UpdateFile(false);
    TXMLConfigFile reread(file, skeleton, "utf-8");
    QVERIFY(!reread.FailedToLoad());
    QCOMPARE(reread.RootNode().firstChildElement("General").firstChildElement("FirstStart").text(), QString("0"));
}

void TestXMLConfigFile::deleteIfEmpty_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("deleteIfEmpty");
    QTest::addColumn<bool>("exists");
    // An "xml" element with no child element counts as empty and is deleted only when asked; the
    // skeleton's zubconfig keeps the file even though zubconfig has no children.
    QTest::newRow("empty, delete") << "<xml></xml>" << true << false;
    QTest::newRow("empty, keep") << "<xml></xml>" << false << true;
    QTest::newRow("root node, delete") << skeleton << true << true;
}

void TestXMLConfigFile::deleteIfEmpty()
{
    QFETCH(QString, header);
    QFETCH(bool, deleteIfEmpty);
    QFETCH(bool, exists);
    writeAll(file, header.toUtf8());
    TXMLConfigFile x(file, header, "utf-8");
    x.UpdateFile(deleteIfEmpty);
    QCOMPARE(QFile::exists(file), exists);
    // on a file that is not there, deleting is no error
    if (!exists)
        x.UpdateFile(true);
}

void TestXMLConfigFile::textConstructor()
{
    // Built from text alone: there is no file name, and the text gains a declaration naming utf-8.
    TXMLConfigFile x("<xml><zubconfig><General><A>1</A></General></zubconfig></xml>");
    QVERIFY(!x.FailedToLoad());
    QVERIFY(x.FileName().isEmpty());
    QVERIFY(x.XMLText().startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    x.WriteString("General", "B", "2");
    x.UpdateFile(true); // without file name: nothing happens
    QCOMPARE(x.RootNode().firstChildElement("General").firstChildElement("B").text(), QString("2"));

    // Unterminated text leaves no root node, and writing then raises std::runtime_error instead of
    // touching a null element.
    TXMLConfigFile bad("<xml><zubconfig>");
    QVERIFY(bad.FailedToLoad());
    QVERIFY(bad.RootNode().isNull());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, bad.WriteString("General", "A", "1"));
}

void TestXMLConfigFile::writeErrorsRaise()
{
    // The parent folders do not exist, so saving cannot create the file, and UpdateFile must raise
    // instead of returning quietly.
    TXMLConfigFile x(dir->filePath("missing/folder/config.xml"), skeleton, "utf-8");
    x.WriteString("General", "A", "1");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, x.UpdateFile(false));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no widgets are needed.
QTEST_GUILESS_MAIN(TestXMLConfigFile)
#include "tst_xmlconfigfile.moc"
