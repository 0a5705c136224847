/*
 * Turns message numbers into custom event types offset from QEvent::User and posts them as events
 * carrying two integer parameters. Receivers recognise them with isPrivateMessage, which also
 * gives back the number.
 */
#include "PrivateMessage.h"

#include <QCoreApplication>

namespace {
// Message numbers ($0400 and up) sit above QEvent::User.
constexpr int Base = QEvent::User;
} // namespace

PrivateMessage::PrivateMessage(int number, qintptr wParam, qintptr lParam)
    : QEvent(typeFor(number)), fNumber(number), fWParam(wParam), fLParam(lParam)
{
}

QEvent::Type PrivateMessage::typeFor(int number)
{
    return QEvent::Type(Base + number);
}

bool PrivateMessage::isPrivateMessage(const QEvent *e, int *number)
{
    const int t = int(e->type());
    // Only numbers from 0x0400 to 0x7FFF count, so other user event types are not taken for
    // messages.
    if (t < Base + 0x0400 || t > Base + 0x7FFF)
        return false;
    if (number)
        *number = t - Base;
    return true;
}

void PrivateMessage::post(QObject *target, int number, qintptr wParam, qintptr lParam)
{
    // postEvent takes the heap event and deletes it after delivery.
    QCoreApplication::postEvent(target, new PrivateMessage(number, wParam, lParam));
}
