#include <memory>
#include <mutex>

#include "replay/replay_driver.h"

namespace scriv {

bool WaitForStep(std::condition_variable_any& cv, std::unique_lock<TimingMutex>& lock,
                 std::chrono::steady_clock::time_point step, const std::function<bool()>& woken) {
  return cv.wait_until(lock, step, woken);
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
