#pragma once
// A driver for the send engine without an event loop (the command-line tool): sleeps to the
// engine's next absolute deadline, runs the due records, and repeats until replay stops or
// the caller asks to stop.
#include <atomic>
#include <cstdint>
#include <functional>

namespace scriv {

class ReplayEngine;

// Sleeps until a steady-clock time in nanoseconds (the clock of SteadyTimeSource()).
// On Linux: clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME), resumed after signals.
void SleepUntilSteady(std::int64_t deadlineNs);

// Makes the calling thread wake as close to its deadlines as the system allows: minimal timer
// slack and, where permitted, a low real-time priority (refused silently otherwise).
void PrepareTimingThread();

// Runs the engine until it stops playing or *stop becomes true (checked at least every
// pollNs nanoseconds). sleepUntil defaults to SleepUntilSteady; tests pass one that moves a
// fake clock.
void RunPlayLoop(ReplayEngine& engine, const std::atomic<bool>* stop = nullptr,
                 std::function<void(std::int64_t)> sleepUntil = {},
                 std::int64_t pollNs = 50'000'000);

}  // namespace scriv
