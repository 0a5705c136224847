// Translation of real widgets by the numbers in their "tag" property.
#include "FTLanguage.h"
#include "FormTranslator.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

// Builds widgets tagged with numbers, runs FormTranslator with a TFTLanguage read from a test data
// file, and checks which texts change and which stay.
class TestFormTranslator : public QObject
{
    Q_OBJECT

private:
    // Holds the data file for all cases and is removed together with the test object.
    QTemporaryDir m_dir;
    QString m_file;

private slots:
    void initTestCase();
    void translatesEveryKind();
    void leavesFormsWithoutLanguage();
    void missingFileShowsErrorBox();
    void translatesActions();
    void lineBreakShowsTwoLines();
};

void TestFormTranslator::initTestCase()
{
    m_file = m_dir.filePath(QStringLiteral("lang.txt"));
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first line lists the languages; each other line maps a number to a text. A tag is added
    // to the chosen language's base, 2000 here, so tag 2 reads key 2002; {HINT} and a tag make
    // that tag's text the tool tip, and #13 marks a line break.
    f.write("0=English|1000:9;Deutsch|2000:7;\n"
            "2001=Anmeldung\n"
            "2002=Benutzer{HINT}3\n"
            "2003=Name des Kontos\n"
            "2004=&Speichern\n"
            "2010=Treiber\n2011=Lokal\n2012=Entfernt\n"
            "2020=Seite A\n2021=Seite B\n"
            "2030=Eins\n2031=Zwei\n"
            "2040=Lautst\xc3\xa4rke\n"
            "2050=Datei\n2051=\xc3\x96" "ffnen{HINT}3\n"
            "2060=Liste A\n"
            "2070=Vorgabe\n"
            "2080=Gruppe\n"
            "2090=Erste Zeile#13Zweite Zeile\n"
            "2099=Ausgeschlossen\n");
}

void TestFormTranslator::translatesEveryKind()
{
    TFTLanguage lang(m_file);
    // Chooses the language with id 7 through its index.
    lang.setCurrentLanguage(lang.IndexOfLangID(7));

    QDialog form;
    form.setWindowTitle(QStringLiteral("Login"));
    FormTranslator::setTag(&form, 1);
    auto *layout = new QVBoxLayout(&form);

    auto *label = new QLabel(QStringLiteral("User"), &form);
    FormTranslator::setTag(label, 2);
    auto *untagged = new QLabel(QStringLiteral("Stays"), &form);
    auto *noTrans = new QLabel(QStringLiteral("No translation"), &form);
    // A negative tag leaves the widget unchanged.
    FormTranslator::setTag(noTrans, -5);
    auto *excluded = new QLabel(QStringLiteral("Excluded"), &form);
    FormTranslator::setTag(excluded, 99);
    // Key 2099 exists, but AddExclusion keeps this widget as it is.
    lang.AddExclusion(excluded);
    auto *missing = new QPushButton(QStringLiteral("&Close"), &form);
    // No key 2098 exists, so the button keeps its text.
    FormTranslator::setTag(missing, 98);

    auto *button = new QPushButton(QStringLiteral("&Save"), &form);
    FormTranslator::setTag(button, 4);
    auto *edit = new QLineEdit(QStringLiteral("default"), &form);
    // For a line edit, key 2070 replaces its content.
    FormTranslator::setTag(edit, 70);

    auto *radios = new QGroupBox(QStringLiteral("Driver"), &form);
    // With radioGroup set, the box title uses the tag and the untagged radio buttons take the
    // following keys in order, 2011 and 2012.
    radios->setProperty("radioGroup", true);
    FormTranslator::setTag(radios, 10);
    auto *radioLayout = new QVBoxLayout(radios);
    auto *local = new QRadioButton(QStringLiteral("Local"), radios);
    auto *remote = new QRadioButton(QStringLiteral("Remote"), radios);
    radioLayout->addWidget(local);
    radioLayout->addWidget(remote);
    auto *group = new QGroupBox(QStringLiteral("Group"), &form);
    FormTranslator::setTag(group, 80);

    auto *tabs = new QTabWidget(&form);
    tabs->addTab(new QWidget, QStringLiteral("Page A"));
    tabs->addTab(new QWidget, QStringLiteral("Page B"));
    tabs->addTab(new QWidget, QStringLiteral("Page C"));
    // Tab texts come from consecutive keys from 2020; Page C, whose key 2022 is missing, stays.
    FormTranslator::setTag(tabs, 20);

    auto *combo = new QComboBox(&form);
    combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
    FormTranslator::setTag(combo, 30);
    auto *list = new QListWidget(&form);
    list->addItems({QStringLiteral("List A"), QStringLiteral("List B")});
    // List items take keys the same way, but only List A has one, 2060.
    FormTranslator::setTag(list, 60);

    auto *slider = new QSlider(&form);
    slider->setToolTip(QStringLiteral("Volume"));
    // A slider has no text, so its key sets the tool tip.
    FormTranslator::setTag(slider, 40);

    auto *menu = new QMenu(QStringLiteral("File"), &form);
    FormTranslator::setTag(menu, 50);
    QAction *open = menu->addAction(QStringLiteral("Open"));
    FormTranslator::setTag(open, 51);
    // The menu of an excluded owner keeps its texts.
    auto *excludedOwner = new QWidget(&form);
    lang.AddExclusion(excludedOwner);
    auto *ownedMenu = new QMenu(QStringLiteral("File"), excludedOwner);
    FormTranslator::setTag(ownedMenu, 50);
    QAction *ownedOpen = ownedMenu->addAction(QStringLiteral("Open"));
    FormTranslator::setTag(ownedOpen, 51);

    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(untagged),
                       static_cast<QWidget *>(noTrans), static_cast<QWidget *>(excluded),
                       static_cast<QWidget *>(missing), static_cast<QWidget *>(button),
                       static_cast<QWidget *>(edit), static_cast<QWidget *>(radios),
                       static_cast<QWidget *>(group), static_cast<QWidget *>(tabs),
                       static_cast<QWidget *>(combo), static_cast<QWidget *>(list),
                       static_cast<QWidget *>(slider)})
        layout->addWidget(w);

    // Translate reaches the form's children, the menu not in the layout and its action included.
    FormTranslator(lang).Translate(&form);

    QCOMPARE(form.windowTitle(), QStringLiteral("Anmeldung"));
    QCOMPARE(label->text(), QStringLiteral("Benutzer"));
    QCOMPARE(label->toolTip(), QStringLiteral("Name des Kontos"));
    QCOMPARE(untagged->text(), QStringLiteral("Stays"));
    QCOMPARE(noTrans->text(), QStringLiteral("No translation"));
    QCOMPARE(excluded->text(), QStringLiteral("Excluded"));
    QCOMPARE(missing->text(), QStringLiteral("&Close"));
    QCOMPARE(button->text(), QStringLiteral("&Speichern"));
    QCOMPARE(edit->text(), QStringLiteral("Vorgabe"));
    QCOMPARE(radios->title(), QStringLiteral("Treiber"));
    QCOMPARE(local->text(), QStringLiteral("Lokal"));
    QCOMPARE(remote->text(), QStringLiteral("Entfernt"));
    QCOMPARE(group->title(), QStringLiteral("Gruppe"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Seite A"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Seite B"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Page C"));
    QCOMPARE(combo->itemText(0), QStringLiteral("Eins"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Zwei"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("Liste A"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("List B"));
    QCOMPARE(slider->toolTip(), QString::fromUtf8("Lautst\xc3\xa4rke"));
    QCOMPARE(menu->title(), QStringLiteral("Datei"));
    QCOMPARE(open->text(), QString::fromUtf8("\xc3\x96" "ffnen"));
    QCOMPARE(ownedMenu->title(), QStringLiteral("File"));
    QCOMPARE(ownedOpen->text(), QStringLiteral("Open"));
}

void TestFormTranslator::leavesFormsWithoutLanguage()
{
    // A missing data file leaves every form in English.
    QStringList errors;
    // The second argument receives each error message; a missing file reports exactly one.
    TFTLanguage lang(m_dir.filePath(QStringLiteral("absent.txt")),
                     [&errors](const QString &m) { errors << m; });
    QCOMPARE(errors, QStringList{QStringLiteral("Source Dll not Found!")});

    QWidget form;
    form.setWindowTitle(QStringLiteral("Login"));
    FormTranslator::setTag(&form, 1);
    auto *label = new QLabel(QStringLiteral("User"), &form);
    FormTranslator::setTag(label, 2);
    FormTranslator(lang).Translate(&form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Login"));
    QCOMPARE(label->text(), QStringLiteral("User"));
    // The hint tool tip stays unset as well.
    QCOMPARE(label->toolTip(), QString());
    // Translate with no language loaded adds no further error.
    QCOMPARE(errors.size(), 1);
}

void TestFormTranslator::missingFileShowsErrorBox()
{
    TFTLanguage lang;
    // Routes errors to a modal message box, which would block this test.
    ShowLanguageErrorsInBoxes(lang);
    QString caption, text;
    QTimer closer;
    // Every 10 ms the timer reads and accepts the active box, since setSource returns only once
    // the box is closed.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    closer.start(10);
    // Setting a missing source shows the box from within this call.
    lang.setSource(m_dir.filePath(QStringLiteral("absent.txt")));
    QCOMPARE(text, QStringLiteral("Source Dll not Found!"));
    QCOMPARE(caption, QStringLiteral("Wordlark Vantry"));
}

void TestFormTranslator::translatesActions()
{
    TFTLanguage lang(m_file);
    lang.setCurrentLanguage(lang.IndexOfLangID(7));
    FormTranslator translator(lang);

    QAction withHint(QStringLiteral("Open"));
    // Tag 51 reads key 2051, whose hint tag 3 sets the tool tip to key 2003.
    FormTranslator::setTag(&withHint, 51);
    translator.TranslateAction(&withHint);
    QCOMPARE(withHint.text(), QString::fromUtf8("\xc3\x96" "ffnen"));
    QCOMPARE(withHint.toolTip(), QStringLiteral("Name des Kontos"));

    QAction plain(QStringLiteral("&Save"));
    FormTranslator::setTag(&plain, 4);
    translator.TranslateAction(&plain);
    QCOMPARE(plain.text(), QStringLiteral("&Speichern"));

    QAction missing(QStringLiteral("Keep"));
    // No key 2097 exists, so the text stays.
    FormTranslator::setTag(&missing, 97);
    translator.TranslateAction(&missing);
    QCOMPARE(missing.text(), QStringLiteral("Keep"));

    QAction untagged(QStringLiteral("Untagged"));
    // Tag 0 also leaves the action's text as it is.
    FormTranslator::setTag(&untagged, 0);
    translator.TranslateAction(&untagged);
    QCOMPARE(untagged.text(), QStringLiteral("Untagged"));
}

void TestFormTranslator::lineBreakShowsTwoLines()
{
    TFTLanguage lang(m_file);
    lang.setCurrentLanguage(lang.IndexOfLangID(7));
    // A one-line label of the same first text gives the height unit for the check.
    QLabel oneLine(QStringLiteral("Erste Zeile"));
    QLabel twoLines(QStringLiteral("Text"));
    FormTranslator::setTag(&twoLines, 90);
    FormTranslator(lang).Translate(&twoLines);
    // The #13 in key 2090 becomes TFTLanguage::LineBreak, so the text splits in two.
    QCOMPARE(twoLines.text().split(TFTLanguage::LineBreak).size(), 2);
    // At least twice the one-line height shows the break really lays out as two lines.
    QVERIFY(twoLines.sizeHint().height() >= 2 * oneLine.sizeHint().height());
}

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestFormTranslator)
#include "tst_formtranslator.moc"
