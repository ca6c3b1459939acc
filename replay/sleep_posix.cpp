#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <memory>
#include <system_error>

#include "replay/replay_driver.h"

namespace scriv {

bool WaitForStep(std::condition_variable_any& cv, std::unique_lock<TimingMutex>& lock,
                 std::chrono::steady_clock::time_point step, const std::function<bool()>& woken) {
  return cv.wait_until(lock, step, woken);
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
