/*
 * A tab widget that swaps in the owner-drawn tab bar, kept in fBar, and turns on document mode.
 */
#include "MainPageControl.h"

#include "OwnerDrawnTabBar.h"

MainPageControl::MainPageControl(QWidget *parent) : QTabWidget(parent), fBar(new OwnerDrawnTabBar(this))
{
    setTabBar(fBar);
    setDocumentMode(true);
}
