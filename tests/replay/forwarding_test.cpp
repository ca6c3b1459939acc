// The IP forwarding mapping: rewriting rules, cautions, pick entries and the map file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/codec.h"
#include "replay/forwarding.h"
#include "tests/support/recording_prompt.h"

namespace scriv {
namespace {

std::string Rewrite(const KeyValueList& list, std::string line) {
  ForwardingRewriter(list).Apply(line);
  return line;
}

TEST(ForwardingRewriter, LongestFirstNoChainingEverywhereInTheLine) {
  KeyValueList list;
  list.set("192.168.0.1", "10.0.0.9");
  list.set("192.168.0.10", "10.0.0.1");
  list.set("10.0.0.9", "10.0.0.5");
  list.set("A", "B");
  list.set("B", "C");
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1,192.168.0.10,6721,192.168.0.10@[CM]@x", "1,10.0.0.1,6721,10.0.0.1@[CM]@x"},
      {"1,192.168.0.1,6711,to 192.168.0.1 and 192.168.0.10",
       "1,10.0.0.9,6711,to 10.0.0.9 and 10.0.0.1"},
      {"1,10.0.0.9,6711,x", "1,10.0.0.5,6711,x"},
      {"AB", "BC"},
      {"1,192.168.0.100,6711,x",
       "1,10.0.0.10,6711,x"},  // a key inside a longer address, as replaced text
      {"no match here", "no match here"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rewrite(list, c.in), c.out) << c.in;
}

TEST(ForwardingRewriter, OverlapsFollowKeyLengthNotPosition) {
  KeyValueList list;
  list.set("192.168", "X");
  list.set("168.0.10", "Y");
  EXPECT_EQ(Rewrite(list, "192.168.0.10"), "192.Y");
  KeyValueList identity;
  identity.set("192.168.0.1", "192.168.0.1 (=name)");
  EXPECT_TRUE(ForwardingRewriter(identity).identity());
  EXPECT_EQ(Rewrite(identity, "1,192.168.0.1,6711,x"), "1,192.168.0.1,6711,x");
}

// A rewriter taking in rows one by one (new keys first looked for one by one, then in a new
// automaton) rewrites every line as one built from the whole list.
TEST(ForwardingRewriter, UpdatedRowsRewriteAsAFreshBuild) {
  const std::pair<const char*, const char*> steps[] = {
      {"192.168.0.1", "10.0.0.9"},
      {"192.168.0.10", "192.168.0.10"},  // longer identity key shields its shorter one
      {"168.0.1", "X"},
      {"192.168.0.1", "192.168.0.1 (=name)"},  // a built key's target changes
      {"0.10", "Y"},
      {"", "E"},                               // an empty key changes nothing
      {"0.1", "Z"},
      {"AB", "B"},
      {"B", "C"},
      {"AB", "AB"},
      {"Xa", "Y"},
      {"aa", "b"},  // "Xaaa": the occurrence after the one "Xa" covers counts
      {"B", "B"},
  };
  KeyValueList list;
  ForwardingRewriter updated(list);
  std::vector<std::string> keys;
  for (const auto& [key, value] : steps) {
    ASSERT_TRUE(list.set(key, value));
    updated.Update(list, key);
    keys.push_back(key);
    std::vector<std::string> lines = {"1,192.168.0.100,6711,192.168.0.1@[CM]@10.0.0.10",
                                      "aaaAB,ABB", "no match", ""};
    for (const std::string& a : keys)
      for (const std::string& b : keys) lines.push_back(a + b + "," + a + " " + b);
    const ForwardingRewriter fresh(list);
    EXPECT_EQ(updated.identity(), fresh.identity()) << key;
    // First with the new keys outside the automaton (ApplyTo never builds), then twice as a
    // pass does it, which builds the automaton anew on the way.
    for (int round = 0; round < 3; ++round) {
      for (const std::string& line : lines) {
        std::string want = line, got;
        const bool changed = fresh.Apply(want);
        ASSERT_EQ(round == 0 ? updated.ApplyTo(line, got) : updated.Rewrite(line, got), changed)
            << key << ": " << line;
        if (changed) EXPECT_EQ(got, want) << key << ": " << line;
      }
    }
  }
  // A list changed otherwise is built anew.
  list.clear();
  list.set("AB", "Q");
  updated.Update(list, "AB");
  std::string got;
  ASSERT_TRUE(updated.Rewrite("xABaa", got));
  EXPECT_EQ(got, "xQaa");
}

TEST(ForwardingPick, EntriesKeepTheEqualsSignAndAreCut) {
  EXPECT_EQ(ForwardPickEntry("192.168.0.5=name1"), "192.168.0.5 (=name1)");
  EXPECT_EQ(ForwardPickEntry("192.168.0.5=name1 extra"), "192.168.0.5 (=name1)");
  EXPECT_EQ(ForwardPickEntry(std::string(40, 'a') + "=b"), std::string(29, 'a') + " (=b)");
  EXPECT_EQ(ForwardPickEntry("1=" + std::string(300, 'n')).size(), 229u);
  EXPECT_EQ(ForwardTargetText("192.168.0.5 (=name1)"), "192.168.0.5");
}

TEST(ForwardingCautions, BothBoxesInOrderAndGroupSettingCleared) {
  ForwardingLists fwd;
  test::RecordingPrompt prompt;
  bool ignoreAddGroup = true;
  fwd.EnabledFwd = true;
  fwd.CautionForwardingEnabled(prompt, ignoreAddGroup);
  ASSERT_EQ(prompt.boxes.size(), 2u);
  EXPECT_EQ(prompt.boxes[0].caption, "※IPフォワーディング時の注意点");
  EXPECT_EQ(prompt.boxes[0].text.substr(prompt.boxes[0].text.size() - 4), "）)");
  EXPECT_EQ(prompt.boxes[1].caption, "※設定に矛盾があります");
  EXPECT_FALSE(ignoreAddGroup);
  fwd.EnabledFwd = false;
  ignoreAddGroup = true;
  fwd.CautionForwardingEnabled(prompt, ignoreAddGroup);
  EXPECT_EQ(prompt.boxes.size(), 2u);
  EXPECT_TRUE(ignoreAddGroup);
}

TEST(ForwardingMapFile, ReadsRowsAndRejectsBadLines) {
  const auto list = ParseForwardingMapText(
      "# map\r\n192.168.0.1 = 10.0.0.9 (=name)\r\n\r\n192.168.0.10=10.0.0.1\n");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.value("192.168.0.1"), "10.0.0.9 (=name)");
  EXPECT_EQ(list.value("192.168.0.10"), "10.0.0.1");
  EXPECT_THROW(ParseForwardingMapText("a=b\nnoequals\n", "m.txt"), std::runtime_error);
  EXPECT_THROW(ParseForwardingMapText("=b\n"), std::runtime_error);
  EXPECT_THROW(ReadForwardingMapFile("/nonexistent/dir/map.txt"), std::runtime_error);

  const std::string path = ::testing::TempDir() + "fwdmap_" + std::to_string(::getpid()) + ".txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << EncodeCp932("192.168.0.2=192.168.0.8 (=名前)\r\n");
  }
  const auto fromFile = ReadForwardingMapFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(fromFile.value("192.168.0.2"), "192.168.0.8 (=名前)");
}

}  // namespace
}  // namespace scriv
