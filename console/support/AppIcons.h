#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The console's icons and glyphs at the size for the screen's dpi. The
// pictures are drawn by our own code (simple shapes in one consistent
// style); where the desktop's icon theme offers a matching freedesktop icon,
// that one is used instead.
namespace AppIcons {

enum class SizeClass { Small, Large };

// Icon size for dots per inch d: up to 96 → 16 (large 32); up to 120 → 20
// (40); up to 144 → 24 (48); up to 192 → 32 (64); up to 240 → 40 (80); above
// 240 → 48 (96).
int iconSize(int dpi, SizeClass sizeClass = SizeClass::Small);

// The animation size for a dpi: the icon size, or the next smaller of 256,
// 128, 96, 80, 64, 48, 40, 32, 24, 20, 16 that we draw (16, 24, 32, 48, 64).
int animationSize(int dpi, SizeClass sizeClass = SizeClass::Small);

// Names: "BUTTON_ICON_0" remove, "BUTTON_ICON_1" add / sort ascending,
// "BUTTON_ICON_2" sort descending / update, "BUTTON_ICON_3" reload,
// "BUTTON_ICON_4" configure, "MISC_ICON_0" success, "MISC_ICON_1" failure,
// "ID_SEARCHICON", "ID_CANCELICON", "ID_INFOICON", "ID_DROPDOWNICON" (each
// also with "_DARK"), and "_DISABLED" variants of the button icons. A null
// pixmap for an unknown name.
QPixmap pixmap(const QString &name, int size);
QIcon icon(const QString &name, int dpi, SizeClass sizeClass = SizeClass::Small);

// Two-state glyph: twice as wide as high, the icon in the left half and its
// "_DISABLED" variant in the right half.
QPixmap twoStateGlyph(const QString &name, int dpi, SizeClass sizeClass = SizeClass::Small);

} // namespace AppIcons
