#pragma once

// The main window as the GUI tests start it: a start-up context whose
// settings and temporary files live in a folder of the test's own, and the
// first activation a desktop would send.

#include "StartupContext.h"
#include "TscmMain.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace ConsoleFixture {

inline StartupContext context(const QTemporaryDir &dir, const QStringList &args = {})
{
    StartupContext c;
    c.arguments = args;
    c.programFolder = dir.path();
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("cfg")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("TEMP"), dir.path());
    c.environment = env;
    return c;
}

// Shows the window and activates it the first time (which runs the
// connection step). False when the window did not come up or the first
// activation did not run.
inline bool activate(TscmMain &w)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    if (w.firstActivationPending()) {
        QEvent activation(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activation);
    }
    return !w.firstActivationPending();
}

// A console whose client registry is the Firebird database at location,
// with its phrase database beside it ("<location>.phrases"), logged in as the
// given administrator and closing without the question.
inline void useFirebirdRegistry(ConsoleSettings &s, const QString &location, const QString &user,
                                const QString &password)
{
    s.DBDriver = dtFirebird;
    s.DoOsAuth = false;
    s.LicenseDBLocation = location;
    s.PhrasesDBLocation = location + QStringLiteral(".phrases");
    s.AdminUserName = user;
    s.setAdminPassword(password);
    s.showCloseConfirm = false;
}

// A named child of the window (timers, actions, panels, fields), as a test
// reads it from the widget tree.
template <typename T>
T *child(const QObject &w, const char *name)
{
    return w.findChild<T *>(QString::fromLatin1(name));
}

// Notes and closes (rejects) every modal dialog that comes up while it
// lives: a test that expects none reports what came instead of waiting.
class DialogCloser
{
public:
    DialogCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                auto *box = qobject_cast<QMessageBox *>(d);
                m_seen << (box ? box->text() : d->windowTitle());
                d->reject();
            }
        });
        m_timer.start();
    }
    QString seen() const { return m_seen.join(u'|'); }

private:
    QTimer m_timer;
    QStringList m_seen;
};

} // namespace ConsoleFixture
