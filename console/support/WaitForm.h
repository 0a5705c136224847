#pragma once

#include <QWidget>

class LoadingAnimation;
class QLabel;

// A borderless progress window with the loading animation, for long
// database jobs: WorkBegin and WorkProgress match the data module's
// OnWorkBegin and OnWorkProgress.
class TWaitForm : public QWidget
{
    Q_OBJECT
public:
    explicit TWaitForm(QWidget *owner = nullptr);

    // A format with two integer placeholders: current and total.
    QString MessageText = QStringLiteral("%d / %d");
    int MinCount = 0;
    qint64 total() const { return fTotal; }

    LoadingAnimation *AnimImg = nullptr;
    QLabel *MsgLbl = nullptr;

    void WorkBegin(QObject *sender, qint64 count);
    void WorkProgress(QObject *sender, qint64 progress);

private:
    void showText(qint64 current);
    int scaled(int v) const;
    qint64 fTotal = 0;
};
