#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "core/line_store.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

// The store must always read back exactly what a plain vector of strings holds after the same
// operations.
void ExpectSame(const LineStore& s, const std::vector<std::string>& want) {
  ASSERT_EQ(s.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(s[i], want[i]) << "line " << i;
  std::size_t i = 0;
  for (std::string_view l : s) EXPECT_EQ(l, want[i++]);
  EXPECT_EQ(i, want.size());
}

std::string Line(std::size_t i) {
  // Lengths 0..96, so lines land at every offset and some end exactly at a block's end.
  return std::string(i % 97, static_cast<char>('a' + i % 26)) +
         (i % 5 == 0 ? "" : std::to_string(i));
}

TEST(LineStore, AppendsAcrossManyBlocksKeepEveryLineAndEarlierViews) {
  LineStore s;
  std::vector<std::string> want;
  for (std::size_t i = 0; i < 60000; ++i) {  // several MB: small blocks, then full-size ones
    want.push_back(Line(i));
    s.push_back(want.back());
  }
  const std::string_view first = s[1];
  for (std::size_t i = 0; i < 1000; ++i) s.push_back(Line(i));
  EXPECT_EQ(first.data(), s[1].data());  // text is never moved by later appends
  want.resize(60000);
  s.truncate(60000);
  ExpectSame(s, want);
  EXPECT_GT(s.memoryBytes(), 2 * LineStore::kMaxBlock);
}

TEST(LineStore, InsertEraseReplaceAndFilterBehaveLikeAVector) {
  LineStore s{"one", "", "three"};
  std::vector<std::string> want{"one", "", "three"};
  ExpectSame(s, want);

  s.insert(0, "zero");
  want.insert(want.begin(), "zero");
  s.insert(s.size(), "end");
  want.push_back("end");
  s.insert(2, "");
  want.insert(want.begin() + 2, "");
  ExpectSame(s, want);

  s.erase(1);
  want.erase(want.begin() + 1);
  ExpectSame(s, want);

  // Shorter (written in place), longer (appended), empty, and from the store's own text.
  const std::vector<std::pair<std::size_t, std::string>> edits = {
      {0, "z"}, {1, "a much longer line than before"}, {2, ""}, {3, "en"}, {2, "x"}};
  for (const auto& [i, text] : edits) {
    s.replace(i, text);
    want[i] = text;
    ExpectSame(s, want);
  }
  s.replace(0, s[1]);
  want[0] = want[1];
  s.replace(1, s[1].substr(2));  // overlapping source and target
  want[1] = want[1].substr(2);
  ExpectSame(s, want);

  const auto removed = std::erase_if(want, [](const std::string& l) { return l.size() < 2; });
  ASSERT_GT(removed, 0u);
  EXPECT_EQ(s.erase_if([](std::string_view l) { return l.size() < 2; }), removed);
  ExpectSame(s, want);

  EXPECT_THROW(s.insert(s.size() + 1, "x"), std::out_of_range);
  EXPECT_THROW(s.erase(s.size()), std::out_of_range);
  EXPECT_THROW(s.replace(s.size(), "x"), std::out_of_range);
}

TEST(LineStore, LinesLongerThanABlock) {
  const std::string huge(LineStore::kMaxBlock * 2 + 3, 'h');
  const std::string edge(LineStore::kLongLine, 'e');       // the first length stored alone
  const std::string under(LineStore::kLongLine - 1, 'u');  // the longest shared-block line
  LineStore s;
  std::vector<std::string> want{"before", huge, edge, under, "after"};
  for (const auto& l : want) s.push_back(l);
  ExpectSame(s, want);

  // A long line replaced by shorter text, long and short, keeps its block.
  s.replace(1, std::string(LineStore::kMaxBlock + 1, 'k'));
  want[1] = std::string(LineStore::kMaxBlock + 1, 'k');
  s.replace(2, "short now");
  want[2] = "short now";
  s.replace(0, huge);
  want[0] = huge;
  ExpectSame(s, want);
}

TEST(LineStore, CopyHoldsOnlyLiveTextAndClearReleasesEverything) {
  LineStore s;
  for (int i = 0; i < 20000; ++i) s.push_back(std::string(40, 'x'));
  for (std::size_t i = 0; i < s.size(); ++i) s.replace(i, std::string(50, 'y'));  // old text stays
  s.erase_if([](std::string_view) { return true; });
  s.push_back("kept line");
  const LineStore copy = s;
  EXPECT_EQ(copy, s);
  EXPECT_LT(copy.memoryBytes(), 64u * 1024);
  EXPECT_GT(s.memoryBytes(), 1000u * 1000);

  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.memoryBytes(), 0u);
  s.push_back("reused");
  s.push_back("");
  ExpectSame(s, {"reused", ""});
  ExpectSame(copy, {"kept line"});

  LineStore moved = std::move(s);
  ExpectSame(moved, {"reused", ""});
}

// Drain frees a block after the last line that uses it, which is not always the block's last
// line in order: lines inserted at the front and replaced in the middle live in late blocks
// (a block freed too early is unmapped: reading it would crash or read other text).
TEST(LineStore, DrainReadsEveryLineInOrderAndLeavesTheStoreEmpty) {
  LineStore s;
  std::vector<std::string> want;
  for (std::size_t i = 0; i < 40000; ++i) {
    want.push_back(Line(i));
    s.push_back(want.back());
  }
  const std::string huge(LineStore::kMaxBlock + 10, 'h');
  s.insert(0, "first, stored last");
  want.insert(want.begin(), "first, stored last");
  s.replace(20000, std::string(200, 'r'));  // longer: stored in the current block
  want[20000] = std::string(200, 'r');
  s.insert(1, huge);
  want.insert(want.begin() + 1, huge);
  s.erase(3);
  want.erase(want.begin() + 3);
  std::vector<std::string> got;
  s.Drain([&](std::string_view l) { got.emplace_back(l); });
  EXPECT_EQ(got, want);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.memoryBytes(), 0u);
  s.push_back("reused");
  ExpectSame(s, {"reused"});

  // A reader that throws leaves the store empty as well.
  for (std::size_t i = 0; i < 5000; ++i) s.push_back(Line(i));
  std::size_t read = 0;
  EXPECT_THROW(s.Drain([&](std::string_view) {
    if (++read == 3000) throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.memoryBytes(), 0u);
}

#ifndef _WIN32
// Enough lines for several full blocks and index chunks.
constexpr std::size_t kSpillLines = 3 * LineStore::kIndexChunk + 123;

std::vector<std::string> FillSpilled(LineStore& s) {
  std::vector<std::string> want;
  for (std::size_t i = 0; i < kSpillLines; ++i) {
    want.push_back(Line(i));
    // A few lines longer than a block, which are spilled alone.
    if (i % 50000 == 7) want.back() = std::string(LineStore::kMaxBlock + i % 5000, 'L');
    s.push_back(want.back());
  }
  return want;
}

TEST(LineStoreSpill, ReadsAfterSpillingEqualTheLinesAndEditsStillWork) {
  test::TempDir dir;
  LineStore s;
  ASSERT_TRUE(s.SpillTo(dir.path().string()));
  std::vector<std::string> want = FillSpilled(s);
  const std::string_view early = s[1];
  const std::string_view longLine = s[7];
  EXPECT_EQ(s.spillError(), "");
  // What stays in memory: the block being filled and the part of the index not yet spilled.
  EXPECT_LT(s.memoryBytes(), 2 * LineStore::kMaxBlock);
  EXPECT_GT(s.spilledBytes(), 3 * LineStore::kMaxBlock);
  ExpectSame(s, want);
  // A spilled block keeps its address: views taken before the spill still read the text.
  EXPECT_EQ(early.data(), s[1].data());
  EXPECT_EQ(longLine, want[7]);
  // Nothing but the unlinked file: the folder shows no entry.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // Written over spilled text (shorter), moved elsewhere (longer), emptied; in a spilled index
  // chunk and in the part in memory.
  for (std::size_t i : {std::size_t{3}, std::size_t{70001}, kSpillLines - 2}) {
    s.replace(i, "r");
    want[i] = "r";
    s.replace(i + 1, std::string(200, 'R'));
    want[i + 1] = std::string(200, 'R');
  }
  s.replace(7, "short now");
  want[7] = "short now";
  s.push_back("after edits");
  want.push_back("after edits");
  ExpectSame(s, want);
  const LineStore copy = s;
  EXPECT_EQ(copy, s);

  // Insert, erase and truncate inside the spilled index bring it back into memory.
  s.insert(10, "inserted");
  want.insert(want.begin() + 10, "inserted");
  s.erase(100);
  want.erase(want.begin() + 100);
  s.truncate(kSpillLines - 1000);
  want.resize(kSpillLines - 1000);
  ExpectSame(s, want);
  EXPECT_EQ(s.erase_if([](std::string_view l) { return l.size() % 3 == 0; }),
            std::erase_if(want, [](const std::string& l) { return l.size() % 3 == 0; }));
  ExpectSame(s, want);
  ExpectSame(copy, copy.ToVector());
}

TEST(LineStoreSpill, DrainReadsSpilledLines) {
  test::TempDir dir;
  LineStore s;
  ASSERT_TRUE(s.SpillTo(dir.path().string()));
  const std::vector<std::string> want = FillSpilled(s);
  ASSERT_GT(s.spilledBytes(), 0u);
  std::vector<std::string> got;
  s.Drain([&](std::string_view l) { got.emplace_back(l); });
  EXPECT_EQ(got, want);
  EXPECT_TRUE(s.empty());
}

TEST(LineStoreSpill, ClearAndReplaceStartAgainAndSpillAgain) {
  test::TempDir dir;
  LineStore s;
  ASSERT_TRUE(s.SpillTo(dir.path().string()));
  FillSpilled(s);
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.memoryBytes(), 0u);
  EXPECT_EQ(s.spilledBytes(), 0u);
  std::vector<std::string> again = FillSpilled(s);
  EXPECT_GT(s.spilledBytes(), 0u);
  ExpectSame(s, again);

  // Replaced by a store read elsewhere (move assignment), then told to spill again.
  LineStore other{"a", "b"};
  s = std::move(other);
  ExpectSame(s, {"a", "b"});
  ASSERT_TRUE(s.SpillTo(dir.path().string()));
  std::vector<std::string> want{"a", "b"};
  for (std::size_t i = 0; i < kSpillLines; ++i) {
    want.push_back(Line(i));
    s.push_back(want.back());
  }
  EXPECT_GT(s.spilledBytes(), 0u);
  ExpectSame(s, want);
}

TEST(LineStoreSpill, AFailingSpillKeepsEverythingInMemory) {
  {  // No folder to make the file in.
    LineStore s;
    ASSERT_TRUE(s.SpillTo("/nonexistent-scrivlog-folder"));
    std::vector<std::string> want = FillSpilled(s);
    EXPECT_NE(s.spillError().find("/nonexistent-scrivlog-folder"), std::string::npos);
    EXPECT_EQ(s.spilledBytes(), 0u);
    ExpectSame(s, want);
    s.clear();  // tried again from an empty store
    EXPECT_EQ(s.spillError(), "");
  }
  {  // The file stops growing part of the way (as on a full disk): what was spilled stays
     // readable, the rest stays in memory.
    test::TempDir dir;
    LineStore s;
    ASSERT_TRUE(s.SpillTo(dir.path().string()));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 3 * LineStore::kMaxBlock;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::string> want = FillSpilled(s);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(s.spillError(), "");
    EXPECT_GT(s.spilledBytes(), 0u);
    EXPECT_LE(s.spilledBytes(), 3 * LineStore::kMaxBlock);
    EXPECT_GT(s.memoryBytes(), 4 * LineStore::kMaxBlock);
    ExpectSame(s, want);
    s.push_back("still taking lines");
    EXPECT_EQ(s.back(), "still taking lines");
  }
}
#endif

TEST(LineMap, KeepsInsertionOrderAndFindsEveryKeyAcrossGrowth) {
  LineMap m;
  EXPECT_EQ(m.value("absent"), "");
  std::vector<std::pair<std::string, std::string>> want;
  for (int i = 0; i < 5000; ++i) {
    const std::string key = "00:00:" + std::to_string(i) + "\"000";
    EXPECT_TRUE(m.set(key, "line " + std::to_string(i)));
    want.emplace_back(key, "line " + std::to_string(i));
  }
  // A later value for a known key replaces it in its row (longer, shorter, equal, empty).
  EXPECT_TRUE(m.set(want[7].first, "a much longer replacement line"));
  want[7].second = "a much longer replacement line";
  EXPECT_TRUE(m.set(want[8].first, "x"));
  want[8].second = "x";
  EXPECT_FALSE(m.set(want[9].first, want[9].second));
  EXPECT_TRUE(m.set(want[10].first, ""));
  want[10].second = "";
  EXPECT_TRUE(m.set("", "empty key"));
  want.emplace_back("", "empty key");

  ASSERT_EQ(m.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(m.row(i).key, want[i].first);
    ASSERT_EQ(m.row(i).value, want[i].second);
    ASSERT_EQ(m.value(want[i].first), want[i].second);
    ASSERT_TRUE(m.contains(want[i].first));
  }
  EXPECT_FALSE(m.contains("00:00:5000\"000"));

  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.memoryBytes(), 0u);
  EXPECT_TRUE(m.set("k", "v"));
  EXPECT_EQ(m.value("k"), "v");
}

}  // namespace
}  // namespace scriv
