#pragma once

#include "HistoryStore.h"
#include "HistoryView.h"

#include <QGroupBox>

#include <memory>

class HistoryRetention;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class TStdSpinEdit;

// The history group of the Phrases page ("History:"): the statistics line,
// the count limit and the age limit, each with its check box, labels, spin
// edit and Apply button, and the result mark and text of the last Apply.
// The widgets present and forward; HistoryRetention decides.
class HistoryGroup : public QGroupBox, public HistoryView
{
    Q_OBJECT
public:
    // dm: the main data module (its ExecOnDB changes the phrase database);
    // target: where the phrase database is, read anew for every use.
    HistoryGroup(TAnyDBData *dm, std::function<HistoryStore::Target()> target, QWidget *parent = nullptr);
    ~HistoryGroup() override;

    HistoryRetention *retention() const { return m_retention.get(); }
    HistoryStore *store() const { return m_store.get(); }

    // The Phrases page became active.
    void readStatistics();

    // HistoryView
    void setStatisticsLine(const QString &text) override;
    bool isChecked(Limit limit) const override;
    void setChecked(Limit limit, bool checked) override;
    int value(Limit limit) const override;
    void setValue(Limit limit, int value) override;
    void setApplyButton(Limit limit, bool visible, const QString &caption) override;
    void setLimitStorable(Limit limit, bool storable) override;
    void showResult(Limit limit, bool failure, const QString &text) override;
    void hideResult() override;
    bool confirmDeletion() override;
    bool interfaceEnabled() const override { return isEnabled(); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    struct LimitRow {
        QCheckBox *check = nullptr;
        QLabel *label = nullptr;
        TStdSpinEdit *edit = nullptr;
        QLabel *label2 = nullptr;
        QPushButton *applyBtn = nullptr;
        int row = 0;
    };
    LimitRow &row(Limit limit) { return limit == Limit::Count ? m_num : m_days; }
    const LimitRow &row(Limit limit) const { return limit == Limit::Count ? m_num : m_days; }
    void createRow(LimitRow &r, Limit limit, const char *prefix, int labelText, int label2Text, int initial);

    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<HistoryRetention> m_retention;
    QGridLayout *m_grid = nullptr;
    QLabel *HistoryStatLbl = nullptr;
    LimitRow m_num;
    LimitRow m_days;
    QWidget *m_resultBox = nullptr;
    QLabel *OKImg = nullptr;
    QLabel *RemCountLbl = nullptr;
    // Under the limits: that the age limit deletes once (Firebird).
    QLabel *m_notStoredLbl = nullptr;
};
