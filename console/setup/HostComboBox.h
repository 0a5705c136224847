#pragma once

#include <QComboBox>

// An editable combo box that tells when its list drops down and closes, so
// entries that arrive meanwhile can wait until the list is closed.
class HostComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit HostComboBox(QWidget *parent = nullptr);

    bool popupOpen() const { return m_popupOpen; }

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void popupClosed();

private:
    bool m_popupOpen = false;
};
