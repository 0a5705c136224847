/*
 * Edits a ColumnLayout in place, where types is indexed by position and visible and widths by
 * type. moveColumn reorders types within positions 3 to 10. applySize, toggleVisible and
 * fitDefaultWidths store widths derived from dpi-scaled designed defaults, and shownWidth,
 * stretchPosition and positionOf read the layout for the grid. sampleRecords supplies the records
 * the caller measures to get the needed widths that fittedDefaultWidth and fitDefaultWidths take.
 */
#include "ColumnRules.h"

#include "ColumnTypes.h"
#include "WindowGeometry.h"

#include <algorithm>

namespace ColumnRules {

bool moveColumn(ColumnLayout &layout, int from, int to)
{
    auto movable = [](int p) { return p >= FirstMovable && p <= LastMovable; };
    if (!movable(from) || !movable(to))
        return false;
    const int type = layout.types[from];
    // Moving 3 to 5 copies the types at 4 and 5 down to 3 and 4, and the saved type lands at 5;
    // moving 5 to 3 shifts 3 and 4 up instead.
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
    // An unknown type stores nothing and keeps the width asked for.
    if (type < 0 || type >= ColumnLayout::Count)
        return width;
    // The rights columns never store a width; they always show their scaled default.
    if (ColumnTypes::isRight(type))
        return WindowGeometry::scale(ColumnLayout::defaultWidth(type), dpi);
    const int minimum = WindowGeometry::scale(MinWidth, dpi);
    if (width < minimum)
        width = minimum;
    layout.widths[type] = width;
    return width;
}

bool toggleVisible(ColumnLayout &layout, int type, int dpi, int fittedWidth)
{
    if (type < 0 || type >= ColumnLayout::Count)
        return false;
    // Hiding keeps the stored width, but showing resets it to the fitted default, so a width the
    // user chose is lost after hiding and showing.
    if (layout.visible[type]) {
        layout.visible[type] = false;
    } else {
        layout.visible[type] = true;
        // A fittedWidth of 0 gives max(designed, 0), the designed default.
        layout.widths[type] = fittedDefaultWidth(type, dpi, fittedWidth);
    }
    return layout.visible[type];
}

int shownWidth(const ColumnLayout &layout, int type, int dpi)
{
    // The client key is 0 even if its visible flag is set.
    if (type < 0 || type >= ColumnLayout::Count || type == ColumnTypes::ClientKey)
        return 0;
    if (ColumnTypes::isRight(type))
        return WindowGeometry::scale(ColumnLayout::defaultWidth(type), dpi);
    return layout.visible[type] ? layout.widths[type] : 0;
}

int stretchPosition(const ColumnLayout &layout)
{
    // Scanning down from position 10 finds the last shown column; position 11 is never considered,
    // and rights columns always count as shown.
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

std::vector<ClientRec> sampleRecords()
{
    ClientRec base;
    base.UID = 1;
    base.Domain = QStringLiteral("OFFICE");
    base.Comp = QStringLiteral("PC-00001");
    base.User = QStringLiteral("user");
    base.IP = QStringLiteral("255.255.255.255");
    base.Ver = QStringLiteral("18.10.100");
    // 999 days, 23 hours and 59 minutes, the longest duration text.
    base.TimeSaved = 999 * 86400 + 23 * 3600 + 59 * 60;
    base.MoneySaved = 999999.99;
    base.LastConnection = QDateTime(QDate(2028, 12, 28), QTime(23, 58, 59));

    std::vector<ClientRec> samples;
    // Each sample copies base, takes a UID one more than the samples so far (1 to 8) and gets one
    // change.
    auto add = [&](auto change) {
        ClientRec r = base;
        r.UID = int(samples.size()) + 1;
        change(r);
        samples.push_back(r);
    };
    add([](ClientRec &r) { r.IsMaster = true; });
    add([](ClientRec &r) { r.IsOldVer = true; });
    add([](ClientRec &r) { r.Blocked = true; });
    add([](ClientRec &r) { r.LastStateInfo = 2; });
    add([](ClientRec &r) { r.Connected = true; });
    add([](ClientRec &r) { r.IsLocal = true; });
    // A connection just now gives the recent status; the invalid time in the next sample gives the
    // never-connected text.
    add([](ClientRec &r) { r.LastConnection = QDateTime::currentDateTime(); });
    add([](ClientRec &r) { r.LastConnection = QDateTime(); });
    return samples;
}

int fittedDefaultWidth(int type, int dpi, int needed)
{
    const int designed = WindowGeometry::scale(ColumnLayout::defaultWidth(type), dpi);
    // These types ignore needed and keep their designed width.
    if (ColumnTypes::isRight(type) || type == ColumnTypes::ClientKey || type == ColumnTypes::Reserved)
        return designed;
    return std::max(designed, needed);
}

void fitDefaultWidths(ColumnLayout &layout, int dpi, const std::array<int, ColumnLayout::Count> &fitted)
{
    for (int t = 0; t < ColumnLayout::Count; ++t) {
        // Only widths exactly equal to the scaled designed default are replaced, hidden columns
        // included; a width of the user's that happens to equal it is replaced too.
        if (layout.widths[t] == WindowGeometry::scale(ColumnLayout::defaultWidth(t), dpi))
            layout.widths[t] = fittedDefaultWidth(t, dpi, fitted[size_t(t)]);
    }
}

QString sortGlyphName(bool ascending)
{
    return ascending ? QStringLiteral("BUTTON_ICON_1") : QStringLiteral("BUTTON_ICON_2");
}

} // namespace ColumnRules
