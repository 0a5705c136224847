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

    // owner identifies the installer, so that only it removes its sink.
    static void setSink(const void *owner, Sink sink);
    static void clearSink(const void *owner);
    static bool enabled();
    static void log(const QString &line);

    // The two start-up lines: "Wordlark Vantry <version> debug file" and a
    // separator of 72 hyphens.
    static QStringList headerLines(const QString &versionText);

    // A message of the data module's log event as the trace shows it:
    // prefixed by "ERROR: " when it reports an error.
    static QString dataModuleLine(const QString &message, bool isError);
};
