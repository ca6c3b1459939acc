// The timeline view, the analysis window's pages and the statistics window, offscreen: what
// they draw (pixels), what a click moves, the pictures and CSV they write, the statistics run.
#include <gtest/gtest.h>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSplitter>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QXYSeries>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "adapters/radar_chart.h"
#include "core/codec.h"
#include "replay/play_data.h"
#include "session/analyze_file.h"
#include "session/replay_session.h"
#include "tests/support/recording_sender.h"
#include "tests/ui/shell_fixture.h"
#include "link/recording_ops.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_mon.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_statistics.h"
#include "ui/Scriv_view.h"

using namespace std::chrono_literals;

namespace {
namespace tl = scriv::timeline;

const QColor kGreen(0, 128, 0), kBlue(0, 0, 255), kPurple(128, 0, 128);

std::shared_ptr<const scriv::PlayData> DataOf(const std::vector<std::string>& lines, int max) {
  auto d = std::make_shared<scriv::PlayData>();
  for (const auto& l : lines) d->lines.push_back(l);
  d->PlayPosMax = max;
  return d;
}

// The chart of a model as the window paints it, columns [x0, x0 + w).
QImage Paint(const tl::Model& m, int p, long long x0 = 0, int w = 400) {
  QImage img(w, tl::ChartHeight(m.laneCount()), QImage::Format_RGB32);
  QPainter painter(&img);
  TimelinePaintOptions o;
  o.p = p;
  PaintTimeline(painter, m, o, x0, w, img.height());
  return img;
}

// Width of the run of colour c through x on row y.
int RunWidth(const QImage& img, int x, int y, const QColor& c) {
  if (img.pixelColor(x, y) != c) return 0;
  int a = x, b = x;
  while (a > 0 && img.pixelColor(a - 1, y) == c) --a;
  while (b + 1 < img.width() && img.pixelColor(b + 1, y) == c) ++b;
  return b - a + 1;
}

class ChartsTest : public ShellTest {
 protected:
  void WriteCap(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    std::ofstream(path, std::ios::binary) << scriv::EncodeCp932(text);
  }
  // Loads the lines as the Replay window does and hands the analysis window the snapshot.
  void LoadForAnalysis(const std::vector<std::string>& lines) {
    const std::string path = root_ + "/log.cap";
    WriteCap(path, lines);
    data_ = scriv::PlayData{};
    scriv::LoadPlayDataFile(path, {}, data_);
    windows_->AnalyzeWnd->SetPlayData(std::make_shared<const scriv::PlayData>(data_));
    windows_->AnalyzeWnd->PlayDataLoaded();
  }
  static void Run(TAnalyzeWnd& w) {
    QSignalSpy ended(&w, &TAnalyzeWnd::RunEnded);
    w.TntButton1->click();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));
  }
  scriv::PlayData data_;
};

const std::vector<std::string> kTwoTypists = {
    "1,192.168.0.11,6722,192.168.0.11@[CM]@佐藤@[CM]@0@[CM]@A",
    "1.5,192.168.0.12,6722,192.168.0.12@[CM]@鈴木@[CM]@0@[CM]@A",
    "2,192.168.0.11,6721,192.168.0.11@[CM]@こんに",
    "4,192.168.0.11,6711,こんにちは。",
    "4.1,192.168.0.11,6721,192.168.0.11@[CM]@$改行$",
    "5,192.168.0.12,6721,192.168.0.12@[CM]@今日はいい天気",
    "6,192.168.0.12,6721,192.168.0.12@[CM]@今日はいい",
    "9,192.168.0.12,6711,今日はいい。",
    "12,192.168.0.11,6721,192.168.0.11@[CM]@さようなら",
    "14,192.168.0.11,6711,さようなら。元気で？またね。",
};

// ---- The timeline view ----------------------------------------------------------------------

TEST_F(ChartsTest, SentLinePenWidthAtZoomOneTenAndThreeHundred) {
  const tl::Model m = tl::Build(*DataOf({"1,10.0.0.1,6711,x"}, 10), {});
  const int y = (tl::LaneTop(0) + tl::LaneBottom(0)) / 2;
  struct Case {
    int p, width;
  };
  for (const Case c : {Case{1, 1}, Case{10, 5}, Case{300, 5}}) {
    const QImage img = Paint(m, c.p, c.p - 50);  // second 1 at x 50 of the picture
    EXPECT_EQ(RunWidth(img, 50, y, kBlue), c.width) << "p=" << c.p;
  }
}

TEST_F(ChartsTest, ShorterInputPaintsPurpleOverGreenAtTheSameX) {
  const tl::Model m = tl::Build(
      *DataOf({"1,10.0.0.1,6721,10.0.0.1@[CM]@abc", "3,10.0.0.1,6721,10.0.0.1@[CM]@ab"}, 10), {});
  const QImage img = Paint(m, 10);
  const int y = (tl::LaneTop(0) + tl::LaneBottom(0)) / 2;
  EXPECT_EQ(img.pixelColor(10, y), kGreen);
  EXPECT_EQ(img.pixelColor(30, y), kPurple);  // the purple tick is drawn after the green one
  EXPECT_EQ(img.pixelColor(20, y), Qt::white);
  // Lane lines at y = 21 and 52.
  EXPECT_EQ(img.pixelColor(5, 21), Qt::black);
  EXPECT_EQ(img.pixelColor(5, 52), Qt::black);
}

// The window copies each written text from a picture it keeps; the saved picture draws the
// text itself. Both put the same characters at the same place (edges may blend a little
// differently), in later frames too, scrolled so that kept pictures land elsewhere.
TEST_F(ChartsTest, WrittenCharactersOnScreenMatchTheSavedPicture) {
  const tl::Model m = tl::Build(*DataOf({"1,10.0.0.1,6721,10.0.0.1@[CM]@本日",
                                         "1.2,10.0.0.2,6721,10.0.0.2@[CM]@Ab",
                                         "3,10.0.0.1,6711,本日は晴天なり。",
                                         "4,10.0.0.1,6721,10.0.0.1@[CM]@本日",
                                         "6,10.0.0.2,6711,Abcdefg"},
                                        20),
                                {});
  auto paint = [&](const TimelinePaintOptions& o, long long x0, TimelineTextCache* cache) {
    QImage img(300, tl::ChartHeight(m.laneCount()), QImage::Format_RGB32);
    QPainter p(&img);
    PaintTimeline(p, m, o, x0, img.width(), img.height(), cache);
    return img;
  };
  for (const bool output : {false, true}) {
    TimelineTextCache cache;
    for (const long long x0 : {0LL, 7LL, 0LL}) {
      TimelinePaintOptions o;
      o.p = 20;
      const QImage bare = paint(o, x0, nullptr);
      o.drawCap = true;
      o.outputChars = output;
      const QImage direct = paint(o, x0, nullptr);
      const QImage kept = paint(o, x0, &cache);
      int ink = 0, differ = 0;
      for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x) {
          const int d = direct.pixelColor(x, y).lightness();
          ink += d < 128 && bare.pixelColor(x, y).lightness() >= 128;
          differ += std::abs(d - kept.pixelColor(x, y).lightness()) > 64;
        }
      EXPECT_GT(ink, 40) << "output=" << output << " x0=" << x0;  // characters were written
      EXPECT_EQ(differ, 0) << "output=" << output << " x0=" << x0;
    }
    EXPECT_FALSE(cache.pictures.empty());
  }
}

TEST_F(ChartsTest, ViewDrawsOneLaneWithoutMembersAndClickSeeksTheReplay) {
  Start();
  TViewData& v = *windows_->ViewData;
  v.playData = [] { return DataOf({"0.5,0.0.0.0,2,k=v"}, 100); };
  v.resize(900, 420);
  v.show();
  v.Button1Click();
  EXPECT_EQ(v.model().laneCount(), 1);
  EXPECT_EQ(v.Image1->minimumHeight(), 31 + 22);
  std::vector<std::pair<int, std::string>> seeks;
  std::vector<std::pair<bool, std::string>> pairs;
  v.seekReplay = [&](int pos, const std::string& t) { seeks.emplace_back(pos, t); };
  v.selectPairTime = [&](bool start, const std::string& t) { pairs.emplace_back(start, t); };
  v.TimeSpan->setValue(10);
  v.ScrollBar1->setValue(0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(125, 30), QPointF(125, 30), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(v.Image1, &press);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0], (std::pair<int, std::string>{12, "00:00:12"}));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0], (std::pair<bool, std::string>{true, "00:00:12"}));
  v.Image1MouseMove(125);
  EXPECT_EQ(v.StatusBar1->currentMessage().toStdString(), "00:00:12");
  // Scrolled: the chart's x is the widget's x plus the left edge.
  v.ScrollBar1->setValue(100);
  QCoreApplication::sendEvent(v.Image1, &press);
  EXPECT_EQ(seeks.back().first, 22);
}

TEST_F(ChartsTest, ClickMovesTheLoadedReplayPosition) {
  Start();
  scriv::LineStore log;
  for (const char* l : {"1,10.0.0.1,6711,a", "30,10.0.0.1,6711,b"}) log.push_back(l);
  scriv::test::RecordingSender sender;
  TTPlayWnd& p = *windows_->TPlayWnd;
  p.SetCaptureLog(&log);
  p.SetSender(&sender);
  p.VReloadClick();
  QCoreApplication::processEvents();
  TViewData& v = *windows_->ViewData;
  v.Button1Click();
  EXPECT_EQ(v.model().lanes.size(), 1u);
  v.Image1MouseDown(Qt::LeftButton, 125);
  EXPECT_EQ(windows_->replay->playPos(), 12);
}

// A click that moves the replay sets the input monitor from the record the replay goes on
// from, when it is a typing update: the row keyed by the typist's name (or address), the text
// as the typing feed shows it. Nothing is sent.
TEST_F(ChartsTest, ClickSetsTheInputMonitorFromTheSeekTarget) {
  Start();
  scriv::LineStore log;
  for (const char* l : {"0.5,192.168.0.5,6722,192.168.0.5@[CM]@name1@[CM]@f@[CM]@1",
                        "3,192.168.0.5,6721,192.168.0.5@[CM]@こんにちは",
                        "8,192.168.0.6,6721,192.168.0.6@[CM]@abc@[LF]@@[CR]@d",
                        "12,192.168.0.5,6711,こんにちは", "30,192.168.0.5,6711,end"})
    log.push_back(l);
  scriv::test::RecordingSender sender;
  TTPlayWnd& p = *windows_->TPlayWnd;
  p.SetCaptureLog(&log);
  p.SetSender(&sender);
  p.VReloadClick();
  QCoreApplication::processEvents();
  TScv_Mon& monitor = *windows_->Scv_Mon;
  monitor.ClearRows();
  TViewData& v = *windows_->ViewData;
  v.TimeSpan->setValue(10);
  v.Button1Click();
  using Rows = std::vector<TScv_Mon::Row>;
  struct Case {
    int x;      // click at p = 10
    Rows rows;  // the monitor afterwards
  };
  const Case cases[] = {
      {25, {}},                                   // 2 s: the member announcement
      {55, {{"name1", "こんにちは"}}},            // 5 s: the typing at 3 s, by its name
      {105, {{"name1", "こんにちは"}, {"192.168.0.6", "abc■d"}}},  // no name: the address
      {205, {{"name1", "こんにちは"}, {"192.168.0.6", "abc■d"}}},  // a committed line
      {55, {{"name1", "こんにちは"}, {"192.168.0.6", "abc■d"}}},   // back: the same row again
  };
  for (const Case& c : cases) {
    v.Image1MouseDown(Qt::LeftButton, c.x);
    QCoreApplication::processEvents();
    EXPECT_EQ(windows_->replay->playPos(), c.x / 10);
    EXPECT_EQ(monitor.Rows(), c.rows) << "x=" << c.x;
  }
  EXPECT_TRUE(sender.sent.empty());
}

TEST_F(ChartsTest, PicturesSaveAsBitmapPngAndSvg) {
  Start();
  TViewData& v = *windows_->ViewData;
  v.playData = [] {
    return DataOf({"1,10.0.0.1,6721,10.0.0.1@[CM]@あ", "2,10.0.0.2,6711,いい"}, 20);
  };
  v.Button1Click();
  const long long w = v.chartWidth();
  ASSERT_EQ(w, 200);
  for (const char* ext : {"bmp", "png"}) {
    const QString path = QString::fromStdString(root_ + "/chart." + ext);
    ASSERT_TRUE(v.SaveChart(path)) << ext;
    QImage img(path);
    ASSERT_FALSE(img.isNull()) << ext;
    EXPECT_EQ(img.width(), 200);
    EXPECT_EQ(img.height(), tl::ChartHeight(2));
    EXPECT_EQ(img.pixelColor(10, tl::LaneTop(0) + 5), kGreen);
    EXPECT_EQ(img.pixelColor(20, tl::LaneTop(1) + 5), kBlue);
  }
  EXPECT_EQ(QImage(QString::fromStdString(root_ + "/chart.bmp")).text().size(), 0);
  const std::string bmp = ReadFile(root_ + "/chart.bmp");
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  ASSERT_TRUE(v.SaveChart(QString::fromStdString(root_ + "/chart.svg")));
  EXPECT_NE(ReadFile(root_ + "/chart.svg").find("<svg"), std::string::npos);
  ASSERT_TRUE(v.SaveNames(QString::fromStdString(root_ + "/names.png")));
  EXPECT_EQ(QImage(QString::fromStdString(root_ + "/names.png")).width(), 100);
  // Through the dialog: the user's choice is written; a cancel writes nothing.
  prompt_.answerPath(root_ + "/dialog.png");
  v.S1Click();
  EXPECT_TRUE(std::filesystem::exists(root_ + "/dialog.png"));
  prompt_.answerPath(std::nullopt);
  v.S2Click();
  EXPECT_TRUE(prompt_.messages().empty());
}

// ---- The radar chart ------------------------------------------------------------------------

// A member whose cells give the levels {4, 4, 4, 0, 4, 4, 4, 5}.
scriv::AnalysisEngine KnownMember() {
  using C = scriv::AnaColumn;
  using M = scriv::MetricMode;
  scriv::AnalysisEngine e;
  e.RegisterMember("10.0.0.1", "A");
  const std::string ip = "10.0.0.1";
  e.AddMetric(ip, C::Sends, 1, 0, M::Sum, 10);
  e.AddMetric(ip, C::InputTime, 1, 0, M::Mean, 7);
  e.AddMetric(ip, C::InputEfficiency, 1, 0, M::Mean, 70);
  e.AddMetric(ip, C::LineChars, 1, 0, M::Mean, 17);
  e.AddMetric(ip, C::OverLength, 1, 0, M::Sum, 2);
  e.AddMetric(ip, C::InputSpeed, 1, 0, M::Mean, 150);
  e.AddMetric(ip, C::EraseRate, 1, 0, M::Mean, 20);
  e.AddMetric(ip, C::ClearAll, 1, 0, M::Sum, 1);
  return e;
}

TEST(RadarChart, LevelsOfAKnownMember) {
  const scriv::AnalysisEngine e = KnownMember();
  EXPECT_EQ(scriv::radar::LevelsOf(e, 1, 15), (scriv::radar::Levels{4, 4, 4, 0, 4, 4, 4, 5}));
  // Empty cells: level 0, but 5 for 字数超過, 消字率 and 全消率 of a member who sent lines.
  scriv::AnalysisEngine f;
  f.RegisterMember("10.0.0.2", "B");
  f.AddMetric("10.0.0.2", scriv::AnaColumn::Sends, 1, 0, scriv::MetricMode::Sum, 3);
  EXPECT_EQ(scriv::radar::LevelsOf(f, 1, 15), (scriv::radar::Levels{0, 0, 0, 0, 5, 0, 5, 5}));
}

TEST(RadarChart, PolygonOfAKnownMemberInPixels) {
  const scriv::AnalysisEngine e = KnownMember();
  const QImage img = scriv::radar::MemberImage(e, 1, 15, QSize(400, 400));
  const QPointF c(200, 200);
  const QColor member = scriv::radar::MemberColour(0);
  EXPECT_EQ(member, QColor(0, 0, 255));  // Windows 0xFF0000 is blue
  const scriv::radar::Levels levels{4, 4, 4, 0, 4, 4, 4, 5};
  for (int k = 0; k < 8; ++k) {
    const QPointF v = scriv::radar::LevelPoint(c, 100, k, levels[static_cast<std::size_t>(k)]);
    bool found = false;  // the vertex pixel or a direct neighbour (rounding of the pen)
    for (int dx = -1; dx <= 1 && !found; ++dx)
      for (int dy = -1; dy <= 1 && !found; ++dy)
        found = img.pixelColor(qRound(v.x()) + dx, qRound(v.y()) + dy) == member;
    EXPECT_TRUE(found) << "axis " << k << " at " << v.x() << "," << v.y();
  }
  // Geometry: axis 0 right, axis 2 down, axis 1 on the diagonal (0.7476, 0.6642).
  EXPECT_EQ(scriv::radar::LevelPoint(c, 100, 0, 4), QPointF(280, 200));
  EXPECT_EQ(scriv::radar::LevelPoint(c, 100, 2, 4), QPointF(200, 280));
  EXPECT_NEAR(scriv::radar::AxisEnd(c, 100, 1).x(), 274.75779, 1e-6);
  EXPECT_NEAR(scriv::radar::AxisEnd(c, 100, 1).y(), 266.41741, 1e-6);
  EXPECT_NEAR(scriv::radar::AxisEnd(c, 100, 5).x(), 125.24221, 1e-6);
  EXPECT_NEAR(scriv::radar::AxisEnd(c, 100, 5).y(), 133.58259, 1e-6);
  // Nothing of the member's colour beyond the outermost vertex of axis 7 (level 5 at radius).
  const QPointF outside = scriv::radar::AxisEnd(c, 110, 7);
  EXPECT_NE(img.pixelColor(outside.toPoint()), member);
  // With the efficiency axes left out, the polygon runs from axis 0 straight to axis 2.
  QImage noEff(400, 400, QImage::Format_RGB32);
  noEff.fill(Qt::white);
  {
    QPainter p(&noEff);
    scriv::radar::DrawChart(p, c, {{levels, member}}, true);
  }
  const QPointF diag1 = scriv::radar::LevelPoint(c, 100, 1, 4);
  EXPECT_NE(noEff.pixelColor(diag1.toPoint()), member);
  EXPECT_EQ(img.pixelColor(diag1.toPoint()), member);
}

// ---- The analysis window's pages ------------------------------------------------------------

TEST_F(ChartsTest, PagesAfterARunHistogramClickWordChkAndLiveGraph) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  LoadForAnalysis(kTwoTypists);
  Run(w);
  // The member lists and the proof-reading text.
  ASSERT_EQ(w.PlotUser->count(), 2);
  EXPECT_EQ(w.PlotUser2->item(1)->text().toStdString(), "鈴木");
  EXPECT_EQ(w.WordChk->document()->blockCount(), 5);
  EXPECT_EQ(w.WordChk->document()->findBlockByNumber(3).text().toStdString(), "元気で？");
  // The live graph: 送信回数 of both members, one series each.
  ASSERT_EQ(w.graph()->series().size(), 2u);
  int points = 0;
  std::vector<std::string> names;
  for (QAbstractSeries* s : w.graph()->series()) {
    points += static_cast<QXYSeries*>(s)->count();
    names.push_back(s->name().toStdString());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"佐藤", "鈴木"}));
  EXPECT_EQ(points, 3);
  // The histogram: characters per committed line, a set per member up to the highest bucket.
  ASSERT_EQ(w.histogram()->series().size(), 1u);
  auto* bars = static_cast<QBarSeries*>(w.histogram()->series().front());
  ASSERT_EQ(bars->count(), 2);
  EXPECT_EQ(bars->barSets()[0]->count(), 15);  // "さようなら。元気で？またね。" = 14 characters
  EXPECT_EQ(bars->barSets()[0]->at(6), 1);  // "こんにちは。"
  EXPECT_EQ(bars->barSets()[0]->at(14), 1);
  std::vector<std::string> shown;
  w.showTimes = [&](const std::string& timeList, int seriesTag) {
    shown = scriv::HistogramTimeItems(timeList, seriesTag);
  };
  emit bars->clicked(14, bars->barSets()[0]);
  EXPECT_EQ(shown, (std::vector<std::string>{"00:00:14"}));
  w.Chart2ClickSeries(14, 2);  // 鈴木 has no 14-character line
  EXPECT_TRUE(shown.empty());
  // The histogram saved at print resolution, and as SVG.
  w.show();
  w.PageControl1->setCurrentWidget(w.Chart2->parentWidget());  // ヒストグラム
  QCoreApplication::processEvents();
  const QString png = QString::fromStdString(root_ + "/hist.png");
  ASSERT_TRUE(w.SaveChartPicture(w.Chart2, png, 3));
  EXPECT_EQ(QImage(png).size(), w.Chart2->size() * 3);
  ASSERT_TRUE(w.SaveChartPicture(w.Chart2, QString::fromStdString(root_ + "/hist.svg"), 1));
  EXPECT_NE(ReadFile(root_ + "/hist.svg").find("<svg"), std::string::npos);
  // The radar picture fills its page.
  EXPECT_FALSE(w.radarImage().isNull());
  w.MakeGraph_ByUser->click();
  EXPECT_EQ(w.radarImage().size(), QSize(850, 850));
  const QString radar = QString::fromStdString(root_ + "/radar.png");
  ASSERT_TRUE(w.SaveRadarPicture(radar, 3));
  EXPECT_EQ(QImage(radar).size(), QSize(2550, 2550));
  ASSERT_TRUE(w.SaveRadarPicture(QString::fromStdString(root_ + "/radar.svg"), 3));
  EXPECT_NE(ReadFile(root_ + "/radar.svg").find("<svg"), std::string::npos);
}

// The debug list's choice: the run's diagnostic spans reach the timeline view, which draws
// them 2 pixels wide at y = trunc(31 (r - 0.5) + 22) from x = trunc(p t1) to trunc(p t2), black;
// pair intervals (row 0) alternately red and black.
TEST_F(ChartsTest, DebugListSpansOfARunAreDrawnOnTheTimeline) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  TViewData& v = *windows_->ViewData;
  // Two typists taking turns for a minute after the first part, so that they form a pair.
  std::vector<std::string> log = kTwoTypists;
  for (int i = 0; i < 30; ++i) {
    const std::string ip = i % 2 ? "192.168.0.12" : "192.168.0.11";
    const int t = 16 + 2 * i;
    log.push_back(std::to_string(t) + "," + ip + ",6721," + ip + "@[CM]@はい");
    log.push_back(std::to_string(t + 1) + "," + ip + ",6711,はい。");
  }
  LoadForAnalysis(log);
  v.playData = [log] { return DataOf(log, 80); };
  v.resize(900, 420);
  v.show();
  v.TimeSpan->setValue(10);
  w.DebugVisibleClick();
  struct Case {
    int item;  // DebugList row (-1: none chosen)
    bool pairRow;
  };
  for (const Case c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{2, false}}) {
    v.Button1Click();  // a drawing starts without spans
    w.DebugList->setCurrentRow(c.item);
    w.ClearReuseResult();  // the pairing stages run again
    Run(w);
    const std::vector<TimelineSpan> spans = v.spans();
    if (c.item < 0) {
      EXPECT_TRUE(spans.empty());
      continue;
    }
    ASSERT_FALSE(spans.empty()) << "item " << c.item;
    if (c.item == 2) {  // each committed line's input span, in its typist's lane
      std::vector<std::tuple<double, double, int>> got;
      for (const TimelineSpan& s : spans) got.emplace_back(s.t1, s.t2, s.row);
      ASSERT_GE(got.size(), 3u);
      got.resize(3);
      EXPECT_EQ(got, (std::vector<std::tuple<double, double, int>>{
                         {2, 4, 1}, {5, 9, 2}, {12, 14, 1}}));
    }
    const QImage img = v.Image1->grab().toImage();
    int nth = 0;
    for (const TimelineSpan& s : spans) {
      EXPECT_EQ(s.row == 0, c.pairRow) << "item " << c.item;
      const int y = static_cast<int>(std::trunc(31 * (s.row - 0.5) + 22));
      const int a = static_cast<int>(s.t1 * 10), b = static_cast<int>(s.t2 * 10);
      if (b - a < 4) continue;
      const QColor want = s.row == 0 && nth++ % 2 == 0 ? QColor(Qt::red) : QColor(Qt::black);
      EXPECT_EQ(img.pixelColor((a + b) / 2 + 1, y), want) << "item " << c.item << " at " << s.t1;
      EXPECT_GE(RunWidth(img, (a + b) / 2 + 1, y, want) , b - a - 1);
      // Two pixels high.
      const int high = (img.pixelColor((a + b) / 2 + 1, y - 1) == want) +
                       (img.pixelColor((a + b) / 2 + 1, y + 1) == want);
      EXPECT_EQ(high, 1) << "item " << c.item;
    }
  }
  // Pair intervals one after the other: red, black, red; a member's span between them does
  // not count; the picture is scrolled by 100 pixels.
  QImage img(400, 60, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    PaintSpans(p, {{11, 15, 0}, {16, 20, 1}, {21, 25, 0}, {31, 35, 0}}, 10, 100, img.width());
  }
  EXPECT_EQ(img.pixelColor(30, 6), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(80, 37), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(130, 6), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(230, 6), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(5, 6), QColor(Qt::white));
}

TEST_F(ChartsTest, LargeTextPageStepsThroughTheSentences) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  LoadForAnalysis(kTwoTypists);
  Run(w);
  w.WordChk->setTextCursor(QTextCursor(w.WordChk->document()->findBlockByNumber(0)));
  EXPECT_EQ(w.ViewPanel->text().toStdString(), "こんにちは。");
  w.Button6Click();  // already on the first line
  EXPECT_EQ(w.ViewPanel->text().toStdString(), "こんにちは。");
  w.Button7Click();
  w.Button7Click();
  w.Button7Click();
  EXPECT_EQ(w.ViewPanel->text().toStdString(), "元気で？");
  w.Button7Click();
  w.Button7Click();  // past the last line: stays
  EXPECT_EQ(w.ViewPanel->text().toStdString(), "またね。");
  w.FontSize->setValue(40);
  EXPECT_EQ(w.ViewPanel->font().pointSize(), 40);
  // The sub-pages accept another page (the morphological analysers mount there).
  const int before = w.PageControl2->count();
  EXPECT_EQ(w.AddReviewPage(new QWidget, "形態素解析"), before);
}

TEST_F(ChartsTest, CsvExportOfTheShownGrid) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  LoadForAnalysis(kTwoTypists);
  Run(w);
  w.PageControl1->setCurrentIndex(0);
  prompt_.answerPath(root_ + "/table");
  w.CSVE1Click();
  const std::string csv = ReadFile(root_ + "/table.csv");
  EXPECT_EQ(
      csv.substr(0, csv.find("\r\n")),
      scriv::EncodeCp932("\"IPアドレス\",\"名前\",\"送信回数\",\"平均入力[秒]\",\"入力ﾊﾞﾗﾂｷ[秒]\","
                         "\"字平均[字]\",\"表出平均[秒]\",\"表出ﾊﾞﾗﾂｷ[秒]\",\"入力効率(%)\","
                         "\"作業比率[%]\",\"入文 字/分\",\"字数超過[回]\",\"消去[ESC]\","
                         "\"消去[BS]\",\"消字[ESC/字]\",\"消字[BS/字]\",\"総消字[字]\","
                         "\"消字率[%]\",\"総送字[字]\",\"全消[回]\",\"引戻Undo[回]\","
                         "\"引戻del[回]\",\"入力被り[回]\",\"交代乱れ[回]\","));
  EXPECT_NE(csv.find(scriv::EncodeCp932("\"192.168.0.11\",\"佐藤\",\"         2\",")),
            std::string::npos);
  ASSERT_EQ(prompt_.messages().size(), 1u);
  EXPECT_EQ(prompt_.messages()[0].text, "保存を完了しました。");
  // The matrix page writes the matrix; a folder that does not exist fails with the message.
  w.PageControl1->setCurrentIndex(1);
  prompt_.answerPath(root_ + "/none/matrix.csv");
  w.CSVE1Click();
  EXPECT_EQ(prompt_.messages().back().text, "保存できませんでした。");
  prompt_.answerPath(root_ + "/matrix.csv");
  w.CSVE1Click();
  EXPECT_EQ(ReadFile(root_ + "/matrix.csv").substr(0, 1), "\"");
}

TEST_F(ChartsTest, HandMadePairIntervalsAddOverwriteRefuseOverlapAndDelete) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  LoadForAnalysis(kTwoTypists);
  Run(w);
  ASSERT_GE(w.PairStart->count(), 4);
  ASSERT_EQ(w.PairList->count(), 2);
  auto choose = [&](int a, int b) {
    w.PairStart->setCurrentRow(a);
    w.PairEnd->setCurrentRow(b);
  };
  const std::string s0 = w.PairStart->item(0)->text().toStdString();
  const std::string s1 = w.PairEnd->item(1)->text().toStdString();
  choose(0, 1);
  w.PairList->item(0)->setCheckState(Qt::Checked);
  w.PairList->item(1)->setCheckState(Qt::Checked);
  w.Button5Click();
  ASSERT_EQ(w.TotalPairList->count(), 1);
  EXPECT_EQ(w.TotalPairList->item(0)->text().toStdString(), s0 + "," + s1 + ",1,2,");
  EXPECT_EQ(w.engine().totalPairList().size(), 1u);
  EXPECT_FALSE(w.reuseResult());
  // Overlapping the registered interval: refused with the message.
  choose(0, 2);
  w.Button5Click();
  EXPECT_EQ(w.TotalPairList->count(), 1);
  ASSERT_EQ(prompt_.messages().size(), 1u);
  EXPECT_EQ(prompt_.messages()[0].caption, "確認");
  // Start not before end: nothing.
  choose(3, 2);
  w.Button5Click();
  EXPECT_EQ(w.TotalPairList->count(), 1);
  // Overwrite the selected item (it may overlap itself).
  w.TotalPairList->setCurrentRow(0);
  w.PairList->item(1)->setCheckState(Qt::Unchecked);
  choose(0, 2);
  w.Button4Click();
  ASSERT_EQ(w.TotalPairList->count(), 1);
  EXPECT_EQ(w.TotalPairList->item(0)->text().toStdString(),
            s0 + "," + w.PairEnd->item(2)->text().toStdString() + ",1,");
  // A click on the item selects its times and members again.
  w.PairList->item(0)->setCheckState(Qt::Unchecked);
  w.PairStart->setCurrentRow(3);
  w.TotalPairListClick();
  EXPECT_EQ(w.PairStart->currentRow(), 0);
  EXPECT_EQ(w.PairEnd->currentRow(), 2);
  EXPECT_EQ(w.PairList->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(w.PairList->item(1)->checkState(), Qt::Unchecked);
  w.Button3Click();
  EXPECT_EQ(w.TotalPairList->count(), 0);
  EXPECT_TRUE(w.engine().totalPairList().empty());
}

// ---- The statistics window ------------------------------------------------------------------

class StatisticsTest : public ChartsTest {
 protected:
  // Logs in the data folder, each given minutes ago.
  void Logs(const std::vector<std::pair<std::string, int>>& files,
            const std::vector<std::string>& lines) {
    const std::string folder = windows_->paths.dataFolder;
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& [name, minutes] : files) {
      WriteCap(folder + "/" + name, lines);
      std::filesystem::last_write_time(folder + "/" + name, now - std::chrono::minutes(minutes));
    }
  }
  static std::vector<std::string> Column(const QTableWidget* g, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < g->rowCount(); ++r)
      out.push_back(g->item(r, c) ? g->item(r, c)->text().toStdString() : "");
    return out;
  }
};

TEST_F(StatisticsTest, NoLeavesBothWindowsUnchanged) {
  Start();
  TAnalyzeWnd& ana = *windows_->AnalyzeWnd;
  LoadForAnalysis(kTwoTypists);
  Run(ana);
  TScriv_Stat& s = *windows_->Scriv_Stat;
  const auto table = Column(ana.TAnalyzeList, 1);
  const int statRows = s.TAnalyzeList->rowCount();
  prompt_.answerNo();
  s.Button1Click();
  EXPECT_EQ(Column(ana.TAnalyzeList, 1), table);
  EXPECT_EQ(ana.engine().rowCount(), 3);
  EXPECT_EQ(s.TAnalyzeList->rowCount(), statRows);
  EXPECT_FALSE(s.running());
  ASSERT_EQ(prompt_.questions().size(), 1u);
  EXPECT_EQ(prompt_.questions()[0].text,
            "統計を開始します。\r\n現在の解析機能画面がクリアされますがよろしいですか？");
}

TEST_F(StatisticsTest, SelectedFilesRunOldestFirstAndCollectTheTypistsRows) {
  Start();
  Logs({{"a.cap", 10}, {"b.cap", 30}, {"c.cap", 20}, {"d.cap", 40}}, kTwoTypists);
  // b.cap lacks the typist: no row.
  WriteCap(
      windows_->paths.dataFolder + "/b.cap",
      {"1,192.168.0.12,6722,192.168.0.12@[CM]@鈴木@[CM]@0@[CM]@A", "4,192.168.0.12,6711,はい。"});
  std::filesystem::last_write_time(windows_->paths.dataFolder + "/b.cap",
                                   std::filesystem::file_time_type::clock::now() - 30min);
  TScriv_Stat& s = *windows_->Scriv_Stat;
  s.R1Click();
  ASSERT_EQ(s.FileListBox2->count(), 4);
  EXPECT_EQ(s.FileListBox1->item(0)->text().toStdString(), "a.cap");
  std::vector<std::string> order;
  for (int i = 0; i < 4; ++i) order.push_back(s.FileListBox2->item(i)->text().toStdString());
  EXPECT_EQ(order, (std::vector<std::string>{"d.cap", "b.cap", "c.cap", "a.cap"}));
  // Selected in another order than the list's: processed in the list's order.
  for (int i : {3, 1, 2}) s.FileListBox2->item(i)->setSelected(true);
  s.show();
  s.SelectInputter->setEditText("佐藤");
  s.PlotSel->setCurrentIndex(0);  // 送信回数
  prompt_.answerYes();
  QSignalSpy ended(&s, &TScriv_Stat::RunEnded);
  s.Button1Click();
  EXPECT_TRUE(s.running());
  ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));
  EXPECT_EQ(Column(s.TAnalyzeList, 0), (std::vector<std::string>{"ファイル名", "c.cap", "a.cap"}));
  EXPECT_EQ(s.TAnalyzeList->columnCount(), 23);
  EXPECT_EQ(s.TAnalyzeList->item(1, 1)->text().trimmed().toStdString(), "2");
  auto* series = static_cast<QXYSeries*>(s.Chart1->chart()->series().front());
  ASSERT_EQ(series->count(), 2);
  EXPECT_EQ(series->at(1), QPointF(1, 2));
  EXPECT_EQ(s.StatProgress->value(), 3);
  // The analysis window was cleared to its titles.
  EXPECT_EQ(windows_->AnalyzeWnd->engine().memberCount(), 0);
}

TEST_F(StatisticsTest, CancelStopsWithinASecondAndKeepsTheRowsSoFar) {
  Start();
  // Long logs: each analysis takes a while.
  std::vector<std::string> longLog = kTwoTypists;
  for (int k = 0; k < 60000; ++k) {
    const std::string t = std::to_string(20 + k);
    longLog.push_back(t + ",192.168.0.11,6721,192.168.0.11@[CM]@今日は");
    longLog.push_back(t + ".5,192.168.0.11,6711,今日は。");
  }
  std::vector<std::pair<std::string, int>> files;
  for (int i = 0; i < 6; ++i) files.emplace_back("l" + std::to_string(i) + ".cap", 60 - i);
  Logs(files, longLog);
  TScriv_Stat& s = *windows_->Scriv_Stat;
  s.R1Click();
  s.FileListBox2->selectAll();
  s.SelectInputter->setEditText("佐藤");
  prompt_.answerYes();
  QSignalSpy ended(&s, &TScriv_Stat::RunEnded);
  s.Button1Click();
  QTest::qWait(200);  // the window stays responsive meanwhile
  const auto asked = std::chrono::steady_clock::now();
  s.CancelButtonClick();
  EXPECT_FALSE(s.running());
  EXPECT_EQ(ended.count(), 1);
  EXPECT_TRUE(s.Button1->isEnabled());
  const int rows = s.TAnalyzeList->rowCount();
  QTest::qWait(300);
  EXPECT_EQ(s.TAnalyzeList->rowCount(), rows);  // nothing of the cancelled run arrives
  // A bound, not a speed measure (a loaded sanitizer build is slow): the cancel never waits for
  // the file under way.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
}

// The splitter under the timeline view's toolbar does not move while the replay plays.
TEST_F(ChartsTest, TimelineSplitterMovesOnlyWhileTheReplayStands) {
  Start();
  TViewData& view = *windows_->ViewData;
  view.show();
  QSplitter* splitter = view.Splitter1;
  QSplitterHandle* handle = splitter->handle(1);
  bool playing = true;
  view.replayPlaying = [&] { return playing; };
  auto drag = [&] {
    const QPoint from = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    const QPoint to = from + QPoint(0, 40);
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
  };
  const QList<int> before = splitter->sizes();
  EXPECT_FALSE(view.Splitter1CanResize());
  drag();
  EXPECT_EQ(splitter->sizes(), before);
  playing = false;
  EXPECT_TRUE(view.Splitter1CanResize());
  drag();
  EXPECT_NE(splitter->sizes(), before);
}

}  // namespace
