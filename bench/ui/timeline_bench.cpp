// The timeline view over a recorded event of 1 000 000 datagrams (generated here): eight
// typists over about eight hours, typing updates and committed lines. Reported:
//   BM_TimelineBuild       the drawing's model ("作図"), once per iteration
//   BM_TimelinePaintFrame  one frame of a 1200-pixel-wide chart, offscreen, scrolled on by a
//                          page at each frame (argument: pixels per second 1, 10, 300; the
//                          characters written for the "DrawCap" variants); 60 frames a second
//                          leave 16.7 ms a frame
//   BM_TimelineClickSeek   a click on the chart: the replay session's seek over the loaded
//                          1 000 000-line play data, through the window's wiring
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <string>

#include "adapters/app_paths.h"
#include "core/prompt.h"
#include "core/text.h"
#include "replay/play_data.h"
#include "session/replay_session.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_view.h"
#include "ui/Scriv_windows.h"

namespace {

constexpr int kLines = 1000000;
constexpr int kFrameWidth = 1200;

// Typing updates growing a line character by character, then the committed line; the typists
// take turns. About 0.03 s between datagrams: 30 000 s of replay.
scriv::LineStore Recording() {
  scriv::LineStore log;
  const std::string text = "本日は晴天なりただいまマイクのテスト中です";
  const std::size_t chars = scriv::Utf8Length(text);
  double t = 1;
  int typist = 0;
  std::size_t k = 0;
  while (static_cast<int>(log.size()) < kLines) {
    const std::string ip = "10.0.0." + std::to_string(typist + 1);
    const std::string tt = scriv::FormatFixed(t, 0, 3);
    if (k < chars) {
      log.push_back(tt + "," + ip + ",6721," + ip + "@[CM]@" + scriv::CutChars(text, k + 1));
      ++k;
    } else {
      log.push_back(tt + "," + ip + ",6711," + text + "。");
      k = 0;
      typist = (typist + 1) % 8;
    }
    t += 0.03;
  }
  return log;
}

const scriv::LineStore& TheLog() {
  static const scriv::LineStore log = Recording();
  return log;
}

std::shared_ptr<const scriv::PlayData> TheData() {
  static const std::shared_ptr<const scriv::PlayData> data = [] {
    auto d = std::make_shared<scriv::PlayData>();
    d->lines = TheLog();
    d->PlayPosMax = kLines * 3 / 100 + 2;
    return d;
  }();
  return data;
}

void BM_TimelineBuild(benchmark::State& state) {
  const auto data = TheData();
  for (auto _ : state) {
    scriv::timeline::Model m = scriv::timeline::Build(*data, {});
    benchmark::DoNotOptimize(m.ticks.data());
  }
}
BENCHMARK(BM_TimelineBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TimelinePaintFrame(benchmark::State& state) {
  static const scriv::timeline::Model model = scriv::timeline::Build(*TheData(), {});
  TimelinePaintOptions o;
  o.p = static_cast<int>(state.range(0));
  o.drawCap = state.range(1) != 0;
  o.outputChars = state.range(1) == 2;
  const int h = scriv::timeline::ChartHeight(model.laneCount());
  QImage frame(kFrameWidth, h, QImage::Format_RGB32);
  const long long width = scriv::timeline::ChartWidth(model.playPosMax, o.p);
  long long x0 = 0;
  long long ticks = 0;
  TimelineTextCache cache;  // as the window keeps it
  for (auto _ : state) {
    QPainter p(&frame);
    PaintTimeline(p, model, o, x0, kFrameWidth, h, &cache);
    p.end();
    const auto [a, b] = model.VisibleRange(x0, x0 + kFrameWidth, o.p, 0);
    ticks += static_cast<long long>(b - a);
    x0 = (x0 + kFrameWidth / 3) % std::max<long long>(1, width - kFrameWidth);
  }
  state.counters["ticks_per_frame"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TimelinePaintFrame)
    ->ArgsProduct({{1, 10, 300}, {0}})
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_TimelineClickSeek(benchmark::State& state) {
  scriv::DecliningPrompt prompt;
  ScrivWindows windows(prompt, scriv::AppPaths::FromEnvironment());
  TTPlayWnd& play = *windows.TPlayWnd;
  const scriv::LineStore& log = TheLog();
  play.SetCaptureLog(&log);
  play.VBroadcastEnabled->setCheckState(Qt::Unchecked);
  play.VReloadClick();
  QCoreApplication::processEvents();
  TViewData& view = *windows.ViewData;
  view.Button1Click();
  const int p = view.TimeSpan->value();
  const long long width = view.chartWidth();
  std::mt19937 random(7);
  std::uniform_int_distribution<long long> at(0, std::max<long long>(0, width - 1));
  int lastPos = 0;
  for (auto _ : state) {
    view.Image1MouseDown(Qt::LeftButton, static_cast<int>(at(random)));
    lastPos = windows.replay->playPos();
  }
  benchmark::DoNotOptimize(lastPos);
  state.counters["lines"] = static_cast<double>(windows.replay->snapshot()->lines.size());
  state.counters["p"] = p;
}
BENCHMARK(BM_TimelineClickSeek)->Unit(benchmark::kMillisecond)->Iterations(200);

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
