/*
 * Keeps every status and error report that a set-up run sends through the two SetupReporter
 * overrides in one ordered list, so a headless test can check the sequence afterwards. steps()
 * turns that list into short strings, and lastError() finds the newest error text.
 */
#pragma once

// A SetupReporter for headless runs: keeps what the run reported, in order.

#include "SetupReporter.h"

#include <QList>
#include <QStringList>

class RecordingReporter : public SetupReporter
{
public:
    struct Report {
        int statusId;
        bool done;
        bool error;
        QString text;
    };

    void DoStatus(const QString &S, int StatusId, bool Done) override { reports.append({StatusId, Done, false, S}); }
    void DoError(const QString &S, int StatusId) override { reports.append({StatusId, false, true, S}); }

    // "2", "2 done", "4 error" ... in order.
    QStringList steps() const
    {
        QStringList out;
        for (const Report &r : reports)
            out << QString::number(r.statusId) + (r.done ? QStringLiteral(" done") : r.error ? QStringLiteral(" error")
                                                                                              : QString());
        return out;
    }
    QString lastError() const
    {
        // Scans from the end so the latest error wins; gives an empty string when no error was
        // reported.
        for (qsizetype i = reports.size() - 1; i >= 0; --i) {
            if (reports.at(i).error)
                return reports.at(i).text;
        }
        return QString();
    }

    QList<Report> reports;
};
