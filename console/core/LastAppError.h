#pragma once

#include <QString>

// The last application error: the message of the last exception that
// reached the event loop (and of the database errors the data module
// reports). The event check reads it for its error notification and clears
// it after a notification mail.
class LastAppError
{
public:
    void set(const QString &message) { m_text = message; }
    QString text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    void clear() { m_text.clear(); }

private:
    QString m_text;
};
