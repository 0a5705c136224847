/*
 * showPopup sets the flag; hidePopup emits popupClosed once, only when the flag was set, then
 * clears it.
 */
#include "HostComboBox.h"

HostComboBox::HostComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

void HostComboBox::showPopup()
{
    m_popupOpen = true;
    QComboBox::showPopup();
}

void HostComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (!m_popupOpen)
        return;
    m_popupOpen = false;
    Q_EMIT popupClosed();
}
