// References between phrases inside a phrase's rich-text document: the
// text items, the tags of macro items, and what the reader leaves alone.

#include "RichTextReferences.h"

#include <QtTest>

namespace {

// The id after this marker is the part the rewrite swaps: "zubref=13" becomes "zubref=NEW-13", and
// the id ends at a character such as "}" or a space.
const QString Marker = QStringLiteral("zubref");
// Only ids in this map are replaced and counted, so "zubref=99" and "zubref=77" stay as written.
const QHash<QString, QString> NewIds = {{QStringLiteral("12"), QStringLiteral("NEW-12")},
                                        {QStringLiteral("13"), QStringLiteral("NEW-13")}};

// UTF-16 code units in hexadecimal, as Unicode text items hold them.
QByteArray hexUnicode(const QString &text)
{
    QByteArray out;
    // Each code unit becomes four upper-case hex digits, zero-padded: U+00FC gives "00FC" and "z"
    // gives "007A".
    for (const QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out;
}

// Every line, the last one included, ends in CRLF, so the expected documents keep a trailing
// "\r\n".
QByteArray lines(const QList<QByteArray> &l)
{
    QByteArray out;
    for (const QByteArray &line : l)
        out += line + "\r\n";
    return out;
}

} // namespace

class TestRichTextReferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewrite_data();
    void rewrite();
    void collect();
};

void TestRichTextReferences::rewrite_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("replaced"); // -1: cannot be read
    QTest::addColumn<QByteArray>("expected");

    const QByteArray picture = "-3 2 0 0 0 0 \"\"\r\nTBitmap\r\n424D3E0000\r\n";
    // The count is 2 because 13 and 12 are mapped and 99 is not; the byte \xe4 passes through
    // untouched.
    QTest::newRow("single-byte text items")
        << lines({"-8 1 3", "0 1 0 0 0 0", "Go to zubref=13 now \xe4", "1 2 0 1 0 0", "zubref=12}", "zubref=99 stays"})
        << 2
        << lines({"-8 1 3", "0 1 0 0 0 0", "Go to zubref=NEW-13 now \xe4", "1 2 0 1 0 0", "zubref=NEW-12}",
                  "zubref=99 stays"});
    // The rewritten text is stored again as hex, so adding "NEW-" adds 16 hex digits to the line.
    QTest::newRow("Unicode text item")
        << lines({"0 1 0 8 0 0", hexUnicode(QStringLiteral("\u00fcber zubref=12"))}) << 1
        << lines({"0 1 0 8 0 0", hexUnicode(QStringLiteral("\u00fcber zubref=NEW-12"))});
    // The macro's text is what the editor shows; its tag is the macro.
    QTest::newRow("macro item: the tag")
        << lines({"2 1 0 1 0 \"[MACRO]{#insert zubref=13}\"", "{#insert zubref=13}"}) << 1
        << lines({"2 1 0 1 0 \"[MACRO]{#insert zubref=NEW-13}\"", "{#insert zubref=13}"});
    // Doubled quotes and UTF-8 bytes inside the quoted tag survive. Only the id changes, and the "
    // name" suffix and the following text line are kept.
    QTest::newRow("tag with quotes and UTF-8 strings")
        << lines({"-8 1 3 1", "0 1 0 0 0 \"[MACRO]{#insert \"\"\xc3\xa4\"\" zubref=12}\" name"}) + "text\r\n" << 1
        << lines({"-8 1 3 1", "0 1 0 0 0 \"[MACRO]{#insert \"\"\xc3\xa4\"\" zubref=NEW-12}\" name"}) + "text\r\n";
    // A quoted tag without the macro prefix keeps its reference. The text line changes, and the
    // hex picture after it is copied as it is.
    QTest::newRow("other tags stay, pictures pass")
        << lines({"0 1 0 0 0 \"link zubref=12\"", "see zubref=12"}) + picture << 1
        << lines({"0 1 0 0 0 \"link zubref=12\"", "see zubref=NEW-12"}) + picture;
    QTest::newRow("nothing to replace") << lines({"0 1 0 0 0 0", "zubref=77"}) << 0 << lines({"0 1 0 0 0 0", "zubref=77"});
    // What this reader does not follow stays as it is.
    QTest::newRow("table") << lines({"0 1 0 0 0 0", "zubref=12", "-60 1 0 0 0 0", "0102"}) << -1
                           << lines({"0 1 0 0 0 0", "zubref=12", "-60 1 0 0 0 0", "0102"});
    // The explicit length of 19 keeps the embedded zero bytes, which a C string would cut off.
    QTest::newRow("Unicode stored raw")
        << QByteArray("0 1 0 8 0 0\r\nz\0u\0)\x20", 19) << -1 << QByteArray("0 1 0 8 0 0\r\nz\0u\0)\x20", 19);
    QTest::newRow("not this format") << QByteArray("\x01\x02old document\x00", 15) << -1
                                     << QByteArray("\x01\x02old document\x00", 15);
    // The header announces three data lines but only one follows. The whole document is then
    // unreadable, so even the mapped id before the gap stays.
    QTest::newRow("fewer data lines than announced") << lines({"0 3 0 0 0 0", "zubref=12"}) << -1
                                                     << lines({"0 3 0 0 0 0", "zubref=12"});
    // Picture data that is not line text makes the reader give up. The text item before it is left
    // unrewritten too.
    QTest::newRow("binary picture data") << lines({"0 1 0 0 0 0", "zubref=12"}) + QByteArray("-3 1 0 0 0 0\r\n\x05\x00\x00\x00", 18)
                                         << -1 << lines({"0 1 0 0 0 0", "zubref=12"}) + QByteArray("-3 1 0 0 0 0\r\n\x05\x00\x00\x00", 18);
}

// The return value counts replacements, and the document is changed in place. For -1 the expected
// bytes equal the input, so a failed read must write nothing.
void TestRichTextReferences::rewrite()
{
    QFETCH(QByteArray, document);
    QFETCH(int, replaced);
    QFETCH(QByteArray, expected);
    QCOMPARE(RichTextReferences::rewrite(document, Marker, NewIds), replaced);
    QCOMPARE(document, expected);
}

void TestRichTextReferences::collect()
{
    QSet<QString> ids;
    // Unlike rewrite, collect takes every id after the marker, mapped or not (40 is collected). It
    // looks in text items and macro tags but not in a macro's own text line, so 41 is missing.
    QVERIFY(RichTextReferences::collect(
        lines({"0 1 0 0 0 0", "zubref=12 zubref=40", "2 1 0 1 0 \"[MACRO]{#insert zubref=13}\"", "zubref=41"}), Marker,
        ids));
    QCOMPARE(ids, (QSet<QString>{QStringLiteral("12"), QStringLiteral("40"), QStringLiteral("13")}));
    // Only the result is checked here; input without the expected header gives false.
    QVERIFY(!RichTextReferences::collect(QByteArray("\x01\x02", 2), Marker, ids));
}

QTEST_GUILESS_MAIN(TestRichTextReferences)
#include "tst_richtextreferences.moc"
