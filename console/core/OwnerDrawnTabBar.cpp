/*
 * The style draws each tab's shape without text, and the bar then paints the caption itself. The
 * caption is centred, its mnemonic character underlined, and it is coloured by the per-tab enabled
 * flag that setPageEnabled stores.
 */
#include "OwnerDrawnTabBar.h"

#include "MainPages.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>

OwnerDrawnTabBar::OwnerDrawnTabBar(QWidget *parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("PageTabs"));
    setDrawBase(true);
}

void OwnerDrawnTabBar::setPageEnabled(int index, bool enabled)
{
    // Kept in tab data, apart from QTabBar's own enabled state, so a tab can look disabled and
    // still be clickable. update() repaints it.
    setTabData(index, enabled);
    update();
}

void OwnerDrawnTabBar::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        const QString caption = opt.text;
        // Clearing the text before drawing the shape stops the style from drawing the caption a
        // second time.
        opt.text.clear();
        p.drawControl(QStyle::CE_TabBarTabShape, opt);

        int underlined = -1;
        const QString text = MainPages::tabCaptionText(caption, &underlined);
        // A tab with no stored flag follows QTabBar's own enabled state.
        const bool pageEnabled = tabData(i).isValid() ? tabData(i).toBool() : isTabEnabled(i);
        QFont f = font();
        const QFontMetrics fm(f);
        const int textWidth = fm.horizontalAdvance(text);
        const QRect r = opt.rect;
        int x = r.left() + (r.width() - textWidth) / 2;
        // The baseline is the vertically centred text box plus the ascent.
        int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
        if (!(opt.state & QStyle::State_Selected))
            y += 2 * dpi / 96;
        p.setPen(pageEnabled ? QColor(Qt::black) : QColor(Qt::gray));
        p.setFont(f);
        if (underlined < 0) {
            p.drawText(x, y, text);
        } else {
            // Drawn in three runs so that only the marked character is underlined. Each run's
            // advance is measured with the plain font metrics.
            const QString before = text.left(underlined);
            const QString mark = text.mid(underlined, 1);
            const QString after = text.mid(underlined + 1);
            p.drawText(x, y, before);
            x += fm.horizontalAdvance(before);
            QFont uf = f;
            uf.setUnderline(true);
            p.setFont(uf);
            p.drawText(x, y, mark);
            x += fm.horizontalAdvance(mark);
            p.setFont(f);
            p.drawText(x, y, after);
        }
    }
}

