#pragma once

#include <array>

// The column state of the client grid: the column type at each grid
// position, and per column type whether it is shown and its width.
class ColumnLayout
{
public:
    static constexpr int Count = 12;

    // Defaults of the column types (widths at 96 dpi).
    static int defaultTypeAt(int position);
    static bool defaultVisible(int type);
    static int defaultWidth(int type);
    static ColumnLayout defaults(int dpi = 96);

    // True when the positions hold every column type exactly once.
    bool isValid() const;

    std::array<int, Count> types{};     // ColTypesAr: column type by position
    std::array<bool, Count> visible{};  // ColVisAr: by column type
    std::array<int, Count> widths{};    // ColSizesAr: by column type
};
