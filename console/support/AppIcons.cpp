/*
 * Turns icon names into pixmaps sized for a dpi. iconSize maps a dpi to a pixel size. pixmap
 * strips the "_DISABLED" and "_DARK" suffixes and checks the base with knownBase. It then takes a
 * theme icon found through themeName, or paints the shape with drawShape on a transparent square.
 * icon and twoStateGlyph each call pixmap twice at the same size, for the plain name and for its
 * "_DISABLED" variant.
 */
#include "AppIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace AppIcons {

int iconSize(int dpi, SizeClass sizeClass)
{
    int s;
    if (dpi <= 96)
        s = 16;
    else if (dpi <= 120)
        s = 20;
    else if (dpi <= 144)
        s = 24;
    else if (dpi <= 192)
        s = 32;
    else if (dpi <= 240)
        s = 40;
    else
        s = 48;
    // Example: 144 dpi gives 24 pixels, or 48 for the large class.
    return sizeClass == SizeClass::Large ? s * 2 : s;
}

int animationSize(int dpi, SizeClass sizeClass)
{
    // Sizes are tried from largest down, and the first one not above the icon size wins. 120 dpi
    // wants 20 and gets 16; 240 dpi wants 40 and gets 32; 96 dpi large wants 32 and gets 32.
    static const int drawn[] = {64, 48, 32, 24, 16};
    const int want = iconSize(dpi, sizeClass);
    for (int s : drawn)
        if (s <= want)
            return s;
    // Reached only when the wanted size is below 16.
    return 16;
}

namespace {

const QColor Blue(40, 90, 160);
const QColor Green(30, 140, 60);
const QColor Red(190, 40, 40);
const QColor Grey(140, 140, 140);
const QColor DarkFg(225, 225, 225);

QString themeName(const QString &base)
{
    // Only these five bases have a theme name; the others are always drawn.
    if (base == QLatin1String("BUTTON_ICON_0"))
        return QStringLiteral("list-remove");
    if (base == QLatin1String("BUTTON_ICON_1"))
        return QStringLiteral("list-add");
    if (base == QLatin1String("BUTTON_ICON_3"))
        return QStringLiteral("view-refresh");
    if (base == QLatin1String("ID_SEARCHICON"))
        return QStringLiteral("edit-find");
    if (base == QLatin1String("ID_CANCELICON"))
        return QStringLiteral("edit-clear");
    return QString();
}

void drawShape(QPainter &p, const QString &base, qreal s, const QColor &fg)
{
    // The line width grows with the icon but never drops below 1.5: 2 at 16 pixels, 6 at 48. m, a
    // fifth of the side, is the margin the shapes keep from the edges.
    QPen pen(fg, qMax<qreal>(1.5, s / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal m = s * 0.2;
    if (base == QLatin1String("BUTTON_ICON_0")) { // remove: a minus in a circle
        p.drawEllipse(QRectF(m / 2, m / 2, s - m, s - m));
        p.drawLine(QPointF(m * 1.5, s / 2), QPointF(s - m * 1.5, s / 2));
    } else if (base == QLatin1String("BUTTON_ICON_1")) { // add: a plus in a circle
        p.drawEllipse(QRectF(m / 2, m / 2, s - m, s - m));
        p.drawLine(QPointF(m * 1.5, s / 2), QPointF(s - m * 1.5, s / 2));
        p.drawLine(QPointF(s / 2, m * 1.5), QPointF(s / 2, s - m * 1.5));
    } else if (base == QLatin1String("BUTTON_ICON_2")) { // down arrow
        p.drawLine(QPointF(s / 2, m), QPointF(s / 2, s - m));
        p.drawLine(QPointF(m, s / 2), QPointF(s / 2, s - m));
        p.drawLine(QPointF(s - m, s / 2), QPointF(s / 2, s - m));
    } else if (base == QLatin1String("BUTTON_ICON_3")) { // reload: an open circle with an arrow head
        const QRectF r(m, m, s - 2 * m, s - 2 * m);
        // Qt angles are in sixteenths of a degree. The arc starts at 60 degrees and runs 300,
        // leaving a gap between 0 and 60 degrees at the upper right.
        p.drawArc(r, 60 * 16, 300 * 16);
        // The head sits on the arc's start point. The x offset is half the radius (cos 60°), and
        // top + 0.067·height is the centre minus 0.433·height, i.e. radius·sin 60° above the
        // centre.
        const QPointF tip(r.center().x() + r.width() / 2 * 0.5, r.top() + r.height() * 0.067);
        p.drawLine(tip, tip + QPointF(-s * 0.05, -s * 0.2));
        p.drawLine(tip, tip + QPointF(s * 0.2, s * 0.02));
    } else if (base == QLatin1String("BUTTON_ICON_4")) { // configure: a cog-like ring
        p.drawEllipse(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4));
        // Eight spokes 45 degrees apart, each running from 0.3 to 0.42 of the side out from the
        // centre, around a ring of radius 0.2·s. save and restore undo each translate and rotate.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(s / 2, s / 2);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -s * 0.3), QPointF(0, -s * 0.42));
            p.restore();
        }
    } else if (base == QLatin1String("MISC_ICON_0")) { // success: a tick
        // The tick and the cross set their own green and red pens, so fg, including the disabled
        // grey, does not colour them.
        p.setPen(QPen(Green, s / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(m, s * 0.55), QPointF(s * 0.42, s - m * 1.2), QPointF(s - m, m)}));
    } else if (base == QLatin1String("MISC_ICON_1")) { // failure: a cross
        p.setPen(QPen(Red, s / 7.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(m, m), QPointF(s - m, s - m));
        p.drawLine(QPointF(s - m, m), QPointF(m, s - m));
    } else if (base == QLatin1String("ID_SEARCHICON")) { // magnifier
        p.drawEllipse(QRectF(m / 2, m / 2, s * 0.55, s * 0.55));
        p.drawLine(QPointF(s * 0.55, s * 0.55), QPointF(s - m / 2, s - m / 2));
    } else if (base == QLatin1String("ID_CANCELICON")) { // cross in a circle
        p.drawEllipse(QRectF(m / 2, m / 2, s - m, s - m));
        p.drawLine(QPointF(s * 0.35, s * 0.35), QPointF(s * 0.65, s * 0.65));
        p.drawLine(QPointF(s * 0.65, s * 0.35), QPointF(s * 0.35, s * 0.65));
    } else if (base == QLatin1String("ID_INFOICON")) { // "i" in a circle
        p.drawEllipse(QRectF(m / 2, m / 2, s - m, s - m));
        p.drawLine(QPointF(s / 2, s * 0.45), QPointF(s / 2, s * 0.72));
        p.drawPoint(QPointF(s / 2, s * 0.3));
    } else if (base == QLatin1String("ID_DROPDOWNICON")) { // small triangle
        QPainterPath path;
        path.moveTo(s * 0.25, s * 0.4);
        path.lineTo(s * 0.75, s * 0.4);
        path.lineTo(s * 0.5, s * 0.65);
        path.closeSubpath();
        // The triangle is filled with fg through fillPath, which does not use the pen set above.
        p.fillPath(path, fg);
    }
}

bool knownBase(const QString &base)
{
    // The list of bases pixmap accepts; a base not listed here gives a null pixmap even if
    // drawShape has a shape for it.
    static const char *const names[] = {"BUTTON_ICON_0", "BUTTON_ICON_1", "BUTTON_ICON_2", "BUTTON_ICON_3",
                                        "BUTTON_ICON_4", "MISC_ICON_0",   "MISC_ICON_1",   "ID_SEARCHICON",
                                        "ID_CANCELICON", "ID_INFOICON",   "ID_DROPDOWNICON"};
    for (const char *n : names)
        if (base == QLatin1String(n))
            return true;
    return false;
}

} // namespace

QPixmap pixmap(const QString &name, int size)
{
    QString base = name;
    bool disabled = false;
    bool dark = false;
    // "_DISABLED" is stripped before "_DARK". So "ID_SEARCHICON_DARK_DISABLED" is found, while
    // "ID_SEARCHICON_DISABLED_DARK" leaves an unknown base and a null pixmap.
    if (base.endsWith(QLatin1String("_DISABLED"))) {
        disabled = true;
        base.chop(9);
    }
    if (base.endsWith(QLatin1String("_DARK"))) {
        dark = true;
        base.chop(5);
    }
    if (!knownBase(base) || size <= 0)
        return QPixmap();
    const QString theme = themeName(base);
    // Dark variants are always drawn. A theme icon is used only when the theme has it and its
    // pixmap is not null; otherwise the code goes on to draw.
    if (!theme.isEmpty() && !dark && QIcon::hasThemeIcon(theme)) {
        const QPixmap themed = QIcon::fromTheme(theme).pixmap(size, size, disabled ? QIcon::Disabled : QIcon::Normal);
        if (!themed.isNull())
            return themed;
    }
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fg = dark ? DarkFg : Blue;
    // ID_ icons use a darker grey instead of blue; disabled overrides either choice with plain
    // grey.
    if (base.startsWith(QLatin1String("ID_")))
        fg = dark ? DarkFg : Grey.darker(130);
    if (disabled)
        fg = Grey;
    drawShape(p, base, size, fg);
    return pm;
}

QIcon icon(const QString &name, int dpi, SizeClass sizeClass)
{
    const int s = iconSize(dpi, sizeClass);
    QIcon result;
    const QPixmap normal = pixmap(name, s);
    // An unknown name gives an empty QIcon, and no Disabled pixmap is added.
    if (normal.isNull())
        return result;
    result.addPixmap(normal, QIcon::Normal);
    const QPixmap disabled = pixmap(name + QStringLiteral("_DISABLED"), s);
    if (!disabled.isNull())
        result.addPixmap(disabled, QIcon::Disabled);
    return result;
}

QPixmap twoStateGlyph(const QString &name, int dpi, SizeClass sizeClass)
{
    const int s = iconSize(dpi, sizeClass);
    // The glyph is 2s wide and s high: the normal picture at x 0 and the "_DISABLED" one at x s.
    // At 96 dpi that is 32 by 16.
    QPixmap glyph(2 * s, s);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.drawPixmap(0, 0, pixmap(name, s));
    p.drawPixmap(s, 0, pixmap(name + QStringLiteral("_DISABLED"), s));
    return glyph;
}

} // namespace AppIcons
