#include <chrono>
#include <thread>

#include "replay/play_loop.h"

namespace scriv {

void SleepUntilSteady(std::int64_t deadlineNs) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
}

void PrepareTimingThread() {}

}  // namespace scriv
