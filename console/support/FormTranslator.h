#pragma once

#include <QString>

class QAction;
class QObject;
class QWidget;
class TFTLanguage;

// Translates Qt widgets by their text numbers. A widget or action carries
// its number in the dynamic property "tag" (an int); objects without it,
// with the translator's NoTransTag or with a negative number are left alone,
// as are the translator's exclusions.
//
// What is translated, by kind (G(n, old) is GetCaption of n with the old
// text as fallback):
//   QMenu                                      title = G(tag, title)
//   QAction inside the walked tree             text = G(tag, text)
//   QLabel, QAbstractButton, QLineEdit         text = G(tag, text)
//   QGroupBox                                  title = G(tag, title)
//   QGroupBox with property "radioGroup" true  title = G(tag, title); its
//                                              radio buttons, in order, are
//                                              items: G(tag + i + 1, text)
//   QSlider, QLabel showing only a picture     tool tip = G(tag, tool tip)
//   QTabWidget                                 tab i = G(tag + i, tab text)
//   QComboBox, QListWidget                     item i = G(tag + i, item)
//   QFileDialog                                title = G(tag, title)
//   any other window (a form)                  window title = G(tag, title)
// Every translated widget whose text carries "{HINT}n" gets text n as its
// tool tip when that is not empty.
class FormTranslator
{
public:
    explicit FormTranslator(const TFTLanguage &language);

    // The target and everything below it in the object tree.
    void Translate(QObject *target) const;
    // Caption and, with "{HINT}n", the hint (tool tip and status tip).
    void TranslateAction(QAction *action) const;

    // The text number an object carries (0 without the property).
    static int tagOf(const QObject *object);
    static void setTag(QObject *object, int tag);
    // Names a control (its object name, which tests and layouts find it by)
    // and, for a tag above 0, gives it its text number.
    template <typename T>
    static T *named(T *object, const char *name, int tag = 0)
    {
        object->setObjectName(QString::fromLatin1(name));
        if (tag > 0)
            setTag(object, tag);
        return object;
    }

private:
    bool skipped(const QObject *object, int tag) const;
    void translateObject(QObject *object) const;

    const TFTLanguage &m_lang;
};

// The same through the process-wide translator.
void TranslateForm(QObject *target);
void TranslateAction(QAction *action);

// Shows the translator's failures ("Source Dll not Found!" and its kin) as
// error boxes over parent (none: on their own), captioned with the product
// name.
void ShowLanguageErrorsInBoxes(TFTLanguage &language, QWidget *parent = nullptr);
