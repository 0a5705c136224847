/*
 * Holds one sink function for the process and the pointer of whoever installed it. log forwards to
 * the sink only when one is set, and clearSink removes it only for that same owner, so an earlier
 * owner's clear cannot drop a later installer's sink.
 */
#include "Trace.h"

namespace {

Trace::Sink &sink()
{
    static Trace::Sink s;
    return s;
}

const void *&sinkOwner()
{
    static const void *o = nullptr;
    return o;
}

} // namespace

void Trace::setSink(const void *owner, Sink s)
{
    sinkOwner() = owner;
    sink() = std::move(s);
}

void Trace::clearSink(const void *owner)
{
    if (sinkOwner() != owner)
        return;
    sinkOwner() = nullptr;
    sink() = nullptr;
}

bool Trace::enabled()
{
    return bool(sink());
}

void Trace::log(const QString &line)
{
    // An empty std::function tests false, so without a sink the line is discarded.
    if (sink())
        sink()(line);
}

QStringList Trace::headerLines(const QString &versionText)
{
    return {QStringLiteral("Wordlark Vantry ") + versionText + QStringLiteral(" debug file"),
            QString(72, u'-')};
}

QString Trace::dataModuleLine(const QString &message, bool isError)
{
    return isError ? QStringLiteral("ERROR: ") + message : message;
}
