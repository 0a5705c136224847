#pragma once

#include <QWidget>

class QTimer;

// The "AJAXLOADER" animation: a ring of twelve spokes whose brightness runs
// round, drawn by our own code at any size (16, 24, 32, 48 or 64 by the
// screen's dpi).
class LoadingAnimation : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingAnimation(QWidget *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const;
    // Paused: the picture stays, the spokes stop running round.
    void pause();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer *fTimer;
    int fStep = 0;
};
