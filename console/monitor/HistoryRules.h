#pragma once

#include <QString>
#include <QtGlobal>

// The rules of the history group on the Phrases page, without widgets: the
// range of the two limits, what the options row puts into the controls,
// when an Apply button shows and with which caption, and what the result of
// a deletion says. Texts come from the current language with the English
// wording as fallback.
namespace HistoryRules {

constexpr int MinLimit = 1;
constexpr int MaxLimit = 32767;
constexpr int DefaultCount = 50; // "Keep only last" ... "entries"
constexpr int DefaultDays = 90;  // "Keep only entries of the last" ... "days"

// Text numbers.
constexpr int GroupCaptionText = 130;
constexpr int ConfirmCaptionText = 401;
constexpr int ConfirmText = 434;
constexpr int NothingRemovedText = 468;
constexpr int FailedText = 469;
constexpr int RemovedText = 476;
constexpr int KeepNumText = 501;
constexpr int KeepNumText2 = 502;
constexpr int RemoveNowText = 503;
constexpr int ApplyText = 504;
constexpr int KeepDaysText = 510;
constexpr int KeepDaysText2 = 511;
constexpr int StatisticsText = 512;
// The age limit cannot be stored (Firebird): applying it deletes once.
constexpr int AgeLimitNotStoredText = 750;

// Text n of the current language, or its English wording.
QString text(int n);

// The statistics line: text 512 with the phrases that have history and the
// history entries in all.
QString statisticsLine(qint64 phraseCount, qint64 historyCount);

// One limit's controls after reading the options row: a stored value of 1
// or more ticks the box and, unless the user changed the spin edit, shows
// the value; below 1 clears the box.
struct LimitDisplay {
    bool checked = false;
    bool showValue = false;
    int value = 0;
};
LimitDisplay fromOptions(int storedValue, bool changedByUser);

// One limit's Apply button: hidden while the stored limit is in force (box
// ticked, spin edit unchanged); otherwise "Apply" (504) with the box ticked
// and "Remove now" (503) without, shown only when there is history.
struct ApplyButton {
    bool visible = false;
    int captionText = ApplyText;
};
ApplyButton applyButton(bool checked, bool changed, qint64 historyCount);

// The result of a deletion that affected the given rows (-1: failed): the
// failure mark and text 469; text 468 when nothing was removed under a
// ticked limit; else text 476 with the count.
struct Result {
    bool failure = false;
    QString text;
};
Result result(int affectedRows, bool checked);

} // namespace HistoryRules
