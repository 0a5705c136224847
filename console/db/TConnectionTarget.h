#pragma once

#include <QStringList>

// The settings of a data module's main connection as an opaque value: taken
// from one data module and opened by another (the client reader and the
// connection probe run on worker threads with modules of their own).
class TConnectionTarget
{
public:
    TConnectionTarget() = default;
    explicit TConnectionTarget(const QStringList &lines) : m_lines(lines) {}

    bool isEmpty() const { return m_lines.isEmpty(); }
    // "Name=Value" lines of the parameter list, for the data module only.
    const QStringList &lines() const { return m_lines; }

    bool operator==(const TConnectionTarget &o) const { return m_lines == o.m_lines; }

private:
    QStringList m_lines;
};
