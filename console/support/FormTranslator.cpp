/*
 * Translates Qt object trees by numbers kept in a dynamic "tag" property, reading texts from a
 * TFTLanguage that the translator only references. Translate checks that a language is loaded,
 * then passes the target and each descendant to translateObject. That method filters through
 * skipped, sets any hint as the tool tip, and picks which text to replace by the object's kind.
 * TranslateAction reads an action's raw text itself to split off its hint. The free functions
 * build a translator over the process-wide instance for a single call.
 */
#include "FormTranslator.h"

#include "FTLanguage.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVariant>

namespace {

const char TagProperty[] = "tag";
const char RadioGroupProperty[] = "radioGroup";

} // namespace

FormTranslator::FormTranslator(const TFTLanguage &language)
    : m_lang(language)
{
}

int FormTranslator::tagOf(const QObject *object)
{
    if (!object)
        return 0;
    // A missing property gives an invalid QVariant whose conversion fails, hence 0.
    const QVariant v = object->property(TagProperty);
    bool ok = false;
    const int tag = v.toInt(&ok);
    return ok ? tag : 0;
}

void FormTranslator::setTag(QObject *object, int tag)
{
    if (object)
        object->setProperty(TagProperty, tag);
}

bool FormTranslator::skipped(const QObject *object, int tag) const
{
    return tag == m_lang.NoTransTag() || tag < 0 || m_lang.IsExcluded(object);
}

void FormTranslator::Translate(QObject *target) const
{
    // With no language data or no language chosen (a negative index), nothing is changed.
    if (!target || !m_lang.GetInstance() || m_lang.CurrentLanguage() < 0)
        return;

    translateObject(target);

    // Every object below the target, parents before their children.
    const QList<QObject *> children = target->findChildren<QObject *>();
    for (QObject *child : children)
        translateObject(child);
}

void FormTranslator::translateObject(QObject *object) const
{
    const int tag = tagOf(object);
    if (skipped(object, tag))
        return;

    auto *widget = qobject_cast<QWidget *>(object);
    if (widget) {
        // The hint is looked up for every widget that is not skipped, whatever its kind; an empty
        // hint keeps the existing tool tip.
        const QString hint = m_lang.GetHint(tag);
        if (!hint.isEmpty())
            widget->setToolTip(hint);
    }

    auto G = [&](int n, const QString &old) { return m_lang.GetCaption(n, old); };

    // Actions come first because a QAction is not a QWidget and would fall out at the widget test
    // below.
    if (auto *action = qobject_cast<QAction *>(object)) {
        // A menu item is left alone when the owner of its menu is excluded.
        const QObject *owner = action->parent();
        // For an item of a menu, the exclusion test looks at the menu's own parent, the form or
        // bar that holds it.
        if (qobject_cast<const QMenu *>(owner))
            owner = owner->parent();
        if (!m_lang.IsExcluded(owner))
            action->setText(G(tag, action->text()));
        return;
    }
    if (!widget)
        return;

    // The order of branches matters: QFileDialog and QMenu are windows too, so they must be tested
    // before the final isWindow case, and QRadioButton is caught by the QAbstractButton branch
    // with its own tag.
    if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
        dialog->setWindowTitle(G(tag, dialog->windowTitle()));
    } else if (auto *menu = qobject_cast<QMenu *>(widget)) {
        if (!m_lang.IsExcluded(menu->parent()))
            menu->setTitle(G(tag, menu->title()));
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        // A label with no text but a picture takes its translation as a tool tip, so the picture
        // is not replaced by words.
        if (label->text().isEmpty() && !label->pixmap().isNull())
            label->setToolTip(G(tag, label->toolTip()));
        else
            label->setText(G(tag, label->text()));
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(G(tag, button->text()));
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        edit->setText(G(tag, edit->text()));
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
        group->setTitle(G(tag, group->title()));
        if (group->property(RadioGroupProperty).toBool()) {
            // Items are numbered after the group: with tag 100 and three radio buttons they read
            // texts 101, 102 and 103.
            const QList<QRadioButton *> items = group->findChildren<QRadioButton *>();
            for (int i = 0; i < items.size(); ++i)
                items.at(i)->setText(G(tag + i + 1, items.at(i)->text()));
        }
    } else if (auto *slider = qobject_cast<QSlider *>(widget)) {
        slider->setToolTip(G(tag, slider->toolTip()));
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        // Unlike radio items, the first tab shares the widget's own number: tag 200 gives tabs
        // 200, 201, 202.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, G(tag + i, tabs->tabText(i)));
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, G(tag + i, combo->itemText(i)));
    } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(G(tag + i, list->item(i)->text()));
    } else if (widget->isWindow()) {
        // A form: its caption.
        widget->setWindowTitle(G(tag, widget->windowTitle()));
    }
}

void FormTranslator::TranslateAction(QAction *action) const
{
    if (!action || m_lang.CurrentLanguage() < 0)
        return;
    const int tag = tagOf(action);
    // Only positive tags are translated here, which is stricter than the skip test used by
    // Translate.
    if (tag <= 0)
        return;
    QString raw;
    if (!m_lang.ReadRaw(tag, &raw))
        return; // no text: the action keeps its built-in caption
    int hintNumber = -1;
    // SplitHint removes the "{HINT}n" part and reports n; an empty caption leaves the action's
    // text unchanged.
    const QString caption = TFTLanguage::PostProcess(TFTLanguage::SplitHint(raw, &hintNumber));
    if (!caption.isEmpty())
        action->setText(caption);
    if (hintNumber >= 0) {
        const QString hint = m_lang.TranslateStr(hintNumber);
        // The hint is set even when the looked-up text is empty.
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
}

void TranslateForm(QObject *target)
{
    // The temporary translator lives only for this call and holds a reference to the process-wide
    // instance.
    FormTranslator(TFTLanguage::instance()).Translate(target);
}

void TranslateAction(QAction *action)
{
    FormTranslator(TFTLanguage::instance()).TranslateAction(action);
}

void ShowLanguageErrorsInBoxes(TFTLanguage &language, QWidget *parent)
{
    // The QPointer turns null once the parent is destroyed, so later errors show in boxes without
    // a parent.
    language.setErrorSink([owner = QPointer<QWidget>(parent)](const QString &message) {
        QMessageBox::critical(owner.data(), TFTLanguage::AppName, message);
    });
}
