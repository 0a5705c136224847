#pragma once

// Drives the configuration wizard through its widgets as a user would, and
// answers the message boxes that come up meanwhile.

#include "ConfigWiz.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace WizardDriver {

template <typename T>
T *child(const QObject *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

inline void click(const QObject *w, const char *name)
{
    child<QAbstractButton>(w, name)->click();
}

inline void type(const QObject *w, const char *name, const QString &text)
{
    QLineEdit *edit = child<QLineEdit>(w, name);
    edit->selectAll();
    edit->insert(text); // as typed: the edit's change signals fire
}

inline QString nextCaption(const QObject *w)
{
    return child<QPushButton>(w, "NextBtn")->text();
}

inline QStringList progressLines(const QObject *w)
{
    QStringList lines;
    const QListWidget *list = child<QListWidget>(w, "LogList");
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

// Answers every message box that comes up while it lives (the default
// button, or Yes for a question) and notes its text.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_seen << box->text();
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
        });
        m_timer.start();
    }
    QStringList seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    QTimer m_timer;
    QStringList m_seen;
};

} // namespace WizardDriver
