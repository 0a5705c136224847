#pragma once

#include "SetupChoices.h"

#include <QString>

// The pages of the configuration wizard in the order they stand in the
// dialog: the server kind first, then the SQL Server welcome and driver
// pages, the server administrator, the console's administrator, the
// locations, the progress of the set-up run and the last page.
enum class TWizPage { Kind, Welcome, Driver, Sys, Admin, Path, Work, Finish };

// What the page rules look at.
struct TWizState
{
    TSetupServer server = TSetupServer::LocalMSSQL;
    bool windowsAuth = true;
    bool macCheck = false; // "My setup includes Mac installations"
};

// The page rules of the configuration wizard, without widgets. Each server
// kind shows only the pages it needs:
//   SQL Server     Kind, Welcome, Driver (skipped with Mac installations),
//                  Sys, Admin (local server with SQL authentication only),
//                  Path; Windows authentication goes from Driver to Path;
//   Firebird and MariaDB/MySQL servers  Kind, Sys, Admin, Path;
//   local Firebird files  Kind, Path;
// then Work (the set-up run) and Finish for all.
namespace WizardNavigation {

// The page "Next" goes to. Leaving the welcome page chooses the local SQL
// Server with SQL authentication when Mac installations are part of the
// setup and Windows authentication otherwise, so it changes state. From
// Finish it stays on Finish (the dialog closes).
TWizPage next(TWizPage from, TWizState &state);

// The page "Back" goes to: the page that "Next" came from, so a page the
// way forward skips is skipped backwards too. From Work and Finish it is
// the locations page, from which "Next" starts another run.
TWizPage previous(TWizPage from, const TWizState &state);

// The kind page's choices, in the order they stand on the page.
inline constexpr TSetupServer KindChoices[] = {TSetupServer::LocalMSSQL, TSetupServer::FirebirdServer,
                                               TSetupServer::MySQLServer, TSetupServer::FirebirdLocal};

// The kind page's choice that shows a server kind: both SQL Server kinds are
// the first choice (the driver page tells local from remote).
int kindChoice(TSetupServer server);

// A text of the wizard: its number in the language file and the English text
// for when the file has none.
struct TWizText
{
    int number = 0;
    QString english;
};

// What the administrator page of the server ("Sys") shows for a server kind
// (texts with number 0 stay as they are: files on this computer have no such page).
struct TSysPageRules
{
    TWizText intro;
    TWizText passwordLabel;
    bool userShown = false;      // only the password for SQL Server's sa and SYSDBA
    bool setupPassword = false;  // an empty password starts as the local server's set-up password
};
TSysPageRules sysPage(TSetupServer server);

// What the locations page shows for a server kind.
struct TPathPageRules
{
    TWizText intro;
    bool hostShown = false;   // host label (no host for files on this computer)
    bool hostSearch = false;  // the host is chosen from the local SQL Server search
    bool portShown = false;
    bool fileNames = false;   // the locations are files, not database names
    bool browse = false;      // the locations can be browsed for on this computer
    bool statistics = false;  // the kind has a statistics database
};
TPathPageRules pathPage(TSetupServer server);

// "Back" is shown on every page but the first.
bool prevVisible(TWizPage page);

// Text number of the "Next" caption: 242 ("Finish") on the last page, 241
// ("Next >>") on the others (243 after a failed run is the dialog's).
int nextCaption(TWizPage page);

} // namespace WizardNavigation
