#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A numeric edit with an up-down control beside it. The value lives as text
// in the edit; steps grow with Ctrl (SpeedIncrement), Shift
// (ExtraSpeedIncrement) or both (SuperSpeedIncrement).
class TStdSpinEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TStdSpinEdit(QWidget *parent = nullptr);

    int Position() const;
    void setPosition(int value); // clamped; raises no OnChange by itself
    int Min() const { return fMin; }
    void setMin(int value);
    int Max() const { return fMax; }
    void setMax(int value);
    int DefaultValue() const { return fDefault; }
    void setDefaultValue(int value);
    int Increment = 1;
    int SpeedIncrement = 10;
    int ExtraSpeedIncrement = 100;
    int SuperSpeedIncrement = 1000;
    void setEditColor(const QColor &c);

    // One step up (+1) or down (-1) with the given modifiers.
    void step(int direction, Qt::KeyboardModifiers modifiers);
    // The increment for the modifiers.
    int incrementFor(Qt::KeyboardModifiers modifiers) const;

    QLineEdit *edit() const { return fEdit; }
    QToolButton *upButton() const { return fUp; }
    QToolButton *downButton() const { return fDown; }

Q_SIGNALS:
    void OnChange();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int clamp(qint64 v) const;
    void textChanged(const QString &text);

    QLineEdit *fEdit;
    QToolButton *fUp;
    QToolButton *fDown;
    int fMin = 0;
    int fMax = 2147483647;
    int fDefault = 0;
    bool fQuiet = false;
};
