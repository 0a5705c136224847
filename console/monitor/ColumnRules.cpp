#include "ColumnRules.h"

#include "ColumnTypes.h"
#include "WindowGeometry.h"

namespace ColumnRules {

bool moveColumn(ColumnLayout &layout, int from, int to)
{
    auto movable = [](int p) { return p >= FirstMovable && p <= LastMovable; };
    if (!movable(from) || !movable(to))
        return false;
    const int type = layout.types[from];
    if (from < to) {
        for (int p = from; p < to; ++p)
            layout.types[p] = layout.types[p + 1];
    } else {
        for (int p = from; p > to; --p)
            layout.types[p] = layout.types[p - 1];
    }
    layout.types[to] = type;
    return true;
}

int applySize(ColumnLayout &layout, int type, int width, int dpi)
{
    if (type < 0 || type >= ColumnLayout::Count)
        return width;
    if (ColumnTypes::isRight(type))
        return WindowGeometry::scale(ColumnLayout::defaultWidth(type), dpi);
    const int minimum = WindowGeometry::scale(MinWidth, dpi);
    if (width < minimum)
        width = minimum;
    layout.widths[type] = width;
    return width;
}

bool toggleVisible(ColumnLayout &layout, int type, int dpi)
{
    if (type < 0 || type >= ColumnLayout::Count)
        return false;
    if (layout.visible[type]) {
        layout.visible[type] = false;
    } else {
        layout.visible[type] = true;
        layout.widths[type] = WindowGeometry::scale(ColumnLayout::defaultWidth(type), dpi);
    }
    return layout.visible[type];
}

int shownWidth(const ColumnLayout &layout, int type, int dpi)
{
    if (type < 0 || type >= ColumnLayout::Count || type == ColumnTypes::ClientKey)
        return 0;
    if (ColumnTypes::isRight(type))
        return WindowGeometry::scale(ColumnLayout::defaultWidth(type), dpi);
    return layout.visible[type] ? layout.widths[type] : 0;
}

int stretchPosition(const ColumnLayout &layout)
{
    for (int p = LastMovable; p >= 0; --p) {
        const int t = layout.types[p];
        if (t >= 0 && t < ColumnLayout::Count && (ColumnTypes::isRight(t) || layout.visible[t]))
            return p;
    }
    return -1;
}

int positionOf(const ColumnLayout &layout, int type)
{
    for (int p = 0; p < ColumnLayout::Count; ++p) {
        if (layout.types[p] == type)
            return p;
    }
    return -1;
}

} // namespace ColumnRules
