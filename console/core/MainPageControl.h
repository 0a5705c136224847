#pragma once

#include <QTabWidget>

class OwnerDrawnTabBar;

// The page control: a tab widget with the owner-drawn tab bar.
class MainPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit MainPageControl(QWidget *parent = nullptr);
    OwnerDrawnTabBar *ownerDrawnTabBar() const { return fBar; }

private:
    OwnerDrawnTabBar *fBar;
};
