/*
 * Builds a button-coloured frame around a wrapping rich-text label, then sizes and centres it over
 * a grid rectangle. setText emits textChanged so the owner can call placeOver again once the label
 * can measure itself.
 */
#include "InfoBox.h"

#include <QLabel>

InfoBox::InfoBox(QWidget *parent) : QFrame(parent), fLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("InfoBox"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    fLabel->setObjectName(QStringLiteral("InfoLbl"));
    fLabel->setTextFormat(Qt::RichText);
    fLabel->setWordWrap(true);
    fLabel->setOpenExternalLinks(false);
}

void InfoBox::setText(const QString &html)
{
    fLabel->setText(html);
    Q_EMIT textChanged();
}

QString InfoBox::text() const
{
    return fLabel->text();
}

void InfoBox::placeOver(const QRect &gridGeometry)
{
    // A logical dpi of zero or less falls back to 96, so every scaled offset below stays defined.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const int w = wrapWidth(dpi);
    fLabel->setMinimumWidth(w);
    fLabel->setMaximumWidth(w);
    // heightForWidth may give 0 or -1, and then the size hint's height is used. At 192 dpi the
    // label is 800 wide and sits at (30, 20), and the box is 60 wider and 40 taller than the
    // label.
    const int h = fLabel->heightForWidth(w);
    fLabel->setGeometry(15 * dpi / 96, 10 * dpi / 96, w, h > 0 ? h : fLabel->sizeHint().height());
    const QSize box(fLabel->width() + 30 * dpi / 96, fLabel->height() + 20 * dpi / 96);
    resize(box);
    // For a grid 600 wide and a box 460 wide, the box's left edge lands at grid left + 70.
    move(gridGeometry.left() + (gridGeometry.width() - box.width()) / 2,
         gridGeometry.top() + (gridGeometry.height() - box.height()) / 2);
    // Lifts the box above its sibling widgets so the grid does not cover it.
    raise();
}
