#pragma once

#include <QHeaderView>

// The header row of the client grid: bold captions, a check box in each of
// the three rights columns (the defaults for new clients), the console's own
// sort glyphs, a right-click signal for the statistics column menu and the
// end of a sizing drag.
class ClientGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit ClientGridHeader(QWidget *parent = nullptr);

    // The check box rectangle of a rights section (logical index 0..2).
    QRect checkBoxRect(int logicalIndex) const;
    // The glyph drawn in the sorted column's header ("" when none is sorted),
    // and where (viewport coordinates).
    QString sortGlyph() const;
    QRect sortGlyphRect() const;
    // The width a section needs to show its caption and the sort glyph.
    int captionWidth(const QString &caption) const;

Q_SIGNALS:
    // The user clicked the check box of a rights column; value is the new state.
    void defaultToggled(int columnType, bool value);
    void statisticsMenuRequested(const QPoint &globalPos);
    // A left mouse-up on the header: a sizing drag, if any, has ended.
    void sizingFinished();

protected:
    QRect glyphRect(const QRect &section) const;

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
