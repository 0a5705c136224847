#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The ordered "Name=Value" parameter list that configures a connection
// ("DriverID=FB", "Server=...", "Database=...", "User_Name=...", "Password=...",
// "OSAuthent=Yes", "RoleName=...", "LoginTimeout=3", "OpenMode=...", "Encrypt=...",
// "SQLiteAdvanced=...", ...). Names compare without regard to case; order is kept.
class ConnectionParams
{
public:
    ConnectionParams() = default;
    ConnectionParams(std::initializer_list<QPair<QString, QString>> items);

    void add(const QString &name, const QString &value);   // appends, or replaces in place
    void set(const QString &name, const QString &value) { add(name, value); }
    void addLine(const QString &nameEqualsValue);           // "Name=Value"
    void remove(const QString &name);
    void clear() { m_items.clear(); }

    bool contains(const QString &name) const;
    QString value(const QString &name, const QString &def = QString()) const;
    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<QPair<QString, QString>> &items() const { return m_items; }

    // "Name=Value" lines in order.
    QStringList toLines() const;
    // The same for logs and traces: the value of "Password" (and any other name
    // containing "password" or "pwd") is replaced by "***".
    QStringList toLogLines() const;

    // How long one call may wait for a database server's answer before the
    // connection is given up as lost: "ReplyTimeout=" in seconds, else the
    // default. A frozen server must not hold the caller without bound.
    static constexpr int DefaultReplyTimeoutSeconds = 20;
    int replyTimeoutSeconds() const;
    // The same bound for long work (DbConnection::LongWork): how long one
    // call of it may go without an answer, "StallTimeout=" in seconds, else
    // the default.
    static constexpr int DefaultStallTimeoutSeconds = 600;
    int stallTimeoutSeconds() const;

    bool operator==(const ConnectionParams &o) const { return m_items == o.m_items; }

private:
    QList<QPair<QString, QString>> m_items;
};
