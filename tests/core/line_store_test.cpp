#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_store.h"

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
