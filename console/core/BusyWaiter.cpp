/*
 * Keeps the window's thread painting but deaf to input while a database call runs elsewhere.
 * wait() runs a nested event loop per call until its condition holds, and wake(), from any thread,
 * quits every such loop so each re-checks its own condition. Only the outermost wait installs the
 * application-wide input filter and starts the timer that first sets the busy cursor and later
 * shows the notice.
 */
#include "BusyWaiter.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

BusyWaiter::BusyWaiter(QObject *parent) : QObject(parent), m_signTimer(new QTimer(this))
{
    m_signTimer->setSingleShot(true);
    connect(m_signTimer, &QTimer::timeout, this, &BusyWaiter::showSigns);
}

BusyWaiter::~BusyWaiter()
{
    // Restoring the cursor and hiding the notice here covers a waiter destroyed in the middle of a
    // wait.
    DatabaseCalls::removeWaiter(this);
    clearSigns();
    delete m_notice;
}

void BusyWaiter::install()
{
    DatabaseCalls::gateWindowThread(this);
}

void BusyWaiter::wait(const std::function<bool()> &finished)
{
    // A call that has already finished returns at once, with no cursor, notice or filter.
    if (finished())
        return;
    QEventLoop loop;
    m_loops.append(&loop);
    // Nested waits share one filter, one timer and one elapsed count; the outermost wait starts
    // them and is the one that stops them.
    if (m_depth++ == 0) {
        qApp->installEventFilter(this);
        m_elapsed.start();
        m_signTimer->start(CursorAfterMs);
    }
    // A wake also ends this loop's exec when the call is not yet done, so the condition is tested
    // again and the loop re-entered.
    while (!finished())
        loop.exec();
    m_loops.removeOne(&loop);
    if (--m_depth == 0) {
        qApp->removeEventFilter(this);
        m_signTimer->stop();
        clearSigns();
    }
}

void BusyWaiter::wake()
{
    // Any thread; the loops are the main thread's.
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (QEventLoop *loop : std::as_const(m_loops))
                loop->quit();
        },
        Qt::QueuedConnection);
}

void BusyWaiter::showSigns()
{
    // The timer can fire after the last wait has ended; nothing is shown then.
    if (m_depth == 0)
        return;
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
    }
    const qint64 elapsed = m_elapsed.elapsed();
    // Example: the first firing comes at about 100 ms, sets the cursor and rearms for about 900
    // ms, and that second firing shows the notice.
    if (elapsed < NoticeAfterMs) {
        m_signTimer->start(int(NoticeAfterMs - elapsed));
        return;
    }
    if (!m_notice) {
        m_notice = new QLabel(tr("Waiting for the database server…"));
        m_notice->setObjectName(QStringLiteral("BusyNotice"));
        m_notice->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        m_notice->setMargin(12);
        m_notice->setFrameShape(QFrame::Box);
    }
    m_notice->adjustSize();
    // In the middle of the active window, else of the screen.
    QWidget *anchor = QApplication::activeWindow();
    // Example: an active window framed at 0,0 with size 800x600 and a 200x40 notice puts the
    // notice at 300,280; with neither a window nor a screen the notice keeps its own position.
    const QRect area = anchor ? anchor->frameGeometry()
                              : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                               : QRect());
    if (area.isValid())
        m_notice->move(area.center() - QPoint(m_notice->width() / 2, m_notice->height() / 2));
    m_notice->show();
}

void BusyWaiter::clearSigns()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    if (m_notice)
        m_notice->hide();
}

bool BusyWaiter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
        // Held back while the call waits; a click made now never runs later.
        return true;
    case QEvent::Close:
        // The close box: the window stays until the call has finished.
        if (event->spontaneous() && watched->isWidgetType()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
