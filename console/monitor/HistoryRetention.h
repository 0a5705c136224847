#pragma once

#include "AnyDBDataU.h"

#include <QtGlobal>

#include <functional>
#include <optional>

class HistoryStore;
class HistoryView;

// What the history group does: reads the statistics and the stored limits,
// applies a limit (confirmation, stored limit, deletion, result, new
// statistics) and keeps the Apply buttons in step with the controls.
// Widget-free: the controls are behind HistoryView, the database behind
// HistoryStore. Main thread only.
class HistoryRetention
{
public:
    using Limit = TAnyDBData::THistoryLimit;

    HistoryRetention(HistoryView *view, HistoryStore *store);
    Q_DISABLE_COPY(HistoryRetention)

    // Reads are held off while this answers true (a connection attempt).
    void setReadGuard(std::function<bool()> heldOff) { m_heldOff = std::move(heldOff); }

    // Statistics line, check boxes and spin edits from the phrase database.
    void readStatistics();
    // A check box changed (nothing while the program sets it): ticked runs
    // apply(), cleared stores no limit.
    void checkChanged(Limit limit);
    // The user changed a spin edit.
    void valueChanged(Limit limit);
    // The Apply button (and a ticked box).
    void apply(Limit limit);
    // Another page was shown: the result mark and text go.
    void hideResult();

    qint64 historyCount() const { return fHistoryCount; }
    bool numChanged() const { return fNumChanged; }
    bool daysChanged() const { return fDaysChanged; }
    bool skipCheck() const { return fSkipCheck; }

private:
    void updateApplyButtons();
    bool &changed(Limit limit) { return limit == Limit::Count ? fNumChanged : fDaysChanged; }
    void setCheckedQuietly(Limit limit, bool checked);

    HistoryView *m_view;
    HistoryStore *m_store;
    std::function<bool()> m_heldOff;
    qint64 fHistoryCount = 0;
    bool fNumChanged = false;
    bool fDaysChanged = false;
    bool fSkipCheck = false;
    // The limit whose line shows the result mark and text.
    std::optional<Limit> m_resultShown;
};
