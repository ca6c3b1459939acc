// The machine's own timer floor for the replay timing benchmark: sleeps to the same schedule
// as the replay (first K records of times.txt), the way the send thread does (SCHED_FIFO 1 where
// allowed, 1 ns timer slack, absolute CLOCK_MONOTONIC deadlines; a gap longer than 1 ms is
// slept up to 1 ms before the deadline in one piece, then to the deadline), sends nothing, and
// prints how late each wake-up was and the processor time the sleeping cost. Whatever lateness
// and processor time this shows, no sender that sleeps between records can go below here.
// usage: timer_floor TIMES_FILE K
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {
long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}
void SleepUntil(long long ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TIMES_FILE K\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  const long k = std::atol(argv[2]);
  std::vector<double> times;
  long index;
  double t;
  while (static_cast<long>(times.size()) < k && in >> index >> t) times.push_back(t);
  if (times.empty()) return 1;
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param param{};
  param.sched_priority = 1;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  const long long start = Now() + 100'000'000;
  std::vector<long long> late;
  late.reserve(times.size());
  for (double x : times) {
    const long long due = start + static_cast<long long>(x * 1e9);
    if (due - Now() > 1'000'000) SleepUntil(due - 1'000'000);
    SleepUntil(due);
    late.push_back(Now() - due);
  }
  std::sort(late.begin(), late.end());
  const auto pct = [&](double q) {
    return late[std::min(late.size() - 1, static_cast<size_t>(q * late.size()))] / 1e6;
  };
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const double cpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec +
                     use.ru_stime.tv_usec / 1e6;
  std::printf(
      "timer floor (%zu wake-ups, no sends): median %7.3f  p99 %7.3f  max %8.3f ms, "
      "cpu %.2f s user+sys\n",
      late.size(), pct(.5), pct(.99), late.back() / 1e6, cpu);
  return 0;
}
