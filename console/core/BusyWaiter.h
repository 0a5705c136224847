#pragma once

#include "DatabaseCalls.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>

class QEventLoop;

class QTimer;

// How the window's thread waits for a database call that runs on a worker
// (DatabaseCalls): the event loop keeps running (the window paints and answers), the
// user's input is held back (dropped, never replayed later), a busy cursor
// shows after CursorAfterMs and a small notice after NoticeAfterMs.
// Closing a window by its close box is refused while a call waits.
class BusyWaiter : public QObject, public DatabaseCalls::Waiter
{
    Q_OBJECT
public:
    static constexpr int CursorAfterMs = 100;
    static constexpr int NoticeAfterMs = 1000;

    explicit BusyWaiter(QObject *parent = nullptr);
    // Uninstalls itself when it is the gate's waiter.
    ~BusyWaiter() override;

    // Makes this the waiter of the window's thread: from now on its
    // database calls run on the gate's worker.
    void install();

    void wait(const std::function<bool()> &finished) override;
    void wake() override;

    // The notice while a call waits (tests).
    QLabel *notice() const { return m_notice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSigns();
    void clearSigns();

    QList<QEventLoop *> m_loops;
    int m_depth = 0;
    bool m_cursorSet = false;
    QTimer *m_signTimer;
    QElapsedTimer m_elapsed;
    QPointer<QLabel> m_notice;
};
