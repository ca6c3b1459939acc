#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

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

}  // namespace scriv
