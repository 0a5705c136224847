#pragma once

#include "MainWindowPage.h"

class QGroupBox;

// The Notifications page: the events and e-mail groups as a frame; the
// event checks and the e-mail settings fill them.
class NotificationsPage : public MainWindowPage
{
    Q_OBJECT
public:
    explicit NotificationsPage(QWidget *parent = nullptr);

    MainPage pageId() const override { return MainPage::Notifications; }

private:
    QGroupBox *EventsGroup = nullptr;
    QGroupBox *EmailGroup = nullptr;
};
