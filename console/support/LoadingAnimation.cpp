/*
 * Draws a spinner of its own: a timer owned by the widget moves a step counter through 0 to 11
 * every 80 ms and asks for a repaint. paintEvent draws twelve spokes whose opacity falls with
 * their distance behind the current step. start and stop control the timer and visibility
 * together, while pause stops only the timer.
 */
#include "LoadingAnimation.h"

#include "AppIcons.h"

#include <QPainter>
#include <QTimer>

LoadingAnimation::LoadingAnimation(QWidget *parent) : QWidget(parent), fTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("AJAXLOADER"));
    fTimer->setInterval(80);
    connect(fTimer, &QTimer::timeout, this, [this] {
        fStep = (fStep + 1) % 12;
        update();
    });
    // The size is fixed by the screen's dpi, and sizeHint reports that size back.
    const int s = AppIcons::animationSize(logicalDpiX());
    setFixedSize(s, s);
}

void LoadingAnimation::start()
{
    fTimer->start();
    show();
}

void LoadingAnimation::stop()
{
    fTimer->stop();
    hide();
}

void LoadingAnimation::pause()
{
    fTimer->stop();
}

bool LoadingAnimation::isRunning() const
{
    return fTimer->isActive();
}

QSize LoadingAnimation::sizeHint() const
{
    return size();
}

void LoadingAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0 - 1;
    const qreal inner = outer * 0.45;
    QPen pen;
    pen.setWidthF(qMax<qreal>(1.5, side / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < 12; ++i) {
        // Adding 12 keeps the remainder non-negative. With fStep 3, spoke 3 has age 0 and is
        // opaque, while spoke 4 has age 11 and alpha 1 - 11/13, about 0.15.
        const int age = (fStep - i + 12) % 12;
        QColor c(40, 90, 160);
        c.setAlphaF(1.0 - age / 13.0);
        pen.setColor(c);
        p.setPen(pen);
        p.save();
        p.rotate(i * 30.0);
        // Each spoke is drawn pointing up and rotated by i × 30 degrees. Its outer end is pulled
        // in by half the pen width so that the round cap stays inside the widget.
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        p.restore();
    }
}
