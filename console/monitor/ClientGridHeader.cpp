/*
 * Draws and handles the client grid's horizontal header. Each section gets the style's frame, then
 * either a left-aligned, elided caption with the console's own sort pixmap at its right edge, or,
 * for the rights columns, a check box followed by the caption. The check box and glyph positions
 * come from the same sums the painting uses, so hit tests and drawing agree. A left press on a
 * rights check box emits the inverse of the model's header check state instead of a click or drag.
 * Right presses are swallowed and the right release asks for the statistics menu, while every left
 * release reports the end of sizing. Margins scale with the header's logical DPI.
 */
#include "ClientGridHeader.h"

#include "AppIcons.h"
#include "ColumnRules.h"
#include "ColumnTypes.h"
#include "WindowGeometry.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

// Bold at 9 points; captionWidth measures with this same font, so widths fitted from it match what
// is painted.
ClientGridHeader::ClientGridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    QFont f = font();
    f.setBold(true);
    f.setPointSize(9);
    setFont(f);
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
}

QRect ClientGridHeader::checkBoxRect(int logicalIndex) const
{
    // An empty rectangle for other sections, so contains() fails there and the press goes to the
    // base handler.
    if (!ColumnTypes::isRight(logicalIndex))
        return QRect();
    QStyleOptionButton opt;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    // The unscaled 4 px offset is the one paintSection uses for the box, so the hit area lies over
    // the drawn box.
    const int x = sectionViewportPosition(logicalIndex) + 4;
    const int y = (height() - indicator.height()) / 2;
    return QRect(x, y, indicator.width(), indicator.height());
}

namespace {
// Space between the caption, the glyph and the section's edges, at 96 dpi.
constexpr int TextMargin = 4;
} // namespace

QString ClientGridHeader::sortGlyph() const
{
    // Empty when the indicator is off, when no section is sorted (-1) or when the sorted section
    // is hidden; callers read empty as no glyph.
    if (!isSortIndicatorShown() || sortIndicatorSection() < 0 || isSectionHidden(sortIndicatorSection()))
        return QString();
    return ColumnRules::sortGlyphName(sortIndicatorOrder() == Qt::AscendingOrder);
}

QRect ClientGridHeader::glyphRect(const QRect &section) const
{
    // A square of icon size, one margin in from the section's right edge and centred vertically.
    // Example: right() 199, margin 4, size 16 gives left 180, so the glyph spans 180..195 and
    // leaves 4 px to the edge.
    const int size = AppIcons::iconSize(logicalDpiX());
    const int margin = WindowGeometry::scale(TextMargin, logicalDpiX());
    return QRect(section.right() - margin - size + 1, section.top() + (section.height() - size) / 2, size, size);
}

QRect ClientGridHeader::sortGlyphRect() const
{
    if (sortGlyph().isEmpty())
        return QRect();
    const int section = sortIndicatorSection();
    return glyphRect(QRect(sectionViewportPosition(section), 0, sectionSize(section), height()));
}

int ClientGridHeader::captionWidth(const QString &caption) const
{
    // Three margins (before the caption, between caption and glyph, after the glyph) plus the
    // icon, so a column that becomes sorted does not start eliding.
    const int margin = WindowGeometry::scale(TextMargin, logicalDpiX());
    return QFontMetrics(font()).horizontalAdvance(caption) + 3 * margin + AppIcons::iconSize(logicalDpiX());
}

void ClientGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The section's frame first.
    painter->save();
    QStyleOptionHeader header;
    initStyleOption(&header);
    header.rect = rect;
    header.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &header, painter, this);
    painter->restore();

    // Rights sections take the check box branch below.
    if (!ColumnTypes::isRight(logicalIndex)) {
        // The caption, and the sort glyph at the right edge of the sorted column.
        const QString caption = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                        : QString();
        const int margin = WindowGeometry::scale(TextMargin, logicalDpiX());
        QRect textRect = rect.adjusted(margin, 0, -margin, 0);
        // Only the sorted section draws a glyph; sortGlyph already yields empty when that section
        // is hidden.
        const QString glyph = logicalIndex == sortIndicatorSection() ? sortGlyph() : QString();
        if (!glyph.isEmpty()) {
            const QRect g = glyphRect(rect);
            painter->drawPixmap(g, AppIcons::pixmap(glyph, g.width()));
            // The caption stops one margin before the glyph and is elided to what is left.
            textRect.setRight(g.left() - margin);
        }
        painter->save();
        painter->setFont(font());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font()).elidedText(caption, Qt::ElideRight, textRect.width()));
        painter->restore();
        return;
    }
    // The check box and the caption beside it.

    const bool checked = model()
        && model()->headerData(logicalIndex, orientation(), Qt::CheckStateRole).toInt() == Qt::Checked;
    QStyleOptionButton box;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    // Same 4 px offset as checkBoxRect, so clicks land on what is drawn.
    box.rect = QRect(rect.left() + 4, rect.top() + (rect.height() - indicator.height()) / 2, indicator.width(),
                     indicator.height());
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);

    const QString caption = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                    : QString();
    painter->save();
    painter->setFont(font());
    // Text starts 4 px after the box; this caption is not elided.
    const QRect textRect = rect.adjusted(box.rect.width() + 8, 0, -2, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, caption);
    painter->restore();
}

void ClientGridHeader::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Accepted and not passed on, so a right press neither sorts, selects nor starts a move; the
    // release opens the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int logical = logicalIndexAt(pos);
        // A hit on the box is consumed here, so it never reaches the base and never sorts the
        // column.
        if (ColumnTypes::isRight(logical) && checkBoxRect(logical).contains(pos)) {
            const bool checked = model()
                && model()->headerData(logical, orientation(), Qt::CheckStateRole).toInt() == Qt::Checked;
            // The header keeps no state of its own: it sends the inverse of what the model
            // reports, and the repaint shows whatever the model then holds.
            Q_EMIT defaultToggled(logical, !checked);
            viewport()->update();
            event->accept();
            return;
        }
    }
    QHeaderView::mousePressEvent(event);
}

void ClientGridHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // A right mouse-up within the header row opens the statistics column menu.
        if (event->position().y() >= 0 && event->position().y() < height())
            Q_EMIT statisticsMenuRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
    // Sent on every left release, drag or not, after the base has finished any resize.
    if (event->button() == Qt::LeftButton)
        Q_EMIT sizingFinished();
}
