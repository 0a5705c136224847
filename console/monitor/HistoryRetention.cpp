/*
 * Drives the history group of the phrase database. readStatistics fills the statistics line, the
 * storable flags, the check boxes and the spin edits from a fresh HistoryStore read, then updates
 * the Apply buttons. checkChanged and apply answer the user: a ticked box goes through apply,
 * which asks before deleting existing history, stores the limit, trims, shows the result in place
 * of the button and reads again. fSkipCheck is raised by a scoped rollback whenever the code sets
 * boxes itself, so the change reports the view sends back are ignored. The changed flags keep user
 * edits of the spin edits from being overwritten by a read, and m_resultShown hides one Apply
 * button while its result is on screen.
 */
#include "HistoryRetention.h"

#include "HistoryRules.h"
#include "HistoryStore.h"
#include "HistoryView.h"
#include "Trace.h"

#include <QScopedValueRollback>

namespace {

// Every loop over the limits goes through this array, so Count is always handled before Days.
constexpr TAnyDBData::THistoryLimit Limits[] = {TAnyDBData::THistoryLimit::Count, TAnyDBData::THistoryLimit::Days};

} // namespace

HistoryRetention::HistoryRetention(HistoryView *view, HistoryStore *store) : m_view(view), m_store(store) {}

void HistoryRetention::readStatistics()
{
    // A held-off read leaves every control and fHistoryCount as they were.
    if (m_heldOff && m_heldOff())
        return;
    // If no statistics come back, the count stays 0. That hides both Apply buttons and lets apply
    // skip the confirmation.
    fHistoryCount = 0;
    {
        // The rollback restores fSkipCheck when the block ends, so the setChecked calls inside
        // never reach apply through checkChanged. updateApplyButtons runs after the block.
        QScopedValueRollback<bool> skip(fSkipCheck, true);
        // An unreadable database leaves the line empty rather than showing
        // figures that may be out of date.
        m_view->setStatisticsLine(QString());
        for (Limit limit : Limits) {
            const bool storable = m_store->storable(limit);
            m_view->setLimitStorable(limit, storable);
            // A limit the database cannot keep is cleared before the read, so no tick is left from
            // an earlier driver.
            if (!storable)
                m_view->setChecked(limit, false);
        }
        const HistoryStore::Reading r = m_store->read();
        if (r.statistics) {
            m_view->setStatisticsLine(
                HistoryRules::statisticsLine(r.statistics->phraseCount, r.statistics->historyCount));
            fHistoryCount = r.statistics->historyCount;
        }
        if (r.limits) {
            for (Limit limit : Limits) {
                // Example: found with historyNum 50 gives Count 50, so the box is ticked and 50 is
                // shown unless the user edited it. Not found gives 0 for both limits, which clears
                // both boxes and leaves the spin edits as they are.
                const int stored = !r.limits->found       ? 0
                                   : limit == Limit::Count ? r.limits->historyNum
                                                           : r.limits->historyDays;
                const HistoryRules::LimitDisplay d = HistoryRules::fromOptions(stored, changed(limit));
                m_view->setChecked(limit, d.checked);
                if (d.showValue)
                    m_view->setValue(limit, d.value);
            }
        }
        // The error is only traced; whatever was read before the failing statement stays on
        // screen.
        if (!r.error.isEmpty())
            Trace::log(QStringLiteral("HistoryStatistics Error -> ") + r.error);
    }
    updateApplyButtons();
}

void HistoryRetention::checkChanged(Limit limit)
{
    // Box changes made by the program return here without storing anything.
    if (fSkipCheck)
        return;
    hideResult();
    if (m_view->isChecked(limit)) {
        apply(limit);
        return;
    }
    // Storing 0 makes the next read clear the box, since fromOptions ticks only values of 1 or
    // more. A failure is only traced.
    if (m_store->storeLimit(limit, 0) == -1)
        Trace::log(QStringLiteral("StoreHistoryLimit Error -> ") + m_store->lastError());
    updateApplyButtons();
}

void HistoryRetention::valueChanged(Limit limit)
{
    // Marking the value as changed makes applyButton show Apply even though the box is ticked.
    changed(limit) = true;
    hideResult();
}

void HistoryRetention::apply(Limit limit)
{
    // With the interface disabled nothing is stored, trimmed or shown.
    if (!m_view->interfaceEnabled())
        return;
    m_resultShown.reset();
    m_view->hideResult();
    // A limit the database cannot keep deletes once, as with its box clear.
    const bool checked = m_view->isChecked(limit) && m_store->storable(limit);
    const int value = m_view->value(limit);
    // An unchecked limit runs "Remove now": it trims once with the current spin value and stores
    // nothing.
    if (checked) {
        // The question is asked only when history exists. On No, the box is cleared quietly so
        // checkChanged does not store 0, and nothing is deleted.
        if (fHistoryCount > 0 && !m_view->confirmDeletion()) {
            setCheckedQuietly(limit, false);
            updateApplyButtons();
            return;
        }
        // A limit that cannot be stored is not reported on its own: the
        // deletion below shows whether the database could be changed.
        if (m_store->storeLimit(limit, value) == -1)
            Trace::log(QStringLiteral("StoreHistoryLimit Error -> ") + m_store->lastError());
    }
    // The trim runs even when storing the limit failed. Its result alone decides between the
    // failure text and the count.
    const int removed = m_store->trim(limit, value);
    if (removed == -1)
        Trace::log(QStringLiteral("TrimHistory Error -> ") + m_store->lastError());
    // Clearing the flag lets the next read show the stored value again.
    changed(limit) = false;
    // The result is set before updateApplyButtons so that this limit's button is hidden.
    m_resultShown = limit;
    updateApplyButtons();
    // Example: 0 rows removed with the box ticked gives text 468; 0 removed with the box clear
    // gives text 476 with 0; -1 gives text 469 with the failure mark.
    const HistoryRules::Result result = HistoryRules::result(removed, checked);
    m_view->showResult(limit, result.failure, result.text);
    // The new read brings fHistoryCount and the statistics line up to date after the deletion.
    readStatistics();
}

void HistoryRetention::hideResult()
{
    m_resultShown.reset();
    m_view->hideResult();
    updateApplyButtons();
}

void HistoryRetention::updateApplyButtons()
{
    for (Limit limit : Limits) {
        // With the box ticked and the value unchanged, the button is hidden; otherwise its caption
        // and visibility follow the box and fHistoryCount.
        HistoryRules::ApplyButton b = HistoryRules::applyButton(m_view->isChecked(limit), changed(limit), fHistoryCount);
        // The result of the last deletion sits in the button's place.
        if (m_resultShown == limit)
            b.visible = false;
        m_view->setApplyButton(limit, b.visible, HistoryRules::text(b.captionText));
    }
}

void HistoryRetention::setCheckedQuietly(Limit limit, bool checked)
{
    // The flag goes back to its earlier value when the function returns, even if it was already
    // set.
    QScopedValueRollback<bool> skip(fSkipCheck, true);
    m_view->setChecked(limit, checked);
}
