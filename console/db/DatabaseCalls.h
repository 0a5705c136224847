#pragma once

#include "DbCallGate.h"

// The console's side of keeping database calls off the window's thread (the
// access layer's call gate and silence watch): what the window installs at
// start and what it asks while it runs.
namespace DatabaseCalls {

using Waiter = DbCallGate::Waiter;

// From now on every connection made is gated, and calls made on the
// window's thread wait in waiter (nullptr: they run where they are made).
void gateWindowThread(Waiter *waiter);
// Takes waiter off when it is the one installed.
void removeWaiter(Waiter *waiter);
// Whether the window's thread waits for a database call right now.
bool windowThreadWaits();

} // namespace DatabaseCalls
