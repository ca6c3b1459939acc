// The Replay window showing a large play data: the tables of 100 000 committed lines, as a
// recorded event of about a million datagrams gives. Each iteration is
// what the window does after a load or a mark edit: it refreshes its tables and paints once
// (offscreen). Reported:
//   rss_added_MB  = peak resident memory during the refreshes above the resident memory with
//                   the data already loaded and the tables empty
//   data_MB       = resident memory the play data itself took, for comparison
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "adapters/app_paths.h"
#include "core/capture_log.h"
#include "core/prompt.h"
#include "core/text.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_windows.h"

namespace {

constexpr int kRows = 100000;

long ReadStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

using NoPrompt = scriv::DecliningPrompt;  // the benchmark asks nothing

// A recording of kRows committed lines from eight typists, 0.35 s apart, as the capture log
// holds it; the Replay window loads its tables from it.
scriv::LineStore Recording() {
  scriv::LineStore log;
  const std::string text = "本日は晴天なり、ただいまマイクのテスト中です。";
  for (int i = 0; i < kRows; ++i) {
    const std::string t = scriv::FormatFixed(i * 0.35, 0, 3);
    log.push_back(t + ",10.0.0." + std::to_string(i % 8 + 1) + ",6711," + text + std::to_string(i));
  }
  return log;
}

void BM_PlayTablesRefresh(benchmark::State& state) {
  NoPrompt prompt;
  ScrivWindows windows(prompt, scriv::AppPaths::FromEnvironment());
  TTPlayWnd& p = *windows.TPlayWnd;
  p.resize(1000, 700);
  p.show();
  QCoreApplication::processEvents();

  const scriv::LineStore log = Recording();
  p.SetCaptureLog(&log);
  p.VBroadcastEnabled->setCheckState(Qt::Unchecked);  // individual: no broadcast address needed
  malloc_trim(0);
  const long before = ReadStatusKb("VmRSS");
  p.VReloadClick();
  QCoreApplication::processEvents();
  malloc_trim(0);
  const long loaded = ReadStatusKb("VmRSS");
  ResetPeak();
  for (auto _ : state) {
    p.RefreshTables();
    QCoreApplication::processEvents();  // one paint of the visible rows
  }
  const long peak = ReadStatusKb("VmHWM");
  state.counters["rss_added_MB"] = static_cast<double>(peak - loaded) / 1024.0;
  state.counters["data_MB"] = static_cast<double>(loaded - before) / 1024.0;
  state.counters["rows"] = static_cast<double>(p.Data().TimeList2.size());
}
BENCHMARK(BM_PlayTablesRefresh)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;  // the windows read and write their settings under HOME
  if (!home.isValid()) return 1;
  QDir(home.path()).mkpath("Documents");
  QDir::setCurrent(home.path());
  qputenv("HOME", home.path().toUtf8());
  qunsetenv("XDG_CONFIG_HOME");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
