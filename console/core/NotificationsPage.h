#pragma once

#include <QWidget>

class QGroupBox;

// The Notifications page: the events and e-mail groups as a frame; the
// event checks and the e-mail settings fill them.
class NotificationsPage : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationsPage(QWidget *parent = nullptr);

    QGroupBox *EventsGroup = nullptr;
    QGroupBox *EmailGroup = nullptr;
};
