#pragma once

#include "LastAppError.h"

#include <QApplication>

// The console's application object. An exception that leaves an event
// handler or a slot does not end the program: it is caught where the event
// loop delivers the event, kept as the last application error, and reported
// through applicationError() (queued, so the report runs after the failed
// handler has unwound).
class ConsoleApplication : public QApplication
{
    Q_OBJECT
public:
    ConsoleApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    const LastAppError &lastError() const { return m_lastError; }
    LastAppError &lastError() { return m_lastError; }

    // The application's instance, or nullptr when the process runs another
    // application class (tests).
    static ConsoleApplication *instance();

Q_SIGNALS:
    void applicationError(const QString &message);

private:
    void caught(const QString &message);

    LastAppError m_lastError;
};
