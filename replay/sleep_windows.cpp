// The replay send thread on Windows. Its waits are absolute steady-clock deadlines (the
// driver's condition variable, as on Linux); what Windows needs is a finer system timer: the
// default tick is 15.6 ms, so the thread asks for 1 ms (timeBeginPeriod) for as long as it
// runs, and for the time-critical priority so that it wakes first when its deadline comes.
#include <windows.h>
#include <timeapi.h>

#include <memory>
#include <mutex>

#include "replay/replay_driver.h"

namespace scriv {

namespace {
// Holds the 1 ms timer period while the thread that asked for it lives.
struct TimerPeriod {
  bool held = timeBeginPeriod(1) == TIMERR_NOERROR;
  ~TimerPeriod() {
    if (held) timeEndPeriod(1);
  }
};
}  // namespace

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
