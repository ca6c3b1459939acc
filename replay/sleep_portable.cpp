#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "replay/play_loop.h"
#include "replay/replay_driver.h"

namespace scriv {

void SleepUntilSteady(std::int64_t deadlineNs) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
}

void PrepareTimingThread() {}

struct TimingMutex::Impl {
  std::mutex m;
};
TimingMutex::TimingMutex() : impl_(std::make_unique<Impl>()) {}
TimingMutex::~TimingMutex() = default;
void TimingMutex::lock() { impl_->m.lock(); }
void TimingMutex::unlock() { impl_->m.unlock(); }
bool TimingMutex::try_lock() { return impl_->m.try_lock(); }

}  // namespace scriv
