#pragma once

#include <QString>

// Intervals of the main window's timers and of the notifier's EventTimer.
// The shipped values are the ones below; tests may shorten any of them with
// the environment variable ZUB_TEST_TIMER_INTERVALS, a comma-separated list
// of "TimerName=ms" ("ReconnectTimer=500,UpdateClientsTimer=300"). Unknown
// names, missing or non-positive values keep the shipped interval.
namespace TimerIntervals {

constexpr int UpdateClientsTimer = 5000;
constexpr int ReconnectTimer = 30000;
constexpr int ConfigTimer = 1000;
constexpr int DelayTimer = 1000;
constexpr int SearchTimer = 500;
constexpr int UpdateInfoTimer = 50;
constexpr int CheckUpdatesTimer = 5000;
constexpr int EventTimer = 1800000;

// The interval to use for a timer: the test override when one is set for
// that name, else the shipped value.
int interval(const QString &timerName, int shipped);
// The same with an explicit override list (for checks of the parsing).
int interval(const QString &timerName, int shipped, const QString &overrides);

} // namespace TimerIntervals
