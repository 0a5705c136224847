#pragma once

class MonitorPage;
class TscmMain;

// Creates the Monitor page for a main window and wires it the way the
// console runs: refreshes held off during a connection attempt or an action
// that must not be interrupted, the main window's database error box, and the
// repair of the clients' rights with the stored administrator login. The
// window takes the page.
MonitorPage *installMonitorPage(TscmMain &mainWindow);
