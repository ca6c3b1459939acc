#pragma once
// A TimeSource that stands still until the test moves it, or moves on by a fixed step at every
// reading (a benchmark's stream of records).
#include <cstdint>

#include "core/time_source.h"

namespace scriv::test {

class FakeClock : public TimeSource {
 public:
  mutable std::int64_t now = 1'000'000'000'000;
  std::int64_t stepPerReading = 0;
  std::int64_t nowNanoseconds() const override { return now += stepPerReading; }
  void advanceSeconds(double s) { now += static_cast<std::int64_t>(s * 1e9); }
};

}  // namespace scriv::test
