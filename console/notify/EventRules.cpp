/*
 * Decides which notification events fire and builds the texts of the event and test mails. collect
 * tests the error, update and outdated events in that order, each only when its switch is on, and
 * appends each one's text and event to the result. Each text is looked up by number in the
 * language data, with an English fallback, and its placeholders are filled in order.
 */
#include "EventRules.h"

#include "FTLanguage.h"
#include "TextFormat.h"
#include "VersionNumbers.h"

namespace EventRules {

namespace {

QString productName()
{
    return TFTLanguage::AppName;
}

// Text n with its placeholders filled; the English text when the language
// data has none.
QString text(int n, const QString &english, const QStringList &values)
{
    return formatText(textOr(n, english), values);
}

// A record with Prod 1 is compared with NewAppVerKTR, Prod 0 with OS 0 with NewAppVer, and Prod 0
// with OS 1 with NewAppVerMac. Any other product or OS is never counted as older.
bool olderThanNewest(const ClientRec &rec, const ClientRules::NewestVersions &newest)
{
    const int v = versionToInt(rec.Ver);
    if (rec.Prod == 1)
        return v < newest.NewAppVerKTR;
    if (rec.Prod == 0 && rec.OS == 0)
        return v < newest.NewAppVer;
    if (rec.Prod == 0 && rec.OS == 1)
        return v < newest.NewAppVerMac;
    return false;
}

} // namespace

bool updateAvailable(const ClientList &list)
{
    for (int i = 0; i < list.count(); ++i) {
        if (olderThanNewest(list.at(i), list.newest))
            return true;
    }
    return false;
}

const ClientRec *firstOutdatedConnected(const ClientList &list)
{
    for (int i = 0; i < list.count(); ++i) {
        const ClientRec &rec = list.at(i);
        if (rec.Connected && ClientRules::isTooOldForConsole(rec))
            return &rec;
    }
    return nullptr;
}

Collected collect(const Switches &switches, const QString &lastError, const ClientList *list,
                  const ClientRules::TextSource &textSource)
{
    Collected c;
    // The separator of two LineBreak characters goes only between texts, so a single event's text
    // stands alone and two events give text, separator, text.
    const auto add = [&c](Event event, const QString &line) {
        if (!c.text.isEmpty())
            c.text += QString(2, TFTLanguage::LineBreak);
        c.text += line;
        c.fired << event;
    };
    if (switches.error && !lastError.isEmpty())
        add(Event::Error,
            text(185, QStringLiteral("%s reported an error:\n%s"), {productName(), lastError}));
    // The text always names NewAppVer, even when the older client is a Mac or third-product
    // client.
    if (switches.update && list && updateAvailable(*list))
        add(Event::Update, text(186, QStringLiteral("A new client version is available: %s"),
                                {intToVersionText(list->newest.NewAppVer)}));
    if (switches.outdated && list) {
        // Only the first outdated connected client is named, however many there are.
        if (const ClientRec *rec = firstOutdatedConnected(*list)) {
            const QString name = ClientRules::displayName(*rec, ClientRules::isMasterClient(*rec, list->RootUID),
                                                          list->DoGlobalConfig, textSource);
            add(Event::Outdated, text(191, QStringLiteral("A client uses an outdated version: %s"), {name}));
        }
    }
    return c;
}

QString eventMailBody(const QString &collected)
{
    return text(187, QStringLiteral("The following events occurred:\n\n%s"), {collected});
}

QString eventMailSubject()
{
    return text(188, QStringLiteral("%s notification"), {productName()});
}

QString testMailSubject()
{
    return text(189, QStringLiteral("%s test e-mail"), {productName()});
}

QString testMailBody()
{
    return text(190, QStringLiteral("This is a test message from %s. The e-mail settings work."), {productName()});
}

} // namespace EventRules
