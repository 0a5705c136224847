#include "ClientGridHeader.h"

#include "ColumnTypes.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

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
    if (!ColumnTypes::isRight(logicalIndex))
        return QRect();
    QStyleOptionButton opt;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    const int x = sectionViewportPosition(logicalIndex) + 4;
    const int y = (height() - indicator.height()) / 2;
    return QRect(x, y, indicator.width(), indicator.height());
}

void ClientGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!ColumnTypes::isRight(logicalIndex)) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The section's frame, then the check box and the caption beside it.
    painter->save();
    QStyleOptionHeader header;
    initStyleOption(&header);
    header.rect = rect;
    header.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &header, painter, this);
    painter->restore();

    const bool checked = model()
        && model()->headerData(logicalIndex, orientation(), Qt::CheckStateRole).toInt() == Qt::Checked;
    QStyleOptionButton box;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, this);
    box.rect = QRect(rect.left() + 4, rect.top() + (rect.height() - indicator.height()) / 2, indicator.width(),
                     indicator.height());
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);

    const QString caption = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                    : QString();
    painter->save();
    painter->setFont(font());
    const QRect textRect = rect.adjusted(box.rect.width() + 8, 0, -2, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, caption);
    painter->restore();
}

void ClientGridHeader::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int logical = logicalIndexAt(pos);
        if (ColumnTypes::isRight(logical) && checkBoxRect(logical).contains(pos)) {
            const bool checked = model()
                && model()->headerData(logical, orientation(), Qt::CheckStateRole).toInt() == Qt::Checked;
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
    if (event->button() == Qt::LeftButton)
        Q_EMIT sizingFinished();
}
