#pragma once

#include <QTabBar>

// Page tabs drawn by the window: the caption centred, black for enabled pages
// and grey for disabled ones, the character after "&" underlined, an
// unselected tab's text 2 (at 96 dpi) lower than centred.
class OwnerDrawnTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit OwnerDrawnTabBar(QWidget *parent = nullptr);

    // Whether the page behind tab index is enabled (drawn black).
    void setPageEnabled(int index, bool enabled);

protected:
    void paintEvent(QPaintEvent *e) override;
};

