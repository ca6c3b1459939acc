// The statistics over many logs: the files in the order of their times, and the collected row.
#include "views/statistics_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "analysis/analysis_engine.h"
#include "tests/support/temp_dir.h"

namespace {
namespace fs = std::filesystem;

TEST(StatisticsFiles, CapFilesByNameAndByModificationTime) {
  scriv::test::TempDir dir;
  const fs::path root = dir.path();
  const auto now = fs::file_time_type::clock::now();
  struct File {
    const char* name;
    int minutesAgo;
  };
  for (const File f : {File{"b.cap", 30}, File{"a.cap", 10}, File{"c.cap", 20}, File{"d.txt", 40},
                       File{"e.cap.bak", 50}}) {
    std::ofstream(root / f.name) << "x";
    fs::last_write_time(root / f.name, now - std::chrono::minutes(f.minutesAgo));
  }
  fs::create_directory(root / "dir.cap");
  const auto names = scriv::statistics::CapFiles(root.string());
  EXPECT_EQ(names, (std::vector<std::string>{"a.cap", "b.cap", "c.cap"}));
  EXPECT_EQ(scriv::statistics::ByModificationTime(root.string(), names),
            (std::vector<std::string>{"b.cap", "c.cap", "a.cap"}));
  // A name whose time cannot be read counts as time 0 (first).
  EXPECT_EQ(scriv::statistics::ByModificationTime(root.string(), {"a.cap", "gone.cap"}),
            (std::vector<std::string>{"gone.cap", "a.cap"}));
  EXPECT_TRUE(scriv::statistics::CapFiles((root / "missing").string()).empty());
}

TEST(StatisticsFiles, RowOfTheTypistAndItsPoint) {
  scriv::AnalysisEngine engine;
  scriv::LineStore lines;
  for (const char* l : {"1,10.0.0.1,6722,10.0.0.1@[CM]@佐藤@[CM]@0@[CM]@A",
                        "2,10.0.0.1,6721,10.0.0.1@[CM]@あいう", "4,10.0.0.1,6711,あいう。"})
    lines.push_back(l);
  scriv::AnalysisInput in;
  in.playData = &lines;
  ASSERT_TRUE(engine.RunAnalysis(in));
  const auto titles = scriv::statistics::Titles(engine.columnTitles());
  ASSERT_EQ(titles.size(), 23u);
  EXPECT_EQ(titles[0], "ファイル名");
  EXPECT_EQ(titles[1], "送信回数");
  const auto row = scriv::statistics::RowFor(engine, "佐藤", "x.cap");
  ASSERT_EQ(row.size(), 23u);
  EXPECT_EQ(row[0], "x.cap");
  double v = 0;
  ASSERT_TRUE(scriv::statistics::PointValue(row, 0, v));  // 送信回数
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(scriv::statistics::PointValue(row, 21, v));  // 交代乱れ: empty
  EXPECT_TRUE(scriv::statistics::RowFor(engine, "鈴木", "x.cap").empty());
}

}  // namespace
