#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the help bubble goes, free of widgets. The first word of a position
// names the side where the pointer sits.
enum class BalloonPosition { TopLeft, LeftTop, TopRight, RightTop, BottomLeft, LeftBottom, BottomRight, RightBottom, None };

namespace BubblePlacement {

// The position for a bubble at a control whose top-left screen corner is p:
// the design position, bpBottomRight when the bubble would pass the work
// area's right edge, then bpTopRight (from bpBottomRight) or bpTopLeft when
// it would pass the top edge.
BalloonPosition choose(BalloonPosition design, QPoint p, QSize control, QSize bubble, const QRect &workArea);

// The bubble's top-left corner for a position.
QPoint topLeft(BalloonPosition pos, QPoint p, QSize control, QSize bubble, int indent, int offset, bool forCheckBox);

bool pointerAtTop(BalloonPosition pos);
bool pointerAtBottom(BalloonPosition pos);

} // namespace BubblePlacement
