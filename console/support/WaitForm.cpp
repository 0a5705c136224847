/*
 * A frameless, always-on-top tool window showing the animation and a label built from MessageText.
 * WorkBegin stores the total, sizes the label to the text with count as current and widens the
 * window up to a cap, wrapping the label beyond it. It then centres the window on the owner's
 * window and shows it only when count exceeds MinCount. WorkProgress updates the text and hides
 * the window when progress equals the total. Sizes are scaled from 96 dpi.
 */
#include "WaitForm.h"

#include "LoadingAnimation.h"

#include <QLabel>
#include <QRegularExpression>

TWaitForm::TWaitForm(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TWaitForm"));
    setAutoFillBackground(true);
    AnimImg = new LoadingAnimation(this);
    AnimImg->setFixedSize(scaled(25), scaled(25));
    AnimImg->hide();
    MsgLbl = new QLabel(this);
    MsgLbl->setObjectName(QStringLiteral("MsgLbl"));
    resize(scaled(422), scaled(41));
    AnimImg->move(scaled(8), (height() - AnimImg->height()) / 2);
}

int TWaitForm::scaled(int v) const
{
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Example: at 144 dpi, 422 becomes 422 * 144 / 96 = 633.
    return v * dpi / 96;
}

void TWaitForm::showText(qint64 current)
{
    // Exactly two integer placeholders, else the previous text stays.
    static const QRegularExpression placeholder(QStringLiteral("%d"));
    if (MessageText.count(placeholder) != 2)
        return;
    QString text = MessageText;
    // Each replace takes the first "%d" still left: first the current value, then the total.
    text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(current));
    text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(fTotal));
    MsgLbl->setText(text);
}

void TWaitForm::WorkBegin(QObject *, qint64 count)
{
    fTotal = count;
    // The text with count as current is used to measure the label's width.
    showText(count);
    MsgLbl->setWordWrap(false);
    MsgLbl->adjustSize();
    const int animRight = AnimImg->geometry().right() + 1;
    int w = animRight + scaled(8) + MsgLbl->width() + scaled(16);
    const int cap = scaled(422);
    // At the cap the label wraps inside the fixed height instead of widening the window further.
    if (w >= cap) {
        w = cap;
        MsgLbl->setWordWrap(true);
        MsgLbl->setGeometry(animRight + scaled(8), AnimImg->y(), w - scaled(16) - animRight,
                            height() - AnimImg->y() - scaled(6));
    } else {
        MsgLbl->move(animRight + scaled(8), (height() - MsgLbl->height()) / 2);
    }
    resize(w, height());
    if (parentWidget()) {
        const QRect o = parentWidget()->window()->geometry();
        move(o.center() - rect().center());
    }
    // After sizing, the shown progress starts at 0.
    showText(0);
    if (count > MinCount) {
        AnimImg->start();
        show();
    }
}

void TWaitForm::WorkProgress(QObject *, qint64 progress)
{
    showText(progress);
    // Only exact equality hides the window; a progress that skips past the total leaves it shown.
    if (progress == fTotal) {
        AnimImg->stop();
        hide();
    }
}
