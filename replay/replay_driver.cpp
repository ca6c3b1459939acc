#include "replay/replay_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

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

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void DurationHistogram::Add(std::int64_t ns) {
  if (ns < 0) ns = 0;
  int bucket = 0;
  for (std::int64_t us = ns / 1000; us > 0 && bucket < kBuckets - 1; us >>= 1) ++bucket;
  ++counts[static_cast<std::size_t>(bucket)];
  ++samples;
  maxNs = std::max(maxNs, ns);
  sumNs += ns;
}

std::int64_t DurationHistogram::QuantileEdgeUs(double q) const {
  if (samples == 0) return 0;
  const auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(samples)));
  std::uint64_t seen = 0;
  for (int k = 0; k < kBuckets; ++k) {
    seen += counts[static_cast<std::size_t>(k)];
    if (seen >= std::max<std::uint64_t>(rank, 1)) return std::int64_t{1} << k;
  }
  return std::int64_t{1} << (kBuckets - 1);
}

std::string DurationHistogram::Describe() const {
  char head[160];
  std::snprintf(head, sizeof head,
                "n=%llu mean_us=%.1f p50_us<=%lld p99_us<=%lld max_us=%.1f hist_us=",
                static_cast<unsigned long long>(samples),
                samples ? static_cast<double>(sumNs / samples) / 1000.0 : 0.0,
                static_cast<long long>(QuantileEdgeUs(0.5)),
                static_cast<long long>(QuantileEdgeUs(0.99)), static_cast<double>(maxNs) / 1000.0);
  std::string out = head;
  bool first = true;
  for (int k = 0; k < kBuckets; ++k) {
    if (counts[static_cast<std::size_t>(k)] == 0) continue;
    char cell[48];
    std::snprintf(cell, sizeof cell, "%s<%lld:%llu", first ? "" : ",",
                  static_cast<long long>(std::int64_t{1} << k),
                  static_cast<unsigned long long>(counts[static_cast<std::size_t>(k)]));
    out += cell;
    first = false;
  }
  return out;
}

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

CycleTimings ReplayDriver::cycleTimings() {
  std::lock_guard<TimingMutex> lock(mutex_);
  return timings_;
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

namespace {

// The lock as the idle send thread takes it back after a wake-up: by trying, and sleeping a
// little between tries. A command may hold the lock for long (a load of a million lines), and
// the kernel lets a thread that waits for a priority-inheriting lock spin for as long as the
// holder runs: the idle thread would burn a processor for the whole load. Nothing is playing,
// so a fraction of a millisecond more before it looks at the next command costs nothing.
class PatientRelock {
 public:
  explicit PatientRelock(TimingMutex& m) : m_(m) {}
  void lock() {
    while (!m_.try_lock()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  void unlock() { m_.unlock(); }

 private:
  TimingMutex& m_;
};

}  // namespace

void ReplayDriver::Loop(std::unique_lock<TimingMutex>& lock) {
  PatientRelock idle(*lock.mutex());
  while (!quit_) {
    if (!engine_.playing()) {
      stoppedCv_.notify_all();
      // Released and taken back through `idle`; `lock` owns the mutex again on return.
      cv_.wait(idle, [this] { return quit_ || wake_; });
      wake_ = false;
      continue;
    }
    const auto deadline = engine_.NextDeadline();
    if (!deadline) {
      wake_ = false;
      continue;
    }
    // Sleep to the deadline; a command wakes us to recompute it. An idle processor (above all a
    // virtual one) can take milliseconds to wake up for a timer; one that woke up less than a
    // millisecond ago answers in tens of microseconds. So a long gap is slept in one piece up to
    // kKeepWarm before the deadline, and the rest in steps of at most kKeepWarm: two wake-ups
    // per gap, not one per millisecond (each costs tens of microseconds of processor time on a
    // virtual machine, as much as sending a datagram).
    const auto due = AsTimePoint(*deadline);
    const auto now = std::chrono::steady_clock::now();
    const auto step = due - now > kKeepWarm ? due - kKeepWarm : due;
    if (WaitForStep(cv_, lock, step, [this] { return quit_ || wake_; })) {
      wake_ = false;
      continue;
    }
    if (step < due) {
      ++timings_.keepWarmSteps;
      continue;
    }
    const std::int64_t woke = SteadyNs();
    owner_ = std::this_thread::get_id();
    struct Release {
      ReplayDriver* driver;
      ~Release() { driver->owner_ = std::thread::id(); }
    } release{this};
    const std::int64_t sendBefore = engine_.sendCallNanoseconds();
    engine_.RunDue();
    const std::int64_t sendNs = engine_.sendCallNanoseconds() - sendBefore;
    timings_.wake.Add(woke - *deadline);
    timings_.send.Add(sendNs);
    timings_.work.Add(SteadyNs() - woke - sendNs);
    ++cycles_;
    if (!engine_.playing()) stoppedCv_.notify_all();
  }
}

}  // namespace scriv
