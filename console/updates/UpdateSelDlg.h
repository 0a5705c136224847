#pragma once

#include "UpdateAnswer.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;

// The selection dialog of the update check: the console's logo on the left,
// the client channels on offer ("%s v%s": channel name, version) in a
// drop-down (a label instead when there is only one), and for the selected
// channel the rich text 482 (483 for the beta channel) with the version, the
// channel's name and the address of the change log. OK (result Accepted)
// downloads the selected channel's installer, Cancel does not.
class TUpdateSelDlg : public QDialog
{
    Q_OBJECT
public:
    TUpdateSelDlg(const UpdateAnswer &answer, const QList<int> &channels, int languageNumber,
                  QWidget *parent = nullptr);

    // The selected channel (-1 when none is offered).
    int selectedChannel() const;
    // The rich text shown for a channel.
    QString channelText(int channel) const;
    // The entry of a channel in the list.
    QString entryText(int channel) const;

    // The console's logo ("ZUBLOGO"), drawn at the given size.
    static QPixmap logo(int size);

private:
    void showChannelText();

    UpdateAnswer m_answer;
    QList<int> m_channels;
    int m_language;
    QLabel *LogoImg = nullptr;
    QLabel *MsgLbl = nullptr;
    QComboBox *SelUpdCombo = nullptr;
    QLabel *SelLbl = nullptr;
    QLabel *HTMLbl = nullptr;
    QPushButton *YesBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};
