// The live graph following a running analysis: a run of the analysis alone against the same
// run started from the analysis window, whose graph takes every point of the chosen metric
// (送信回数: one point per committed line, all members plotted) while the run goes on.
//   BM_AnalysisAlone      the engine's run over the play data, no window
//   BM_AnalysisWithGraph  the window's run (worker thread, batched points, the chart updated
//                         on the window thread) until its result shows
// Both report wall time and the CPU time of the whole process (every thread): on a loaded
// machine the CPU times show the graph's cost best.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QXYSeries>
#include <memory>
#include <string>

#include "adapters/analysis_worker.h"
#include "adapters/app_paths.h"
#include "analysis/analysis_engine.h"
#include "core/prompt.h"
#include "core/text.h"
#include "replay/play_data.h"
#include "session/analyze_file.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_windows.h"

namespace {

// Eight typists taking turns: typing updates growing a line, then the committed line.
std::shared_ptr<const scriv::PlayData> Data(int lines) {
  auto d = std::make_shared<scriv::PlayData>();
  const std::string text = "本日は晴天なりただいまマイクのテスト中です";
  const std::size_t chars = scriv::Utf8Length(text);
  double t = 1;
  int typist = 0;
  std::size_t k = 0;
  while (static_cast<int>(d->lines.size()) < lines) {
    const std::string ip = "10.0.0." + std::to_string(typist + 1);
    const std::string tt = scriv::FormatFixed(t, 0, 3);
    if (k < chars) {
      d->lines.push_back(tt + "," + ip + ",6721," + ip + "@[CM]@" + scriv::CutChars(text, k + 1));
      ++k;
    } else {
      d->lines.push_back(tt + "," + ip + ",6711," + text + "。");
      k = 0;
      typist = (typist + 1) % 8;
    }
    t += 0.2;
  }
  d->PlayPosMax = static_cast<int>(t) + 1;
  return d;
}

void BM_AnalysisAlone(benchmark::State& state) {
  const auto data = Data(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scriv::AnalysisEngine engine;
    scriv::ReadingCache cache = data->readingCache;
    benchmark::DoNotOptimize(engine.Run(scriv::AnalysisInputFor(*data, cache)));
  }
}
BENCHMARK(BM_AnalysisAlone)->Arg(200000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

// The worker thread's run without the window (no graph): what the window's run costs beside it.
void BM_AnalysisWorkerOnly(benchmark::State& state) {
  const auto data = Data(static_cast<int>(state.range(0)));
  scriv::AnalysisWorker worker;
  long long batches = 0;
  QObject::connect(&worker, &scriv::AnalysisWorker::plotted, [&](const auto&) { ++batches; });
  for (auto _ : state) {
    QEventLoop ended;
    QObject::connect(&worker, &scriv::AnalysisWorker::finished, &ended, &QEventLoop::quit);
    QTimer::singleShot(120000, &ended, &QEventLoop::quit);
    worker.Start(std::make_unique<scriv::AnalysisEngine>(), data);
    ended.exec();
  }
  state.counters["batches"] = static_cast<double>(batches);
}
BENCHMARK(BM_AnalysisWorkerOnly)->Arg(200000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void BM_AnalysisWithGraph(benchmark::State& state) {
  const auto data = Data(static_cast<int>(state.range(0)));
  scriv::DecliningPrompt prompt;
  ScrivWindows windows(prompt, scriv::AppPaths::FromEnvironment());
  TAnalyzeWnd& w = *windows.AnalyzeWnd;
  w.show();
  w.SetPlayData(data);
  long long points = 0;
  for (auto _ : state) {
    w.PlayDataLoaded();  // no cached pairing: the same work as the run alone
    QEventLoop ended;
    QObject::connect(&w, &TAnalyzeWnd::RunEnded, &ended, &QEventLoop::quit);
    QTimer::singleShot(120000, &ended, &QEventLoop::quit);
    w.TntButton1Click();
    if (w.running()) ended.exec();
    points = 0;
    for (QAbstractSeries* s : w.graph()->series())
      if (auto* xy = qobject_cast<QXYSeries*>(s)) points += xy->count();
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_AnalysisWithGraph)->Arg(200000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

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
