#pragma once

#include "BubblePlacement.h"

#include <QPainterPath>
#include <QWidget>

class QCheckBox;
class QLabel;

// A balloon-shaped help bubble pointing at a control: a rounded box in the
// info-background colour with a black one-pixel outline and a pointer on the
// side its position names. It closes when clicked, on Escape, or when it
// loses the focus while AutoHide is set.
class TBubbleHelpDlg : public QWidget
{
    Q_OBJECT
public:
    explicit TBubbleHelpDlg(QWidget *parent = nullptr);

    QLabel *MsgLbl = nullptr;
    QCheckBox *CheckBox = nullptr;
    bool AutoHide = true;
    BalloonPosition BalloonPosition_ = BalloonPosition::BottomLeft;
    static constexpr int BalloonIndent = 15;
    static constexpr int BalloonEllips = 5;

    int BALLOON_OFFSET() const { return scaled(5); }
    int scaledIndent() const { return scaled(BalloonIndent); }

    // Lays the bubble out for its current position.
    void layoutBubble();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    int scaled(int v) const;
    QPainterPath balloonPath() const;
};

// Shows the single help bubble at control (replacing one that is open).
void ShowBubbleHelp(QWidget *control, const QString &text, bool showCheckBox = false, int checkBoxTag = 777);
// Frees an open bubble; false while a bubble is being opened or closed.
bool CloseBubbleHelp();
// The open bubble, if any.
TBubbleHelpDlg *CurrentBubbleHelp();
