/*
 * Holds the pure decision functions of the connection step and the reconnect timer. They take
 * plain values and return an action or a text, so each can be called without widgets or the data
 * module.
 */
#include "ConnectDecisions.h"

#include "DbErrorTexts.h"
#include "SqlUtils.h"

namespace ConnectDecisions {

OpenAction actionForOpenResult(int openResult, bool skipDisconnect, bool license2Tried, bool upgradeAllowed)
{
    switch (openResult) {
    case 0:
        return OpenAction::Connected;
    case 3:
        return OpenAction::AskLoginAgain;
    case 6:
        // A second 6 after the upgrade was allowed, or an 8 after the license2 retry, falls
        // through to the general failure handling below.
        if (!upgradeAllowed)
            return OpenAction::AskUpgrade;
        break;
    case 8:
        if (!license2Tried)
            return OpenAction::RetryAsLicense2;
        break;
    default:
        break;
    }
    // skipDisconnect is checked before the newer-database case, so even a 5 ends silently while it
    // is set.
    if (skipDisconnect)
        return OpenAction::EndSilently;
    if (openResult == 5)
        return OpenAction::ReportNewerDatabase;
    return OpenAction::RaiseError;
}

QString license2Location(const QString &location)
{
    QString dbPart = location;
    const QString server = splitLocation(dbPart);
    const QString name = QStringLiteral("license2");
    const int slash = qMax(dbPart.lastIndexOf(u'/'), dbPart.lastIndexOf(u'\\'));
    const QString folder = dbPart.left(slash + 1);
    const QString file = dbPart.mid(slash + 1);
    const int dot = file.lastIndexOf(u'.');
    // dot > 0 keeps a name that only begins with a dot from counting as an extension. For example,
    // "/data/reg.fdb" gives "/data/license2.fdb", and a bare "reg" gives "license2".
    const QString ext = dot > 0 ? file.mid(dot) : QString();
    const QString newDb = folder + name + ext;
    return server.isEmpty() ? newDb : server + u':' + newDb;
}

bool needsLoginDialog(bool osAuth, const QString &userName, const QString &password)
{
    return !osAuth && (userName.isEmpty() || password.isEmpty());
}

ReconnectAction reconnectTickAction(bool uiEnabled, bool wizardOpen, bool dataModuleExists, bool connected,
                                    bool reloadEnabled)
{
    if (uiEnabled)
        return ReconnectAction::Nothing;
    // Whenever a precondition for an attempt is missing (wizard open, no data module, already
    // connected, reload disabled), the tick only restarts the timer.
    if (!wizardOpen && dataModuleExists && !connected && reloadEnabled)
        return ReconnectAction::Attempt;
    return ReconnectAction::Restart;
}

int kindTextNumber(TDBErrorKind kind, int nativeCode)
{
    return DbErrorTexts::kindTextNumber(kind, nativeCode);
}

QString failureText(const QString &text427, const QString &kindText, const QString &cause)
{
    const QString text = text427 + kindText;
    // The cause is trimmed, so one made only of blanks counts as none.
    return cause.trimmed().isEmpty() ? text : text + QStringLiteral("\n\n") + cause.trimmed();
}

} // namespace ConnectDecisions
