#pragma once

// The console as the program puts it together, started from a fresh profile
// (which sets up the embedded default), with the configuration wizard opened
// from the Phrases page's "Configure".

#include "../core/ConsoleFixture.h"
#include "ConsoleAssembly.h"
#include "WizardDriver.h"

#include <QTest>

#include <functional>

namespace WizardConsole {

// Clicks "Configure" and runs steps on the wizard while it is open (inside
// its modal loop). The wizard is cancelled afterwards if the steps left it
// open. Returns the wizard's result as the console took it: OK starts the
// configuration timer.
inline int runWizard(TscmMain &w, const std::function<void(TConfigWiz &)> &steps)
{
    QTimer::singleShot(0, &w, [&w, &steps] {
        TConfigWiz *wiz = w.findChild<TConfigWiz *>();
        if (!wiz)
            return;
        steps(*wiz);
        if (wiz->isVisible())
            wiz->reject();
    });
    QPushButton *configure = ConsoleFixture::child<QPushButton>(w, "ConfigBtn");
    if (!configure)
        return -1;
    configure->click();
    // The wizard is gone again; its result is what the console acted on.
    return w.findChild<QTimer *>(QStringLiteral("ConfigTimer"))->isActive() ? int(QDialog::Accepted)
                                                                             : int(QDialog::Rejected);
}

// Waits until the set-up run that the last "Next" started has ended (it
// works on a worker while the window goes on). False on time-out.
inline bool waitForRun(TConfigWiz &wiz, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&wiz] { return !wiz.runUnderWay(); }, timeoutMs);
}

// "Next" on the locations page (or "Try again"), and the run to its end.
inline bool runSetup(TConfigWiz &wiz)
{
    WizardDriver::click(&wiz, "NextBtn");
    return waitForRun(wiz);
}

// Goes through the pages of a server kind with a server administrator and
// the console's administrator, stopping on the locations page.
inline void toLocations(TConfigWiz &wiz, const char *kindRadio, const QString &sysUser, const QString &sysPassword,
                        const QString &admin, const QString &adminPassword)
{
    using namespace WizardDriver;
    click(&wiz, kindRadio);
    click(&wiz, "NextBtn");
    if (wiz.page() == TWizPage::Sys) {
        if (child<QLineEdit>(&wiz, "SysUsrEdit")->isVisibleTo(&wiz))
            type(&wiz, "SysUsrEdit", sysUser);
        type(&wiz, "SysPwdEdit", sysPassword);
        click(&wiz, "NextBtn");
    }
    if (wiz.page() == TWizPage::Admin) {
        type(&wiz, "UsrEdit", admin);
        type(&wiz, "PwdEdit", adminPassword);
        click(&wiz, "NextBtn");
    }
}

} // namespace WizardConsole
