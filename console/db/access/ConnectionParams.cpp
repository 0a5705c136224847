/*
 * Keeps connection parameters as ordered name and value pairs, searched one by one without regard
 * to case. Each entry is appended only by add, which replaces an existing name in place. So a name
 * appears at most once, and it keeps its first position and spelling.
 */
#include "ConnectionParams.h"

namespace {

bool isSecretName(const QString &name)
{
    // Substring match, so names such as "DBPassword" or "PWD" are masked too.
    return name.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}

} // namespace

ConnectionParams::ConnectionParams(std::initializer_list<QPair<QString, QString>> items)
{
    for (const auto &i : items)
        add(i.first, i.second);
}

void ConnectionParams::add(const QString &name, const QString &value)
{
    // A later "user_name" overwrites the value of "User_Name" and keeps the first spelling and
    // place.
    for (auto &i : m_items)
        if (i.first.compare(name, Qt::CaseInsensitive) == 0) {
            i.second = value;
            return;
        }
    m_items.append({name, value});
}

void ConnectionParams::addLine(const QString &nameEqualsValue)
{
    // Splits at the first "=", so "Password=a=b" keeps "a=b"; a line without "=" gets an empty
    // value.
    const qsizetype eq = nameEqualsValue.indexOf(u'=');
    if (eq < 0)
        add(nameEqualsValue, QString());
    else
        add(nameEqualsValue.left(eq), nameEqualsValue.mid(eq + 1));
}

void ConnectionParams::remove(const QString &name)
{
    m_items.removeIf([&](const QPair<QString, QString> &i) { return i.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool ConnectionParams::contains(const QString &name) const
{
    for (const auto &i : m_items)
        if (i.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ConnectionParams::value(const QString &name, const QString &def) const
{
    for (const auto &i : m_items)
        if (i.first.compare(name, Qt::CaseInsensitive) == 0)
            return i.second;
    return def;
}

QStringList ConnectionParams::toLines() const
{
    QStringList out;
    for (const auto &i : m_items)
        out << i.first + u'=' + i.second;
    return out;
}

QStringList ConnectionParams::toLogLines() const
{
    QStringList out;
    for (const auto &i : m_items)
        out << i.first + u'=' + (isSecretName(i.first) ? QStringLiteral("***") : i.second);
    return out;
}

int ConnectionParams::replyTimeoutSeconds() const
{
    bool ok = false;
    // "0", "-5", an empty value or "abc" all fall back to 20 seconds.
    const int seconds = value(QStringLiteral("ReplyTimeout")).trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : DefaultReplyTimeoutSeconds;
}

int ConnectionParams::stallTimeoutSeconds() const
{
    bool ok = false;
    // The same fallback applies here, to 600 seconds.
    const int seconds = value(QStringLiteral("StallTimeout")).trimmed().toInt(&ok);
    return ok && seconds > 0 ? seconds : DefaultStallTimeoutSeconds;
}
