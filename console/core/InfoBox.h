#pragma once

#include <QFrame>

class QLabel;

// The information box over the client grid: a button-face coloured box with
// a rich-text label that wraps at 400 (96 dpi); the box is the label's size
// plus 30 by 20, the label sits 15 from the left and 10 from the top, and the
// box is centred in the grid.
class InfoBox : public QFrame
{
    Q_OBJECT
public:
    explicit InfoBox(QWidget *parent = nullptr);

    // Sets the text; the owner re-runs its layout a moment later (the label
    // knows its size only once shown).
    void setText(const QString &html);
    QString text() const;
    QLabel *label() const { return fLabel; }

    // Sizes the box and centres it over the grid's area (in the parent's
    // coordinates).
    void placeOver(const QRect &gridGeometry);

    // The label's wrap width in pixels for a dpi.
    static int wrapWidth(int dpi) { return 400 * dpi / 96; }

Q_SIGNALS:
    void textChanged();

private:
    QLabel *fLabel;
};
