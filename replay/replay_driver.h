#pragma once
// The send driver: a dedicated thread that sleeps to the engine's absolute deadlines and runs
// the due records, so that sending neither stutters with the user interface nor keeps it busy.
//
// The engine and its play data are guarded by one mutex, held only while the thread runs
// RunDue() and while a command (start, stop, seek, speed, a reload, an option change) runs.
// Commands wake the thread, which then takes the new deadline. The engine's hooks run on
// whichever thread holds the lock: hooks that touch windows must post to their own thread.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <mutex>
#include <thread>
#include <type_traits>

namespace scriv {

class ReplayEngine;

// Makes the calling thread wake as close to its deadlines as the system allows: minimal timer
// slack and, where permitted, a low real-time priority (refused silently otherwise).
void PrepareTimingThread();

// The lock between the send thread and the commands. Where the platform has it, the mutex
// lends the send thread's real-time priority to whoever holds it, so that a command (or a
// status read) holding it cannot be left waiting behind other busy programs while the send
// thread waits for it.
class TimingMutex {
 public:
  TimingMutex();
  ~TimingMutex();
  TimingMutex(const TimingMutex&) = delete;
  TimingMutex& operator=(const TimingMutex&) = delete;
  void lock();
  void unlock();
  bool try_lock();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The send thread's sleep to `step` (an absolute steady-clock time): returns early with true
// when `woken` holds after a notification of cv. For the short last step before a deadline the
// platform file may sleep on its own timer instead (Linux: clock_nanosleep on CLOCK_MONOTONIC,
// cheaper per wake-up; Windows: a high-resolution waitable timer, as its condition variable's
// timed wait is coarse), with the lock released, and look at `woken` when it returns.
bool WaitForStep(std::condition_variable_any& cv, std::unique_lock<TimingMutex>& lock,
                 std::chrono::steady_clock::time_point step, const std::function<bool()>& woken);

// A histogram of durations in power-of-two microsecond buckets: bounded whatever the length of
// the replay. Bucket 0 holds durations under 1 µs, bucket k those from 2^(k-1) up to 2^k µs;
// the last bucket holds everything longer.
struct DurationHistogram {
  static constexpr int kBuckets = 24;
  std::array<std::uint64_t, kBuckets> counts{};
  std::uint64_t samples = 0;
  std::int64_t maxNs = 0;
  long double sumNs = 0;
  void Add(std::int64_t ns);
  // The upper edge (µs) of the bucket that holds the quantile q (0..1); 0 when empty.
  std::int64_t QuantileEdgeUs(double q) const;
  // "n=… mean_us=… p50_us<=… p99_us<=… max_us=… hist_us=<1:n,<2:n,…" (empty buckets left out).
  std::string Describe() const;
};

// Where each send cycle's time goes, measured on the send thread with the steady clock: how late
// the thread woke for the cycle's deadline, the time spent inside the socket's send calls, and
// the rest of the cycle's work (parsing, encoding, displays, position). keepWarmSteps counts the
// intermediate wake-ups of long sleeps.
struct CycleTimings {
  DurationHistogram wake;
  DurationHistogram send;
  DurationHistogram work;
  std::uint64_t keepWarmSteps = 0;
};

class ReplayDriver {
 public:
  // The status line when the send thread met an unexpected failure and stopped the replay.
  static constexpr const char* kSendFailedStatus =
      "※再生の送信処理で異常が発生したため、再生を停止しました。";

  explicit ReplayDriver(ReplayEngine& engine);
  ~ReplayDriver();  // stops the thread (replay stops where it is)
  ReplayDriver(const ReplayDriver&) = delete;
  ReplayDriver& operator=(const ReplayDriver&) = delete;

  // Runs fn(engine) under the lock, between sends, and wakes the thread to take the engine's
  // new deadline. A command issued while the same thread already holds the lock (a loader or
  // engine hook that reaches back into the window) runs at once inside the outer one.
  template <class F>
  auto Command(F&& fn) -> std::invoke_result_t<F, ReplayEngine&> {
    if (owner_.load() == std::this_thread::get_id()) return fn(engine_);
    std::unique_lock lock(mutex_);
    owner_ = std::this_thread::get_id();
    struct Wake {
      ReplayDriver* driver;
      ~Wake() {
        driver->owner_ = std::thread::id();
        driver->wake_ = true;
        driver->cv_.notify_all();
      }
    } wake{this};
    return fn(engine_);
  }

  // Runs fn(engine) under the lock without waking the thread: for reads that change nothing
  // the deadline depends on (status, position, counters).
  template <class F>
  auto Read(F&& fn) -> std::invoke_result_t<F, ReplayEngine&> {
    if (owner_.load() == std::this_thread::get_id()) return fn(engine_);
    std::lock_guard<TimingMutex> lock(mutex_);
    return fn(engine_);
  }

  // Whether the engine is playing (read under the lock).
  bool playing();
  // Blocks until the engine stops playing; false when the timeout passes first.
  bool WaitStopped(std::int64_t timeoutNs);
  // Number of RunDue cycles so far (the idle test checks that nothing runs between records).
  std::uint64_t cycles() const { return cycles_; }
  // The timings of the cycles so far (read under the lock).
  CycleTimings cycleTimings();

 private:
  void Run();
  void Loop(std::unique_lock<TimingMutex>& lock);

  ReplayEngine& engine_;
  TimingMutex mutex_;
  std::atomic<std::thread::id> owner_{};  // the thread holding mutex_ for a command or a cycle
  std::condition_variable_any cv_;
  std::condition_variable_any stoppedCv_;
  bool wake_ = false;
  bool quit_ = false;
  std::uint64_t cycles_ = 0;
  CycleTimings timings_;
  std::thread thread_;
};

}  // namespace scriv
