// Loading a log file for the analysis: the same play data as a replay session's load of that
// file, without a send thread.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/cap_file.h"
#include "core/record_text.h"
#include "session/analyze_file.h"
#include "session/link_state.h"
#include "session/replay_session.h"
#include "tests/support/play_data_equal.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

const std::vector<std::string> kLog = {
    "0.5,0.0.0.0,2," + EscapePayload("記録Ch=ALL Ch"),
    "1,192.168.0.5,6722,192.168.0.5@[CM]@名前5@[CM]@x@[CM]@1",
    "1.5,192.168.0.6,6822,192.168.0.6@[CM]@名前6@[CM]@x@[CM]@1",
    "2,192.168.0.5,6721,192.168.0.5@[CM]@か",
    "2.5,192.168.0.6,6821,192.168.0.6@[CM]@き",
    "3,192.168.0.5,6711,かきくけこさしす",
    "3.5,0.0.1.0,100,か=か",
    "4,0.0.0.0,0,mark",
    "5,192.168.0.6,6811," + EscapePayload("line\r\nbreak"),
    "7,192.168.0.5,6721,192.168.0.5@[CM]@く",
};

// What the loader did before: a replay session of its own, loading from the file's log.
std::shared_ptr<const PlayData> LoadInSession(const std::string& path,
                                              const PlayDataSettings& settings, Prompt* prompt,
                                              std::string& status) {
  ReadReport report;
  const LineStore log = LoadLogFile(path, report);
  const LinkState link;
  ReplaySession session(link);
  session.setCaptureLog(&log);
  LoadHooks hooks;
  hooks.setStatus = [&status](const std::string& s) { status = s; };
  session.setLoadHooks(std::move(hooks));
  LoadOptions options;
  options.fileName = path;
  options.SelectCH = settings.SelectCH;
  options.UseCh = settings.UseCh;
  options.InputStartTime = settings.InputStartTime;
  session.Load(true, options, prompt);
  return session.snapshot();
}

TEST(AnalyzeFile, LoadsAsAReplaySessionDoes) {
  test::TempDir dir;
  const std::string path = dir.file("a.cap");
  SaveCapFile(LineStore(kLog), path);
  struct Case {
    const char* name;
    PlayDataSettings settings;
  };
  const Case cases[] = {
      {"defaults", {}},
      {"channel 1", {true, 0, false}},
      {"channel 2, input start time", {true, 1, true}},
      {"input start time", {false, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingPrompt before, now;
    std::string status;
    const auto expected = LoadInSession(path, c.settings, &before, status);
    const auto loaded = LoadPlayDataFile(path, c.settings, &now);
    EXPECT_EQ(test::PlayDataDifference(*expected, *loaded), "");
    EXPECT_EQ(before.boxes, now.boxes);
    EXPECT_EQ(now.boxes.empty(), c.settings.SelectCH);  // the multi-channel warning


    // For the analysis alone: what the run reads is the same, the windows' tables are empty.
    const auto forAnalysis = LoadPlayDataForAnalysis(path, c.settings);
    EXPECT_TRUE(forAnalysis->lines == expected->lines);
    EXPECT_EQ(forAnalysis->readingCache, expected->readingCache);
    EXPECT_EQ(forAnalysis->multiChannel, expected->multiChannel);
    EXPECT_EQ(forAnalysis->memberNames.rows().size(), expected->memberNames.rows().size());
    for (const auto& row : expected->memberNames.rows())
      EXPECT_EQ(forAnalysis->memberNames.value(row.key), row.value);
    EXPECT_TRUE(forAnalysis->TimeList2.empty());
    EXPECT_TRUE(forAnalysis->InputLineList.empty());
    EXPECT_TRUE(forAnalysis->PairStart.empty());
    EXPECT_TRUE(forAnalysis->PairEnd.empty());
  }
}

TEST(AnalyzeFile, AFailedLoadThrowsWithTheStatusText) {
  test::TempDir dir;
  const std::string path = dir.file("bad.cap");
  std::vector<std::string> lines = kLog;
  lines.insert(lines.begin() + 3, "x2,192.168.0.5,6711,bad");
  SaveCapFile(LineStore(lines), path);
  std::string status;
  LoadInSession(path, {}, nullptr, status);
  ASSERT_EQ(status.rfind("読み込みエラー：", 0), 0u) << status;
  for (const bool forAnalysis : {false, true}) {
    try {
      if (forAnalysis)
        LoadPlayDataForAnalysis(path, {});
      else
        LoadPlayDataFile(path, {});
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), path + ": " + status);
    }
  }
}

// A run that empties the play data list while it reads it gives the final results a run over
// the kept list gives: texts with and without escapes, typing updates that grow, shrink and
// change the text before them (the copies share bytes), line breaks, undo, two typists whose
// input periods make pair intervals.
TEST(AnalyzeFile, AnalyzingOnceGivesTheSameResultsAndEmptiesTheList) {
  std::vector<std::string> log = {
      "1,192.168.0.5,6722,192.168.0.5@[CM]@名前5@[CM]@x@[CM]@1",
      "1,192.168.0.6,6722,192.168.0.6@[CM]@名前6@[CM]@x@[CM]@1",
  };
  double t = 2;
  for (int k = 0; k < 40; ++k) {
    const std::string ip = k % 2 ? "192.168.0.6" : "192.168.0.5";
    const std::string at = std::to_string(t) + "," + ip + ",";
    log.push_back(at + "6721," + ip + "@[CM]@か");
    if (k % 2) {
      for (const char* typed : {"かき", "かきく", "かき", "かきこ", "かきこさ"})
        log.push_back(std::to_string(t + 0.5) + "," + ip + ",6721," + ip + "@[CM]@" + typed);
      log.push_back(std::to_string(t + 2) + "," + ip + ",6711," + (k % 4 == 1 ? "かきこさ。" : "かきこ"));
    } else {
      log.push_back(std::to_string(t + 1) + "," + ip + ",6721," + ip + "@[CM]@かき@[YEN]@く");
      log.push_back(std::to_string(t + 2) + "," + ip + ",6711,かき@[YEN]@く" +
                    (k % 3 ? "。" : "@[CR]@@[LF]@け"));
    }
    log.push_back(std::to_string(t + 2) + "," + ip + ",6721," + ip + "@[CM]@$改行$");
    if (k % 7 == 3) log.push_back(std::to_string(t + 2.5) + "," + ip + ",6723,undo");
    t += 3;
  }
  test::TempDir dir;
  const std::string path = dir.file("pairs.cap");
  SaveCapFile(LineStore(log), path);

  const auto kept = LoadPlayDataForAnalysis(path, {});
  const auto disposable = LoadPlayDataForAnalysis(path, {});
  ReadingCache cache1, cache2;
  AnalysisEngine a, b;
  ASSERT_TRUE(AnalyzePlayData(a, kept, cache1));
  ASSERT_TRUE(AnalyzePlayDataOnce(b, *disposable, cache2));
  ASSERT_FALSE(a.pairIntervals().empty());
  EXPECT_EQ(a.tableTexts(), b.tableTexts());
  EXPECT_EQ(a.matrixTexts(), b.matrixTexts());
  EXPECT_EQ(a.wordChk(), b.wordChk());
  EXPECT_EQ(a.inputPeriodLines(), b.inputPeriodLines());
  EXPECT_EQ(a.pairIntervalLines(), b.pairIntervalLines());
  EXPECT_EQ(a.totalPairList(), b.totalPairList());
  for (int r = 0; r < a.rowCount(); ++r) EXPECT_EQ(a.histogram(r), b.histogram(r)) << r;
  EXPECT_EQ(kept->lines.size(), log.size());
  EXPECT_TRUE(disposable->lines.empty());
  // Nothing is kept for a later run: no snapshot lines, no analysis cache.
  EXPECT_EQ(b.snapshotLines().size(), 1u);
  EXPECT_FALSE(b.cacheValid());
  EXPECT_TRUE(a.cacheValid());
}

}  // namespace
}  // namespace scriv
