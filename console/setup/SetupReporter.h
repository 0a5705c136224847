#pragma once

#include <QString>

// Where the set-up run reports its progress and its errors: the
// configuration wizard's progress page, or a test.
class SetupReporter
{
public:
    virtual ~SetupReporter() = default;

    // A progress line with its status number; Done marks the step finished
    // (status 100 is the last line and lets the user go on).
    virtual void DoStatus(const QString &S, int StatusId, bool Done) = 0;
    // A failed step: S is shown in an error box and the step's line is
    // marked failed; status -1 means the error was shown already, status -2
    // shows it without marking a line. "Next" then offers another run.
    virtual void DoError(const QString &S, int StatusId) = 0;
};
