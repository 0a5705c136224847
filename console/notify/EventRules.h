#pragma once

#include "ClientList.h"
#include "ClientRules.h"

#include <QList>
#include <QString>

// The events of the notification e-mail and when they fire. No state: the
// event check (EventNotifier) hands in the switches, the last application
// error and the client list.
namespace EventRules {

// In the order in which their texts appear in the mail.
enum class Event { Error, Update, Outdated };

// The check boxes of the "Events" group (section Events of config.ini).
struct Switches {
    bool error = false;
    bool update = false;
    bool outdated = false;
};

// Some registered client, connected or not, is older than the newest known
// version of its kind (the Wordlark client on Windows below NewAppVer, on
// Mac below NewAppVerMac, the third product below NewAppVerKTR). An unknown
// newest version (-1) makes no client older.
bool updateAvailable(const ClientList &list);
// The first connected client, in list order, whose version is too old for
// this console (ClientRules::isTooOldForConsole); nullptr when none.
const ClientRec *firstOutdatedConnected(const ClientList &list);

// What one check collected: the events that fired (in table order) and
// their texts, separated by an empty line.
struct Collected {
    QList<Event> fired;
    QString text;
    bool isEmpty() const { return fired.isEmpty(); }
};

// Every switched-on event whose condition holds. list may be nullptr (no
// client list: only the error event can fire).
Collected collect(const Switches &switches, const QString &lastError, const ClientList *list,
                  const ClientRules::TextSource &text);

// The mail of a check: text 187 with the collected texts, subject text 188.
QString eventMailBody(const QString &collected);
QString eventMailSubject();
// The test mail: subject text 189, body text 190.
QString testMailSubject();
QString testMailBody();

} // namespace EventRules
