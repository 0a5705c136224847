#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The console's debug trace. The main window installs its Debug page as the
// one sink when the trace is switched on ("-debug"); without a sink every call
// is a no-op. Lines carry no time stamp or prefix of their own. Main thread
// only; passwords never go here.
class Trace
{
public:
    using Sink = std::function<void(const QString &line)>;

    static void setSink(Sink sink);
    static void clearSink();
    static bool enabled();
    static void log(const QString &line);

    // The two start-up lines: "Wordlark Vantry <version> debug file" and a
    // separator of 72 hyphens.
    static QStringList headerLines(const QString &versionText);
};
