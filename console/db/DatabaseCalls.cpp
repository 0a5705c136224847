/*
 * Installs or clears the database call gate's waiter, and switches the gated backend on exactly
 * when a waiter is given.
 */
#include "DatabaseCalls.h"

#include "GatedBackend.h"

namespace DatabaseCalls {

void gateWindowThread(Waiter *waiter)
{
    GatedBackend::setEnabled(waiter != nullptr);
    DbCallGate::setWaiter(waiter);
}

void removeWaiter(Waiter *waiter)
{
    if (DbCallGate::waiter() == waiter)
        DbCallGate::setWaiter(nullptr);
}

bool windowThreadWaits()
{
    return DbCallGate::waiting();
}

} // namespace DatabaseCalls
