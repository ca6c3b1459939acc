// Loading a one-million-line log generated at run time (never kept): the floor of reading the
// file's bytes once, the .cap load of the main window and the command-line tool (LoadLogFile,
// with its read report), the loaded log's lines copied once into a new store, and
// LoadPlayData from the loaded log with 100 forwarding keys (forwarding on, then off).
//
//   bench_replay_load [--lines=N] [--cap=FILE] [benchmark flags]
//     --cap=FILE  uses that file instead of a generated one (bench/analysis/gen_cap.py makes
//                 one of another shape); it is not removed. With a file given, the first run
//                 of each benchmark is a first load in a fresh process (no memory freed yet
//                 for the allocator to hand out again).
//
// Times: real time is wall time; CPU is the thread's user + system time.
// Memory counters of BM_LoadPlayData, relative to the .cap file size:
//   peak_over_file  = peak resident memory of the whole process since the baseline (reading
//                     the file and every load included) / file size
//   load_over_file  = extra peak memory during LoadPlayData / file size (the capture log is
//                     already in memory, as it is in the program)
//   read_over_file  = peak during the read alone / file size
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "core/cap_file.h"
#include "core/capture_log.h"
#include "core/codec.h"
#include "core/record_text.h"
#include "replay/play_data.h"

namespace {

std::string g_path;
double g_fileBytes = 0;

long ReadStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
  }
  return -1;
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

std::string Address(int i) {
  return "192.168." + std::to_string(i / 50) + "." + std::to_string(i % 50 + 1);
}

// Typing updates, committed lines, member announcements and a few header and mark records,
// written through the program's own .cap writer. Everything built here is freed on return.
std::string MakeLogFile(std::size_t lines) {
  scriv::CaptureLog log;
  log.append("0,0.0.0.0,2," + scriv::EscapePayload("記録日=2024/01/01 10:00:00"));
  log.append("0,0.0.0.0,2," + scriv::EscapePayload("記録Ch=1 Ch"));
  double t = 0;
  for (std::size_t i = 0; log.size() < lines; ++i) {
    t += 0.0037;
    const int who = static_cast<int>(i % 100);
    const std::string src = Address(who);
    const std::string tt = scriv::FormatTimeText(t);
    if (i % 500 == 0) {
      log.append(tt + "," + src + ",6722," + src + "@[CM]@入力者" + std::to_string(who) +
                 "@[CM]@0@[CM]@1");
    } else if (i % 10 == 0) {
      log.append(tt + "," + src + ",6711," +
                 scriv::EscapePayload("きょうは晴れです。明日は雨でしょう$改行$"));
    } else if (i % 20000 == 7) {
      log.append(tt + ",0.0.0.0,0,見出し");
    } else {
      log.append(tt + "," + src + ",6721," + scriv::EscapePayload(src + ",きょうは晴れです"));
    }
  }
  const std::string path = "/tmp/scriv_bench_replay_" + std::to_string(::getpid()) + ".cap";
  return scriv::SaveCapFile(log.lines(), path);
}

// The floor: the file's bytes read once into one buffer of the file's size (new each time,
// as a load needs one), nothing else.
void BM_ReadBytesOnce(benchmark::State& state) {
  std::size_t total = 0;
  for (auto _ : state) {
    const int fd = ::open(g_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("open failed");
    const auto size = static_cast<std::size_t>(g_fileBytes);
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.get() + got, size + 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.get());
    total = got;
  }
  state.counters["file_MB"] = static_cast<double>(total) / 1e6;
}
BENCHMARK(BM_ReadBytesOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The load of the main window and the command-line tool: every line decoded, split, checked
// for the report and kept.
void BM_LoadLogFile(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) {
    scriv::ReadReport report;
    n = scriv::LoadLogFile(g_path, report).size();
  }
  state.counters["lines"] = static_cast<double>(n);
}
BENCHMARK(BM_LoadLogFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// ReadCapFile without a report (the analysis reads its files so).
void BM_ReadCapFile(benchmark::State& state) {
  std::size_t n = 0;
  for (auto _ : state) n = scriv::ReadCapFile(g_path).size();
  state.counters["lines"] = static_cast<double>(n);
}
BENCHMARK(BM_ReadCapFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// What LoadPlayData cannot do without: the capture log's lines copied once into a new store
// (the play data list holds every line again; forwarding rewrites most of them).
void BM_CopyCaptureLog(benchmark::State& state) {
  scriv::CaptureLog log;
  log.replace(scriv::ReadLogFile(g_path));
  std::size_t n = 0;
  for (auto _ : state) {
    const scriv::LineStore copy = log.lines();
    n = copy.size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["lines"] = static_cast<double>(n);
}
BENCHMARK(BM_CopyCaptureLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoadPlayData(benchmark::State& state) {
  ::malloc_trim(0);
  const long baseKb = ReadStatusKb("VmRSS");
  ResetPeak();

  scriv::CaptureLog log;
  log.replace(scriv::ReadLogFile(g_path));
  const long readPeakKb = ReadStatusKb("VmHWM");
  long processPeakKb = readPeakKb;

  double loadPeak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      scriv::PlayData data;
      scriv::ForwardingLists fwd;
      fwd.EnabledFwd = state.range(0) != 0;
      fwd.ListLock = true;
      for (int i = 0; i < 100; ++i)
        fwd.FwdList.set(Address(i),
                        "10.1." + std::to_string(i / 50) + "." + std::to_string(i % 50 + 1));
      scriv::PlayDataLoader loader(data, fwd);
      loader.captureLog = &log.lines();
      // The steps' CPU times from the status texts: the replay length is worked out after
      // "時間計算中…", forwarding starts with its text (and builds the tables in the same pass
      // over the lines when no line's time field fails), and the load ends with "読み込み終了".
      double startCpu = 0, lengthCpu = 0, fwdCpu = 0, endCpu = 0;
      loader.hooks.setStatus = [&](const std::string& text) {
        const double now = ThreadCpuSeconds();
        if (text == "読み込み準備中…") startCpu = now;
        if (text == "時間計算中…") lengthCpu = now;
        if (text == "IPフォワーディング処理中…") fwdCpu = now;
        if (text == "読み込み終了") endCpu = now;
      };
      const long rssBefore = ReadStatusKb("VmRSS");
      processPeakKb = std::max(processPeakKb, ReadStatusKb("VmHWM"));
      ResetPeak();
      state.ResumeTiming();
      const double callCpu = ThreadCpuSeconds();
      if (!loader.LoadPlayData(true)) state.SkipWithError("load failed");
      const double returnCpu = ThreadCpuSeconds();
      state.PauseTiming();
      state.counters["call_ms"] = (returnCpu - callCpu) * 1e3;
      state.counters["to_prepare_ms"] = (startCpu - callCpu) * 1e3;
      state.counters["after_end_ms"] = (returnCpu - endCpu) * 1e3;
      state.counters["before_length_ms"] = (lengthCpu - startCpu) * 1e3;
      state.counters["length_ms"] = (fwdCpu - lengthCpu) * 1e3;
      state.counters["passes_ms"] = (endCpu - fwdCpu) * 1e3;
      const long hwm = ReadStatusKb("VmHWM");
      processPeakKb = std::max(processPeakKb, hwm);
      loadPeak = std::max(loadPeak, (hwm - rssBefore) * 1024.0);
      benchmark::DoNotOptimize(data.lines.size());
      state.counters["playlines_over_file"] =
          static_cast<double>(data.lines.memoryBytes()) / g_fileBytes;
    }
    state.ResumeTiming();
  }
  state.counters["file_MB"] = g_fileBytes / 1e6;
  state.counters["base_MB"] = baseKb * 1024.0 / 1e6;
  state.counters["read_over_file"] = readPeakKb * 1024.0 / g_fileBytes;
  state.counters["load_over_file"] = loadPeak / g_fileBytes;
  state.counters["peak_over_file"] = processPeakKb * 1024.0 / g_fileBytes;
  state.counters["lines"] = static_cast<double>(log.size());
  state.counters["log_over_file"] = static_cast<double>(log.lines().memoryBytes()) / g_fileBytes;
}
// Argument: forwarding on (1) or off (0).
BENCHMARK(BM_LoadPlayData)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::size_t lines = 1'000'000;
  bool generated = true;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--lines=", 8) == 0) {
      lines = std::strtoull(argv[i] + 8, nullptr, 10);
    } else if (std::strncmp(argv[i], "--cap=", 6) == 0) {
      g_path = argv[i] + 6;
      generated = false;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (generated) g_path = MakeLogFile(lines);
  {
    std::ifstream f(g_path, std::ios::binary | std::ios::ate);
    g_fileBytes = static_cast<double>(f.tellg());
  }
  {
    // The code page tables are built once per process: a cost of the first load in a
    // process, not of the file. Built here (or already by writing the generated log; then
    // 0 ms), so that every figure below is of the file alone.
    const double before = ThreadCpuSeconds();
    scriv::PrepareCp932();
    std::fprintf(stderr, "code page tables: %.1f ms CPU\n", (ThreadCpuSeconds() - before) * 1e3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (generated) std::remove(g_path.c_str());
  return 0;
}
