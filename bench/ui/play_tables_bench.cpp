// The Replay window showing a large play data: 100 000 time list rows (every 50th a mark) and
// 100 000 input lines, as a recorded event of about a million datagrams gives. Each iteration is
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
#include "core/prompt.h"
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

std::string TimeText(int i) {
  const int ms = i * 350;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d\"%03d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  return buf;
}

void Fill(scriv::PlayData& d) {
  d.TimeList2.clear();
  d.TimeList2.resize(1);  // the title row
  d.InputLineList.clear();
  const std::string text = "本日は晴天なり、ただいまマイクのテスト中です。";
  for (int i = 0; i < kRows; ++i) {
    const std::string t = TimeText(i);
    if (i % 50 == 0) {
      d.TimeList2.push_back({"☆", t, "■↓■", "見出し" + std::to_string(i)});
    } else {
      d.TimeList2.push_back({"", t, "name" + std::to_string(i % 8 + 1), text + std::to_string(i)});
    }
    d.InputLineList.set(t, text + std::to_string(i));
  }
}

void BM_PlayTablesRefresh(benchmark::State& state) {
  NoPrompt prompt;
  ScrivWindows windows(prompt, scriv::AppPaths::FromEnvironment());
  TTPlayWnd& p = *windows.TPlayWnd;
  p.resize(1000, 700);
  p.show();
  QCoreApplication::processEvents();

  malloc_trim(0);
  const long before = ReadStatusKb("VmRSS");
  Fill(p.AnalysisData());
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
  state.counters["rows"] = kRows;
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
