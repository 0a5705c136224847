/*
 * Scales pixel values between dpi settings, and centres a window that lies wholly outside the
 * desktop.
 */
#include "WindowGeometry.h"

int WindowGeometry::scale(int value, int toDpi, int fromDpi)
{
    if (fromDpi <= 0 || toDpi <= 0 || toDpi == fromDpi)
        return value;
    // The 64-bit product cannot overflow: 100 scaled from 96 to 144 dpi gives 14400 / 96 = 150,
    // truncated toward zero.
    return static_cast<int>(static_cast<long long>(value) * toDpi / fromDpi);
}

QRect WindowGeometry::centredIfOffScreen(const QRect &window, const QRect &desktop)
{
    if (desktop.isEmpty() || window.intersects(desktop))
        return window;
    QRect r(QPoint(0, 0), window.size());
    r.moveTopLeft(QPoint(desktop.left() + (desktop.width() - window.width()) / 2,
                         desktop.top() + (desktop.height() - window.height()) / 2));
    return r;
}
