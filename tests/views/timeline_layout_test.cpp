// The timeline view's model: lanes, ticks and their characters, geometry, and the click.
#include "views/timeline_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/play_data.h"

namespace {
namespace tl = scriv::timeline;

scriv::PlayData Data(const std::vector<std::string>& lines, int playPosMax = 60) {
  scriv::PlayData d;
  for (const auto& l : lines) d.lines.push_back(l);
  d.PlayPosMax = playPosMax;
  return d;
}

std::vector<std::pair<tl::TickKind, double>> Kinds(const tl::Model& m) {
  std::vector<std::pair<tl::TickKind, double>> out;
  for (const auto& t : m.ticks) out.emplace_back(t.kind, t.t);
  return out;
}

TEST(TimelineGeometry, PenWidthLanesAndTimeAxis) {
  struct Case {
    int p, width;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{4, 2}, Case{10, 5}, Case{11, 5}, Case{300, 5}})
    EXPECT_EQ(tl::SentPenWidth(c.p), c.width) << "p=" << c.p;
  EXPECT_EQ(tl::LaneLineY(0), 21);
  EXPECT_EQ(tl::LaneTop(0), 22);
  EXPECT_EQ(tl::LaneBottom(0), 52);
  EXPECT_EQ(tl::LaneTop(2), 22 + 62);
  EXPECT_EQ(tl::LaneBottom(2), 52 + 62);
  EXPECT_EQ(tl::ChartHeight(0), 31 + 22);  // no members: one lane
  EXPECT_EQ(tl::ChartHeight(3), 93 + 22);
  EXPECT_EQ(tl::TimeX(12.99, 10), 129);
  EXPECT_EQ(tl::ChartWidth(3600, 300), 1080000);
}

TEST(TimelineGeometry, ClickSeeksToTheWholeSecondAndMouseShowsIt) {
  const tl::Seek s = tl::SeekAt(125, 10);
  EXPECT_DOUBLE_EQ(s.seconds, 12.5);
  EXPECT_EQ(s.playPos, 12);
  EXPECT_EQ(s.timeText, "00:00:12");
  EXPECT_EQ(tl::SeekAt(3725 * 2, 2).timeText, "01:02:05");
  EXPECT_EQ(tl::MouseTimeText(125, 10), "00:00:12");
  EXPECT_EQ(tl::MouseTimeText(0, 1), "00:00:00");
}

TEST(TimelineGeometry, GridLinesOfTheFirstMinutesAndLabels) {
  // p = 1: the first minute's fifths of half a minute, then minute lines with labels.
  const auto lines = tl::GridLines(0, 200, 200, 1);
  std::vector<long long> xs;
  std::vector<std::string> labels;
  for (const auto& g : lines) {
    xs.push_back(g.x);
    if (!g.label.empty()) labels.push_back(g.label);
  }
  const std::vector<long long> first = {9, 19, 30, 39, 49};
  EXPECT_TRUE(std::equal(first.begin(), first.end(), xs.begin()));
  EXPECT_EQ(labels, (std::vector<std::string>{"00:01:00", "00:02:00", "00:03:00"}));
  // Only what lies in the range is listed (one minute at p = 10 is 600 pixels).
  for (const auto& g : tl::GridLines(6000, 6600, 100000, 10)) {
    EXPECT_GE(g.x, 6000 - 40);
    EXPECT_LE(g.x, 6600);
  }
}

TEST(TimelineModel, NoMembersDrawsOneEmptyLane) {
  const tl::Model m = tl::Build(Data({"1,0.0.0.0,2,key=value"}), {});
  EXPECT_TRUE(m.lanes.empty());
  EXPECT_EQ(m.laneCount(), 1);
  EXPECT_TRUE(m.ticks.empty());
  const tl::Model none = tl::Build(scriv::PlayData{}, {});
  EXPECT_EQ(none.laneCount(), 1);
}

TEST(TimelineModel, LanesInOrderOfAppearanceNamedFromTheMemberMap) {
  scriv::PlayData d = Data({"1,0.0.0.0,2,x=y", "2,10.0.0.2,6721,10.0.0.2@[CM]@a",
                            "3,10.0.0.1,6711,abc", "4,10.0.0.2,6711,abc"});
  d.memberNames.set("10.0.0.1", "佐藤");
  const tl::Model m = tl::Build(d, {});
  ASSERT_EQ(m.lanes.size(), 2u);
  EXPECT_EQ(m.lanes[0].ip, "10.0.0.2");
  EXPECT_EQ(m.lanes[0].name, "？");
  EXPECT_EQ(m.lanes[1].name, "佐藤");
  // Fixed lanes (the analysis window's kept names) replace them; unknown sources are skipped.
  tl::Options fixed;
  fixed.useFixedLanes = true;
  fixed.fixedLanes = {{"10.0.0.1", "A"}};
  const tl::Model f = tl::Build(d, fixed);
  ASSERT_EQ(f.ticks.size(), 1u);
  EXPECT_EQ(f.ticks[0].lane, 0);
  EXPECT_EQ(f.ticks[0].kind, tl::TickKind::Sent);
}

TEST(TimelineModel, ShorterInputGivesGreenThenPurpleAtTheSameTime) {
  const tl::Model m = tl::Build(Data({"1,10.0.0.1,6721,10.0.0.1@[CM]@abc",
                                      "2.5,10.0.0.1,6721,10.0.0.1@[CM]@ab"}),
                                {});
  using K = tl::TickKind;
  EXPECT_EQ(Kinds(m), (std::vector<std::pair<K, double>>{
                          {K::Input, 1}, {K::Input, 2.5}, {K::Erase, 2.5}}));
  EXPECT_EQ(m.ticks[0].text, "abc");
  EXPECT_EQ(m.ticks[1].text, "");  // nothing new to write
}

TEST(TimelineModel, ErasingMarkersAreOnePurpleTickAndEmptyTheLane) {
  const tl::Model m = tl::Build(Data({"1,10.0.0.1,6721,10.0.0.1@[CM]@あい",
                                      "2,10.0.0.1,6721,10.0.0.1@[CM]@●消去●",
                                      "3,10.0.0.1,6721,10.0.0.1@[CM]@う",
                                      "4,10.0.0.1,6721,10.0.0.1@[CM]@○消去○",
                                      "5,10.0.0.1,6721,10.0.0.1@[CM]@$改行$"}),
                                {});
  using K = tl::TickKind;
  EXPECT_EQ(Kinds(m), (std::vector<std::pair<K, double>>{
                          {K::Input, 1}, {K::Erase, 2}, {K::Input, 3}, {K::Erase, 4}, {K::Input, 5}}));
  EXPECT_EQ(m.ticks[2].text, "う");  // after an erase the whole text is new
}

TEST(TimelineModel, WrittenCharactersFollowTheInputAndItsKind) {
  // Full-width ASCII as the last character sets no flag; MojinoseAll writes it anyway.
  const std::vector<std::string> log = {"1,10.0.0.1,6721,10.0.0.1@[CM]@今日",
                                        "2,10.0.0.1,6721,10.0.0.1@[CM]@今日は",
                                        "3,10.0.0.1,6721,10.0.0.1@[CM]@今日はＡ",
                                        "4,10.0.0.1,6711,今日はＡ。",
                                        "5,10.0.0.1,6711,$改行$"};
  const tl::Model m = tl::Build(Data(log), {});
  ASSERT_EQ(m.ticks.size(), 5u);
  EXPECT_EQ(m.ticks[0].text, "今日");
  EXPECT_EQ(m.ticks[1].text, "は");
  EXPECT_EQ(m.ticks[2].text, "");
  EXPECT_EQ(m.ticks[3].text, "今日はＡ。");  // a sent line carries its text
  EXPECT_EQ(m.ticks[4].text, "");           // an empty line writes nothing
  tl::Options all;
  all.allCharacters = true;
  EXPECT_EQ(tl::Build(Data(log), all).ticks[2].text, "Ａ");
  // A reading from the cache replaces the typed text.
  std::unordered_map<std::string, std::string> readings{{"今日は", "きょうは"}};
  tl::Options withReadings;
  withReadings.readings = &readings;
  EXPECT_EQ(tl::Build(Data(log), withReadings).ticks[1].text, "うは");  // after 2 characters
}

TEST(TimelineModel, TheHundredAndTwentyFirstMemberIsNotDrawn) {
  std::vector<std::string> log;
  for (int i = 0; i < 121; ++i)
    log.push_back(std::to_string(i + 1) + ",10.0." + std::to_string(i / 200) + "." +
                  std::to_string(i % 200 + 1) + ",6711,x");
  const tl::Model m = tl::Build(Data(log, 200), {});
  EXPECT_EQ(m.lanes.size(), 121u);
  ASSERT_EQ(m.ticks.size(), 120u);
  for (const auto& t : m.ticks) EXPECT_LT(t.lane, 120);
}

TEST(TimelineModel, VisibleRangeListsOnlyTicksInView) {
  std::vector<std::string> log;
  // Out of time order on purpose: the range follows time, not record order.
  for (int s : {50, 10, 30, 20, 40}) log.push_back(std::to_string(s) + ",10.0.0.1,6711,x");
  const tl::Model m = tl::Build(Data(log), {});
  const auto [a, b] = m.VisibleRange(200, 300, 10, 0);  // seconds 20..30
  ASSERT_EQ(b - a, 2u);
  EXPECT_EQ(m.ticks[m.byTime[a]].t, 20);
  EXPECT_EQ(m.ticks[m.byTime[a + 1]].t, 30);
  const auto [c, d] = m.VisibleRange(201, 299, 10, 0);
  EXPECT_EQ(d - c, 0u);
  const auto [e, f] = m.VisibleRange(201, 299, 10, 5);  // the margin takes in 20 and 30
  EXPECT_EQ(f - e, 2u);
}

}  // namespace
