#include "Trace.h"

namespace {

Trace::Sink &sink()
{
    static Trace::Sink s;
    return s;
}

} // namespace

void Trace::setSink(Sink s)
{
    sink() = std::move(s);
}

void Trace::clearSink()
{
    sink() = nullptr;
}

bool Trace::enabled()
{
    return bool(sink());
}

void Trace::log(const QString &line)
{
    if (sink())
        sink()(line);
}

QStringList Trace::headerLines(const QString &versionText)
{
    return {QStringLiteral("Wordlark Vantry ") + versionText + QStringLiteral(" debug file"),
            QString(72, u'-')};
}
