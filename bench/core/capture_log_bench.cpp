// Capture log costs: appending as the log grows, and loading and saving a one-million-line
// .cap file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/cap_file.h"
#include "core/capture_log.h"
#include "core/record_text.h"
#include "core/crash_journal.h"
#include "core/codec.h"
#include "tests/support/fake_clock.h"

namespace {

using namespace scriv;

constexpr std::size_t kMillion = 1'000'000;

// A clock that moves on by 1.23 ms at every reading: each record gets its own time.
test::FakeClock StepClock() {
  test::FakeClock clock;
  clock.stepPerReading = 1'234'567;
  return clock;
}

std::string JapaneseText(std::mt19937& rng) {
  static const char* const kChars[] = {"あ", "い", "う", "字", "幕", "入", "力", "の",
                                       "を", "は", "カ", "タ", "日", "本", "語", "、",
                                       "。", "要", "約", "筆", "記", "ｱ",  "ｲ",  "①"};
  std::uniform_int_distribution<int> len(10, 40);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kChars) - 1);
  std::string s;
  for (int i = len(rng); i > 0; --i) s += kChars[pick(rng)];
  return s;
}

// Typical lines: "123.456789,192.168.0.12,6721,<10-40 Japanese characters>".
LineStore MakeLines(std::size_t n) {
  std::mt19937 rng(42);
  LineStore lines;
  double t = 0;
  for (std::size_t i = 0; i < n; ++i) {
    t += 0.012345;
    char head[64];
    std::snprintf(head, sizeof head, "%s,192.168.0.%u,67%02u,", FormatTimeText(t).c_str(),
                  static_cast<unsigned>(10 + i % 12), static_cast<unsigned>(11 + i % 3 * 5));
    lines.push_back(head + JapaneseText(rng));
  }
  return lines;
}

std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("scriv-bench-") + std::to_string(::getpid()) + "-" + name))
      .string();
}

// Cost of one append when the log already holds range(0) lines.
void BM_AppendAtSize(benchmark::State& state) {
  test::FakeClock clock = StepClock();
  CaptureLog log(clock);
  log.ResetTimeBase();
  log.setRecording(true);
  std::mt19937 rng(1);
  const std::string text = JapaneseText(rng) + ",\\";
  for (auto n = state.range(0); n > 0; --n) log.AppendCaptureRecord("192.168.0.12", 6721, text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(log.AppendCaptureRecord("192.168.0.12", 6721, text));
  }
  state.counters["lines"] = static_cast<double>(log.size());
}
// A fixed number of iterations keeps the log within 10% of the size under test.
BENCHMARK(BM_AppendAtSize)
    ->Arg(0)
    ->Arg(500'000)
    ->Arg(1'000'000)
    ->Iterations(50'000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kNanosecond);

// One million appends into an empty log, as a whole recording would do; with range(0) = 1 the
// log spills its text and index to a file in the temporary folder, as a recorder's does to its
// data folder.
void BM_AppendMillion(benchmark::State& state) {
  test::FakeClock clock = StepClock();
  std::mt19937 rng(1);
  const std::string text = JapaneseText(rng);
  const std::string folder = TempPath("spill");
  if (state.range(0)) std::filesystem::create_directories(folder);
  std::uint64_t spilled = 0;
  for (auto _ : state) {
    CaptureLog log(clock);
    if (state.range(0)) log.spillTo(folder);
    log.ResetTimeBase();
    log.setRecording(true);
    for (std::size_t i = 0; i < kMillion; ++i) log.AppendCaptureRecord("192.168.0.12", 6721, text);
    benchmark::DoNotOptimize(log.size());
    state.PauseTiming();
    spilled = log.lines().spilledBytes();
    log.clear();
    state.ResumeTiming();
  }
  if (state.range(0)) std::filesystem::remove_all(folder);
  state.counters["spilled_MB"] = static_cast<double>(spilled) / 1e6;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_AppendMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with the crash journal attached: the recording thread's part (the journal's writer
// thread encodes and writes on its own).
void BM_AppendMillionWithJournal(benchmark::State& state) {
  test::FakeClock clock = StepClock();
  std::mt19937 rng(1);
  const std::string text = JapaneseText(rng);
  const std::string folder = TempPath("journal");
  std::filesystem::create_directories(folder);
  for (auto _ : state) {
    CaptureLog log(clock);
    auto journal = CrashJournal::Create(folder, std::tm{});
    log.setJournal(journal.get());
    log.ResetTimeBase();
    log.setRecording(true);
    for (std::size_t i = 0; i < kMillion; ++i) log.AppendCaptureRecord("192.168.0.12", 6721, text);
    benchmark::DoNotOptimize(log.size());
    state.PauseTiming();
    log.setJournal(nullptr);
    journal->Remove();
    log.clear();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMillion));
}
BENCHMARK(BM_AppendMillionWithJournal)->Unit(benchmark::kMillisecond);

void BM_SaveCapMillion(benchmark::State& state) {
  const auto lines = MakeLines(kMillion);
  const std::string path = TempPath("save.cap");
  for (auto _ : state) SaveCapFile(lines, path);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveCapMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadCapMillion(benchmark::State& state) {
  const std::string path = TempPath("load.cap");
  SaveCapFile(MakeLines(kMillion), path);
  std::size_t n = 0;
  for (auto _ : state) n = ReadCapFile(path).size();
  state.counters["lines"] = static_cast<double>(n);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadCapMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// Load into the log as the main window does: read, then replace the log's lines.
void BM_LoadIntoLogMillion(benchmark::State& state) {
  const std::string path = TempPath("load2.cap");
  SaveCapFile(MakeLines(kMillion), path);
  CaptureLog log;
  for (auto _ : state) log.replace(ReadLogFile(path));
  state.counters["lines"] = static_cast<double>(log.size());
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadIntoLogMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
