// LoadPlayData over a one-million-line log generated at run time, with 100 forwarding keys.
// The log is generated, saved and freed (and the heap trimmed) before the baseline; then the
// .cap file is read into a CaptureLog as the main window's load does, and the replay loader
// runs over it. Reported relative to the .cap file size:
//   peak_over_file  = peak resident memory of the whole process since the baseline (reading
//                     the file and every load included) / file size
//   load_over_file  = extra peak memory during LoadPlayData / file size (the capture log is
//                     already in memory, as it is in the program)
//   read_over_file  = peak during the read alone / file size
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/cap_file.h"
#include "core/capture_log.h"
#include "core/record_text.h"
#include "replay/play_data.h"

namespace {

long ReadStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
  }
  return -1;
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

void BM_LoadPlayData(benchmark::State& state) {
  const std::string path = MakeLogFile(static_cast<std::size_t>(state.range(0)));
  double fileBytes = 0;
  {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    fileBytes = static_cast<double>(f.tellg());
  }
  ::malloc_trim(0);
  const long baseKb = ReadStatusKb("VmRSS");
  ResetPeak();

  scriv::CaptureLog log;
  log.replace(scriv::ReadLogFile(path));
  std::remove(path.c_str());
  const long readPeakKb = ReadStatusKb("VmHWM");
  long processPeakKb = readPeakKb;

  double loadPeak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      scriv::PlayData data;
      scriv::ForwardingLists fwd;
      fwd.EnabledFwd = true;
      fwd.ListLock = true;
      for (int i = 0; i < 100; ++i)
        fwd.FwdList.set(Address(i),
                        "10.1." + std::to_string(i / 50) + "." + std::to_string(i % 50 + 1));
      scriv::PlayDataLoader loader(data, fwd);
      loader.captureLog = &log.lines();
      const long rssBefore = ReadStatusKb("VmRSS");
      processPeakKb = std::max(processPeakKb, ReadStatusKb("VmHWM"));
      ResetPeak();
      state.ResumeTiming();
      if (!loader.LoadPlayData(true)) state.SkipWithError("load failed");
      state.PauseTiming();
      const long hwm = ReadStatusKb("VmHWM");
      processPeakKb = std::max(processPeakKb, hwm);
      loadPeak = std::max(loadPeak, (hwm - rssBefore) * 1024.0);
      benchmark::DoNotOptimize(data.lines.size());
      state.counters["playlines_over_file"] =
          static_cast<double>(data.lines.memoryBytes()) / fileBytes;
    }
    state.ResumeTiming();
  }
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["base_MB"] = baseKb * 1024.0 / 1e6;
  state.counters["read_over_file"] = readPeakKb * 1024.0 / fileBytes;
  state.counters["load_over_file"] = loadPeak / fileBytes;
  state.counters["peak_over_file"] = processPeakKb * 1024.0 / fileBytes;
  state.counters["lines"] = static_cast<double>(log.size());
  state.counters["log_over_file"] = static_cast<double>(log.lines().memoryBytes()) / fileBytes;
}
BENCHMARK(BM_LoadPlayData)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
