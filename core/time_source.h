#pragma once
// The clock of the capture log's time base.
#include <cstdint>

namespace scriv {

// A monotonic clock in nanoseconds; tests substitute their own.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual std::int64_t nowNanoseconds() const = 0;
};
// std::chrono::steady_clock.
const TimeSource& SteadyTimeSource();

}  // namespace scriv
