// RunAnalysis over generated logs: typists taking turns in pairs, typing updates, commits,
// backspaces and erasures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <string>

#include "analysis/analysis_engine.h"

namespace {

std::deque<std::string> MakeLog(std::size_t lines, int typists) {
  std::deque<std::string> log;
  std::mt19937 rng(42);
  const char* words[] = {"こんにちは",   "今日は", "会議を", "始めます", "よろしく",
                         "お願いします", "資料の", "説明",   "について"};
  double t = 1;
  char buf[512];
  auto add = [&](const std::string& ip, int port, const std::string& payload) {
    std::snprintf(buf, sizeof buf, "%.3f,%s,%d,%s", t, ip.c_str(), port, payload.c_str());
    log.emplace_back(buf);
  };
  for (int k = 0; k < typists; ++k)
    add("192.168.0." + std::to_string(k + 1), 6722,
        "192.168.0." + std::to_string(k + 1) + "@[CM]@name" + std::to_string(k) + "@[CM]@x@[CM]@1");
  int pair = 0;
  while (log.size() < lines) {
    // A pair of typists works for a while, taking turns line by line.
    const int a = pair % typists, b = (pair + 1) % typists;
    ++pair;
    const int turns = 10 + static_cast<int>(rng() % 20);
    for (int turn = 0; turn < turns && log.size() < lines; ++turn) {
      const std::string ip = "192.168.0." + std::to_string((turn % 2 ? b : a) + 1);
      std::string text;
      const int steps = 3 + static_cast<int>(rng() % 5);
      for (int s = 0; s < steps; ++s) {
        text += words[rng() % 9];
        t += 0.3 + (rng() % 100) / 100.0;
        add(ip, 6721, ip + "@[CM]@" + text);
        if (rng() % 10 == 0) {  // backspace two characters
          text = text.substr(0, text.size() - 6);
          add(ip, 6721, ip + "@[CM]@" + text);
        }
      }
      if (rng() % 15 == 0) {
        add(ip, 6721, ip + "@[CM]@○消去○");
        continue;
      }
      if (rng() % 5 == 0) text += "。";
      t += 0.2;
      add(ip, 6711, text);
      add(ip, 6721, ip + "@[CM]@$改行$");
      if (rng() % 50 == 0) add(ip, 6723, "undo");
    }
    t += 5 + rng() % 20;
  }
  return log;
}

void BM_RunAnalysis(benchmark::State& state) {
  const auto made =
      MakeLog(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  const auto log = std::make_shared<const scriv::LineStore>(made.begin(), made.end());
  for (auto _ : state) {
    scriv::AnalysisEngine engine;
    scriv::ReadingCache cache;
    scriv::AnalysisInput in;
    in.playData = log.get();
    in.playDataOwner = log;  // as the command line and the window run it: no copy of the lines
    in.readingCache = &cache;
    benchmark::DoNotOptimize(engine.RunAnalysis(in));
    benchmark::DoNotOptimize(engine.cell(1, 2));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_RunAnalysis)
    ->Args({10000, 4})
    ->Args({100000, 6})
    ->Args({1000000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
