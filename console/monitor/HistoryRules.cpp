/*
 * Turns numbers into the texts and control states of the history group. There is no state: each
 * result depends only on the arguments and on the language behind textOr. text() hands textOr the
 * English wording as the fallback for each known number, and the statistics line, the removed
 * count and the failure texts are all built on it.
 */
#include "HistoryRules.h"

#include "TextFormat.h"

namespace HistoryRules {

QString text(int n)
{
    switch (n) {
    case GroupCaptionText: return textOr(n, QStringLiteral("History:"));
    case ConfirmCaptionText: return textOr(n, QStringLiteral("Confirmation"));
    case ConfirmText:
        return textOr(n, QStringLiteral("Older history entries beyond this limit are deleted now and cannot be "
                                        "restored. Continue?"));
    case NothingRemovedText: return textOr(n, QStringLiteral("No entries had to be removed."));
    case FailedText: return textOr(n, QStringLiteral("The history could not be cleaned up."));
    case RemovedText: return textOr(n, QStringLiteral("Removed %d entries"));
    case KeepNumText: return textOr(n, QStringLiteral("Keep only last"));
    case KeepNumText2: return textOr(n, QStringLiteral("entries"));
    case RemoveNowText: return textOr(n, QStringLiteral("Remove now"));
    case ApplyText: return textOr(n, QStringLiteral("Apply"));
    case KeepDaysText: return textOr(n, QStringLiteral("Keep only entries of the last"));
    case KeepDaysText2: return textOr(n, QStringLiteral("days"));
    case StatisticsText: return textOr(n, QStringLiteral("%d phrases have history, %d history entries in total"));
    case AgeLimitNotStoredText:
        return textOr(n, QStringLiteral("A Firebird phrase database stores no age limit: Remove now deletes the older "
                                        "entries once."));
    // An unknown number gets an empty fallback.
    default: return textOr(n, QString());
    }
}

QString statisticsLine(qint64 phraseCount, qint64 historyCount)
{
    // The phrase count is passed as the first argument and the history entry count as the second,
    // in the order the text expects.
    return formatText(text(StatisticsText), {QString::number(phraseCount), QString::number(historyCount)});
}

LimitDisplay fromOptions(int storedValue, bool changedByUser)
{
    LimitDisplay d;
    // Example: stored 90, not changed by the user, gives checked, showValue and value 90. If the
    // user changed it, the box is still ticked but the spin edit keeps the user's value. Stored 0
    // or less gives an unchecked box with nothing shown.
    d.checked = storedValue >= 1;
    d.showValue = d.checked && !changedByUser;
    d.value = storedValue;
    return d;
}

ApplyButton applyButton(bool checked, bool changed, qint64 historyCount)
{
    ApplyButton b;
    // The default ApplyButton is hidden, which is the state while the stored limit is in force.
    if (!changed && checked)
        return b;
    b.captionText = checked ? ApplyText : RemoveNowText;
    // With no history there is nothing to delete, so the button stays hidden whatever its caption.
    b.visible = historyCount > 0;
    return b;
}

Result result(int affectedRows, bool checked)
{
    Result r;
    // -1 counts as a failure whether or not the box was ticked.
    if (affectedRows == -1) {
        r.failure = true;
        r.text = text(FailedText);
    } else if (affectedRows == 0 && checked) {
        r.text = text(NothingRemovedText);
    } else {
        r.text = formatText(text(RemovedText), {QString::number(affectedRows)});
    }
    return r;
}

} // namespace HistoryRules
