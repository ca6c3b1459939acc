// The send thread: sleeps to absolute deadlines, runs the due records, and takes stop and speed
// commands between sends. Real clock, recording sender.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <mutex>
#include <thread>

#include "core/codec.h"
#include "replay/play_data.h"
#include "replay/replay_driver.h"
#include "replay/replay_engine.h"
#include "tests/support/kept_reports.h"
#include "tests/support/recording_sender.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

struct Rig {
  explicit Rig(LineStore log)
      : captureLog(std::move(log)), loader(data, fwd), engine(data, sender) {
    loader.captureLog = &captureLog;
    ConnectLoaderToEngine(loader, engine);
    EXPECT_TRUE(loader.LoadPlayData(true));
    engine.options.mode = SendMode::Limited;
  }
  LineStore captureLog;
  PlayData data;
  ForwardingLists fwd;
  PlayDataLoader loader;
  test::RecordingSender sender;  // stamps with the steady clock
  ReplayEngine engine;
};

#ifndef _WIN32
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A long command (a load) right after another one: the idle send thread, woken by the first,
// must not burn a processor waiting for the lock the second holds (the kernel spins a waiter
// for a lock whose holder is running). Each long command keeps its processor busy for 50 ms.
TEST(ReplayDriver, AnIdleSendThreadWaitsForALongCommandWithoutSpinning) {
  Rig rig({"0.010,10.0.0.1,6711,one"});
  ReplayDriver driver(rig.engine);
  constexpr int kRounds = 20;
  constexpr auto kBusy = 50ms;
  const double before = ProcessCpuSeconds();
  for (int i = 0; i < kRounds; ++i) {
    driver.Command([](ReplayEngine&) {});
    driver.Command([&](ReplayEngine&) {
      const auto end = std::chrono::steady_clock::now() + kBusy;
      while (std::chrono::steady_clock::now() < end) {
      }
    });
  }
  const double used = ProcessCpuSeconds() - before;
  const double busy = std::chrono::duration<double>(kBusy).count() * kRounds;
  EXPECT_LT(used, busy * 1.5) << "process CPU " << used << " s for " << busy << " s of commands";
}
#endif

// An exception out of the engine on the send thread is reported, stops the replay with a
// status line, and leaves the thread ready for the next play (it used to end the process).
TEST(ReplayDriver, ExceptionOnTheSendThreadIsReportedAndStopsTheReplay) {
  test::KeptReports kept;
  Rig rig({"0.010,10.0.0.1,6711,one", "0.020,10.0.0.1,6711,two"});
  std::mutex statusMutex;
  std::vector<std::string> statuses;
  rig.engine.hooks.setStatus = [&](const std::string& s) {
    std::lock_guard lock(statusMutex);
    statuses.push_back(s);
  };
  bool fail = true;
  // A hook that throws after a send, on the send thread, under the lock.
  rig.engine.hooks.lateness = [&](std::int64_t) {
    if (fail) throw std::runtime_error("send failed");
  };
  ReplayDriver driver(rig.engine);
  driver.Command([](ReplayEngine& e) { e.Play(); });
  ASSERT_TRUE(driver.WaitStopped(5'000'000'000));
  EXPECT_FALSE(driver.playing());
  EXPECT_EQ(kept.Take(), (std::vector<std::string>{"replay send thread: send failed"}));
  {
    std::lock_guard lock(statusMutex);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), ReplayDriver::kSendFailedStatus);
  }
  // The next play runs to the end.
  driver.Command([&](ReplayEngine& e) {
    fail = false;
    e.SetPlayPos(0);
    e.Play();
  });
  ASSERT_TRUE(driver.WaitStopped(5'000'000'000));
  EXPECT_EQ(kept.Take().size(), 1u);
  const auto sent = rig.sender.Take();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().text, "two");
}

TEST(ReplayDriver, SendsOnTimeInOrderAndSleepsBetweenRecords) {
  Rig rig({"0.050,10.0.0.1,6711,one", "0.100,10.0.0.1,6711,two", "0.400,10.0.0.1,6711,three"});
  ReplayDriver driver(rig.engine);
  std::int64_t start = 0;
  driver.Command([&](ReplayEngine& e) {
    e.Play();
    start = e.clockStart();
  });
  ASSERT_TRUE(driver.WaitStopped(5'000'000'000));
  const auto sent = rig.sender.Take();
  ASSERT_EQ(sent.size(), 3u);
  const double times[] = {0.05, 0.1, 0.4};
  const char* texts[] = {"one", "two", "three"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i].text, texts[i]);
    const std::int64_t late = sent[i].at - (start + static_cast<std::int64_t>(times[i] * 1e9));
    EXPECT_GE(late, 0) << i;
    EXPECT_LT(late, 50'000'000) << i;  // generous: precision is measured by the bench
  }
  // One cycle per record and per whole second of replay time, nothing in between.
  EXPECT_LE(driver.cycles(), 6u);
  // Every cycle is timed; the send time is the engine's, three sends' worth.
  const CycleTimings timings = driver.cycleTimings();
  EXPECT_EQ(timings.wake.samples, driver.cycles());
  EXPECT_EQ(timings.send.samples, driver.cycles());
  EXPECT_EQ(timings.work.samples, driver.cycles());
  EXPECT_EQ(static_cast<std::int64_t>(timings.send.sumNs),
            driver.Read([](ReplayEngine& e) { return e.sendCallNanoseconds(); }));
}

TEST(DurationHistogram, BucketsQuantilesAndText) {
  DurationHistogram h;
  EXPECT_EQ(h.QuantileEdgeUs(0.5), 0);
  // Bucket 0: under 1 µs (negative durations too); bucket k: 2^(k-1) up to 2^k µs.
  for (std::int64_t ns : {-5, 0, 999, 1000, 1999, 2000, 3999, 1'000'000}) h.Add(ns);
  EXPECT_EQ(h.samples, 8u);
  EXPECT_EQ(h.counts[0], 3u);   // -5, 0, 999
  EXPECT_EQ(h.counts[1], 2u);   // 1000, 1999
  EXPECT_EQ(h.counts[2], 2u);   // 2000, 3999
  EXPECT_EQ(h.counts[10], 1u);  // 1 ms: 512..1024 µs
  EXPECT_EQ(h.maxNs, 1'000'000);
  EXPECT_EQ(h.QuantileEdgeUs(0.0), 1);
  EXPECT_EQ(h.QuantileEdgeUs(0.375), 1);
  EXPECT_EQ(h.QuantileEdgeUs(0.5), 2);
  EXPECT_EQ(h.QuantileEdgeUs(0.875), 4);
  EXPECT_EQ(h.QuantileEdgeUs(1.0), 1024);
  EXPECT_EQ(h.Describe(),
            "n=8 mean_us=126.2 p50_us<=2 p99_us<=1024 max_us=1000.0 "
            "hist_us=<1:3,<2:2,<4:2,<1024:1");
  // Hours land in the last bucket.
  h.Add(std::int64_t{3600} * 1'000'000'000);
  EXPECT_EQ(h.counts[DurationHistogram::kBuckets - 1], 1u);
}

TEST(ReplayDriver, StopAndSpeedCommandsActDuringTheSleep) {
  {
    Rig rig({"0.020,10.0.0.1,6711,a", "20.0,10.0.0.1,6711,b"});
    ReplayDriver driver(rig.engine);
    driver.Command([](ReplayEngine& e) { e.Play(); });
    // Until the first record is sent: the driver then sleeps towards the second, 20 s later.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (rig.sender.Take().empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    const auto t0 = std::chrono::steady_clock::now();
    driver.Command([](ReplayEngine& e) { e.Stop(); });
    EXPECT_TRUE(driver.WaitStopped(1'000'000'000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 200ms);
    const auto sent = rig.sender.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "a");
  }
  {
    // Doubling the speed halfway through a gap brings the next record forward.
    Rig rig({"0.100,10.0.0.1,6711,a", "1.100,10.0.0.1,6711,b"});
    ReplayDriver driver(rig.engine);
    std::int64_t start = 0;
    driver.Command([&](ReplayEngine& e) {
      e.Play();
      start = e.clockStart();
    });
    std::this_thread::sleep_for(600ms);  // replay time 0.6
    driver.Command([](ReplayEngine& e) { e.SetSpeed(200); });
    ASSERT_TRUE(driver.WaitStopped(5'000'000'000));
    const auto sent = rig.sender.Take();
    ASSERT_EQ(sent.size(), 2u);
    const double at = static_cast<double>(sent[1].at - start) / 1e9;
    EXPECT_GT(at, 0.80);  // 0.6 s + 0.5 s of replay time at double speed = 0.85 s
    EXPECT_LT(at, 0.95);
  }
}

}  // namespace
}  // namespace scriv
