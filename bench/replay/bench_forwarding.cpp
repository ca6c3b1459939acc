// ForwardingRewriter::Rewrite alone, over lines shaped as the replay loader's forwarding pass
// meets them (bench_load's generated log): the time per line for a pass over a million lines.
//
//   bench_replay_forwarding [benchmark flags]
//
// Cases (the argument of each):
//   keys   0: 100 keys of one network ("192.168.0.1".."192.168.1.50"), the loader's case
//          1: the same keys and 100 of another network ("10.2.0.1".."10.2.1.50"): no start
//             shared by all keys
//   lines  the loader's lines (two addresses in most), or lines of another network's
//          addresses (no match)
// BM_RewriteCachedLines passes over the first thousand of the loader's lines again and again:
// the rewriter's own cost, without reading a million lines from memory.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "core/record_text.h"
#include "replay/forwarding.h"

namespace {

constexpr std::size_t kLines = 1'000'000;

std::string Address(const char* network, int i) {
  return network + std::to_string(i / 50) + "." + std::to_string(i % 50 + 1);
}

// bench_load's shapes: typing updates, committed lines and member announcements.
std::vector<std::string> MakeLines(const char* network) {
  std::vector<std::string> lines;
  lines.reserve(kLines);
  double t = 0;
  for (std::size_t i = 0; lines.size() < kLines; ++i) {
    t += 0.0037;
    const int who = static_cast<int>(i % 100);
    const std::string src = Address(network, who);
    const std::string tt = scriv::FormatTimeText(t);
    if (i % 500 == 0) {
      lines.push_back(tt + "," + src + ",6722," + src + "@[CM]@入力者" + std::to_string(who) +
                      "@[CM]@0@[CM]@1");
    } else if (i % 10 == 0) {
      lines.push_back(tt + "," + src + ",6711," +
                      scriv::EscapePayload("きょうは晴れです。明日は雨でしょう$改行$"));
    } else {
      lines.push_back(tt + "," + src + ",6721," + scriv::EscapePayload(src + ",きょうは晴れです"));
    }
  }
  return lines;
}

scriv::KeyValueList MakeList(bool twoNetworks) {
  scriv::KeyValueList list;
  for (int i = 0; i < 100; ++i) list.set(Address("192.168.", i), Address("10.1.", i));
  if (twoNetworks) {
    for (int i = 0; i < 100; ++i) list.set(Address("10.2.", i), Address("10.3.", i));
  }
  return list;
}

// Made once per process: the loader's lines and ones of a network no key is of.
const std::vector<std::string>& LoaderLines() {
  static const std::vector<std::string> lines = MakeLines("192.168.");
  return lines;
}

const std::vector<std::string>& UnmatchedLines() {
  static const std::vector<std::string> lines = MakeLines("172.16.");
  return lines;
}

void RunPass(benchmark::State& state, std::span<const std::string> lines) {
  scriv::ForwardingRewriter rewriter(MakeList(state.range(0) != 0));
  std::string out;
  std::size_t changed = 0;
  for (auto _ : state) {
    changed = 0;
    for (const std::string& line : lines) changed += rewriter.Rewrite(line, out) ? 1 : 0;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.counters["ns_per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["changed"] = static_cast<double>(changed);
}

void BM_RewriteLoaderLines(benchmark::State& state) { RunPass(state, LoaderLines()); }
BENCHMARK(BM_RewriteLoaderLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RewriteUnmatchedLines(benchmark::State& state) { RunPass(state, UnmatchedLines()); }
BENCHMARK(BM_RewriteUnmatchedLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RewriteCachedLines(benchmark::State& state) {
  RunPass(state, std::span<const std::string>(LoaderLines()).first(1000));
}
BENCHMARK(BM_RewriteCachedLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
