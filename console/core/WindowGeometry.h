#pragma once

#include <QRect>

// Dpi scaling and placement rules for the main window. Every pixel value the
// console computes is given at 96 dpi and scaled as value * dpi / 96
// (multiply, then divide).
class WindowGeometry
{
public:
    static int scale(int value, int toDpi, int fromDpi = 96);

    // The window rectangle as it is, or centred on the desktop when it does
    // not intersect the desktop at all.
    static QRect centredIfOffScreen(const QRect &window, const QRect &desktop);
};
