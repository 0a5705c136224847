/*
 * Wraps QApplication::notify in a try block, so an exception raised while an event is delivered is
 * stored as the last error and re-signalled on a later event-loop pass. The event then counts as
 * not handled.
 */
#include "ConsoleApplication.h"

#include <exception>

ConsoleApplication::ConsoleApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

ConsoleApplication *ConsoleApplication::instance()
{
    return qobject_cast<ConsoleApplication *>(QCoreApplication::instance());
}

bool ConsoleApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        caught(QString::fromUtf8(e.what()));
    } catch (...) {
        caught(QStringLiteral("Unknown exception"));
    }
    return false;
}

void ConsoleApplication::caught(const QString &message)
{
    m_lastError.set(message);
    QMetaObject::invokeMethod(this, [this, message] { Q_EMIT applicationError(message); }, Qt::QueuedConnection);
}
