// A run's progress reports, its cancellation and the engine a run on another thread starts
// from (AnalysisEngine::CloneForRun).
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis_engine.h"
#include "core/line_store.h"
#include "core/text.h"

namespace scriv {
namespace {

// Two typists taking turns: a typing update, a second one and a commit each, one second
// apart: spans many progress intervals.
std::vector<std::string> TurnsLog(int lines, const char* second = "192.168.0.2") {
  std::vector<std::string> log;
  const std::string a = "192.168.0.1", b = second;
  double t = 1;
  for (int k = 0; log.size() < static_cast<std::size_t>(lines); ++k) {
    const std::string& ip = k % 2 ? b : a;
    auto add = [&](int port, const std::string& payload) {
      log.push_back(FormatFixed(t, 0, 3) + "," + ip + "," + std::to_string(port) + "," + payload);
      t += 1;
    };
    add(6721, ip + "@[CM]@今日は");
    add(6721, ip + "@[CM]@今日はいい");
    add(6711, "今日はいい天気。");
  }
  return log;
}

struct ControlledRun {
  AnalysisEngine engine;
  ReadingCache readings;
  std::vector<std::pair<std::size_t, std::size_t>> progress;
  std::vector<std::string> statuses;
  int messages = 0;

  // Runs over lines; stopAt: the progress report (by count) after which a stop is requested
  // (0: before the run starts, -1: never).
  AnalysisOutcome go(const std::vector<std::string>& lines, int stopAt = -1) {
    const LineStore store(lines.begin(), lines.end());
    AnalysisInput in;
    in.playData = &store;
    in.readingCache = &readings;
    std::stop_source stop;
    if (stopAt == 0) stop.request_stop();
    AnalysisHost host;
    host.stop = stop.get_token();
    host.status = [this](const std::string& s) { statuses.push_back(s); };
    host.message = [this](const std::string&, const std::string&, PromptIcon) { ++messages; };
    host.progress = [&](std::size_t done, std::size_t total) {
      progress.emplace_back(done, total);
      if (static_cast<int>(progress.size()) == stopAt) stop.request_stop();
    };
    progress.clear();
    statuses.clear();
    return engine.Run(in, std::move(host));
  }
};

TEST(AnalysisRunControl, ProgressGrowsToTheRecordCount) {
  const auto log = TurnsLog(10 * static_cast<int>(kProgressInterval) + 7);
  ControlledRun run;
  ASSERT_EQ(run.go(log), AnalysisOutcome::Done);
  ASSERT_GE(run.progress.size(), 11u);
  for (std::size_t k = 0; k < run.progress.size(); ++k) {
    EXPECT_EQ(run.progress[k].second, log.size());
    if (k > 0) {
      EXPECT_GE(run.progress[k].first, run.progress[k - 1].first) << "report " << k;
    }
  }
  EXPECT_EQ(run.progress.back(), std::make_pair(log.size(), log.size()));
  EXPECT_EQ(run.statuses.back(), kAnaStatusDone);

  // The quiet path: an empty list completes at (0, 0).
  ControlledRun empty;
  ASSERT_EQ(empty.go({}), AnalysisOutcome::Done);
  ASSERT_EQ(empty.progress.size(), 1u);
  EXPECT_EQ(empty.progress[0], std::make_pair(std::size_t{0}, std::size_t{0}));
}

TEST(AnalysisRunControl, AStopEndsTheRunAtTheNextCheck) {
  const auto log = TurnsLog(20 * static_cast<int>(kProgressInterval));
  ControlledRun whole;
  ASSERT_EQ(whole.go(log), AnalysisOutcome::Done);
  const auto wholeTable = whole.engine.tableTexts();

  struct Case {
    const char* name;
    int stopAt;
    std::size_t reports;  // progress reports the run gives in all
  } cases[] = {
      {"before the run", 0, 0},
      {"at the first report of the main pass", 1, 1},
      {"in the middle of the main pass", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ControlledRun run;
    EXPECT_EQ(run.go(log, c.stopAt), AnalysisOutcome::Cancelled);
    // Stopped at the check right after the request: no more records handled, no end.
    EXPECT_EQ(run.progress.size(), c.reports);
    if (!run.progress.empty()) {
      EXPECT_LT(run.progress.back().first, log.size());
    }
    for (const auto& s : run.statuses) {
      EXPECT_NE(s, kAnaStatusDone);
      EXPECT_NE(s, kAnaStatusFailed);
    }
    EXPECT_EQ(run.messages, 0);
    // The engine stays usable: a later run over the same list gives the whole result.
    ASSERT_EQ(run.go(log), AnalysisOutcome::Done);
    EXPECT_EQ(run.engine.tableTexts(), wholeTable);
  }
}

TEST(AnalysisRunControl, ACloneRunsAloneAndLeavesTheOriginalsResult) {
  const auto first = TurnsLog(3000);
  const auto other = TurnsLog(600, "192.168.0.3");
  ControlledRun run;
  ASSERT_EQ(run.go(first), AnalysisOutcome::Done);
  AnalysisOptions o = run.engine.options();
  o.nameStay = true;  // the kept rows travel with the clone
  run.engine.setOptions(o);
  const auto table = run.engine.tableTexts();
  const auto matrix = run.engine.matrixTexts();
  const auto wordChk = run.engine.wordChk();
  const auto snapshot = run.engine.snapshotLines();
  ASSERT_TRUE(run.engine.cacheValid());

  // A clone over the same list reuses the cache and gives the same result as the original.
  ControlledRun clone;
  clone.engine = std::move(*run.engine.CloneForRun());
  EXPECT_TRUE(clone.engine.cacheValid());
  EXPECT_EQ(clone.engine.options().nameStay, true);
  ASSERT_EQ(clone.go(first), AnalysisOutcome::Done);
  for (const auto& s : clone.statuses) EXPECT_NE(s, kAnaStatusPeriods);
  EXPECT_EQ(clone.engine.tableTexts(), table);
  EXPECT_EQ(clone.engine.matrixTexts(), matrix);
  EXPECT_EQ(clone.engine.wordChk(), wordChk);
  EXPECT_EQ(clone.engine.snapshotLines(), snapshot);

  // A clone run over another list, finished or cancelled, leaves the original as it was.
  ControlledRun another, cancelled;
  another.engine = std::move(*run.engine.CloneForRun());
  another.engine.InvalidateCache();
  cancelled.engine = std::move(*run.engine.CloneForRun());
  ASSERT_EQ(another.go(other), AnalysisOutcome::Done);
  EXPECT_NE(another.engine.tableTexts(), table);
  EXPECT_EQ(cancelled.go(first, 2), AnalysisOutcome::Cancelled);
  EXPECT_EQ(run.engine.tableTexts(), table);
  EXPECT_EQ(run.engine.matrixTexts(), matrix);
  EXPECT_EQ(run.engine.snapshotLines(), snapshot);
}

}  // namespace
}  // namespace scriv
