// The translator: language data file, language list, numbered texts with
// their post-processing, the choice of the language at start, and the texts
// shipped with the console.
#include "FTLanguage.h"
#include "LanguageChoice.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every text number the console's design names, in any of its forms.
const int DesignTextNumbers[] = {
    8,   10,  12,  21,  23,  24,  25,  27,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,
    40,  41,  42,  43,  44,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  57,  58,  61,
    62,  63,  64,  65,  66,  68,  69,  70,  73,  75,  76,  77,  78,  93,  96,  97,  98,  99,
    100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 111, 112, 114, 130, 141, 142, 185, 186,
    187, 188, 189, 190, 191, 203, 204, 205, 206, 207, 218, 219, 221, 223, 224, 225, 226, 230,
    231, 232, 234, 235, 236, 238, 240, 241, 242, 243, 244, 245, 246, 248, 249, 250, 251, 252,
    253, 255, 256, 257, 259, 260, 261, 262, 263, 264, 265, 266, 267, 281, 283, 284, 285, 286,
    287, 290, 291, 400, 401, 402, 403, 410, 412, 413, 414, 415, 421, 423, 427, 428, 432, 433,
    434, 440, 441, 442, 443, 444, 445, 446, 447, 448, 449, 451, 452, 453, 454, 455, 456, 457,
    459, 463, 464, 465, 468, 469, 470, 471, 472, 473, 474, 475, 476, 477, 478, 481, 482, 483,
    487, 488, 490, 491, 492, 493, 494, 498, 499, 500, 501, 502, 503, 504, 505, 506, 508, 509,
    510, 511, 512, 513, 777,
};

// The console's language file in the source tree, found from the ZUB_TEST_SOURCE_DIR macro set at
// build time, so the shipped-file tests read it without any install step.
QString shippedFile()
{
    return QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt");
}

// The %s and %d placeholders of a text, in order ("sd" for "%s ... %d").
QString placeholders(const QString &text)
{
    // Static, so the pattern is built once. Only a percent sign directly followed by s or d
    // counts, so names such as %appname% add nothing; "%s of %d" yields "sd".
    static const QRegularExpression re(QStringLiteral("%([sd])"));
    QString out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out += it.next().captured(1);
    return out;
}

// Collects each message the translator reports, in order, so a test can compare the whole list at
// once. The sink captures this, so a Captured object must outlive any TFTLanguage given its sink.
struct Captured
{
    QStringList messages;
    TFTLanguage::ErrorSink sink()
    {
        return [this](const QString &m) { messages << m; };
    }
};

} // namespace

class TestFTLanguage : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object; every file the tests write goes into it.
    QTemporaryDir m_dir;
    QString writeFile(const QString &name, const QByteArray &content);
    QString sampleFile();

private slots:
    void postProcess_data();
    void postProcess();
    void captionsAndHints_data();
    void captionsAndHints();
    void longTextCut();
    void missingFile();
    void builtInTexts();
    void unreadableData_data();
    void unreadableData();
    void languageList();
    void currentLanguage();
    void exclusions();

    void windowsNumbers_data();
    void windowsNumbers();
    void languageChoice_data();
    void languageChoice();
    void startupLanguageFile_data();
    void startupLanguageFile();

    void shippedFileLoads();
    void shippedEnglishComplete();
    void shippedPlaceholdersMatch();
    void shippedFormats_data();
    void shippedFormats();
};

// Writes the bytes as given, with no line-end conversion, so each test controls its own line ends.
// Truncate lets a second call with the same name replace the first file. A failed open stops the
// whole run with qFatal rather than letting later comparisons fail for an unrelated reason.
QString TestFTLanguage::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}

QString TestFTLanguage::sampleFile()
{
    return writeFile(QStringLiteral("sample.txt"),
                     "# sample\r\n"
                     "0=English|1000:9;Deutsch|2000:7;Fran\xc3\xa7" "ais|3000:12;\r\n"
                     "\r\n"
                     "1005=Word{HINT}77\r\n"
                     "1006=&Save && close\r\n"
                     "1007=Line one#13Line two\r\n"
                     "1008=Keep ##13 literal\r\n"
                     "1009=%appname% v%appver%\r\n"
                     "1010=A = B \r\n"
                     "1011={HINT}77\r\n"
                     "1012=Caption{HINT}99\r\n"
                     "1077=Hint of %appname%\r\n"
                     "2005=Wort{HINT}77\r\n"
                     "2077=Hinweis\r\n"
                     "3005=Mot\r\n");
}

// These rows fix PostProcess's rules. #13 becomes a line break and ##13 becomes a literal #13,
// while any other # stays. %appname% becomes the product name, %appver% is removed, and printf
// placeholders are left for the caller.
void TestFTLanguage::postProcess_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::newRow("#13 between two words") << "one#13two" << "one\ntwo";
    QTest::newRow("##13 stays") << "one##13two" << "one#13two";
    QTest::newRow("#13 at both ends") << "#13x#13" << "\nx\n";
    QTest::newRow("lone # and #1") << "#1 # x#" << "#1 # x#";
    QTest::newRow("product name") << "About %appname%" << "About Wordlark Vantry";
    // Only the placeholder goes; the blank before it stays, hence the trailing space.
    QTest::newRow("version removed") << "%appname% %appver%" << "Wordlark Vantry ";
    QTest::newRow("format placeholders kept") << "%s of %d" << "%s of %d";
}

void TestFTLanguage::postProcess()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    // Called through the class with no instance, so it depends only on its argument.
    QCOMPARE(TFTLanguage::PostProcess(raw), expected);
}

// translated is TranslateStr after post-processing, with {HINT} still in it. caption is the part
// before {HINT}. hint is the post-processed text whose number follows {HINT}, in the same
// language. clean is the caption with accelerator marks resolved.
void TestFTLanguage::captionsAndHints_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("translated");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("clean");
    // GetCaption falls back to "old" when its text is empty.
    QTest::newRow("caption with hint 77") << 5 << "Word{HINT}77" << "Word"
                                          << "Hint of Wordlark Vantry" << "Word";
    // Captions keep the & marks. CleanText drops a single & and turns && into one &.
    QTest::newRow("accelerators") << 6 << "&Save && close" << "&Save && close" << ""
                                  << "Save & close";
    QTest::newRow("two lines") << 7 << "Line one\nLine two" << "Line one\nLine two" << ""
                               << "Line one\nLine two";
    QTest::newRow("literal #13") << 8 << "Keep #13 literal" << "Keep #13 literal" << ""
                                 << "Keep #13 literal";
    QTest::newRow("product name") << 9 << "Wordlark Vantry v" << "Wordlark Vantry v" << ""
                                  << "Wordlark Vantry v";
    QTest::newRow("text after first = verbatim") << 10 << "A = B " << "A = B " << ""
                                                 << "A = B ";
    // The caption part is empty, so GetCaption returns the fallback. CleanText works on the text
    // itself and stays empty.
    QTest::newRow("hint only") << 11 << "{HINT}77" << "old" << "Hint of Wordlark Vantry" << "";
    // Text 99 does not exist, so the hint is empty; the caption is still cut at {HINT}.
    QTest::newRow("hint to missing text") << 12 << "Caption{HINT}99" << "Caption" << ""
                                          << "Caption";
    // Id 1500 is absent from the sample.
    QTest::newRow("missing text") << 500 << "" << "old" << "" << "";
    // A negative number gives empty results everywhere. GetCaption then also returns empty rather
    // than the fallback it uses for a missing text.
    QTest::newRow("negative number") << -1 << "" << "" << "" << "";
}

void TestFTLanguage::captionsAndHints()
{
    QFETCH(int, number);
    QFETCH(QString, translated);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, clean);

    Captured errors;
    // A fresh translator on the sample for each row; no error is allowed.
    TFTLanguage lang(sampleFile(), errors.sink());
    QCOMPARE(errors.messages, QStringList());
    QCOMPARE(lang.TranslateStr(number), translated);
    QCOMPARE(lang.GetCaption(number, QStringLiteral("old")), caption);
    QCOMPARE(lang.GetHint(number), hint);
    QCOMPARE(lang.CleanText(number), clean);
}

void TestFTLanguage::longTextCut()
{
    // Texts are read into a buffer of 1025 characters, terminator included.
    const QByteArray longText(1100, 'x');
    // One language with base 1000, so texts 1 and 2 are ids 1001 and 1002.
    TFTLanguage lang(writeFile(QStringLiteral("long.txt"),
                               "0=English|1000:9;\n1001=" + longText + "\n1002=" +
                                   longText.left(1024) + "\n"));
    // The 1100 characters are cut to 1024.
    QCOMPARE(lang.TranslateStr(1).size(), 1024);
    // Text 2 still reads in full, so the cut dropped the rest of the long line instead of reading
    // it as a following line. A text of exactly 1024 characters fits whole.
    QCOMPARE(lang.TranslateStr(2).size(), 1024);
}

void TestFTLanguage::missingFile()
{
    Captured errors;
    // The folder does not exist, so the file cannot be opened.
    TFTLanguage lang(m_dir.filePath(QStringLiteral("nowhere/zubvantrylang.txt")), errors.sink());
    QCOMPARE(errors.messages, QStringList{QStringLiteral("Source Dll not Found!")});
    // A missing file leaves no instance, unlike the empty source in builtInTexts.
    QVERIFY(!lang.GetInstance());
    QCOMPARE(lang.LanguageCount(), 0);
    QCOMPARE(lang.CurrentLanguage(), -1);
    QCOMPARE(lang.TranslateStr(5), QString());
    QCOMPARE(lang.GetCaption(5, QStringLiteral("English caption")),
             QStringLiteral("English caption"));
    QCOMPARE(lang.CleanText(5), QString());
    // With no language loaded, the number falls back to 9, and its string form is two hex digits.
    QCOMPARE(lang.CurLanguageID(), 9);
    QCOMPARE(lang.CurLanguageIDStr(), QStringLiteral("09"));

    // A later good source replaces the failed one.
    lang.setSource(sampleFile());
    // setSource adds no message when the new file loads.
    QCOMPARE(errors.messages.size(), 1);
    QCOMPARE(lang.TranslateStr(5), QStringLiteral("Word{HINT}77"));
}

void TestFTLanguage::builtInTexts()
{
    Captured errors;
    // An empty source selects the built-in texts. This is no error, and unlike a missing file it
    // yields an instance.
    TFTLanguage lang(QString(), errors.sink());
    QCOMPARE(errors.messages, QStringList());
    QVERIFY(lang.GetInstance());
    QCOMPARE(lang.LanguageCount(), 0);
    QCOMPARE(lang.CurrentLanguage(), -1);
    QCOMPARE(lang.CurLanguageName(), QString());
    // Text 5 is not among the design numbers, so the built-in texts give nothing for it.
    QCOMPARE(lang.TranslateStr(5), QString());

    // Switching from a file back to the built-in texts drops the file's.
    lang.setSource(sampleFile());
    QCOMPARE(lang.LanguageCount(), 3);
    // Clearing the source drops the file's language list and texts.
    lang.setSource(QString());
    QCOMPARE(lang.LanguageCount(), 0);
    QCOMPARE(lang.TranslateStr(5), QString());
}

void TestFTLanguage::unreadableData_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("languages");
    QTest::newRow("no language list") << QByteArray("1005=Word\n")
                                      << "Error reading from language DLL." << 0;
    QTest::newRow("line without id") << QByteArray("0=English|1000:9;\nWord\n1005=Word\n")
                                     << "Error reading from language DLL." << 0;
    QTest::newRow("not UTF-8") << QByteArray("0=English|1000:9;\n1005=W\xff\xfe\n")
                               << "Error reading from language DLL." << 0;
    QTest::newRow("base not a number") << QByteArray("0=English|1000:9;Deutsch|zwei:7;\n")
                                       << "Error reading languages." << 2;
}

void TestFTLanguage::unreadableData()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(int, languages);
    Captured errors;
    TFTLanguage lang(writeFile(QStringLiteral("bad.txt"), content), errors.sink());
    // Each case reports exactly one message.
    QCOMPARE(errors.messages, QStringList{error});
    QCOMPARE(lang.LanguageCount(), languages);
}

void TestFTLanguage::languageList()
{
    Captured errors;
    TFTLanguage lang(writeFile(QStringLiteral("list.txt"),
                               "0=English|1000:9;Deutsch|x:7;Other|3000:zz;Tail|4000\n"
                               "1001=one\n7=from base 0\n"),
                     errors.sink());
    // The unconvertible base reports once and counts as 0; an unconvertible
    // language number counts as 9; an entry without ";" ends the list.
    QCOMPARE(errors.messages, QStringList{QStringLiteral("Error reading languages.")});
    // Four entries are written, but Tail has no closing ';'.
    QCOMPARE(lang.LanguageCount(), 3);
    QCOMPARE(lang.LanguageById(0), QStringLiteral("English"));
    QCOMPARE(lang.LanguageById(1), QStringLiteral("Deutsch"));
    QCOMPARE(lang.LanguageById(2), QStringLiteral("Other"));
    // Indices outside 0..count-1 give empty names instead of failing.
    QCOMPARE(lang.LanguageById(3), QString());
    QCOMPARE(lang.LanguageById(-1), QString());
    QCOMPARE(lang.LanguageBase(1), 0);
    // IndexOfLangID maps a language number to its place in the list; a number no entry carries
    // gives -1.
    QCOMPARE(lang.IndexOfLangID(7), 1);
    QCOMPARE(lang.IndexOfLangID(12), -1);
    lang.setCurrentLanguage(1);
    // With base 0, text 7 of Deutsch is the line whose id is 7.
    QCOMPARE(lang.TranslateStr(7), QStringLiteral("from base 0"));
    lang.setCurrentLanguage(2);
    QCOMPARE(lang.CurLanguageID(), 9);
}

void TestFTLanguage::currentLanguage()
{
    // Built without a sink. After loading, the first language in the list is current.
    TFTLanguage lang(sampleFile());
    QCOMPARE(lang.CurrentLanguage(), 0);
    QCOMPARE(lang.CurLanguageName(), QStringLiteral("English"));
    QCOMPARE(lang.CurLanguageIDStr(), QStringLiteral("09"));

    lang.setCurrentLanguage(2);
    QCOMPARE(lang.CurLanguageName(), QString::fromUtf8("Fran\xc3\xa7" "ais"));
    QCOMPARE(lang.CurLanguageID(), 12);
    // 12 gives "0C": two upper-case hex digits.
    QCOMPARE(lang.CurLanguageIDStr(), QStringLiteral("0C"));
    QCOMPARE(lang.TranslateStr(5), QStringLiteral("Mot"));
    // A language without the hint text gives no hint.
    QCOMPARE(lang.GetHint(5), QString());

    // -1, the count 3, and a far index are all ignored, so the current language stays at index 2.
    for (int bad : {-1, 3, 100}) {
        lang.setCurrentLanguage(bad);
        QCOMPARE(lang.CurrentLanguage(), 2);
    }

    lang.setCurrentLanguage(1);
    QCOMPARE(lang.CurLanguageIDStr(), QStringLiteral("07"));
    // The empty fallback is never used here, because German text 5 has a caption before {HINT}.
    QCOMPARE(lang.GetCaption(5, QString()), QStringLiteral("Wort"));
    // The hint comes from the current language's own text 2077.
    QCOMPARE(lang.GetHint(5), QStringLiteral("Hinweis"));
}

void TestFTLanguage::exclusions()
{
    TFTLanguage lang;
    QObject a;
    QVERIFY(!lang.IsExcluded(&a));
    lang.AddExclusion(&a);
    // Adding the same object twice is accepted.
    lang.AddExclusion(&a);
    QVERIFY(lang.IsExcluded(&a));
    // A null pointer is never reported as excluded.
    QVERIFY(!lang.IsExcluded(nullptr));
    {
        auto *b = new QObject;
        lang.AddExclusion(b);
        QVERIFY(lang.IsExcluded(b));
        delete b; // a destroyed object leaves the list by itself
    }
    // c may be allocated where b was. Its not being excluded shows that b's entry left the list
    // when b was destroyed.
    auto *c = new QObject;
    QVERIFY(!lang.IsExcluded(c));
    delete c;
}

// windowsLanguageNumber gives the primary-language part of a Windows language identifier; 12 is
// 0x0C and 19 is 0x13. Nynorsk maps to Norwegian's 20, and the C locale maps to 0.
void TestFTLanguage::windowsNumbers_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("number");
    QTest::newRow("German") << int(QLocale::German) << 7;
    QTest::newRow("French") << int(QLocale::French) << 12;
    QTest::newRow("English") << int(QLocale::English) << 9;
    QTest::newRow("Spanish") << int(QLocale::Spanish) << 10;
    QTest::newRow("Italian") << int(QLocale::Italian) << 16;
    QTest::newRow("Dutch") << int(QLocale::Dutch) << 19;
    QTest::newRow("Portuguese") << int(QLocale::Portuguese) << 22;
    QTest::newRow("Norwegian Nynorsk") << int(QLocale::NorwegianNynorsk) << 20;
    QTest::newRow("C locale") << int(QLocale::C) << 0;
}

void TestFTLanguage::windowsNumbers()
{
    QFETCH(int, language);
    QFETCH(int, number);
    QCOMPARE(windowsLanguageNumber(QLocale::Language(language)), number);
}

// primaryLanguageOf keeps the primary part of a Windows locale identifier, so 0x407 gives 7 and
// 0x100C gives 0x0C, which is 12. A -lang= switch is read as hex and overrides the locale. Only
// the first such switch counts; if its value does not convert, the locale decides. A number the
// sample lacks, such as 0x410's 16 or -lang=13's 0x13, which is 19, selects the first language,
// English 9.
void TestFTLanguage::languageChoice_data()
{
    QTest::addColumn<int>("localeIdentifier");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("languageNumber");

    const QStringList none;
    QTest::newRow("German locale 0x407") << 0x407 << none << 7;
    QTest::newRow("French locale 0x40C") << 0x40C << none << 12;
    QTest::newRow("Swiss French 0x100C") << 0x100C << none << 12;
    QTest::newRow("-lang=0c on a German system")
        << 0x407 << QStringList{"zubvantry", "-debug", "-lang=0c"} << 12;
    QTest::newRow("switch case ignored") << 0x407 << QStringList{"-LANG=0C"} << 12;
    QTest::newRow("-lang=9") << 0x40C << QStringList{"-lang=9"} << 9;
    QTest::newRow("non-hex keeps the locale") << 0x407 << QStringList{"-lang=zz"} << 7;
    QTest::newRow("empty value keeps the locale") << 0x40C << QStringList{"-lang="} << 12;
    QTest::newRow("first switch wins")
        << 0x409 << QStringList{"-lang=7", "-lang=0c"} << 7;
    QTest::newRow("first switch wins even when bad")
        << 0x40C << QStringList{"-lang=x", "-lang=7"} << 12;
    QTest::newRow("unknown language gives the first")
        << 0x410 << none << 9;
    QTest::newRow("unknown -lang gives the first") << 0x407 << QStringList{"-lang=13"} << 9;
}

void TestFTLanguage::languageChoice()
{
    QFETCH(int, localeIdentifier);
    QFETCH(QStringList, arguments);
    QFETCH(int, languageNumber);

    TFTLanguage lang(sampleFile());
    // chooseLanguageIndex returns a list index, which the test sets and then checks through the
    // language number.
    const int index =
        chooseLanguageIndex(lang, primaryLanguageOf(localeIdentifier), arguments);
    lang.setCurrentLanguage(index);
    QCOMPARE(lang.CurLanguageID(), languageNumber);
}

void TestFTLanguage::startupLanguageFile_data()
{
    QTest::addColumn<QByteArray>("beside");    // beside the program; empty: absent
    QTest::addColumn<QByteArray>("installed"); // in <prefix>/share/zubvantry
    QTest::addColumn<QString>("source");       // "bin", "share" or "built-in"
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("languageId");
    QTest::addColumn<QString>("text"); // text 5 from a file

    // The beside file has German, so the system language 7 selects it. The installed file has only
    // English, so 7 falls back to 9 there.
    const QByteArray besideData("0=English|1000:9;Deutsch|2000:7;\n1005=beside\n2005=daneben\n");
    const QByteArray installedData("0=English|1000:9;\n1005=installed\n");
    const QByteArray none;
    QTest::newRow("beside the program") << besideData << none << "bin" << QStringList() << 7 << "daneben";
    QTest::newRow("installed package")
        << none << installedData << "share" << QStringList() << 9 << "installed";
    QTest::newRow("beside comes first")
        << besideData << installedData << "bin" << QStringList() << 7 << "daneben";
    QTest::newRow("no file: English built in")
        << none << none << "built-in" << QStringList{"Source Dll not Found!"} << 9 << QString();
    // The beside file exists but cannot be read. The installed file is then not tried, and the
    // texts stay built in with one error.
    QTest::newRow("unreadable file: English built in")
        << QByteArray("0=English|1000:9;\nWord\n") << installedData << "built-in"
        << QStringList{"Error reading from language DLL."} << 9 << QString();
}

void TestFTLanguage::startupLanguageFile()
{
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, installed);
    QFETCH(QString, source);
    QFETCH(QStringList, errors);
    QFETCH(int, languageId);
    QFETCH(QString, text);

    // An installed package: the program in <prefix>/bin, its data in
    // <prefix>/share/zubvantry.
    QTemporaryDir prefix;
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    const QString share = prefix.filePath(QStringLiteral("share/zubvantry"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(share));
    // The Source() path expected for each value of the source column; the built-in case reports
    // the path builtInLanguageFile gives.
    const QHash<QString, QString> files{{"bin", bin + "/zubvantrylang.txt"},
                                        {"share", share + "/zubvantrylang.txt"},
                                        {"built-in", builtInLanguageFile()}};
    // An empty fixture means no file is written in that folder.
    for (const auto &[folder, content] : {std::pair{bin, beside}, std::pair{share, installed}}) {
        if (content.isEmpty())
            continue;
        QFile f(folder + "/zubvantrylang.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    Captured captured;
    // Start from the built-in texts, as the program would before choosing a file.
    TFTLanguage lang(QString(), captured.sink());
    // The program folder is bin, and 7 is the system's language number. The beside file is tried
    // first, then the share folder.
    loadStartupLanguage(lang, bin, 7);
    QCOMPARE(captured.messages, errors);
    QCOMPARE(lang.Source(), files.value(source));
    QCOMPARE(lang.CurLanguageID(), languageId);
    if (source != "built-in") {
        QCOMPARE(lang.TranslateStr(5), text);
        return;
    }
    // Without a usable file every text is the shipped English one, not blank.
    TFTLanguage shipped(shippedFile());
    shipped.setCurrentLanguage(shipped.IndexOfLangID(9));
    for (int n : DesignTextNumbers) {
        QVERIFY2(!lang.TranslateStr(n).isEmpty(), qPrintable(QString::number(n)));
        QCOMPARE(lang.TranslateStr(n), shipped.TranslateStr(n));
    }
}

void TestFTLanguage::shippedFileLoads()
{
    Captured errors;
    TFTLanguage lang(shippedFile(), errors.sink());
    QCOMPARE(errors.messages, QStringList());
    QVERIFY(lang.LanguageCount() >= 1);
    // The shipped file must load with no error and list English at index 0.
    QCOMPARE(lang.IndexOfLangID(9), 0); // English first: the fall-back language

    // Every id appears once, and ids of one language stay below the next base.
    QFile f(shippedFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QSet<int> seen;
    while (!f.atEnd()) {
        // The file is read line by line, raw, to check ids that the translator's own lookup would
        // not show as duplicates.
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The id is the part before the first '='. A part that is not a number reads as 0.
        const int id = line.section(QLatin1Char('='), 0, 0).toInt();
        QVERIFY2(!seen.contains(id), qPrintable(QStringLiteral("duplicate id %1").arg(id)));
        seen.insert(id);
    }
    QList<int> bases;
    for (int i = 0; i < lang.LanguageCount(); ++i)
        bases << lang.LanguageBase(i);
    // Bases at least 1000 apart let texts 1 to 999 of one language never reach into the next
    // language's ids.
    std::sort(bases.begin(), bases.end());
    for (int i = 1; i < bases.size(); ++i)
        QVERIFY(bases.at(i) - bases.at(i - 1) >= 1000);
}

void TestFTLanguage::shippedEnglishComplete()
{
    TFTLanguage lang(shippedFile());
    lang.setCurrentLanguage(lang.IndexOfLangID(9));
    QStringList missing;
    for (int n : DesignTextNumbers) {
        // A text holding only blanks counts as missing too. A failure lists every missing number
        // at once.
        if (lang.TranslateStr(n).trimmed().isEmpty())
            missing << QString::number(n);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
}

void TestFTLanguage::shippedPlaceholdersMatch()
{
    TFTLanguage lang(shippedFile());
    const int english = lang.IndexOfLangID(9);
    // The loop needs at least one language besides English to compare.
    QVERIFY(lang.LanguageCount() >= 2); // German ships too
    QStringList mismatches;
    for (int l = 0; l < lang.LanguageCount(); ++l) {
        if (l == english)
            continue;
        // Text numbers stay below 1000, the smallest gap between bases checked in
        // shippedFileLoads.
        for (int n = 1; n < 1000; ++n) {
            QString own, reference;
            // ReadRawOf reports whether language l has text n and gives it before post-processing.
            // Post-processing removes %appver%, which would hide the %ver check below.
            if (!lang.ReadRawOf(l, n, &own))
                continue;
            // Every text of another language needs an English text with the same number.
            QVERIFY2(lang.ReadRawOf(english, n, &reference),
                     qPrintable(QStringLiteral("%1: text %2 has no English text")
                                    .arg(lang.LanguageById(l))
                                    .arg(n)));
            // The %s and %d sequence must match the English text in order. Both texts must agree
            // on carrying {HINT} and on carrying %ver.
            const bool same = placeholders(own) == placeholders(reference)
                              && own.contains(QLatin1String("{HINT}"))
                                     == reference.contains(QLatin1String("{HINT}"))
                              && own.contains(QLatin1String("%ver"))
                                     == reference.contains(QLatin1String("%ver"));
            if (!same)
                mismatches << QStringLiteral("%1 %2").arg(lang.LanguageById(l)).arg(n);
        }
    }
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1String(", "))));
}

void TestFTLanguage::shippedFormats_data()
{
    // The placeholders each formatted text must carry, in the order in
    // which the console fills them.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    const QList<QPair<int, const char *>> formats = {
        {50, "ss"},  {55, "dd"},  {68, "s"},   {69, "sss"}, {97, "s"},   {104, "s"},
        {107, "dd"}, {185, "ss"}, {186, "s"},  {187, "s"},  {188, "s"},  {189, "s"},
        {190, "s"},  {191, "s"},  {410, "s"},  {412, "s"},  {413, "s"},  {440, "ss"},
        {442, "s"},  {444, "ss"}, {447, "dd"}, {448, "s"},  {472, "ss"}, {473, "ss"},
        {474, "ss"}, {476, "d"},  {477, "s"},  {482, "ss"}, {483, "ss"}, {498, "ss"},
        {499, "ss"}, {512, "dd"},
        // Plain texts that must not carry a placeholder.
        {8, ""},     {77, ""},    {400, ""},   {403, ""},   {427, ""},   {470, ""},
    };
    // Each row is named by its text number.
    for (const auto &f : formats)
        QTest::addRow("%d", f.first) << f.first << QString::fromLatin1(f.second);
}

void TestFTLanguage::shippedFormats()
{
    QFETCH(int, number);
    QFETCH(QString, expected);
    TFTLanguage lang(shippedFile());
    for (int l = 0; l < lang.LanguageCount(); ++l) {
        lang.setCurrentLanguage(l);
        QString raw;
        // A language lacking the text is skipped; any language that has it must carry exactly the
        // expected placeholders.
        if (!lang.ReadRaw(number, &raw))
            continue;
        QCOMPARE(placeholders(raw), expected);
    }
}

// No GUI application object is created; QObject and the file classes need none.
QTEST_GUILESS_MAIN(TestFTLanguage)
#include "tst_ftlanguage.moc"
