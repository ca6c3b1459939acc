// The replay send thread on Windows. Its deadlines are absolute steady-clock times, as on Linux;
// the last stretch to each is slept on a high-resolution waitable timer (WaitForStep), the
// thread asks for the 1 ms system timer (timeBeginPeriod; the default tick is 15.6 ms) for as
// long as it runs, and for the time-critical priority so that it wakes first when its deadline
// comes.
#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "replay/replay_driver.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002  // Windows 10 1803 (winbase.h)
#endif

namespace scriv {

namespace {
// Holds the 1 ms timer period while the thread that asked for it lives.
struct TimerPeriod {
  bool held = timeBeginPeriod(1) == TIMERR_NOERROR;
  ~TimerPeriod() {
    if (held) timeEndPeriod(1);
  }
};

// A waitable timer of the thread's own, high resolution where the system has it (Windows 10
// 1803 and later), else an ordinary one, which the 1 ms timer period sharpens.
HANDLE StepTimer() {
  thread_local struct Timer {
    HANDLE handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS);
    Timer() {
      if (handle == nullptr) handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    ~Timer() {
      if (handle != nullptr) CloseHandle(handle);
    }
  } timer;
  return timer.handle;
}

}  // namespace

// A condition variable's timed wait on Windows ends on the millisecond tick (and a little after
// it), too coarse for sub-millisecond deadlines: the send thread sleeps the step on its
// high-resolution timer with the lock released (a command then waits at most one step, about
// 1 ms), then looks whether a command came.
bool WaitForStep(std::condition_variable_any& cv, std::unique_lock<TimingMutex>& lock,
                 std::chrono::steady_clock::time_point step, const std::function<bool()>& woken) {
  if (woken()) return true;
  const HANDLE timer = StepTimer();
  // The driver may ask for a long gap in one piece; here the thread still wakes at least once a
  // millisecond on its own timer (a long timed wait on the condition variable is coarse; under
  // Wine the replays of the session tests no longer ended in time with it). Returning before the
  // step only makes the driver look again.
  const auto now = std::chrono::steady_clock::now();
  step = std::min(step, now + std::chrono::milliseconds(1));
  const auto left = step - now;
  if (timer == nullptr || left > std::chrono::milliseconds(20))
    return cv.wait_until(lock, step, woken);
  if (left > std::chrono::nanoseconds(0)) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() / 100);  // relative
    if (due.QuadPart == 0) due.QuadPart = -1;
    if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      lock.unlock();
      WaitForSingleObject(timer, 50);  // bounded: the step is never longer than 20 ms
      lock.lock();
    }
  }
  return woken();
}

void PrepareTimingThread() {
  thread_local TimerPeriod period;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

// Windows' own locks boost a waiting thread's holder; a plain mutex serves.
struct TimingMutex::Impl {
  std::mutex m;
};
TimingMutex::TimingMutex() : impl_(std::make_unique<Impl>()) {}
TimingMutex::~TimingMutex() = default;
void TimingMutex::lock() { impl_->m.lock(); }
void TimingMutex::unlock() { impl_->m.unlock(); }
bool TimingMutex::try_lock() { return impl_->m.try_lock(); }

}  // namespace scriv
