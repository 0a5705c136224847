/*
 * Builds a spin control from a QLineEdit and two auto-repeating arrow buttons. The edit's text is
 * the value: Position parses it and clamps it into [fMin, fMax], falling back to fDefault when it
 * does not parse. An event filter on the edit turns arrow keys, Page keys and the wheel into
 * steps, drops non-numeric typing and rewrites an invalid text when focus leaves. setPosition
 * raises fQuiet so programmatic changes emit no OnChange through textChanged, while step and the
 * key handlers emit it themselves.
 */
#include "StdSpinEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

TStdSpinEdit::TStdSpinEdit(QWidget *parent)
    : QWidget(parent), fEdit(new QLineEdit(this)), fUp(new QToolButton(this)), fDown(new QToolButton(this))
{
    fEdit->setObjectName(QStringLiteral("Edit"));
    fEdit->setText(QStringLiteral("0"));
    fUp->setArrowType(Qt::UpArrow);
    fDown->setArrowType(Qt::DownArrow);
    fUp->setObjectName(QStringLiteral("UpBtn"));
    fDown->setObjectName(QStringLiteral("DownBtn"));
    // Example: an edit 21 high gives buttons 17 wide; 30 high gives 17 * 30 / 21 = 24; 12 high
    // gives 9, raised to the minimum 12.
    const int h = fEdit->sizeHint().height();
    // The up-down control is as high as the edit and keeps the proportion
    // of its designed width (17 for an edit 21 high).
    const int w = qMax(12, 17 * h / 21);
    for (QToolButton *b : {fUp, fDown}) {
        // Each button is half the edit's height, so the stacked pair matches it (one pixel short
        // when h is odd).
        b->setFixedSize(w, h / 2);
        // Without focus the buttons never take the caret away from the edit when clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    auto *arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(fUp);
    arrows->addWidget(fDown);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fEdit, 1);
    layout->addLayout(arrows);
    setFixedHeight(h);
    setFocusProxy(fEdit);

    fEdit->installEventFilter(this);
    connect(fEdit, &QLineEdit::textChanged, this, &TStdSpinEdit::textChanged);
    // A click carries no modifiers, so the keys held at that moment choose the Ctrl/Shift
    // increment.
    connect(fUp, &QToolButton::clicked, this, [this] { step(1, QApplication::keyboardModifiers()); });
    connect(fDown, &QToolButton::clicked, this, [this] { step(-1, QApplication::keyboardModifiers()); });
}

int TStdSpinEdit::clamp(qint64 v) const
{
    // Taking qint64 lets step add beyond int range and still clamp: with fMax 2147483647,
    // 2147483000 + 1000 gives 2147484000, bounded to 2147483647.
    return int(qBound(qint64(fMin), v, qint64(fMax)));
}

int TStdSpinEdit::Position() const
{
    bool ok = false;
    const qint64 v = fEdit->text().toLongLong(&ok);
    // Example: "abc" gives fDefault, "-5" with fMin 0 gives 0; the edit's text itself is not
    // changed here.
    return clamp(ok ? v : fDefault);
}

void TStdSpinEdit::setPosition(int value)
{
    // fQuiet makes textChanged return at once for this programmatic change.
    fQuiet = true;
    fEdit->setText(QString::number(clamp(value)));
    fQuiet = false;
}

void TStdSpinEdit::setMin(int value)
{
    // A minimum above the current maximum is ignored, keeping fMin <= fMax; setMax does the same
    // the other way.
    if (value > fMax)
        return;
    fMin = value;
    fDefault = clamp(fDefault);
    // Rewrites the shown text clamped into the new range, without emitting OnChange.
    setPosition(Position());
}

void TStdSpinEdit::setMax(int value)
{
    if (value < fMin)
        return;
    fMax = value;
    fDefault = clamp(fDefault);
    setPosition(Position());
}

void TStdSpinEdit::setDefaultValue(int value)
{
    // A default outside [fMin, fMax] is ignored.
    if (value < fMin || value > fMax)
        return;
    fDefault = value;
}

void TStdSpinEdit::setEditColor(const QColor &c)
{
    QPalette pal = fEdit->palette();
    pal.setColor(QPalette::Base, c);
    fEdit->setPalette(pal);
}

int TStdSpinEdit::incrementFor(Qt::KeyboardModifiers m) const
{
    const bool ctrl = m & Qt::ControlModifier;
    const bool shift = m & Qt::ShiftModifier;
    if (ctrl && shift)
        return SuperSpeedIncrement;
    if (shift)
        return ExtraSpeedIncrement;
    if (ctrl)
        return SpeedIncrement;
    return Increment;
}

void TStdSpinEdit::step(int direction, Qt::KeyboardModifiers modifiers)
{
    // Example: Position 5, direction -1 with Shift: 5 - 100 = -95, clamped to fMin 0.
    setPosition(clamp(qint64(Position()) + qint64(direction) * incrementFor(modifiers)));
    // Emitted even when clamping left the value unchanged.
    Q_EMIT OnChange();
}

void TStdSpinEdit::textChanged(const QString &text)
{
    if (fQuiet)
        return;
    if (text.isEmpty()) {
        // An emptied edit shows the default value at once.
        setPosition(fDefault);
        fEdit->selectAll();
        return;
    }
    Q_EMIT OnChange();
}

bool TStdSpinEdit::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != fEdit)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Up:
            step(1, k->modifiers());
            return true;
        case Qt::Key_Down:
            step(-1, k->modifiers());
            return true;
        case Qt::Key_PageUp:
            setPosition(fMax);
            Q_EMIT OnChange();
            return true;
        case Qt::Key_PageDown:
            setPosition(fMin);
            Q_EMIT OnChange();
            return true;
        default:
            break;
        }
        const QString t = k->text();
        // Keys without text or with a non-printable character (Ctrl shortcuts among them) go to
        // the edit unfiltered.
        if (t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete || !t.at(0).isPrint())
            return false; // navigation, editing keys and shortcuts pass
        const QChar c = t.at(0);
        if (c.isDigit())
            return false;
        // A minus is let through only at the very start and only when the text has none yet.
        if (c == u'-' && fEdit->cursorPosition() == 0 && !fEdit->text().startsWith(u'-'))
            return false;
        return true; // any other character is dropped
    }
    case QEvent::FocusOut: {
        bool ok = false;
        const qint64 v = fEdit->text().toLongLong(&ok);
        // Example: "" or "-" does not parse and becomes fDefault; "500" with fMax 100 becomes 100;
        // only a changed text emits OnChange.
        const int fixed = ok ? clamp(v) : fDefault;
        if (!ok || fixed != v) {
            setPosition(fixed);
            Q_EMIT OnChange();
        }
        // Falls through to QWidget::eventFilter, which does not consume the event, so the edit
        // still handles the focus change itself.
        break;
    }
    case QEvent::Wheel: {
        auto *w = static_cast<QWheelEvent *>(e);
        if (w->angleDelta().y() != 0)
            step(w->angleDelta().y() > 0 ? 1 : -1, w->modifiers());
        // Every wheel event is consumed, even one with only a horizontal delta, so it never
        // reaches the edit.
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void TStdSpinEdit::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        // The edit and both buttons take the widget's own enabled state whenever it changes.
        fEdit->setEnabled(isEnabled());
        fUp->setEnabled(isEnabled());
        fDown->setEnabled(isEnabled());
    }
    QWidget::changeEvent(e);
}
