#pragma once

#include <QString>

// What the existing-database check shows and asks. The console's dialogs
// implement it (ExistingDatabaseDialogs); tests implement it without any
// widget.
class ExistingDatabaseUi
{
public:
    virtual ~ExistingDatabaseUi() = default;

    // The database is newer than this program: a warning box (caption text 403).
    virtual void warnNewerDatabase(const QString &text) = 0;
    // The database is older: a Yes/No question (caption text 401); true for Yes.
    virtual bool askUpgrade(const QString &text) = 0;

    // The upgrade begins: the calling window is disabled and the progress
    // window gets its message, a format with two integer placeholders
    // (current and total).
    virtual void upgradeStarted(const QString &progressFormat) = 0;
    // The data module's progress of a long step (OnWorkBegin, OnWorkProgress).
    virtual void workBegin(qint64 total) = 0;
    virtual void workProgress(qint64 position) = 0;
    // The upgrade has ended, whatever its outcome: the progress window is
    // gone and the calling window enabled again.
    virtual void upgradeEnded() = 0;

    // An upgrade script failed; the upgrade goes on with its next step. A
    // box titled "Error" with an OK button.
    virtual void showScriptError(const QString &message) = 0;
    // The outcome of an upgrade: an information box, or an error box
    // (caption text 403).
    virtual void showUpgraded(const QString &text) = 0;
    virtual void showUpgradeFailed(const QString &text) = 0;
    // A database could not be read to check its version (read-only,
    // damaged, a wrong key, a refused login): an error box.
    virtual void showCheckFailed(const QString &text) = 0;
};
