/*
 * Shows at most one balloon-shaped help window beside a control. g_bubble tracks the current
 * TBubbleHelpDlg and becomes null once Qt deletes it. g_busy makes ShowBubbleHelp and
 * CloseBubbleHelp return early while either one is running. ShowBubbleHelp lays out the bubble,
 * has BubblePlacement choose the pointer side and position, and lays it out again for that side.
 * layoutBubble masks the window to balloonPath, which paintEvent fills and outlines. A click,
 * Escape or, with AutoHide, losing activation closes it.
 */
#include "BubbleHelpDlg.h"

#include "FormTranslator.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>

namespace {
QPointer<TBubbleHelpDlg> g_bubble;
bool g_busy = false;
} // namespace

TBubbleHelpDlg::TBubbleHelpDlg(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TBubbleHelpDlg"));
    // With this set, close() from a click, Escape or deactivation also deletes the widget, which
    // makes g_bubble null.
    setAttribute(Qt::WA_DeleteOnClose);
    MsgLbl = new QLabel(this);
    MsgLbl->setObjectName(QStringLiteral("MsgLbl"));
    MsgLbl->setWordWrap(true);
    MsgLbl->setMinimumHeight(13);
    MsgLbl->installEventFilter(this);
    CheckBox = new QCheckBox(QStringLiteral("&Do not show again"), this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    CheckBox->setProperty("tag", 777);
    CheckBox->hide();
    TranslateForm(this);
    // Only a first size; layoutBubble replaces it. At 144 dpi it is 426 by 169.
    resize(scaled(284), scaled(113));
}

int TBubbleHelpDlg::scaled(int v) const
{
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Integer division truncates: 13 at 120 dpi gives 16.
    return v * dpi / 96;
}

void TBubbleHelpDlg::layoutBubble()
{
    const int indent = scaledIndent();
    const bool top = BubblePlacement::pointerAtTop(BalloonPosition_);
    const bool bottom = BubblePlacement::pointerAtBottom(BalloonPosition_);
    const int left = scaled(12);
    const int maxWidth = scaled(300);
    // At 96 dpi the label is at most 288 minus the indent wide, so label, margin and indent stay
    // within 300.
    const int labelWidth = qMin(MsgLbl->sizeHint().width(), maxWidth - indent - left);
    const int labelHeight = qMax(scaled(13), MsgLbl->heightForWidth(labelWidth));
    // A pointer at the top pushes the content down by the indent; a pointer at the bottom adds the
    // indent below it in h.
    MsgLbl->setGeometry(left, scaled(12) + (top ? indent : 0), labelWidth, labelHeight);
    int contentBottom = MsgLbl->geometry().bottom() + 1;
    if (CheckBox->isVisibleTo(this)) {
        CheckBox->adjustSize();
        CheckBox->move(left, contentBottom + scaled(18));
        contentBottom = CheckBox->geometry().bottom() + 1;
    }
    const int w = qMin(MsgLbl->geometry().right() + 1 + indent, maxWidth);
    const int h = contentBottom + scaled(12) + (bottom ? indent : 0);
    resize(w, h);
    // The window takes the balloon's outline (no compositor needed).
    setMask(QRegion(balloonPath().toFillPolygon().toPolygon(), Qt::WindingFill));
    update();
}

QPainterPath TBubbleHelpDlg::balloonPath() const
{
    const int indent = scaledIndent();
    const bool top = BubblePlacement::pointerAtTop(BalloonPosition_);
    const bool bottom = BubblePlacement::pointerAtBottom(BalloonPosition_);
    const bool rightSide = BalloonPosition_ == BalloonPosition::TopRight
                           || BalloonPosition_ == BalloonPosition::BottomRight;
    // The half-pixel offset puts the 1-pixel outline on whole pixels. On the pointer's side the
    // body gives up the indent's height.
    QRectF body(0.5, 0.5 + (top ? indent : 0), width() - 1, height() - 1 - (top || bottom ? indent : 0));
    QPainterPath path;
    const qreal r = scaled(BalloonEllips) * 2;
    path.addRoundedRect(body, r, r);
    if (top || bottom) {
        const qreal baseY = top ? body.top() + 2 : body.bottom() - 2; // overlaps the body
        const qreal tipY = top ? 0.5 : height() - 0.5;
        // On the right, the pointer's base runs from 2·indent to indent before the right edge,
        // with the tip at indent/2; on the left it is mirrored.
        const qreal x0 = rightSide ? body.right() - 2 * indent : body.left() + indent;
        QPainterPath pointer;
        pointer.moveTo(x0, baseY);
        pointer.lineTo(rightSide ? body.right() - indent / 2.0 : body.left() + indent / 2.0, tipY);
        pointer.lineTo(x0 + indent, baseY);
        pointer.closeSubpath();
        // The union joins the pointer to the rounded body, so the outline has no line across the
        // pointer's base.
        path = path.united(pointer);
    }
    return path;
}

void TBubbleHelpDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = balloonPath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(path);
}

void TBubbleHelpDlg::mouseReleaseEvent(QMouseEvent *)
{
    close();
}

void TBubbleHelpDlg::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TBubbleHelpDlg::event(QEvent *e)
{
    // The close deletes the widget only later, so the event can still be passed on.
    if (e->type() == QEvent::WindowDeactivate && AutoHide)
        close();
    return QWidget::event(e);
}

bool TBubbleHelpDlg::eventFilter(QObject *watched, QEvent *e)
{
    // A release on the message label closes the bubble too; the event is still passed on.
    if (watched == MsgLbl && e->type() == QEvent::MouseButtonRelease)
        close();
    return QWidget::eventFilter(watched, e);
}

void ShowBubbleHelp(QWidget *control, const QString &text, bool showCheckBox, int checkBoxTag)
{
    // A call made while a bubble is being shown or closed is ignored, and so is one without a
    // control.
    if (g_busy || !control)
        return;
    CloseBubbleHelp();
    g_busy = true;
    auto *b = new TBubbleHelpDlg;
    g_bubble = b;
    b->AutoHide = true;
    b->MsgLbl->setText(text);
    b->CheckBox->setVisible(showCheckBox);
    b->CheckBox->setProperty("tag", checkBoxTag);
    b->BalloonPosition_ = BalloonPosition::BottomLeft;
    // This first layout, with a bottom-left pointer, gives the size BubblePlacement needs; the
    // second lays out for the side it chose, which may put the pointer at the top.
    b->layoutBubble();

    const QPoint p = control->mapToGlobal(QPoint(0, 0));
    QScreen *screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = control->screen();
    // Without any screen, an area 2^20 pixels square is used, which puts practically no limit on
    // placement.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    b->BalloonPosition_ = BubblePlacement::choose(b->BalloonPosition_, p, control->size(), b->size(), work);
    b->layoutBubble();
    b->move(BubblePlacement::topLeft(b->BalloonPosition_, p, control->size(), b->size(), b->scaledIndent(),
                                     b->BALLOON_OFFSET(), qobject_cast<QCheckBox *>(control) != nullptr));
    b->show();
    g_busy = false;
}

bool CloseBubbleHelp()
{
    if (g_busy)
        return false;
    if (g_bubble) {
        g_busy = true;
        TBubbleHelpDlg *b = g_bubble;
        // g_bubble is cleared and g_busy set before hide, so calls that arrive while the window
        // hides find no bubble or return early.
        g_bubble = nullptr;
        b->hide();
        // Deletion waits for the event loop, so events already queued still reach a live widget.
        b->deleteLater();
        g_busy = false;
    }
    // False only for a call made during another show or close.
    return true;
}

TBubbleHelpDlg *CurrentBubbleHelp()
{
    // Null when no bubble is shown, including once the last one has been deleted, since g_bubble
    // is a QPointer.
    return g_bubble;
}
