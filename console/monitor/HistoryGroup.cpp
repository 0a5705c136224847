/*
 * Builds the history group's widgets on one grid and implements HistoryView so that
 * HistoryRetention can drive them: the statistics line in row 0, the count limit in row 1, the age
 * limit in row 2 and the note in row 3. Each limit line's check box, spin edit and Apply button
 * reach the retention through connected lambdas, and the retention writes back through the view
 * setters. The result box is one widget that showResult moves to the line of the last Apply.
 */
#include "HistoryGroup.h"

#include "AppIcons.h"
#include "FormTranslator.h"
#include "HistoryRetention.h"
#include "HistoryRules.h"
#include "StdSpinEdit.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Columns of the limit lines.
enum Column { CheckCol, LabelCol, EditCol, Label2Col, ApplyCol, RestCol };

} // namespace

// m_store is declared before m_retention, so it is built first and the retention receives a live
// pointer; destruction runs in reverse, removing the retention before the store.
HistoryGroup::HistoryGroup(TAnyDBData *dm, std::function<HistoryStore::Target()> target, QWidget *parent)
    : QGroupBox(HistoryRules::text(HistoryRules::GroupCaptionText), parent),
      m_store(std::make_unique<HistoryStore>(dm, std::move(target))),
      m_retention(std::make_unique<HistoryRetention>(this, m_store.get()))
{
    setObjectName(QStringLiteral("HistoryGroup"));
    FormTranslator::setTag(this, HistoryRules::GroupCaptionText);
    // A zero or negative dpi falls back to 96.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;

    m_grid = new QGridLayout(this);
    HistoryStatLbl = new QLabel(this);
    HistoryStatLbl->setObjectName(QStringLiteral("HistoryStatLbl"));
    // The statistics line spans all six columns.
    m_grid->addWidget(HistoryStatLbl, 0, CheckCol, 1, RestCol + 1);
    createRow(m_num, Limit::Count, "KeepNum", HistoryRules::KeepNumText, HistoryRules::KeepNumText2,
              HistoryRules::DefaultCount);
    createRow(m_days, Limit::Days, "KeepDays", HistoryRules::KeepDaysText, HistoryRules::KeepDaysText2,
              HistoryRules::DefaultDays);
    m_notStoredLbl = new QLabel(HistoryRules::text(HistoryRules::AgeLimitNotStoredText), this);
    m_notStoredLbl->setObjectName(QStringLiteral("NotStoredLbl"));
    FormTranslator::setTag(m_notStoredLbl, HistoryRules::AgeLimitNotStoredText);
    m_notStoredLbl->setWordWrap(true);
    m_notStoredLbl->hide();
    m_grid->addWidget(m_notStoredLbl, 3, CheckCol, 1, RestCol + 1);
    // The last column takes the spare width, keeping the limit lines at the left; row 4 takes the
    // spare height, keeping the rows at the top.
    m_grid->setColumnStretch(RestCol, 1);
    m_grid->setRowStretch(4, 1);

    // The result: the mark, and 2 to its right the text up to 2 before the
    // group's right edge.
    m_resultBox = new QWidget(this);
    m_resultBox->setObjectName(QStringLiteral("ResultBox"));
    auto *box = new QHBoxLayout(m_resultBox);
    // Integer arithmetic: 2 * 144 / 96 gives 3 at 144 dpi, and 2 * 120 / 96 gives 2 at 120 dpi.
    box->setContentsMargins(0, 0, 2 * dpi / 96, 0);
    box->setSpacing(2 * dpi / 96);
    OKImg = new QLabel(m_resultBox);
    OKImg->setObjectName(QStringLiteral("OKImg"));
    RemCountLbl = new QLabel(QStringLiteral("Removed 0 entries"), m_resultBox);
    RemCountLbl->setObjectName(QStringLiteral("RemCountLbl"));
    box->addWidget(OKImg);
    box->addWidget(RemCountLbl, 1);
    // The box is a child of the group but not in the grid until showResult places it.
    m_resultBox->hide();
}

HistoryGroup::~HistoryGroup() = default;

void HistoryGroup::createRow(LimitRow &r, Limit limit, const char *prefix, int labelText, int label2Text, int initial)
{
    const QString p = QString::fromLatin1(prefix);
    // The count limit takes row 1 and the age limit row 2, matching the note in row 3.
    r.row = limit == Limit::Count ? 1 : 2;
    r.check = new QCheckBox(this);
    r.check->setObjectName(p + QStringLiteral("Check"));
    r.label = new QLabel(HistoryRules::text(labelText), this);
    r.label->setObjectName(p + QStringLiteral("Lbl"));
    FormTranslator::setTag(r.label, labelText);
    // Clicking the label toggles the box.
    r.label->installEventFilter(this);
    r.edit = new TStdSpinEdit(this);
    r.edit->setObjectName(p + QStringLiteral("CountEdit"));
    r.edit->setMin(HistoryRules::MinLimit);
    r.edit->setMax(HistoryRules::MaxLimit);
    r.edit->setDefaultValue(initial);
    r.edit->setPosition(initial);
    r.label2 = new QLabel(HistoryRules::text(label2Text), this);
    r.label2->setObjectName(p + QStringLiteral("Lbl2"));
    FormTranslator::setTag(r.label2, label2Text);
    r.applyBtn = new QPushButton(HistoryRules::text(HistoryRules::ApplyText), this);
    r.applyBtn->setObjectName(p + QStringLiteral("ApplyBtn"));
    r.applyBtn->hide();
    // Keep the line's height when the button hides.
    QSizePolicy keep = r.applyBtn->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    r.applyBtn->setSizePolicy(keep);

    m_grid->addWidget(r.check, r.row, CheckCol);
    m_grid->addWidget(r.label, r.row, LabelCol);
    m_grid->addWidget(r.edit, r.row, EditCol);
    m_grid->addWidget(r.label2, r.row, Label2Col);
    m_grid->addWidget(r.applyBtn, r.row, ApplyCol);

    // limit is captured by value, so each line's signals name their own limit to the retention.
    connect(r.check, &QCheckBox::toggled, this, [this, limit] { m_retention->checkChanged(limit); });
    connect(r.edit, &TStdSpinEdit::OnChange, this, [this, limit] { m_retention->valueChanged(limit); });
    connect(r.applyBtn, &QPushButton::clicked, this, [this, limit] { m_retention->apply(limit); });
}

void HistoryGroup::readStatistics()
{
    m_retention->readStatistics();
}

void HistoryGroup::setStatisticsLine(const QString &text)
{
    HistoryStatLbl->setText(text);
}

bool HistoryGroup::isChecked(Limit limit) const
{
    return row(limit).check->isChecked();
}

void HistoryGroup::setChecked(Limit limit, bool checked)
{
    row(limit).check->setChecked(checked);
}

int HistoryGroup::value(Limit limit) const
{
    return row(limit).edit->Position();
}

void HistoryGroup::setValue(Limit limit, int value)
{
    row(limit).edit->setPosition(value);
}

void HistoryGroup::setApplyButton(Limit limit, bool visible, const QString &caption)
{
    QPushButton *b = row(limit).applyBtn;
    b->setText(caption);
    b->setVisible(visible);
}

void HistoryGroup::setLimitStorable(Limit limit, bool storable)
{
    // A disabled box also ignores clicks on its label, since eventFilter checks isEnabled.
    row(limit).check->setEnabled(storable);
    // Only the age limit is ever refused (Firebird), and the note says so.
    if (limit == Limit::Days)
        m_notStoredLbl->setVisible(!storable);
}

void HistoryGroup::showResult(Limit limit, bool failure, const QString &text)
{
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const int size = AppIcons::iconSize(dpi);
    OKImg->setPixmap(AppIcons::pixmap(failure ? QStringLiteral("MISC_ICON_1") : QStringLiteral("MISC_ICON_0"), size));
    OKImg->setProperty("failure", failure);
    RemCountLbl->setText(text);
    // Removing the box first keeps it in the grid only once. It is then placed over the limit's
    // Apply column and the rest column, where the hidden button keeps its space.
    m_grid->removeWidget(m_resultBox);
    m_grid->addWidget(m_resultBox, row(limit).row, ApplyCol, 1, RestCol - ApplyCol + 1);
    m_resultBox->show();
}

void HistoryGroup::hideResult()
{
    m_resultBox->hide();
}

bool HistoryGroup::confirmDeletion()
{
    QMessageBox box(QMessageBox::Question, HistoryRules::text(HistoryRules::ConfirmCaptionText),
                    HistoryRules::text(HistoryRules::ConfirmText), QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("HistoryConfirmation"));
    // No is the default, so pressing Enter deletes nothing.
    box.setDefaultButton(QMessageBox::No);
    // Only Yes confirms; any other way of closing the box gives false.
    return box.exec() == QMessageBox::Yes;
}

bool HistoryGroup::eventFilter(QObject *watched, QEvent *e)
{
    // Only a left-button release counts; presses and other buttons pass through to the base class.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        for (Limit limit : {Limit::Count, Limit::Days}) {
            LimitRow &r = row(limit);
            if (watched == r.label && r.check->isEnabled()) {
                // click() toggles the box and emits toggled, taking the same path to checkChanged
                // as a click on the box itself.
                r.check->click();
                // Returning true consumes the release, so the label does not handle it again.
                return true;
            }
        }
    }
    return QGroupBox::eventFilter(watched, e);
}

void HistoryGroup::hideEvent(QHideEvent *e)
{
    QGroupBox::hideEvent(e);
    // Another page was shown (a minimised window is no reason).
    if (!e->spontaneous())
        m_retention->hideResult();
}
