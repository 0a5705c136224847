/*
 * Builds the page's empty frame: the Events and E-mail group boxes stacked vertically, each at
 * least 80 high.
 */
#include "NotificationsPage.h"

#include <QGroupBox>
#include <QVBoxLayout>

NotificationsPage::NotificationsPage(QWidget *parent) : MainWindowPage(parent)
{
    setObjectName(QStringLiteral("NotificationsPage"));
    EventsGroup = new QGroupBox(QStringLiteral("Events"), this);
    EventsGroup->setObjectName(QStringLiteral("EventsGroup"));
    EventsGroup->setMinimumHeight(80);
    EmailGroup = new QGroupBox(QStringLiteral("E-mail"), this);
    EmailGroup->setObjectName(QStringLiteral("EmailGroup"));
    EmailGroup->setMinimumHeight(80);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(EventsGroup);
    layout->addWidget(EmailGroup);
    // The stretch keeps both groups at the top and sends any spare height below them.
    layout->addStretch(1);
}
