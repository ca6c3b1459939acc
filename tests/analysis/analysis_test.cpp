#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_engine.h"
#include "analysis/analysis_output.h"
#include "analysis/count_chars.h"
#include "core/cap_file.h"
#include "core/record_text.h"
#include "core/codec.h"
#include "replay/play_marks.h"

namespace scriv {
namespace {

const std::string A = "192.168.0.1";
const std::string B = "192.168.0.2";
const std::string C = "192.168.0.3";

// A hand-made log: committed lines on 6711, typing updates on 6721, edit commands on 6723.
struct Log {
  std::deque<std::string> lines;
  void add(double t, const std::string& ip, int port, const std::string& payload) {
    lines.push_back(FormatFixed(t, 0, 3) + "," + ip + "," + std::to_string(port) + "," +
                    EscapePayload(payload));
  }
  void type(double t, const std::string& ip, const std::string& text) {
    add(t, ip, 6721, ip + "," + text);
  }
  void commit(double t, const std::string& ip, const std::string& text) { add(t, ip, 6711, text); }
  void edit(double t, const std::string& ip, const std::string& cmd) { add(t, ip, 6723, cmd); }
};

struct Analysis {
  AnalysisEngine engine;
  ReadingCache cache;
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  bool ok = false;

  bool go(const Log& log, bool multiChannel = false) {
    AnalysisInput in;
    const LineStore lines(log.lines.begin(), log.lines.end());
    in.playData = &lines;
    in.readingCache = &cache;
    in.readingFallback = [](const std::string&) { return std::string(); };
    in.multiChannel = multiChannel;
    statuses.clear();
    AnalysisHost host;
    host.status = [this](const std::string& s) { statuses.push_back(s); };
    host.message = [this](const std::string& cap, const std::string& text, PromptIcon) {
      messages.push_back(cap + "|" + text);
    };
    ok = engine.RunAnalysis(in, host);
    return ok;
  }
  std::string at(const std::string& ip, int col) const {
    const int r = engine.FindMemberRow(ip, false);
    return r < 0 ? "<no member>" : engine.cell(r, col);
  }
  bool sawStatus(const std::string& s) const {
    for (const auto& x : statuses)
      if (x == s) return true;
    return false;
  }
};

std::string F(double v, int prec) { return FormatFixed(v, 10, prec); }

TEST(AnalysisRun, EmptyLogLeavesEverythingEmpty) {
  Analysis run;
  ASSERT_TRUE(run.go(Log{}));
  EXPECT_EQ(run.statuses.back(), kAnaStatusDone);
  EXPECT_EQ(run.engine.memberCount(), 0);
  EXPECT_TRUE(run.engine.inputPeriods().empty());
  EXPECT_TRUE(run.engine.pairIntervals().empty());
  EXPECT_TRUE(run.engine.wordChk().empty());
  const auto t = run.engine.tableTexts();
  ASSERT_EQ(t.size(), 2u);
  ASSERT_EQ(t[0].size(), 24u);
  EXPECT_EQ(t[0][2], "送信回数");
  EXPECT_EQ(t[0][18], "総送字[字]");
  for (const auto& c : t[1]) EXPECT_EQ(c, "");
  const std::string json = RenderAnalysisJson(run.engine);
  EXPECT_NE(json.find("\"rows\": [], \"matrix\": ["), std::string::npos) << json;
  EXPECT_NE(json.find("\"wordchk\": [], \"pair_intervals\": [], \"histogram\": {}}"),
            std::string::npos)
      << json;
}

TEST(AnalysisRun, EmptyLinesOnlyTouchTotalCharacters) {
  Log log;
  log.type(1, A, "$改行$");
  log.commit(1.5, A, "$改行$");
  log.commit(3, A, "$改行$");
  Analysis run;
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 2), "");        // 送信回数 never touched
  EXPECT_EQ(run.at(A, 18), F(0, 1));  // 総送字 0
  EXPECT_EQ(run.at(A, 18), "       0.0");
  EXPECT_EQ(run.at(A, 5), "");
}

// Two lines of one typist; every number below is worked out by hand.
TEST(AnalysisRun, PerTypistColumnsAndFormats) {
  Log log;
  log.add(0, "0.0.0.0", 2, "記録Ch=1 Ch");
  log.add(0.5, A, 6722, A + ",山田,x,1");
  log.type(10, A, "あ");
  log.type(12, A, "あいう");
  log.commit(16, A, "あいう");
  log.type(20, A, "かきくけこさしすせそたちつてとな");
  log.commit(21, A, "かきくけこさしすせそたちつてとな");
  log.edit(22, A, "undo");
  log.edit(23, A, "del");
  log.edit(24, A, "cls");
  Analysis run;
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 1), "山田");
  EXPECT_EQ(run.at(A, 2), "         2");
  EXPECT_EQ(run.at(A, 3), "      3.50");  // (6 + 1) / 2
  EXPECT_EQ(run.at(A, 4), "       0.0");  // sizes 3 and 16 around 9.5
  EXPECT_EQ(run.at(A, 5), "       9.5");
  EXPECT_EQ(run.at(A, 6), "      5.00");
  EXPECT_EQ(run.at(A, 7), "0.0");  // one interval sample only
  EXPECT_EQ(run.at(A, 8), "");
  EXPECT_EQ(run.at(A, 9), "     29.17");   // 7 s of 24 s
  EXPECT_EQ(run.at(A, 10), "     495.0");  // (30 + 960) / 2
  EXPECT_EQ(run.at(A, 11), "         1");
  EXPECT_EQ(run.at(A, 18), "      19.0");
  EXPECT_EQ(run.at(A, 20), "         1");
  EXPECT_EQ(run.at(A, 21), "         1");
  EXPECT_EQ(run.at(A, 16), "");
  EXPECT_EQ(run.at(A, 17), "");
  EXPECT_DOUBLE_EQ(run.engine.recordingLength(), 24);
  // The proof-reading text lost its last line to "undo" and one character to "del".
  EXPECT_TRUE(run.engine.wordChk().empty());
}

TEST(AnalysisRun, SpreadColumnsUseSamples) {
  Log log;
  // Lines of 2, 4 and 9 characters committed at 10, 12 and 16 s, each typed for 1.5 s.
  const std::vector<std::pair<double, std::string>> lines = {
      {10, "ab"}, {12, "abcd"}, {16, "abcdefghi"}};
  for (const auto& [t, text] : lines) {
    log.type(t - 1.5, A, text);
    log.commit(t, A, text);
  }
  // commits at 10, 12, 16 -> intervals 2 and 4
  Analysis run;
  ASSERT_TRUE(run.go(log));
  // column 5 mean 5.0; |2-5|, |4-5|, |9-5| = 3, 1, 4: sqrt(26/3 - (8/3)^2) = 1.2472
  EXPECT_EQ(run.at(A, 5), "       5.0");
  EXPECT_EQ(run.at(A, 4), "       1.2");
  // column 7 around column 3 (1.5): |2-1.5|, |4-1.5| = 0.5, 2.5: sqrt(6.5/2 - 1.5^2) = 1.0
  EXPECT_EQ(run.at(A, 3), "      1.50");
  EXPECT_EQ(run.at(A, 6), "      3.00");
  EXPECT_EQ(run.at(A, 7), "       1.0");
}

TEST(AnalysisRun, CommitIntervalsOutsideLimitsFeedOnlyTheHistogram) {
  Log log;
  log.commit(1, A, "あ");
  log.commit(1.4, A, "い");   // 0.4 s
  log.commit(32.4, A, "う");  // 31 s > v_InputUpLimit 30
  Analysis run;
  AnalysisOptions o;
  o.histogramUnit = HistogramUnit::ShowInterval;
  run.engine.setOptions(o);
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 6), "");
  EXPECT_EQ(run.at(A, 7), "");
  const auto& h = run.engine.histogram(1);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h.at(0), 1);
  EXPECT_EQ(h.at(31), 1);
  EXPECT_NE(RenderAnalysisJson(run.engine).find("\"histogram\": {\"1\": {\"0\": 1, \"31\": 1}}"),
            std::string::npos);
  // Item 0: characters per committed line.
  o.histogramUnit = HistogramUnit::SentChars;
  run.engine.setOptions(o);
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.engine.histogram(1).at(1), 3);
}

TEST(AnalysisRun, SpeedsOfZeroOrAbove1000AreNotAveraged) {
  Log log;
  log.type(5.0, A, "あいうえお");
  log.commit(5.1, A, "あいうえお");  // 3000 per minute
  log.type(8.0, A, "あい");
  log.commit(8.2, A, "$改行$");  // nothing committed: no input-time step
  Analysis run;
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 10), "");
  EXPECT_EQ(run.at(A, 3), "      0.10");
  EXPECT_EQ(run.at(A, 9), "");  // 0.1 s is not more than 0.5 s
  AnalysisOptions o;
  o.totalCalInput = true;
  run.engine.setOptions(o);
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 10), "");  // the totals stayed empty as well
}

struct EraseCase {
  const char* name;
  std::vector<std::string> updates;  // typing texts of A, one second apart
  std::vector<std::pair<int, std::string>> expect;
};

TEST(AnalysisRun, Erasures) {
  const std::vector<EraseCase> cases = {
      {"bs_at_end",
       {"abcd", "ab"},
       {{13, "         1"}, {15, "       2.0"}, {19, ""}, {16, "       2.0"}}},
      {"other_text", {"abcd", "xy"}, {{13, ""}, {15, ""}, {12, ""}, {16, ""}}},
      {"bs_to_empty",
       {"abcd", "●消去●"},
       {{13, "         1"}, {15, "       4.0"}, {19, "         1"}}},
      {"esc_after_bs",
       {"abcd", "abc", "ab", "○消去○"},
       {{12, "         1"},
        {14, "       4.0"},
        {13, "         2"},
        {15, "       2.0"},
        {19, "         1"},
        {16, "       6.0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    double t = 1;
    for (const auto& u : c.updates) log.type(t++, A, u);
    Analysis run;
    ASSERT_TRUE(run.go(log));
    for (const auto& [col, text] : c.expect) EXPECT_EQ(run.at(A, col), text) << "column " << col;
  }
}

TEST(AnalysisRun, ErasureRatioOverCommittedCharacters) {
  Log log;
  log.type(1, A, "abcd");
  log.type(2, A, "ab");
  log.type(3, A, "abxyzw");
  log.commit(4, A, "abxyzw");
  Analysis run;
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 17), "      33.3");  // 2 of 6
  EXPECT_EQ(run.at(A, 18), "       6.0");
}

// The working lists live inside a pair interval: the hand-made one runs from 11 s to 40 s.
Log CollisionLog() {
  Log log;
  log.type(11, A, "xx1");
  log.type(12, B, "bbb");
  log.type(13, A, "aaa");
  log.type(40, A, "end");
  return log;
}

// Collision check: A's second update compares its reading with B's line.
struct CollisionCase {
  const char* name;
  std::string readingA, readingB;
  int chargedA, chargedB;
};

TEST(AnalysisRun, CollisionsByReading) {
  const std::vector<CollisionCase> cases = {
      {"four_shared_start_rule_charges_z", "かきくけ", "さかきくけ", 1, 0},
      {"four_shared_start_rule_charges_other", "さかきくけ", "かきくけ", 0, 1},
      {"three_shared", "かきくそ", "さかきくけ", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log = CollisionLog();
    Analysis run;
    run.cache["aaa"] = c.readingA;
    run.cache["bbb"] = c.readingB;
    AnalysisOptions o;
    o.useCollisionCheck = true;
    o.inputPartner = true;
    run.engine.setOptions(o);
    run.engine.setTotalPairList({"00:00:10,00:00:30,1,2,"});
    ASSERT_TRUE(run.go(log));
    EXPECT_EQ(run.at(A, 22), c.chargedA ? F(c.chargedA, 0) : "");
    EXPECT_EQ(run.at(B, 22), c.chargedB ? F(c.chargedB, 0) : "");
  }
}

TEST(AnalysisRun, CollisionReadingFallsBackAndFillsCache) {
  Log log = CollisionLog();
  Analysis run;
  AnalysisOptions o;
  o.useCollisionCheck = true;
  o.inputPartner = true;
  run.engine.setTotalPairList({"00:00:10,00:00:30,1,2,"});
  run.engine.setOptions(o);
  AnalysisInput in;
  const LineStore lines(log.lines.begin(), log.lines.end());
  in.playData = &lines;
  in.readingCache = &run.cache;
  int calls = 0;
  in.readingFallback = [&](const std::string& t) {
    ++calls;
    return t == "aaa" ? std::string("かきくけ") : std::string("さかきくけ");
  };
  ASSERT_TRUE(run.engine.RunAnalysis(in));
  EXPECT_EQ(run.at(A, 22), F(1, 0));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(run.cache["bbb"], "さかきくけ");
}

TEST(CountCharsTest, FullWidthMapping) {
  EXPECT_EQ(ToFullWidth("ｶﾞ"), "ガ");
  EXPECT_EQ(ToFullWidth("ﾊﾟﾋﾞｳﾞｯﾂﾞ"), "パビヴッヅ");
  EXPECT_EQ(ToFullWidth("a 1~"), "ａ　１～");
  EXPECT_EQ(ToFullWidth("ｱﾞ｡"), "ア゛。");  // no voiced ア: the mark stays a letter of its own
  EXPECT_EQ(CountChars("ｶﾞ", true), 1u);
  EXPECT_EQ(CountChars("ｶﾞ", false), 2u);
  EXPECT_EQ(CountChars("漢字abc", true), 5u);
  EXPECT_EQ(CountChars("𠮷", false), 2u);  // UTF-16 code units
}

TEST(AnalysisRun, CountWordSenseChangesCountsAndTitles) {
  Log log;
  log.commit(1, A, "ｶﾞｷﾞ");
  Analysis run;
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 18), "       2.0");
  AnalysisOptions o;
  o.countWordSense = false;
  run.engine.setOptions(o);
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.at(A, 18), "       4.0");
  EXPECT_EQ(run.engine.cell(0, 18), "総送字[全角]");
  EXPECT_EQ(run.engine.cell(0, 10), "入文 全角/分");
}

// A types one long line while B commits three short ones inside it.
Log PairLog() {
  Log log;
  log.type(10, A, "あ");
  for (double t = 12; t < 40; t += 2) log.type(t, A, "あいうえお");
  log.type(31, A, "あいうえお");
  log.commit(40, A, "あいうえお");
  log.type(12, B, "か");
  log.commit(20, B, "かきく");
  log.type(22, B, "さ");
  log.commit(30, B, "さしす");
  log.type(32, B, "た");
  log.commit(38, B, "たちつ");
  // records in time order, as a recording has them
  std::sort(log.lines.begin(), log.lines.end(),
            [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); });
  return log;
}

TEST(AnalysisPairs, PairIntervalAndEfficiency) {
  Log log = PairLog();
  Analysis run;
  AnalysisOptions o;
  o.matrixColumn = AnaColumn::InputEfficiency;
  run.engine.setOptions(o);
  ASSERT_TRUE(run.go(log));
  ASSERT_EQ(run.engine.pairIntervals().size(), 1u);
  EXPECT_EQ(run.engine.pairIntervalLines()[0], "12.0000000000000000,38.0000000000000000,1,2");
  EXPECT_EQ(run.engine.totalPairList(), std::vector<std::string>{"00:00:12,00:00:38,1,2,"});
  // A's one period is not inside the interval: the cell is touched but 0 is not averaged.
  EXPECT_EQ(run.at(A, 8), "       0.0");
  EXPECT_EQ(run.at(B, 8), "      84.6");  // 22 s of 26 s
  const auto m = run.engine.matrixTexts();
  EXPECT_EQ(m[3][2], "      84.6");  // row of B, column of A
  EXPECT_EQ(m[2][3], "       0.0");
  EXPECT_EQ(m[2][0], A);
  EXPECT_EQ(m[0][3], B);
  // Multi-channel logs show 0.
  ASSERT_TRUE(run.go(log, true));
  EXPECT_EQ(run.at(B, 8), "       0.0");
  const std::string json = RenderAnalysisJson(run.engine);
  EXPECT_NE(json.find("\"pair_intervals\": [[12, 38, [1, 2]]]"), std::string::npos) << json;
}

// Swapping two member rows carries their cells and the analysis cache's member numbers: a run
// from the cache with the rows kept gives each typist the same values in the new row.
TEST(AnalysisPairs, SwappedRowsKeepTheirCachedPeriodsAndIntervals) {
  Log log = PairLog();
  Analysis run;
  AnalysisOptions o;
  o.matrixColumn = AnaColumn::InputEfficiency;
  run.engine.setOptions(o);
  ASSERT_TRUE(run.go(log));
  const auto periodsBefore = run.engine.inputPeriods();
  run.engine.SwapMemberRows(1, 2);
  EXPECT_EQ(run.engine.cell(1, 0), B);
  EXPECT_EQ(run.engine.cell(1, 8), "      84.6");
  EXPECT_EQ(run.engine.pairIntervalLines()[0], "12.0000000000000000,38.0000000000000000,2,1");
  ASSERT_EQ(run.engine.inputPeriods().size(), periodsBefore.size());
  for (std::size_t i = 0; i < periodsBefore.size(); ++i)
    EXPECT_EQ(run.engine.inputPeriods()[i].row, 3 - periodsBefore[i].row);
  run.engine.SwapMemberRows(1, 1);  // a row with itself, or outside the table: nothing
  run.engine.SwapMemberRows(0, 1);
  run.engine.SwapMemberRows(1, 9);
  EXPECT_EQ(run.engine.cell(1, 0), B);

  o.nameStay = true;
  run.engine.setOptions(o);
  ASSERT_TRUE(run.engine.cacheValid());
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.engine.cell(1, 0), B);
  EXPECT_EQ(run.engine.cell(1, 8), "      84.6");
  EXPECT_EQ(run.engine.cell(2, 8), "       0.0");
}

TEST(AnalysisPairs, ShortRegisteredIntervalGivesNoEfficiency) {
  Log log = PairLog();
  struct Case {
    int lowerTime;
    std::string item;
    bool expectValue;
  };
  // The first typing updates after 21 s and 30 s are at 22 s and 31 s (a 9 s interval);
  // after 11 s and 31 s at 12 s and 32 s.
  for (const Case& c :
       {Case{10, "00:00:21,00:00:30,1,2,", false}, Case{9, "00:00:21,00:00:30,1,2,", true},
        Case{10, "00:00:11,00:00:31,1,2,", true}}) {
    SCOPED_TRACE(c.item + " lower " + std::to_string(c.lowerTime));
    Analysis run;
    AnalysisOptions o;
    o.inputPartner = true;
    o.lowerTime = c.lowerTime;
    run.engine.setOptions(o);
    run.engine.setTotalPairList({c.item});
    ASSERT_TRUE(run.go(log));
    ASSERT_EQ(run.engine.pairIntervals().size(), 1u);
    EXPECT_EQ(run.at(B, 8).empty(), !c.expectValue) << run.at(B, 8);
  }
}

TEST(AnalysisPairs, NineSecondIntervalWithLowerTimeTen) {
  Log log = PairLog();
  Analysis run;
  AnalysisOptions o;
  o.inputPartner = true;
  run.engine.setOptions(o);
  run.engine.setTotalPairList({"00:00:21,00:00:30,1,2,"});
  ASSERT_TRUE(run.go(log));
  ASSERT_EQ(run.engine.pairIntervals().size(), 1u);
  EXPECT_EQ(run.engine.pairIntervalLines()[0], "22,31,1,2,");
  EXPECT_EQ(run.at(B, 8), "");
}

// Turn order inside a hand-made interval: each commit is preceded by a typing update.
int TurnBreaks(const std::vector<std::string>& order, const std::string& partners,
               const std::string& ip) {
  Log log;
  std::vector<std::string> ips{A, B, C};
  double t = 1;
  for (const auto& who : ips) {  // register rows 1, 2, 3 in this order
    log.type(t, who, "z");
    t += 0.5;
  }
  t = 11;
  for (const auto& who : order) {
    log.type(t, who, "あいう");
    log.commit(t + 2, who, "あいう");
    t += 3;
  }
  log.type(t + 30, A, "end");
  Analysis run;
  AnalysisOptions o;
  o.inputPartner = true;
  run.engine.setOptions(o);
  run.engine.setTotalPairList({"00:00:10,00:00:40," + partners});
  run.go(log);
  const std::string cell = run.at(ip, 23);
  return cell.empty() ? 0 : std::stoi(cell);
}

TEST(AnalysisPairs, TurnOrder) {
  // Two partners: A, B, A keep turns; A again breaks it.
  EXPECT_EQ(TurnBreaks({A, B, A, B}, "1,2,", A), 0);
  EXPECT_EQ(TurnBreaks({A, B, A, A}, "1,2,", A), 1);
  // Three partners: A, B, C, then B before A.
  EXPECT_EQ(TurnBreaks({A, B, C, B}, "1,2,3,", B), 1);
  EXPECT_EQ(TurnBreaks({A, B, C, A, B}, "1,2,3,", A) + TurnBreaks({A, B, C, A, B}, "1,2,3,", B), 0);
  // A typist outside the partners is not counted.
  EXPECT_EQ(TurnBreaks({A, C, C}, "1,2,", C), 0);
}

TEST(AnalysisCache, ReusedAndInvalidated) {
  Log log = PairLog();
  Analysis run;
  ASSERT_TRUE(run.go(log));
  EXPECT_TRUE(run.sawStatus(kAnaStatusPeriods));
  EXPECT_TRUE(run.engine.cacheValid());
  ASSERT_TRUE(run.go(log));
  EXPECT_FALSE(run.sawStatus(kAnaStatusPeriods));
  EXPECT_FALSE(run.sawStatus(kAnaStatusWordChk));
  EXPECT_EQ(run.at(B, 8), "      84.6");  // same result from the cached intervals

  using Edit = std::function<void(AnalysisEngine&)>;
  auto with = [](auto f) {
    return Edit([f](AnalysisEngine& e) {
      AnalysisOptions o = e.options();
      f(o);
      e.setOptions(o);
    });
  };
  const std::vector<std::pair<const char*, Edit>> events = {
      {"lower", with([](AnalysisOptions& o) { o.lowerTime = 11; })},
      {"disabled_time", with([](AnalysisOptions& o) { o.disabledTime = 9; })},
      {"disabled_cal", with([](AnalysisOptions& o) { o.disabledCal = 29; })},
      {"count_word_sense", with([](AnalysisOptions& o) { o.countWordSense = !o.countWordSense; })},
      {"debug_tab", with([](AnalysisOptions& o) { o.debugVisible = true; })},
      {"debug_list_0", with([](AnalysisOptions& o) { o.debugList = DebugSpans::InputPeriods; })},
      {"show_or_load", [](AnalysisEngine& e) { e.InvalidateCache(); }},
      {"pair_edit", [](AnalysisEngine& e) { e.setTotalPairList({"00:00:01,00:00:02,1,"}); }},
  };
  for (const auto& [name, edit] : events) {
    SCOPED_TRACE(name);
    Analysis r;
    ASSERT_TRUE(r.go(log));
    edit(r.engine);
    ASSERT_TRUE(r.go(log));
    EXPECT_TRUE(r.sawStatus(kAnaStatusPeriods));
  }
  // Unchecking NameStay invalidates; checking it does not; other options leave it.
  Analysis r;
  AnalysisOptions o;
  o.nameStay = true;
  r.engine.setOptions(o);
  ASSERT_TRUE(r.go(log));
  o.matrixColumn = ResultColumnOfItem(3);
  r.engine.setOptions(o);
  EXPECT_TRUE(r.engine.cacheValid());
  o.nameStay = false;
  r.engine.setOptions(o);
  EXPECT_FALSE(r.engine.cacheValid());
}

TEST(AnalysisRun, SecondRunGivesTheSameTable) {
  Log log = PairLog();
  Analysis run;
  ASSERT_TRUE(run.go(log));
  const auto first = run.engine.tableTexts();
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.engine.tableTexts(), first);
}

TEST(AnalysisRun, MissingMemberEndsMainPass) {
  Log log;
  log.commit(1, A, "あ");
  Analysis run;
  ASSERT_TRUE(run.go(log));
  AnalysisOptions o;
  o.nameStay = true;
  run.engine.setOptions(o);
  log.commit(2, B, "い");
  log.commit(3, A, "う");
  ASSERT_TRUE(run.go(log));
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], std::string(kAnaMissingMemberCaption) + "|" + kAnaMissingMemberText);
  EXPECT_EQ(run.at(A, 2), "         1");  // the line after the missing member is not read
  EXPECT_EQ(run.statuses.back(), kAnaStatusDone);
}

TEST(AnalysisRun, BadTimeFieldFailsTheRun) {
  Log log;
  log.commit(1, A, "あ");
  log.lines.push_back("abc," + A + ",6711,x");
  Analysis run;
  EXPECT_FALSE(run.go(log));
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0], std::string(kAnaErrorCaption) + "|" + kAnaErrorText);
  EXPECT_EQ(run.statuses.back(), kAnaStatusFailed);
  EXPECT_FALSE(run.engine.cacheValid());  // no half-built cache is taken for valid
}

TEST(AnalysisRun, WordChkSentences) {
  Log log;
  log.commit(1, A, "今日は晴れ。明日は");
  log.commit(2, A, "雨？です。$改行$次");
  log.commit(3, A, "間違い");
  log.edit(4, A, "undo");
  log.commit(5, A, "の文。残り");
  Analysis run;
  ASSERT_TRUE(run.go(log));
  EXPECT_EQ(run.engine.wordChk(),
            (std::vector<std::string>{"今日は晴れ。", "明日は雨？", "です。", "", "次の文。"}));
}

TEST(AnalysisRun, ColumnSelection) {
  Log log;
  log.commit(1, A, "あい");
  Analysis run;
  AnalysisOptions o;
  o.viewColumns.assign(22, false);
  o.viewColumns[16] = true;  // column 18
  run.engine.setOptions(o);
  ASSERT_TRUE(run.go(log));
  const auto t = run.engine.tableTexts();
  ASSERT_EQ(t[0].size(), 3u);
  EXPECT_EQ(t[0][2], "総送字[字]");
  EXPECT_EQ(t[1][2], "       2.0");
}

TEST(AnalysisOutput, JsonAndCsv) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01あ"), "\"a\\\"b\\\\c\\n\\u0001あ\"");
  EXPECT_EQ(RenderGridCsv({{"IP", "名前"}, {"1", ""}}), "\"IP\",\"名前\",\r\n\"1\",\"\",\r\n");
  Log log;
  log.commit(1, A, "あい");
  Analysis run;
  ASSERT_TRUE(run.go(log));
  const std::string json = RenderAnalysisJson(run.engine);
  EXPECT_EQ(json.rfind("{\"columns\": [\"IPアドレス\", \"名前\", \"送信回数\"", 0), 0u) << json;
  EXPECT_NE(json.find("\"rows\": [[\"192.168.0.1\", \"\", \"         1\""), std::string::npos)
      << json;
}

// Escapes of code page 932 codes count as the character they stand for: one UTF-16 unit,
// full width.
TEST(CountCharsTest, EscapedCodesCountAsTheirCharacter) {
  const std::string taka = DecodeCp932("\xEE\xE0");  // 髙 in NEC-selected IBM form
  ASSERT_NE(taka, "髙");
  EXPECT_EQ(CountChars(taka, false), 1u);
  EXPECT_EQ(CountChars(taka + "a", true), 2u);
  EXPECT_EQ(ToUtf16(taka), u"髙");
  EXPECT_EQ(ToUtf16(DecodeCp932("\x80")), u"\xFFFD");
  EXPECT_EQ(JsonString(taka), "\"髙\"");
}

// The full-width count is Utf16Length(ToFullWidth(text)) without building the text, also for
// malformed bytes, code escapes, characters outside the BMP and a mark at the very end.
TEST(CountCharsTest, FullWidthCountMatchesTheFullWidthText) {
  const std::string cases[] = {"",          "a b~",         "ｶﾞｷﾞｸﾞ", "ﾊﾟﾊﾞﾊ", "ｱﾞ｡",  "ﾊﾟ",
                               "ﾟﾞ",        "ｳﾞ",          "𠮷野家",  "\x80\xFF", "\xE3\x81",
                               "漢字\0ab", DecodeCp932("\xEE\xE0ｶ\x80")};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CountChars(text, true), Utf16Length(ToFullWidth(text)));
  }
}

// A typing update is "typist address,text" after unescaping the whole payload: an escaped
// comma stays in the text, and an escape that swallows the separator's "@" leaves an address
// that names no member (the update is skipped). Each case ends with "ab" after a longer text.
TEST(AnalysisRun, TypingPayloadsSplitAfterUnescaping) {
  struct Case {
    const char* name;
    std::vector<std::string> payloads;  // raw, as stored
    std::string bsChars;                // 消字[BS]
  };
  const std::string a = A + "@[CM]@";
  const std::vector<Case> cases = {
      {"escaped_comma_in_text", {a + "ab@[CM]@cd", a + "ab"}, "       3.0"},
      {"escape_swallows_separator", {a + "abcd", A + "@[CM]@[CR]@ab", a + "ab"}, "       2.0"},
      {"yen_in_text", {a + "ab@[YEN]@@[YEN]@", a + "ab"}, "       2.0"},
      {"line_breaks_removed", {a + "ab@[CR]@@[LF]@cd", a + "ab"}, "       2.0"},
      {"plain_comma", {A + ",abcd", A + ",ab"}, "       2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    double t = 1;
    for (const auto& p : c.payloads)
      log.lines.push_back(FormatFixed(t++, 0, 3) + "," + A + ",6721," + p);
    Analysis run;
    ASSERT_TRUE(run.go(log));
    EXPECT_EQ(run.at(A, static_cast<int>(AnaColumn::BsErasedChars)), c.bsChars);
  }
}

// The snapshot table: one line per record (time, member name, port, payload as stored) and the
// plotted column's cell where a record changed it. It reads the shared list when the input
// names the list's owner, and keeps a copy of the lines otherwise.
TEST(AnalysisRun, SnapshotTableLines) {
  Log log;
  log.add(1, A, 6722, A + ",佐藤,0,A");
  log.type(2, A, "あい");
  log.commit(3, A, "あい");
  log.commit(4, A, "う,え");
  const std::vector<std::string> expect = {
      "時間,名前,port,データ,佐藤(192.168.0.1)",
      "1.000000,\"佐藤\",6722,\"192.168.0.1@[CM]@佐藤@[CM]@0@[CM]@A\"",
      "2.000000,\"佐藤\",6721,\"192.168.0.1@[CM]@あい\"",
      "3.000000,\"佐藤\",6711,\"あい\",1.0000000000000000",
      "4.000000,\"佐藤\",6711,\"う@[CM]@え\",2.0000000000000000",
  };
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared list" : "copied lines");
    AnalysisEngine engine;
    ReadingCache cache;
    auto lines = std::make_shared<LineStore>(log.lines.begin(), log.lines.end());
    AnalysisInput in;
    in.playData = lines.get();
    if (shared) in.playDataOwner = lines;
    in.readingCache = &cache;
    in.memberName = [](const std::string& ip) { return ip == A ? "佐藤" : ""; };
    ASSERT_TRUE(engine.RunAnalysis(in));
    if (!shared) {
      lines->clear();  // the caller's list changes after the run
      lines->push_back("9,192.168.0.9,6711,x");
    }
    lines.reset();
    EXPECT_EQ(engine.snapshotLines(), expect);
  }
}

// The numbers a comma-decimal user locale would change: the legacy loader's time, a mark
// record's time and the analysis cells (written, then read back by the next step).
TEST(LocaleIndependence, LoaderMarkAndAnalysisUnderCommaDecimalLocale) {
  auto runAll = [](std::vector<std::string>& out) {
    for (std::string_view l : ParseLegacyLogText("0:1:2:3:250 192.168.0.5:6711 a,b\r\n"))
      out.emplace_back(l);
    out.push_back(MarkLine(12.5, 3, false, "始"));
    out.push_back(MarkLine(3601.0273413, 0, true, "終"));
    double t = 0;
    std::string source, payload;
    int port = 0;
    EXPECT_TRUE(
        ParseCaptureRecord(FormatTimeText(0.0001) + ",1.2.3.4,6711,x", t, source, port, payload));
    out.push_back(FormatTimeText(t));
    Log log;
    log.add(0.5, A, 6722, A + ",山田,x,1");
    log.type(10, A, "あ");
    log.type(12.25, A, "あいう");
    log.commit(16, A, "あいう");
    log.type(20, A, "かきくけこさしすせそたちつてとな");
    log.commit(21.75, A, "かきくけこさしすせそたちつてとな");
    Analysis run;
    EXPECT_TRUE(run.go(log));
    for (const auto& row : run.engine.tableTexts())
      for (const auto& cell : row) out.push_back(cell);
  };
  std::vector<std::string> inC;
  runAll(inC);
  ASSERT_GT(inC.size(), 4u);
  EXPECT_EQ(inC[0], "3723.250000,192.168.0.5,6711,a@[CM]@b");
  EXPECT_EQ(inC[1], "12.5000000000000,0.0.0.3,0,始");
  EXPECT_EQ(inC[2], "3601.0273413000000,0.0.0.0,1,終");
  EXPECT_EQ(inC[3], "0.0001");

  const std::string before = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/install-deps.sh makes it)";
  }
  const std::string point = std::localeconv()->decimal_point;
  std::vector<std::string> inDe;
  runAll(inDe);
  std::setlocale(LC_ALL, before.c_str());
  ASSERT_EQ(point, ",");
  EXPECT_EQ(inDe, inC);
}

}  // namespace
}  // namespace scriv
