#pragma once

#include "ZubDbTypes.h"

#include <QString>

// The decisions of the connection supervisor, free of widgets and of the
// data module, so they can be checked on their own.
namespace ConnectDecisions {

// What the connection step does after one open of the registry database.
enum class OpenAction {
    Connected,          // 0: the connection is made
    RetryAsLicense2,    // 8 (first time): open "license2" instead, once
    AskUpgrade,         // 6 (upgrade not yet allowed): ask, Yes opens with the upgrade
    AskLoginAgain,      // 3: clear the password, show the login dialog in its retry form
    EndSilently,        // any failure while SkipDisconnect is set
    ReportNewerDatabase,// 5: the database is newer than this program
    RaiseError,         // anything else: text 427 + the kind text of the last error
};

// license2Tried: the "license2" retry was made already; upgradeAllowed: the
// open ran with the upgrade allowed already (a second 6 is then a failure).
OpenAction actionForOpenResult(int openResult, bool skipDisconnect, bool license2Tried, bool upgradeAllowed);

// The location with "license2" as its registry database name: the server part
// is kept, the database part's file name (or bare name) is replaced; a file
// keeps its folder and extension.
QString license2Location(const QString &location);

// Whether the login dialog is needed before an open.
bool needsLoginDialog(bool osAuth, const QString &userName, const QString &password);

// The reconnect timer's tick.
enum class ReconnectAction {
    Nothing,   // the interface is enabled: the connection is back
    Attempt,   // run the reload action (background attempt)
    Restart,   // start the timer again
};
ReconnectAction reconnectTickAction(bool uiEnabled, bool wizardOpen, bool dataModuleExists, bool connected,
                                    bool reloadEnabled);

// Text number of the kind of a database error (error box and connection
// step): native code 335545029 → 471; record locked → 453; unique or foreign
// key violated → 454; user or password invalid or expired → 455; server
// gone → 456; anything else → 452.
int kindTextNumber(TDBErrorKind kind, int nativeCode);

// The connection step's failure text: text 427, the kind text and, after two
// line breaks, what the server said (for example which database is missing);
// the cause is left out when there is none.
QString failureText(const QString &text427, const QString &kindText, const QString &cause);

} // namespace ConnectDecisions
