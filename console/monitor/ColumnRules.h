#pragma once

#include "ClientRec.h"
#include "ColumnLayout.h"

#include <QString>

#include <array>
#include <vector>

// Changes of the client grid's column state (ColumnLayout: the type at each
// position, visibility and width by type) by the user: moving, sizing,
// showing and hiding. Widths are pixels at the given dpi.
namespace ColumnRules {

// The statistics columns the header menu shows and hides, in menu order:
// IP, version, time saved, money saved, last connected.
constexpr std::array<int, 5> StatisticsTypes{3, 6, 7, 8, 10};
constexpr int MinWidth = 70;     // at 96 dpi, for every sizable column
constexpr int FirstMovable = 3;  // positions 0 to 2 hold the rights columns
constexpr int LastMovable = 10;  // position 11 holds the hidden client key

// Moves the column at position from to position to: the types in between
// shift by one towards from. False (nothing changed) when either position is
// outside the movable range.
bool moveColumn(ColumnLayout &layout, int from, int to);

// The width a column of type keeps after the user sized it to width: the
// rights columns snap back to their default, every other column is held at
// the minimum; the result is stored for the type.
int applySize(ColumnLayout &layout, int type, int width, int dpi);

// Shows a hidden column (at its default width, which is stored) or hides a
// shown one. Returns the new visibility. fittedWidth: the pixels the column
// needs on this platform (see fittedDefaultWidth), 0 for the designed default.
bool toggleVisible(ColumnLayout &layout, int type, int dpi, int fittedWidth = 0);

// Records whose cells show the widest texts a column typically holds: a
// master user's name, an outdated version, every status, large statistics
// and a late date. The default widths are measured on their cells.
std::vector<ClientRec> sampleRecords();

// The default width of a column type: its designed default scaled to dpi,
// widened to needed (the pixels its sample texts and caption take in the
// grid's fonts) where those do not fit. The rights columns keep their
// designed width.
int fittedDefaultWidth(int type, int dpi, int needed);

// A column that stands at its designed default width (the settings held no
// width of the user's for it) takes its fitted default; widths the user
// chose stay. fitted: the fitted default by column type.
void fitDefaultWidths(ColumnLayout &layout, int dpi, const std::array<int, ColumnLayout::Count> &fitted);

// The name of the header's sort indicator glyph for a sort direction.
QString sortGlyphName(bool ascending);

// The width a column of type has on screen: the rights columns their default,
// a hidden column 0, the client key 0, any other its stored width.
int shownWidth(const ColumnLayout &layout, int type, int dpi);

// The position of the column that stretches to the grid's width: the last
// shown column among positions 0 to 10; -1 for none.
int stretchPosition(const ColumnLayout &layout);

// The position that holds type; -1 for none.
int positionOf(const ColumnLayout &layout, int type);

} // namespace ColumnRules
