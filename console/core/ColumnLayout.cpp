/*
 * Provides the grid's built-in column arrangement and checks a stored one. kTypes is indexed by
 * column type and gives each type's default position, visibility and 96 dpi width; defaults
 * inverts the positions into the position-to-type array and scales the widths to the requested
 * dpi.
 */
#include "ColumnLayout.h"

#include "WindowGeometry.h"

namespace {

struct TypeDefaults {
    int position;
    bool visible;
    int width;
};

// Indexed by column type: write, configuration and private-folder rights, IP
// address, client, reserved, version, time saved, money saved, status, last
// connected, client key.
constexpr std::array<TypeDefaults, ColumnLayout::Count> kTypes{{
    {0, true, 65},
    {1, true, 65},
    {2, true, 65},
    {9, true, 100},
    {3, true, 200},
    {5, false, 100},
    {8, true, 50},
    {6, true, 90},
    {7, true, 90},
    {4, true, 200},
    {10, true, 120},
    {11, false, 0},
}};

bool validType(int type)
{
    return type >= 0 && type < ColumnLayout::Count;
}

} // namespace

// Searches for the type whose default position matches: position 3 gives type 4, and a position no
// type holds gives -1.
int ColumnLayout::defaultTypeAt(int position)
{
    for (int t = 0; t < Count; ++t) {
        if (kTypes[t].position == position)
            return t;
    }
    return -1;
}

bool ColumnLayout::defaultVisible(int type)
{
    return validType(type) && kTypes[type].visible;
}

int ColumnLayout::defaultWidth(int type)
{
    return validType(type) ? kTypes[type].width : 0;
}

ColumnLayout ColumnLayout::defaults(int dpi)
{
    ColumnLayout c;
    for (int t = 0; t < Count; ++t) {
        c.types[kTypes[t].position] = t;
        c.visible[t] = kTypes[t].visible;
        c.widths[t] = WindowGeometry::scale(kTypes[t].width, dpi);
    }
    return c;
}

bool ColumnLayout::isValid() const
{
    // Twelve positions and twelve types with each type seen once means the positions are a
    // permutation of all types.
    std::array<bool, Count> seen{};
    for (int t : types) {
        if (!validType(t) || seen[t])
            return false;
        seen[t] = true;
    }
    return true;
}
