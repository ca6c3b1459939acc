#include "core/time_source.h"

#include <chrono>

namespace scriv {
namespace {

class SteadyClock final : public TimeSource {
 public:
  std::int64_t nowNanoseconds() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

const TimeSource& SteadyTimeSource() {
  static const SteadyClock clock;
  return clock;
}

}  // namespace scriv
