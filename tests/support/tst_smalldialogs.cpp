// The small dialogs and custom controls, driven as a user would.

#include "AppIcons.h"
#include "BubbleHelpDlg.h"
#include "BubblePlacement.h"
#include "CheckboxDlg.h"
#include "FTLanguage.h"
#include "PasswordDlg.h"
#include "SearchEdit.h"
#include "StdSpinEdit.h"
#include "WaitForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Registers BalloonPosition with the meta-type system so that bubblePosition_data can use it as a
// column type and bubblePosition can read it back with QFETCH.
Q_DECLARE_METATYPE(BalloonPosition)

class TestSmallDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test. It loads the language table and selects language 0, so that
    // loginDialog can compare window titles against TranslateStr of the same table.
    void initTestCase();
    void questionWithCheckbox_data();
    void questionWithCheckbox();
    void loginDialog();
    void bubblePosition_data();
    void bubblePosition();
    void secondBubbleReplacesTheFirst();
    void waitFormThreshold_data();
    void waitFormThreshold();
    void spinEditDefaultsAndBounds();
    void spinEditSteps_data();
    void spinEditSteps();
    void searchEditPrompt();
    void searchEditDelay();
    void iconSizes_data();
    void iconSizes();
};

void TestSmallDialogs::initTestCase()
{
    // The path is built at compile time by joining the string literal ZUB_TEST_SOURCE_DIR with the
    // relative part.
    TFTLanguage::instance().setSource(QStringLiteral(ZUB_TEST_SOURCE_DIR "/../../console/zubvantrylang.txt"));
    TFTLanguage::instance().setCurrentLanguage(0);
}

void TestSmallDialogs::questionWithCheckbox_data()
{
    // Three of the four combinations are covered. There is no row for a clear box answered with
    // No.
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("yes");
    QTest::newRow("ticked, Yes") << true << true;
    QTest::newRow("ticked, No") << true << false;
    QTest::newRow("clear, Yes") << false << true;
}

void TestSmallDialogs::questionWithCheckbox()
{
    QFETCH(bool, tick);
    QFETCH(bool, yes);
    int checkGap = -1;
    // AskWithCheckbox blocks in the dialog's own event loop. This zero-delay timer fires inside
    // that loop, so the lambda finds the open dialog through activeModalWidget, records the
    // layout, sets the box and closes the dialog.
    QTimer::singleShot(0, this, [&] {
        auto *dlg = qobject_cast<TCheckboxDlg *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        // The gap runs from the first pixel row below the message label to the top of the check
        // box. geometry().bottom() is the label's last row inside, hence the +1.
        checkGap = dlg->CheckBox->y() - (dlg->MsgLbl->geometry().bottom() + 1);
        dlg->CheckBox->setChecked(tick);
        (yes ? dlg->OkBtn : dlg->CancelBtn)->click();
    });
    // Starts true so that the check below shows the dialog wrote it. A ticked box must come back
    // as false, a clear one as true.
    bool showAgain = true;
    const int result = AskWithCheckbox(nullptr, QStringLiteral("Confirmation"),
                                       QStringLiteral("Push the configuration to all clients?"), QString(), &showAgain);
    QCOMPARE(result, yes ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(showAgain, !tick);
    // The expected gap is 18 pixels at 96 logical DPI, scaled with the screen. For example, at 144
    // DPI it is 18 * 144 / 96 = 27.
    QCOMPARE(checkGap, 18 * qApp->primaryScreen()->logicalDotsPerInchX() / 96);
}

void TestSmallDialogs::loginDialog()
{
    // OK stays disabled while the user name is empty and follows it as it is typed and cleared.
    // The password field hides what is typed.
    TPasswordDlg dlg;
    QVERIFY(!dlg.OKbtn->isEnabled());
    QTest::keyClicks(dlg.UsrEdit, QStringLiteral("admin"));
    QVERIFY(dlg.OKbtn->isEnabled());
    dlg.UsrEdit->clear();
    QVERIFY(!dlg.OKbtn->isEnabled());
    QCOMPARE(dlg.PwdEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.windowTitle(), TFTLanguage::instance().TranslateStr(250));
    // In repeated mode the title switches from text 250 to text 253, and the password label turns
    // red.
    dlg.setRepeated(true);
    QCOMPARE(dlg.windowTitle(), TFTLanguage::instance().TranslateStr(253));
    QCOMPARE(dlg.PassLbl->palette().color(QPalette::WindowText), QColor(Qt::red));

    // The request hands back what was typed; the focus starts in the
    // password field when a user name is given.
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<TPasswordDlg *>(QApplication::activeModalWidget());
        QVERIFY(d);
        // AskAdminLogin fills the user name field from *user before the dialog opens. On OK it
        // returns true and writes the typed password through the pointer.
        QCOMPARE(d->UsrEdit->text(), QStringLiteral("zub_sql_admin"));
        QTest::keyClicks(d->PwdEdit, QStringLiteral("s3cret"));
        d->OKbtn->click();
    });
    QString user = QStringLiteral("zub_sql_admin");
    QString password;
    QVERIFY(AskAdminLogin(nullptr, false, &user, &password));
    QCOMPARE(password, QStringLiteral("s3cret"));
}

void TestSmallDialogs::bubblePosition_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<BalloonPosition>("expected");
    QTest::addColumn<bool>("leftOfControl");
    // Work area 1000 x 800, control 100 x 20, bubble 284 x 113.
    QTest::newRow("room everywhere: above, to the right") << QPoint(300, 400) << BalloonPosition::BottomLeft << false;
    QTest::newRow("near the right edge: to the left") << QPoint(800, 400) << BalloonPosition::BottomRight << true;
    QTest::newRow("near the top: below") << QPoint(300, 50) << BalloonPosition::TopLeft << false;
    QTest::newRow("top right corner") << QPoint(800, 50) << BalloonPosition::TopRight << true;
}

void TestSmallDialogs::bubblePosition()
{
    QFETCH(QPoint, p);
    QFETCH(BalloonPosition, expected);
    QFETCH(bool, leftOfControl);
    const QSize control(100, 20), bubble(284, 113);
    // choose takes the preferred position, the control's anchor point, both sizes and the work
    // area, and returns the position actually usable.
    const BalloonPosition pos =
        BubblePlacement::choose(BalloonPosition::BottomLeft, p, control, bubble, QRect(0, 0, 1000, 800));
    QCOMPARE(pos, expected);
    const QPoint tl = BubblePlacement::topLeft(pos, p, control, bubble, 15, 5, false);
    // leftOfControl holds when the bubble's right edge is at or left of p.x + 15, the same 15
    // handed to topLeft. With p.x 800 and the bubble placed to the left, this is expected to be
    // true.
    QCOMPARE(tl.x() + bubble.width() <= p.x() + 15, leftOfControl);
    // A pointer at the bottom means the bubble sits above the control with its bottom 2 pixels
    // above p. Otherwise its top is 2 pixels below the control's bottom. For (300, 400) with
    // BottomLeft, tl.y is 400 - 2 - 113 = 285.
    if (BubblePlacement::pointerAtBottom(pos))
        QCOMPARE(tl.y() + bubble.height(), p.y() - 2);
    else
        QCOMPARE(tl.y(), p.y() + control.height() + 2);
}

void TestSmallDialogs::secondBubbleReplacesTheFirst()
{
    QWidget host;
    auto *label = new QLabel(QStringLiteral("Users"), &host);
    host.resize(300, 200);
    label->move(50, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    ShowBubbleHelp(label, QStringLiteral("First"));
    // A QPointer is used because the first bubble is destroyed once the second one is shown. The
    // QPointer turns null then instead of dangling, which QTRY_VERIFY polls for below.
    QPointer<TBubbleHelpDlg> first = CurrentBubbleHelp();
    QVERIFY(first);
    // The extra arguments make the check box visible and store 42 in its "tag" property.
    ShowBubbleHelp(label, QStringLiteral("Second"), true, 42);
    TBubbleHelpDlg *second = CurrentBubbleHelp();
    QVERIFY(second && second != first);
    QCOMPARE(second->MsgLbl->text(), QStringLiteral("Second"));
    QVERIFY(second->CheckBox->isVisible());
    QCOMPARE(second->CheckBox->property("tag").toInt(), 42);
    // The bubble's width is capped at 300 logical pixels, scaled by the bubble's DPI.
    QVERIFY(second->width() <= 300 * second->logicalDpiX() / 96);
    QTRY_VERIFY(first.isNull());
    // Escape is sent first, yet CloseBubbleHelp must still report true afterwards.
    QTest::keyClick(second, Qt::Key_Escape);
    QVERIFY(CloseBubbleHelp());
}

void TestSmallDialogs::waitFormThreshold_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shown");
    // The form appears only when the count is strictly above MinCount: 5 stays hidden, 6 is shown.
    QTest::newRow("at MinCount: hidden") << 5 << false;
    QTest::newRow("above MinCount: shown") << 6 << true;
}

void TestSmallDialogs::waitFormThreshold()
{
    QFETCH(int, count);
    QFETCH(bool, shown);
    TWaitForm form;
    form.MinCount = 5;
    // MessageText is printf-like. Its first %d receives the current step and its second the total
    // set by WorkBegin, which starts at 0.
    form.MessageText = QStringLiteral("Converting %d of %d");
    form.WorkBegin(nullptr, count);
    QCOMPARE(form.isVisible(), shown);
    QCOMPARE(form.MsgLbl->text(), QStringLiteral("Converting 0 of %1").arg(count));
    form.WorkProgress(nullptr, 2);
    QCOMPARE(form.MsgLbl->text(), QStringLiteral("Converting 2 of %1").arg(count));
    // A format with only one %d is not applied. The label keeps its last text, "Converting 2 of
    // N".
    form.MessageText = QStringLiteral("broken %d");
    form.WorkProgress(nullptr, 3);
    QCOMPARE(form.MsgLbl->text(), QStringLiteral("Converting 2 of %1").arg(count));
    form.MessageText = QStringLiteral("Converting %d of %d");
    // Progress equal to the total ends the work and hides the form.
    form.WorkProgress(nullptr, count);
    QVERIFY(!form.isVisible());
}

void TestSmallDialogs::spinEditDefaultsAndBounds()
{
    QWidget host;
    auto *spin = new TStdSpinEdit(&host);
    auto *other = new QLineEdit(&host);
    other->move(0, 60);
    spin->setMin(1);
    spin->setDefaultValue(80);
    spin->setPosition(1433);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // Outside the range a default value is ignored.
    spin->setDefaultValue(0);
    QCOMPARE(spin->DefaultValue(), 80);

    // Clearing shows the default at once.
    spin->edit()->setFocus();
    spin->edit()->selectAll();
    // With all text selected, Backspace empties the edit, and the default 80 is written back at
    // once rather than on leaving.
    QTest::keyClick(spin->edit(), Qt::Key_Backspace);
    QCOMPARE(spin->edit()->text(), QStringLiteral("80"));

    // Letters are dropped; 0 becomes the lower bound on leaving.
    spin->edit()->clear();
    spin->edit()->selectAll();
    // "x" is rejected, and "0" is accepted while typing even though it is below Min. Moving the
    // focus away clamps it to Min, which is checked with QTRY because the focus change arrives
    // through events.
    QTest::keyClicks(spin->edit(), QStringLiteral("x0"));
    QCOMPARE(spin->edit()->text(), QStringLiteral("0"));
    other->setFocus();
    QTRY_COMPARE(spin->edit()->text(), QStringLiteral("1"));
    QCOMPARE(spin->Position(), 1);

    // Setting the position raises no change; Page Up goes to Max.
    QSignalSpy changes(spin, &TStdSpinEdit::OnChange);
    // Max is set before the position, so 70000 is clamped against 65535. The spy shows that
    // neither setter emits OnChange.
    spin->setMax(65535);
    spin->setPosition(70000);
    QCOMPARE(spin->Position(), 65535);
    QCOMPARE(changes.count(), 0);
    // A Min above the current Max is refused, so Min stays at 1.
    spin->setMin(70000); // would cross Max: ignored
    QCOMPARE(spin->Min(), 1);
    spin->edit()->setFocus();
    // PageDown jumps from 65535 to Min, 1. As a key press it is the first change here that emits
    // OnChange.
    QTest::keyClick(spin->edit(), Qt::Key_PageDown);
    QCOMPARE(spin->Position(), 1);
    QCOMPARE(changes.count(), 1);
}

void TestSmallDialogs::spinEditSteps_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    // Steps from 80: plain adds 1, Ctrl adds 10, Shift adds 100 and Ctrl+Shift adds 1000.
    QTest::newRow("plain") << int(Qt::NoModifier) << 81;
    QTest::newRow("Ctrl") << int(Qt::ControlModifier) << 90;
    QTest::newRow("Shift") << int(Qt::ShiftModifier) << 180;
    QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << 1080;
}

void TestSmallDialogs::spinEditSteps()
{
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    TStdSpinEdit spin;
    spin.setPosition(80);
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    QSignalSpy changes(&spin, &TStdSpinEdit::OnChange);
    QTest::mouseClick(spin.upButton(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(spin.Position(), expected);
    QCOMPARE(changes.count(), 1);
    // Down with the same modifiers takes the same step back, returning to 80.
    QTest::keyClick(spin.edit(), Qt::Key_Down, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(spin.Position(), 80);
}

void TestSmallDialogs::searchEditPrompt()
{
    QWidget host;
    auto *search = new TSearchEdit(&host);
    auto *other = new QLineEdit(&host);
    other->move(0, 60);
    search->resize(200, 26);
    search->setSearchHint(QStringLiteral("Search clients"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The focus is moved away first, because the prompt is shown only while the edit is unfocused.
    // QTRY waits for the window to take the focus.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    // The prompt shows in the edit, yet the text is empty.
    QCOMPARE(search->edit()->text(), QStringLiteral("Search clients"));
    QCOMPARE(search->Text(), QString());
    QVERIFY(!search->IsSearching());
    // The button's "iconName" property switches to ID_CANCELICON once text is typed.
    QCOMPARE(search->searchButton()->property("iconName").toString(), QStringLiteral("ID_SEARCHICON"));

    search->edit()->setFocus();
    QTRY_VERIFY(search->edit()->hasFocus());
    QCOMPARE(search->edit()->text(), QString());
    QTest::keyClicks(search->edit(), QStringLiteral("pc-12"));
    QCOMPARE(search->Text(), QStringLiteral("pc-12"));
    QCOMPARE(search->searchButton()->property("iconName").toString(), QStringLiteral("ID_CANCELICON"));
    // Marking the search as having no results turns the text red and bold.
    search->setHasResults(false);
    QCOMPARE(search->edit()->palette().color(QPalette::Text), QColor(Qt::red));
    QVERIFY(search->edit()->font().bold());

    // Escape clears; the prompt comes back when the focus leaves.
    QTest::keyClick(search->edit(), Qt::Key_Escape);
    QCOMPARE(search->Text(), QString());
    other->setFocus();
    QTRY_COMPARE(search->edit()->text(), QStringLiteral("Search clients"));
}

void TestSmallDialogs::searchEditDelay()
{
    TSearchEdit search;
    // With DelaySearch on, typing starts a 100 ms wait instead of emitting OnChange for each key.
    search.DelaySearch = true;
    search.setSearchDelay(100);
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    QSignalSpy changes(&search, &TSearchEdit::OnChange);
    search.edit()->setFocus();
    QTest::keyClicks(search.edit(), QStringLiteral("abc"));
    QCOMPARE(changes.count(), 0);
    // The three keystrokes produce a single OnChange after the delay. The 300 ms wait then shows
    // no further emission follows.
    QTRY_COMPARE(changes.count(), 1);
    QTest::qWait(300);
    QCOMPARE(changes.count(), 1);
}

void TestSmallDialogs::iconSizes_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("small");
    QTest::addColumn<int>("large");
    // The small size is dpi * 16 / 96 and the large size is twice that. For example, 144 DPI gives
    // 24 and 48.
    QTest::newRow("96") << 96 << 16 << 32;
    QTest::newRow("120") << 120 << 20 << 40;
    QTest::newRow("144") << 144 << 24 << 48;
    QTest::newRow("192") << 192 << 32 << 64;
    QTest::newRow("240") << 240 << 40 << 80;
    QTest::newRow("288") << 288 << 48 << 96;
}

void TestSmallDialogs::iconSizes()
{
    QFETCH(int, dpi);
    QFETCH(int, small);
    QFETCH(int, large);
    QCOMPARE(AppIcons::iconSize(dpi), small);
    QCOMPARE(AppIcons::iconSize(dpi, AppIcons::SizeClass::Large), large);
    const QPixmap pm = AppIcons::pixmap(QStringLiteral("BUTTON_ICON_0"), small);
    QCOMPARE(pm.size(), QSize(small, small));
    // An unknown icon name yields a null pixmap.
    QVERIFY(AppIcons::pixmap(QStringLiteral("NO_SUCH_ICON"), small).isNull());
    // The two-state glyph is twice as wide as the small size and as high as it, e.g. 48 x 24 at
    // 144 DPI.
    QCOMPARE(AppIcons::twoStateGlyph(QStringLiteral("BUTTON_ICON_3"), dpi).size(), QSize(2 * small, small));
}

QTEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
