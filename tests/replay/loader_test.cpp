// The replay loader: filters, forwarding, the main pass's tables, warnings and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <limits>
#include <string>
#include <vector>

#include "core/record_text.h"
#include "replay/play_data.h"
#include "tests/support/play_data_equal.h"
#include "tests/support/recording_prompt.h"

namespace scriv {
namespace {

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() : loader(data, fwd) {
    loader.captureLog = &log;
    loader.prompt = &prompt;
    loader.hooks.setStatus = [this](const std::string& s) { statuses.push_back(s); };
  }
  bool Load(std::vector<std::string> lines) {
    log.assign(lines.begin(), lines.end());
    return loader.LoadPlayData(true);
  }
  std::vector<std::string> Sources() const {
    std::vector<std::string> out;
    for (const auto& l : data.lines) {
      double t = 0;
      std::string s, p;
      int port = 0;
      ParseCaptureRecord(l, t, s, port, p);
      out.push_back(s);
    }
    return out;
  }

  PlayData data;
  ForwardingLists fwd;
  PlayDataLoader loader;
  LineStore log;
  test::RecordingPrompt prompt;
  std::vector<std::string> statuses;
};

TEST_F(LoaderTest, ChannelFilterKeepsChosenChannelAndPseudoRecords) {
  loader.options.SelectCH = true;
  loader.options.UseCh = 2;  // "3CH"
  ASSERT_TRUE(
      Load({"0.5,0.0.0.2,2,記録日=2015/06/12", "1,192.168.0.5,6711,a", "2,192.168.0.5,6811,b",
            "3,192.168.0.5,6911,c", "4,192.168.0.5,6921,192.168.0.5@[CM]@x", "5,192.168.0.5,7011,d",
            "6,0.0.0.2,0,mark"}));
  ASSERT_EQ(data.lines.size(), 4u);
  EXPECT_EQ(data.lines[0], "0.5,0.0.0.2,2,記録日=2015/06/12");
  EXPECT_EQ(data.lines[1], "3,192.168.0.5,6911,c");
  EXPECT_EQ(data.lines[2], "4,192.168.0.5,6921,192.168.0.5@[CM]@x");
  EXPECT_EQ(data.lines[3], "6,0.0.0.2,0,mark");
  EXPECT_EQ(data.PlayPosMax, 7);
}

TEST_F(LoaderTest, TypistFilterKeepsOnlyTheChosenSource) {
  ASSERT_TRUE(Load({"1,192.168.0.5,6711,a", "2,192.168.0.6,6711,b", "3,0.0.0.0,2,k=v"}));
  EXPECT_EQ(data.SelectName, (std::vector<std::string>{"192.168.0.5", "192.168.0.6"}));
  loader.options.SelectMember = true;
  data.SelectNameChosen = "192.168.0.6";
  ASSERT_TRUE(loader.LoadPlayData(true));
  EXPECT_EQ(data.lines, (std::vector<std::string>{"2,192.168.0.6,6711,b"}));
}

TEST_F(LoaderTest, ForwardingLongestKeyFirstWithoutChaining) {
  fwd.EnabledFwd = true;
  fwd.ListLock = true;
  fwd.FwdList.set("192.168.0.1", "10.0.0.9");
  fwd.FwdList.set("192.168.0.10", "10.0.0.1");
  fwd.FwdList.set("10.0.0.9", "10.0.0.5");
  ASSERT_TRUE(Load({"1,192.168.0.10,6721,192.168.0.10@[CM]@abc", "2,192.168.0.1,6711,hello",
                    "3,0.0.0.0,2,k=v"}));
  EXPECT_EQ(data.lines[0], "1,10.0.0.1,6721,10.0.0.1@[CM]@abc");
  EXPECT_EQ(data.lines[1], "2,10.0.0.9,6711,hello");
  EXPECT_EQ(data.lines[2], "3,0.0.0.0,2,k=v");
  // The locked list is kept as it is and gets no rows for the pseudo-record.
  EXPECT_EQ(fwd.FwdList.size(), 3u);
  EXPECT_EQ(fwd.FwdList_Bkup.size(), 0u);
}

TEST_F(LoaderTest, ForwardingUsesTextBeforeFirstBlankAndPickListEntries) {
  fwd.EnabledFwd = true;
  fwd.ListLock = true;
  fwd.FwdList.set("192.168.0.3", "192.168.0.7 (=name1)");
  ASSERT_TRUE(
      Load({"1,192.168.0.3,6722,192.168.0.3@[CM]@name1@[CM]@x@[CM]@1", "2,192.168.0.3,6711,a"}));
  EXPECT_EQ(data.lines[1], "2,192.168.0.7,6711,a");
  EXPECT_EQ(data.JoinList, (std::vector<std::string>{"192.168.0.7=name1"}));
  ASSERT_EQ(fwd.pickLists.size(), 1u);
  EXPECT_EQ(fwd.pickLists[0], (std::vector<std::string>{"192.168.0.7 (=name1)"}));
}

TEST_F(LoaderTest, UnlockedForwardingListIsResetToIdentityOnEveryLoad) {
  fwd.EnabledFwd = true;
  ASSERT_TRUE(Load({"1,192.168.0.1,6711,a", "2,192.168.0.2,6711,b"}));
  ASSERT_EQ(fwd.FwdList.size(), 2u);
  EXPECT_EQ(fwd.FwdList.value("192.168.0.1"), "192.168.0.1");
  fwd.FwdList.set("192.168.0.1", "10.0.0.1");  // edited in the window
  ASSERT_TRUE(loader.LoadPlayData(true));
  EXPECT_EQ(data.lines[0], "1,192.168.0.1,6711,a");
  EXPECT_EQ(fwd.FwdList.value("192.168.0.1"), "192.168.0.1");
  // Forwarding on: the backup stays empty, so "クリア" empties the list.
  fwd.ResetToBackup(data.JoinList);
  EXPECT_TRUE(fwd.FwdList.empty());
}

TEST_F(LoaderTest, CommittedLinesAtTheSameTimeAndTheSevenCharacterRule) {
  ASSERT_TRUE(Load({"1.5,192.168.0.5,6711,あ$改行$い", "1.5,192.168.0.5,6711,あいう$改行$え",
                    "2,192.168.0.5,6711,abcdef@[LF]@@[CR]@x"}));
  ASSERT_EQ(data.TimeList2.size(), 4u);
  EXPECT_EQ(data.TimeList2[1][1], "00:00:01\"500");
  EXPECT_EQ(data.TimeList2[1][3], "あ$改行$い");
  EXPECT_EQ(data.TimeList2[2][3], "あいう■え");
  EXPECT_EQ(data.TimeList2[3][3], "abcdef■x");
  ASSERT_EQ(data.InputLineList.size(), 2u);
  EXPECT_EQ(data.InputLineList.value("00:00:01\"500"), "あいう$改行$え");
  EXPECT_EQ(data.InputLineList.value("00:00:02\"000"), "abcdef\r\nx");
}

TEST(PlayTimeText, Formats) {
  EXPECT_EQ(PlayTimeText(3723.25), "01:02:03\"250");
  EXPECT_EQ(PlayTimeText(12.5), "00:00:12\"500");
  // The texts made without printf are the printf ones, on both sides of where it is used.
  for (const double t : {0.0, 0.0005, 59.999, 3599.9994, 86399.5, 359999.999, 360000.0, 360001.25,
                         -0.5, -3723.25, 9999999.0}) {
    const int h = static_cast<int>(std::trunc(t / 3600));
    const int m = static_cast<int>(std::trunc((t - 3600.0 * h) / 60));
    const int s = static_cast<int>(std::trunc(t - 3600.0 * h - 60.0 * m));
    const int ms = static_cast<int>(std::trunc((t - 3600.0 * h - 60.0 * m - s) * 1000));
    char want[64];
    std::snprintf(want, sizeof want, "%02d:%02d:%02d\"%03d", h, m, s, ms);
    EXPECT_EQ(PlayTimeText(t), want) << t;
  }
  EXPECT_DOUBLE_EQ(PlayTimeSeconds("01:02:03\"250"), 3723.25);
  EXPECT_DOUBLE_EQ(PlayTimeSeconds("01:02:03\"250", false), 3723);
}

TEST(HmsText, FormatsLikePrintf) {
  EXPECT_EQ(HmsText(3723), "01:02:03");
  // The texts made without printf are the printf ones, on both sides of where it is used.
  for (const long long t : {0LL, 59LL, 60LL, 3599LL, 3600LL, 86399LL, 359999LL, 360000LL,
                            9999999LL, -1LL, -3723LL}) {
    const long long h = t / 3600, m = (t - 3600 * h) / 60, s = t - 3600 * h - 60 * m;
    char want[64];
    std::snprintf(want, sizeof want, "%02lld:%02lld:%02lld", h, m, s);
    EXPECT_EQ(HmsText(t), want) << t;
  }
}

// A capture log that nobody reads after the load gives its lines to the play data list instead
// of having them copied: every table comes out as from a copied log, with and without
// forwarding, filters, anonymous names and a failing line.
TEST(DisposableLog, LoadsAsACopiedLogAndIsTakenOnce) {
  const std::vector<std::string> good = {
      "0.5,0.0.0.2,2,記録Ch=ALL Ch",
      "1,192.168.0.5,6722,192.168.0.5@[CM]@名前5@[CM]@x@[CM]@1",
      "1.5,192.168.0.6,6822,192.168.0.6@[CM]@名前6@[CM]@x@[CM]@1",
      "2,192.168.0.5,6721,192.168.0.5@[CM]@か",
      "2.5,192.168.0.6,6821,192.168.0.6@[CM]@き",
      "3,192.168.0.5,6711,かきくけこさしす",
      "3.5,0.0.1.0,100,か=か",
      "4,0.0.0.2,0,mark",
      "5,192.168.0.6,6811,192.168.0.5 long line",
  };
  std::vector<std::string> bad = good;
  bad.insert(bad.begin() + 4, "x4,192.168.0.5,6711,bad");
  struct Case {
    const char* name;
    bool forwarding, selectCh, anonymous;
    const std::vector<std::string>* lines;
  };
  const Case cases[] = {
      {"plain", false, false, false, &good},
      {"forwarding", true, false, false, &good},
      {"channel filter", false, true, false, &good},
      {"forwarding and filter, anonymous", true, true, true, &good},
      {"bad line", false, false, false, &bad},
      {"bad line, forwarding", true, false, false, &bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Outcome {
      PlayData data;
      ForwardingLists fwd;
      std::vector<std::string> statuses;
      std::size_t backupRows = 0;
      bool loaded = false;
    };
    auto load = [&c](bool disposable, Outcome& out) {
      out.fwd.EnabledFwd = c.forwarding;
      out.fwd.ListLock = true;
      out.fwd.FwdList.set("192.168.0.5", "10.0.0.5");
      out.fwd.FwdList.set("192.168.0.6", "10.0.0.66");  // longer: the line grows
      PlayDataLoader loader(out.data, out.fwd);
      loader.options.SelectCH = c.selectCh;
      loader.options.UseCh = 0;
      loader.options.InputUser_Anonymous = c.anonymous;
      loader.hooks.setStatus = [&out](const std::string& s) { out.statuses.push_back(s); };
      LineStore log(c.lines->begin(), c.lines->end());
      if (disposable)
        loader.disposableLog = &log;
      else
        loader.captureLog = &log;
      out.loaded = loader.LoadPlayData(true);
      out.backupRows = out.fwd.FwdList_Bkup.size();
      if (!disposable) return;
      EXPECT_TRUE(log.empty());
      EXPECT_EQ(loader.disposableLog, nullptr);
      // A later load from the capture log has none left: an empty list.
      PlayData later;
      loader.setData(later);
      loader.hooks = {};
      EXPECT_TRUE(loader.LoadPlayData(true));
      EXPECT_TRUE(later.lines.empty());
    };
    Outcome copied, taken;
    load(false, copied);
    load(true, taken);
    EXPECT_EQ(copied.loaded, c.lines == &good);
    EXPECT_EQ(copied.loaded, taken.loaded);
    EXPECT_EQ(test::PlayDataDifference(copied.data, taken.data), "");
    EXPECT_EQ(copied.statuses, taken.statuses);
    EXPECT_EQ(copied.backupRows, taken.backupRows);

    // Without the windows' tables: the same but for those, which keep only their title rows.
    Outcome lean;
    lean.data.PairStart.push_back("stale");
    {
      lean.fwd.EnabledFwd = c.forwarding;
      lean.fwd.ListLock = true;
      lean.fwd.FwdList.set("192.168.0.5", "10.0.0.5");
      lean.fwd.FwdList.set("192.168.0.6", "10.0.0.66");
      PlayDataLoader loader(lean.data, lean.fwd);
      loader.options.SelectCH = c.selectCh;
      loader.options.UseCh = 0;
      loader.options.InputUser_Anonymous = c.anonymous;
      loader.windowTables = false;
      LineStore log(c.lines->begin(), c.lines->end());
      loader.disposableLog = &log;
      EXPECT_EQ(loader.LoadPlayData(true), copied.loaded);
    }
    EXPECT_EQ(lean.data.TimeList2.size(), copied.loaded ? 2u : 1u);  // title rows
    EXPECT_TRUE(lean.data.InputLineList.empty());
    EXPECT_TRUE(lean.data.PairStart.empty());
    EXPECT_TRUE(lean.data.PairEnd.empty());
    if (copied.loaded) {
      EXPECT_GT(copied.data.TimeList2.size(), 2u);
      EXPECT_FALSE(copied.data.PairStart.empty());
    }
    lean.data.TimeList2 = copied.data.TimeList2;
    lean.data.InputLineList = copied.data.InputLineList;
    lean.data.PairStart = copied.data.PairStart;
    lean.data.PairEnd = copied.data.PairEnd;
    EXPECT_EQ(test::PlayDataDifference(copied.data, lean.data), "");
  }
}

TEST_F(LoaderTest, InputStartTimeListsLinesAtTheirFirstKeystroke) {
  loader.options.InputStartTime = true;
  ASSERT_TRUE(Load({"12.5,192.168.0.5,6721,192.168.0.5@[CM]@か",
                    "15,192.168.0.5,6721,192.168.0.5@[CM]@かき", "20,192.168.0.5,6711,かき",
                    "22,192.168.0.5,6721,192.168.0.5@[CM]@く", "25,192.168.0.5,6711,く",
                    "30,192.168.0.5,6711,no typing seen"}));
  ASSERT_EQ(data.TimeList2.size(), 4u);
  EXPECT_EQ(data.TimeList2[1][1], "00:00:12\"500");
  EXPECT_EQ(data.TimeList2[2][1], "00:00:22\"000");
  EXPECT_EQ(data.TimeList2[3][1], "00:00:30\"000");
  EXPECT_EQ(data.PairStart, (std::vector<std::string>{"00:00:12", "00:00:15", "00:00:22"}));
  EXPECT_EQ(data.PairEnd, data.PairStart);
}

TEST_F(LoaderTest, EscOrLineBreakEndsTheLineInProgress) {
  loader.options.InputStartTime = true;
  ASSERT_TRUE(
      Load({"1,192.168.0.5,6721,192.168.0.5@[CM]@x", "2,192.168.0.5,6721,192.168.0.5@[CM]@●消去●",
            "3,192.168.0.5,6721,192.168.0.5@[CM]@y", "4,192.168.0.5,6711,y"}));
  EXPECT_EQ(data.TimeList2[1][1], "00:00:03\"000");
}

TEST_F(LoaderTest, ColoursRunOneToSevenThenOne) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 8; ++i)
    lines.push_back(std::to_string(i) + ",192.168.0." + std::to_string(i) + ",6711,a");
  lines.push_back("9,192.168.0.1,6711,again");
  ASSERT_TRUE(Load(lines));
  ASSERT_EQ(data.ColorList.size(), 9u);
  EXPECT_EQ(data.ColorList[0].ip, "IP");
  std::vector<std::string> colours;
  for (std::size_t r = 1; r < data.ColorList.size(); ++r)
    colours.push_back(data.ColorList[r].colour);
  EXPECT_EQ(colours, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "1"}));
}

TEST_F(LoaderTest, ManyTypistsInTurnKeepTheirRowsNamesAndStartTimes) {
  // More typists than the loader keeps close at hand, in turn, new ones arriving among the
  // known ones, names announced after a typist's first line.
  loader.options.InputStartTime = true;
  const int typists = 600;
  auto address = [](int i) { return "10." + std::to_string(i % 3) + ".0." + std::to_string(i); };
  std::vector<std::string> lines;
  for (int round = 0; round < 2; ++round) {
    for (int i = round * typists / 2; i < typists; ++i) {
      lines.push_back(std::to_string(10 + i) + "," + address(i) + ",6721," + address(i) + "@[CM]@" +
                      (round ? "ab" : "a"));
    }
  }
  for (int i = 0; i < typists; i += 2) {
    lines.push_back("1000," + address(i) + ",6722," + address(i) + "@[CM]@n" + std::to_string(i) +
                    "@[CM]@f@[CM]@1");
  }
  for (int i = 0; i < typists; ++i)
    lines.push_back("2000," + address(i) + ",6711,line" + std::to_string(i));
  ASSERT_TRUE(Load(lines));
  std::vector<std::string> addresses;
  for (int i = 0; i < typists; ++i) addresses.push_back(address(i));
  EXPECT_EQ(data.SelectName, addresses);
  ASSERT_EQ(fwd.FwdList.size(), addresses.size());
  for (std::size_t r = 0; r < addresses.size(); ++r)
    EXPECT_EQ(fwd.FwdList.row(r).key, addresses[r]);
  ASSERT_EQ(data.ColorList.size(), typists + 1u);
  ASSERT_EQ(data.TimeList2.size(), typists + 1u);
  for (int i = 0; i < typists; ++i) {
    const ColorRow& row = data.ColorList[i + 1];
    const std::string name = i % 2 ? "" : "n" + std::to_string(i);
    EXPECT_EQ(row.ip, address(i));
    EXPECT_EQ(row.colour, std::to_string(i % 7 + 1)) << i;
    EXPECT_EQ(row.name, name) << i;
    EXPECT_EQ(data.TimeList2[i + 1][1], PlayTimeText(10 + i)) << i;
    EXPECT_EQ(data.TimeList2[i + 1][2], name) << i;
  }
}

TEST_F(LoaderTest, AnnouncementsNameMembersAndFillJoinListOfOwnGroup) {
  loader.options.workGroupIndex = 1;  // group B
  ASSERT_TRUE(
      Load({"1,192.168.0.5,6722,192.168.0.5@[CM]@name1@[CM]@f@[CM]@2",
            "2,192.168.0.6,6722,192.168.0.6@[CM]@name2@[CM]@f@[CM]@3", "3,192.168.0.5,6711,line"}));
  EXPECT_EQ(data.memberNames.value("192.168.0.5"), "name1");
  EXPECT_EQ(data.memberNames.value("192.168.0.6"), "name2");
  EXPECT_EQ(data.JoinList, (std::vector<std::string>{"192.168.0.5=name1"}));
  EXPECT_EQ(data.TimeList2[1][2], "name1");
  EXPECT_EQ(data.ColorList[1].name, "name1");

  loader.options.InputUser_Anonymous = true;
  ASSERT_TRUE(loader.LoadPlayData(true));
  EXPECT_EQ(data.memberNames.value("192.168.0.5"), "***");
  EXPECT_EQ(data.lines[0], "1.000000,192.168.0.5,6722,192.168.0.5,****,f,2");
}

TEST_F(LoaderTest, ReadingRecordsEscapedOrNot) {
  ASSERT_TRUE(Load({"1,0.0.1.0,100,今日@[CM]@は=きょう@[CM]@は", "2,0.0.1.0,100,明日=あした",
                    "3,0.0.1.0,100,a@[YEN]@b=x"}));
  EXPECT_EQ(data.readingCache.at("今日,は"), "きょう,は");
  EXPECT_EQ(data.readingCache.at("明日"), "あした");
  EXPECT_EQ(data.readingCache.at("a\\b"), "x");
}

TEST_F(LoaderTest, HeaderRecordsFillPropertiesAndVoiceSettings) {
  std::vector<std::string> opened;
  int start = -1, offset = 0;
  loader.hooks.openVoiceFile = [&](const std::string& f) { opened.push_back(f); };
  loader.hooks.setVoiceStartPosition = [&](int s) { start = s; };
  ASSERT_TRUE(Load({"0,0.0.0.0,2,音声ファイル=(名称未設定)", "0,0.0.0.0,2,音声開始位置=01:02:03",
                    "0,0.0.0.0,2,音声ずれ時間補正量=-4", "0,0.0.0.0,2,音声ファイル=/data/v.wav"}));
  (void)offset;
  EXPECT_EQ(opened, (std::vector<std::string>{"/data/v.wav"}));
  EXPECT_EQ(start, 3723);
  EXPECT_EQ(data.voiceOffset, -4);
  EXPECT_EQ(data.PropList.value("音声ファイル"), "/data/v.wav");
  EXPECT_EQ(data.PropList.size(), 3u);
}

TEST_F(LoaderTest, WarningsShowOnceBetweenClears) {
  const std::vector<std::string> lines{"0,0.0.0.0,2,記録Ch=ALL Ch",
                                       "1,192.168.0.5,6721,192.168.0.5@[CM]@《変換の誤り》"};
  ASSERT_TRUE(Load(lines));
  ASSERT_EQ(prompt.boxes.size(), 2u);
  EXPECT_EQ(prompt.boxes[0].caption, "読み込みデータについて、お知らせがあります。");
  EXPECT_EQ(prompt.boxes[1].caption, "直接計測データの解析について。");
  ASSERT_TRUE(Load(lines));
  EXPECT_EQ(prompt.boxes.size(), 2u);
  loader.AllowLoadWarningsAgain();
  ASSERT_TRUE(Load(lines));
  EXPECT_EQ(prompt.boxes.size(), 4u);
}

TEST_F(LoaderTest, ProofreadingMarkFoundWhereverItStands) {
  const struct {
    const char* typed;
    bool atok;
  } cases[] = {{"の誤り》", true},          {"のの誤り》です", true},
               {"誤り》の誤り", false},     {"の誤り", false},
               {"誤り》", false},           {"のの誤りの誤り》", true},
               {"きょうのご誤り》", false}, {"", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Load({std::string("1,192.168.0.5,6721,192.168.0.5@[CM]@") + c.typed}));
    EXPECT_EQ(data.atok, c.atok) << c.typed;
  }
}

TEST_F(LoaderTest, EmptyLogGivesZeroLengthAndOneEmptyRow) {
  ASSERT_TRUE(Load({}));
  EXPECT_EQ(data.PlayPosMax, 0);
  ASSERT_EQ(data.TimeList2.size(), 2u);
  EXPECT_EQ(data.TimeList2[1], (std::array<std::string, 4>{}));
  EXPECT_EQ(statuses.back(), "読み込み終了");
}

TEST_F(LoaderTest, ProgressInStepsOfAtLeastFivePercent) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i)
    lines.push_back(std::to_string(i) + ",192.168.0.5,6721,192.168.0.5@[CM]@a");
  ASSERT_TRUE(Load(lines));
  std::vector<int> shown;
  for (const auto& s : statuses) {
    if (s.find("% 読み込み中・・・") != std::string::npos) shown.push_back(std::stoi(s));
  }
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 5);
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i] - shown[i - 1], 5);
}

TEST_F(LoaderTest, BadTimeFieldEndsTheLoadWithAnErrorStatus) {
  bool enabled = false;
  loader.hooks.setButtonsEnabled = [&](bool on) { enabled = on; };
  EXPECT_FALSE(Load({"1,192.168.0.5,6711,a", "x1,192.168.0.5,6711,b"}));
  EXPECT_EQ(statuses.back(),
            "読み込みエラー：2行目：時刻「x1」が数値ではありません（「x1,192.168.0.5,6711,b」）");
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(data.loadWarningsShown);
  EXPECT_EQ(data.lines.size(), 2u);
}

// One bad line inside a recording: the error names its line and shows it printably, in every
// pass that meets it first; a time beyond the range never reaches the replay length.
TEST_F(LoaderTest, BadLineErrorsNameTheLineAndShowAnExcerpt) {
  const std::string garbage(
      "\x01\x02\0\xFF\x7F"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
      49);
  struct Case {
    const char* name;
    bool selectCh;
    std::vector<std::string> lines;
    std::string status;
    int playPosMax;
  } cases[] = {
      {"time beyond the range",
       false,
       {"1,192.168.0.5,6711,a", "2,192.168.0.5,6711,b", "1e10,192.168.0.5,6711,c"},
       "読み込みエラー：3行目：時刻「1e10」が扱える範囲（±1000万秒）を超えています（「1e10,192.168."
       "0.5,6711,c」）",
       3},
      {"infinite time in the channel filter",
       true,
       {"1,192.168.0.5,6711,a", "inf,192.168.0.5,6711,b"},
       "読み込みエラー：2行目：時刻「inf」が数値ではありません（「inf,192.168.0.5,6711,b」）",
       0},  // the filter comes before the replay length
      {"binary garbage",
       false,
       {"1,192.168.0.5,6711,a", garbage + ",x,6711,y"},
       "読み込みエラー：2行目：時刻「?????" + std::string(15, 'A') +
           "…」が数値ではありません（「?????" + std::string(35, 'A') + "…」）",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data = PlayData{};
    statuses.clear();
    loader.options.SelectCH = c.selectCh;
    EXPECT_FALSE(Load(c.lines));
    EXPECT_EQ(statuses.back(), c.status);
    EXPECT_EQ(data.PlayPosMax, c.playPosMax);  // from the good lines only (trunc(largest + 1))
  }
  EXPECT_EQ(PlayTimeText(1e10), "--:--:--\"---");
  EXPECT_EQ(PortSuffix(-2147483647 - 1), 48);
}

TEST_F(LoaderTest, ForwardingFailureKeepsTheWholeListWithOrWithoutAFilter) {
  // Without a filter the list is built while forwarding: a failed load still leaves every
  // line, rewritten up to the bad one. With a filter the bad line stops the filter first.
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered);
    data = PlayData{};
    fwd = ForwardingLists{};
    fwd.EnabledFwd = true;
    fwd.ListLock = true;
    fwd.FwdList.set("192.168.0.5", "10.0.0.5");
    loader.options.SelectCH = filtered;
    loader.options.UseCh = 0;
    EXPECT_FALSE(Load({"1,192.168.0.5,6711,a", "x2,192.168.0.5,6711,b", "3,192.168.0.5,6711,c"}));
    EXPECT_EQ(data.lines,
              (std::vector<std::string>{filtered ? "1,192.168.0.5,6711,a" : "1,10.0.0.5,6711,a",
                                        "x2,192.168.0.5,6711,b", "3,192.168.0.5,6711,c"}));
  }
}

// A line that forwarding itself makes unreadable (a key inside a time field) fails the load
// only once every line is forwarded: the whole list rewritten, every source in the lists, and
// the tables built up to that line, with or without a filter (copied or rewritten in place).
TEST_F(LoaderTest, LineMadeUnreadableByForwardingFailsAfterEveryLineIsForwarded) {
  for (const bool filtered : {false, true}) {
    SCOPED_TRACE(filtered);
    data = PlayData{};
    statuses.clear();
    fwd = ForwardingLists{};
    fwd.EnabledFwd = true;
    fwd.ListLock = true;
    fwd.FwdList.set("192.168.0.5", "10.0.0.5");
    fwd.FwdList.set("2.5,", "x,");
    loader.options.SelectCH = filtered;
    loader.options.UseCh = 0;
    EXPECT_FALSE(Load({"1,192.168.0.5,6711,a", "2.5,192.168.0.6,6711,b", "3,192.168.0.7,6711,c"}));
    EXPECT_EQ(statuses.back(),
              "読み込みエラー：2行目：時刻「x」が数値ではありません（「x,192.168.0.6,6711,b」）");
    EXPECT_EQ(data.lines, (std::vector<std::string>{"1,10.0.0.5,6711,a", "x,192.168.0.6,6711,b",
                                                    "3,192.168.0.7,6711,c"}));
    EXPECT_EQ(data.SelectName,
              (std::vector<std::string>{"192.168.0.5", "192.168.0.6", "192.168.0.7"}));
    ASSERT_EQ(data.TimeList2.size(), 2u);  // the blank title row and the first line
    EXPECT_EQ(data.TimeList2[1][3], "a");
    EXPECT_EQ(data.PlayPosMax, 4);
  }
}

}  // namespace
}  // namespace scriv
