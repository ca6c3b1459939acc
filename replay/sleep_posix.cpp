#include <cerrno>
#include <ctime>

#include "replay/play_loop.h"

namespace scriv {

void SleepUntilSteady(std::int64_t deadlineNs) {
  if (deadlineNs <= 0) return;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(deadlineNs / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadlineNs % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace scriv
