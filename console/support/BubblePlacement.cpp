/*
 * Turns a bubble's design position and a control's screen rectangle into a final balloon position
 * and a top-left corner, without touching any widget. choose runs first with the bubble's size and
 * the work area; its result goes to topLeft and to the pointer-side tests.
 */
#include "BubblePlacement.h"

namespace BubblePlacement {

BalloonPosition choose(BalloonPosition design, QPoint p, QSize control, QSize bubble, const QRect &workArea)
{
    // Only two corrections exist: the right-edge test can only give BottomRight, and the top-edge
    // test then yields TopRight from BottomRight and TopLeft from any other position. With
    // workArea right 1919, p.x 1700, control width 80 and bubble width 200: 1980 > 1920 gives
    // BottomRight; with p.y 40 and height 60 the top test also fires, giving TopRight.
    BalloonPosition pos = design;
    if (p.x() + control.width() + bubble.width() > workArea.right() + 1)
        pos = BalloonPosition::BottomRight;
    if (p.y() - bubble.height() < workArea.top())
        pos = pos == BalloonPosition::BottomRight ? BalloonPosition::TopRight : BalloonPosition::TopLeft;
    return pos;
}

QPoint topLeft(BalloonPosition pos, QPoint p, QSize control, QSize bubble, int indent, int offset, bool forCheckBox)
{
    // Only TopLeft and BottomLeft count as left placements; every other position, including
    // LeftTop and None, takes the first branch. With p (100,200), control 80x20, bubble 200x60,
    // indent 15, offset 5 and BottomLeft: x = 100+80+2-15-5 = 162.
    int x;
    if (pos != BalloonPosition::BottomLeft && pos != BalloonPosition::TopLeft)
        x = p.x() - bubble.width() - 2 + indent;
    else if (forCheckBox)
        x = p.x() + 12 + offset - indent;
    else
        x = p.x() + control.width() + 2 - indent - offset;
    int y;
    // Bottom positions put the bubble above the control, so the pointer at its bottom edge faces
    // down; in the example y = 200-60-2 = 138.
    if (pos == BalloonPosition::BottomLeft || pos == BalloonPosition::BottomRight)
        y = p.y() - bubble.height() - 2;
    else
        y = p.y() + control.height() + 2;
    return {x, y};
}

bool pointerAtTop(BalloonPosition pos)
{
    return pos == BalloonPosition::TopLeft || pos == BalloonPosition::TopRight;
}

bool pointerAtBottom(BalloonPosition pos)
{
    return pos == BalloonPosition::BottomLeft || pos == BalloonPosition::BottomRight;
}

} // namespace BubblePlacement
