#include "replay/replay_driver.h"

#include <algorithm>
#include <chrono>

#include "core/error_report.h"
#include "replay/replay_engine.h"

namespace scriv {

namespace {
// The engine's deadlines are steady-clock nanoseconds (SteadyTimeSource). The wait below is an
// absolute-deadline wait on CLOCK_MONOTONIC (futex with an absolute timeout), so time spent
// sending does not shift the next deadline.
constexpr std::chrono::microseconds kKeepWarm{1000};

std::chrono::steady_clock::time_point AsTimePoint(std::int64_t ns) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::nanoseconds(ns)));
}
}  // namespace

ReplayDriver::ReplayDriver(ReplayEngine& engine) : engine_(engine) {
  thread_ = std::thread([this] { Run(); });
}

ReplayDriver::~ReplayDriver() {
  {
    std::lock_guard<TimingMutex> lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ReplayDriver::playing() {
  return Read([](ReplayEngine& e) { return e.playing(); });
}

bool ReplayDriver::WaitStopped(std::int64_t timeoutNs) {
  std::unique_lock<TimingMutex> lock(mutex_);
  return stoppedCv_.wait_for(lock, std::chrono::nanoseconds(timeoutNs),
                             [this] { return !engine_.playing() || quit_; });
}

void ReplayDriver::Run() {
  PrepareTimingThread();
  std::unique_lock<TimingMutex> lock(mutex_);
  // An exception that escapes the engine (a hook, a send) is written to the system error log;
  // the replay stops with a status line and the thread waits for the next command. When even
  // stopping fails, the thread ends rather than fail over and over.
  for (;;) {
    const bool ended = RunGuarded(
        "replay send thread", [&] { Loop(lock); },
        [&] {
          owner_ = std::this_thread::get_id();
          struct Release {
            ReplayDriver* driver;
            ~Release() { driver->owner_ = std::thread::id(); }
          } release{this};
          if (engine_.playing()) engine_.Stop();
          if (engine_.hooks.setStatus) engine_.hooks.setStatus(kSendFailedStatus);
        });
    if (ended || quit_ || engine_.playing()) break;
    stoppedCv_.notify_all();
  }
  stoppedCv_.notify_all();
}

void ReplayDriver::Loop(std::unique_lock<TimingMutex>& lock) {
  while (!quit_) {
    if (!engine_.playing()) {
      stoppedCv_.notify_all();
      cv_.wait(lock, [this] { return quit_ || wake_; });
      wake_ = false;
      continue;
    }
    const auto deadline = engine_.NextDeadline();
    if (!deadline) {
      wake_ = false;
      continue;
    }
    // Sleep to the deadline, in steps of at most kKeepWarm; a command wakes us to recompute it.
    // An idle processor (above all a virtual one) can take milliseconds to wake up for a timer;
    // one that woke up less than a millisecond ago answers in tens of microseconds. The short
    // steps cost about 1 % of a core and cut the worst lateness severalfold.
    const auto due = AsTimePoint(*deadline);
    const auto step = std::min(due, std::chrono::steady_clock::now() + kKeepWarm);
    if (WaitForStep(cv_, lock, step, [this] { return quit_ || wake_; })) {
      wake_ = false;
      continue;
    }
    if (step < due) continue;
    owner_ = std::this_thread::get_id();
    struct Release {
      ReplayDriver* driver;
      ~Release() { driver->owner_ = std::thread::id(); }
    } release{this};
    engine_.RunDue();
    ++cycles_;
    if (!engine_.playing()) stoppedCv_.notify_all();
  }
}

}  // namespace scriv
