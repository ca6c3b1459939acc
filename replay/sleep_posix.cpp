#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>

#include "replay/replay_driver.h"

namespace scriv {

// The send thread's short steps (the last millisecond or so before a deadline) are slept on the
// monotonic clock itself (steady_clock is CLOCK_MONOTONIC here), absolute, with the lock
// released; the thread looks whether a command came when it wakes. A command meanwhile runs at
// once and waits at most the rest of the step (2 ms) for the thread to take its new deadline.
// A timed wait on the condition variable costs several futex calls per wake-up (its inner lock,
// the timeout path), and the thread wakes at least once per record. Longer waits stay on the
// condition variable, which a command ends at once.
bool WaitForStep(std::condition_variable_any& cv, std::unique_lock<TimingMutex>& lock,
                 std::chrono::steady_clock::time_point step, const std::function<bool()>& woken) {
#if !defined(__linux__)
  return cv.wait_until(lock, step, woken);  // steady_clock need not be CLOCK_MONOTONIC
#else
  if (woken()) return true;
  const auto left = step - std::chrono::steady_clock::now();
  if (left > std::chrono::milliseconds(2)) return cv.wait_until(lock, step, woken);
  if (left > std::chrono::nanoseconds(0)) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(step.time_since_epoch()).count();
    timespec at{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    lock.unlock();
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    lock.lock();
  }
  return woken();
#endif
}

void PrepareTimingThread() {
#ifdef PR_SET_TIMERSLACK
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  // The thread sleeps between records and sends a bounded batch when it wakes, so a low
  // real-time priority only shortens its wake-up latency. Without the privilege it stays as
  // it is.
  sched_param param{};
  param.sched_priority = 1;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// Priority inheritance: while the real-time send thread waits for the lock, its holder runs at
// the send thread's priority. Falls back to a plain mutex where the attribute is refused.
struct TimingMutex::Impl {
  pthread_mutex_t m;
};

TimingMutex::TimingMutex() : impl_(std::make_unique<Impl>()) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0 ||
      pthread_mutex_init(&impl_->m, &attr) != 0) {
    pthread_mutex_init(&impl_->m, nullptr);
  }
  pthread_mutexattr_destroy(&attr);
}

TimingMutex::~TimingMutex() { pthread_mutex_destroy(&impl_->m); }

void TimingMutex::lock() {
  const int rc = pthread_mutex_lock(&impl_->m);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "replay lock");
}

void TimingMutex::unlock() { pthread_mutex_unlock(&impl_->m); }

bool TimingMutex::try_lock() { return pthread_mutex_trylock(&impl_->m) == 0; }

}  // namespace scriv
