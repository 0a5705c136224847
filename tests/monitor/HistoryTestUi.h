#pragma once

// Driving the history group through its widgets: its controls by name, and
// the answer to its confirmation (a real modal box, answered when it shows).

#include "HistoryGroup.h"
#include "StdSpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace HistoryTestUi {

template <typename T>
T *control(HistoryGroup &g, const char *name)
{
    T *w = g.findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Answers the next confirmation with button and counts the questions asked.
class QuestionAnswerer : public QObject
{
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton button) : m_button(button)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("HistoryConfirmation"))
                return;
            ++asked;
            defaultWasNo = box->defaultButton() == box->button(QMessageBox::No);
            text = box->text();
            box->button(m_button)->click();
        });
        m_timer.start();
    }
    int asked = 0;
    bool defaultWasNo = false;
    QString text;

private:
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

// Types a value into a limit's spin edit as a user does.
inline void typeValue(HistoryGroup &g, const char *editName, int value)
{
    QLineEdit *e = control<TStdSpinEdit>(g, editName)->edit();
    e->selectAll();
    QTest::keyClicks(e, QString::number(value));
}

// Clicks a limit's "Remove now" button (its box clear): it deletes without
// a question.
inline void clickRemoveNow(HistoryGroup &g, const char *buttonName)
{
    auto *apply = control<QPushButton>(g, buttonName);
    QVERIFY(!apply->isHidden());
    QCOMPARE(apply->text(), QStringLiteral("Remove now"));
    QuestionAnswerer no(QMessageBox::No);
    apply->click();
    QCOMPARE(no.asked, 0);
}

inline bool resultShown(HistoryGroup &g)
{
    return !control<QWidget>(g, "ResultBox")->isHidden();
}

inline bool failureMark(HistoryGroup &g)
{
    return control<QLabel>(g, "OKImg")->property("failure").toBool();
}

inline QString resultText(HistoryGroup &g)
{
    return control<QLabel>(g, "RemCountLbl")->text();
}

} // namespace HistoryTestUi
