/*
 * A frame holding a borderless line edit and a tool button, both placed by resizeEvent. The edit
 * also shows the prompt: refreshDisplay writes the hint into it and sets fShowingPrompt, while
 * fQuiet stops the resulting textChanged from counting as a change. Real edits emit OnChange at
 * once, or with DelaySearch through a single-shot timer. An event filter on the edit refreshes the
 * display on focus changes, forwards key events, clears on Escape and swallows Return and Enter.
 * The button clears an active search or else focuses the edit.
 */
#include "SearchEdit.h"

#include "AppIcons.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

TSearchEdit::TSearchEdit(QWidget *parent)
    : QFrame(parent), fEdit(new QLineEdit(this)), fButton(new QToolButton(this)), fDelayTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("TSearchEdit"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Filling the frame with the edit's base colour makes frame and borderless edit look like one
    // field.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Mid));
    setPalette(pal);
    fEdit->setFrame(false);
    fEdit->installEventFilter(this);
    fButton->setAutoRaise(true);
    fButton->setFocusPolicy(Qt::NoFocus);
    fButton->setCursor(Qt::ArrowCursor);
    fDelayTimer->setSingleShot(true);
    fDelayTimer->setInterval(fDelay);
    connect(fDelayTimer, &QTimer::timeout, this, &TSearchEdit::OnChange);
    connect(fEdit, &QLineEdit::textChanged, this, &TSearchEdit::editTextChanged);
    connect(fButton, &QToolButton::released, this, &TSearchEdit::buttonReleased);
    setFocusProxy(fEdit);
    // The height fits the edit plus the frame line above and below.
    setMinimumHeight(fEdit->sizeHint().height() + 2 * lineWidth());
    refreshDisplay();
}

int TSearchEdit::scaled(int v) const
{
    // At 144 dpi, scaled(4) gives 4 * 144 / 96 = 6; a dpi of 0 or less counts as 96.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return v * dpi / 96;
}

bool TSearchEdit::IsSearching() const
{
    // Typing exactly the hint text does not count as a search either.
    return !fShowingPrompt && !fEdit->text().isEmpty() && fEdit->text() != fHint;
}

QString TSearchEdit::Text() const
{
    return IsSearching() ? fEdit->text() : QString();
}

void TSearchEdit::setText(const QString &text)
{
    // The flag is cleared first so the text counts as real; setting it also emits textChanged, so
    // OnChange fires or the timer starts just as for typing.
    fShowingPrompt = false;
    fEdit->setText(text);
    fEdit->setCursorPosition(int(fEdit->text().size()));
    refreshDisplay();
}

void TSearchEdit::setSearchHint(const QString &hint)
{
    fHint = hint;
    refreshDisplay();
}

void TSearchEdit::setSearchDelay(int ms)
{
    // The delay is at least 1 ms: 0 or a negative value becomes 1.
    fDelay = qMax(1, ms);
    fDelayTimer->setInterval(fDelay);
}

void TSearchEdit::setHasResults(bool value)
{
    fHasResults = value;
    refreshDisplay();
}

void TSearchEdit::setButtonHint(const QString &hint)
{
    fButton->setToolTip(hint);
}

void TSearchEdit::setEditorReadOnly(bool readOnly)
{
    fEdit->setReadOnly(readOnly);
}

bool TSearchEdit::darkEdit() const
{
    const QColor c = palette().color(QPalette::Base);
    // The weights add up to 256. White (255,255,255) gives 255, not dark; (30,30,30) gives 30,
    // dark.
    return (77 * c.red() + 151 * c.green() + 28 * c.blue()) / 256 < 128;
}

void TSearchEdit::refreshDisplay()
{
    // The prompt shows in grey while there is no search text and the box
    // has no focus.
    const bool wantPrompt = !fHint.isEmpty() && !fEdit->hasFocus()
                            && (fShowingPrompt || fEdit->text().isEmpty());
    // While fQuiet is set, editTextChanged ignores the textChanged emitted by the setText and
    // clear calls below.
    fQuiet = true;
    if (wantPrompt && !fShowingPrompt) {
        fShowingPrompt = true;
        fEdit->setText(fHint);
    } else if (!wantPrompt && fShowingPrompt) {
        fShowingPrompt = false;
        fEdit->clear();
    } else if (fShowingPrompt) {
        fEdit->setText(fHint);
    }
    fQuiet = false;

    QPalette pal = fEdit->palette();
    QFont f = fEdit->font();
    f.setBold(false);
    if (fShowingPrompt) {
        pal.setColor(QPalette::Text, QColor(Qt::gray));
    } else if (IsSearching() && !fHasResults) {
        pal.setColor(QPalette::Text, QColor(Qt::red));
        f.setBold(true);
    } else {
        pal.setColor(QPalette::Text, palette().color(QPalette::Text));
    }
    fEdit->setPalette(pal);
    fEdit->setFont(f);

    const QString dark = darkEdit() ? QStringLiteral("_DARK") : QString();
    const QString icon = (IsSearching() ? QStringLiteral("ID_CANCELICON") : QStringLiteral("ID_SEARCHICON")) + dark;
    const int size = AppIcons::iconSize(logicalDpiX());
    fButton->setIcon(QIcon(AppIcons::pixmap(icon, size)));
    fButton->setIconSize(QSize(size, size));
    fButton->setProperty("iconName", icon);
}

void TSearchEdit::editTextChanged()
{
    if (fQuiet)
        return;
    refreshDisplay();
    // start restarts a running timer, so OnChange fires only once the text has stayed unchanged
    // for the whole delay.
    if (DelaySearch)
        fDelayTimer->start();
    else
        Q_EMIT OnChange();
}

void TSearchEdit::clearSearch()
{
    fEdit->clear();
    refreshDisplay();
}

void TSearchEdit::buttonReleased()
{
    // Clearing emits textChanged, so OnChange follows just as for typed text.
    if (IsSearching())
        clearSearch();
    else
        fEdit->setFocus();
    Q_EMIT OnSearchButtonMouseUp();
}

bool TSearchEdit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == fEdit) {
        switch (e->type()) {
        case QEvent::FocusIn:
            refreshDisplay();
            Q_EMIT OnEnter();
            break;
        case QEvent::FocusOut:
            refreshDisplay();
            Q_EMIT OnExit();
            break;
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(e);
            // OnKeyDown is emitted before Escape, Return and Enter are handled, so listeners see
            // those keys even though the edit does not.
            Q_EMIT OnKeyDown(k);
            if (k->key() == Qt::Key_Escape) {
                clearSearch();
                return true;
            }
            // Consuming Return and Enter keeps the edit from handling them or passing them on to a
            // parent widget.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                return true;
            break;
        }
        case QEvent::KeyRelease:
            Q_EMIT OnKeyUp(static_cast<QKeyEvent *>(e));
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, e);
}

void TSearchEdit::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    const int size = AppIcons::iconSize(logicalDpiX());
    const int fw = frameWidth();
    const int bw = size + scaled(4);
    // The button is a square of icon size plus 4 scaled pixels, right-aligned 2 scaled pixels
    // inside the frame and centred vertically. For example, width 200, frame 1 and bw 20 give x =
    // 200 - 1 - 2 - 20 = 177.
    fButton->setGeometry(width() - fw - scaled(2) - bw, (height() - bw) / 2, bw, bw);
    const int eh = fEdit->sizeHint().height();
    // The edit runs from 2 scaled pixels inside the left frame to 2 scaled pixels before the
    // button, centred at its preferred height.
    fEdit->setGeometry(fw + scaled(2), (height() - eh) / 2, width() - 2 * fw - scaled(2) - bw - scaled(2), eh);
}
