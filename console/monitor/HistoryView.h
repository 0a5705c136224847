#pragma once

#include "AnyDBDataU.h"

#include <QString>

// The controls of the history group as HistoryRetention drives them; the
// group widget implements it (tests may implement it without widgets).
class HistoryView
{
public:
    using Limit = TAnyDBData::THistoryLimit;

    virtual ~HistoryView() = default;

    virtual void setStatisticsLine(const QString &text) = 0;
    virtual bool isChecked(Limit limit) const = 0;
    // Sets the box; the view reports the change like a click, and the
    // retention ignores it while it sets boxes itself (SkipCheck).
    virtual void setChecked(Limit limit, bool checked) = 0;
    // The spin edit's value.
    virtual int value(Limit limit) const = 0;
    virtual void setValue(Limit limit, int value) = 0;
    virtual void setApplyButton(Limit limit, bool visible, const QString &caption) = 0;
    // Whether the database can keep the limit: when it cannot, its check box
    // is off and cannot be ticked (a tick would promise a limit that the
    // next reading takes back), and the group says that applying it deletes
    // once.
    virtual void setLimitStorable(Limit limit, bool storable) = 0;
    // The result mark and text on the limit's line, in place of its Apply button.
    virtual void showResult(Limit limit, bool failure, const QString &text) = 0;
    virtual void hideResult() = 0;
    // The question before a limit deletes history (text 434): true for Yes.
    virtual bool confirmDeletion() = 0;
    // Whether the user interface is enabled (a working registry connection).
    virtual bool interfaceEnabled() const = 0;
};
