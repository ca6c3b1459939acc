// The IP forwarding mapping: rewriting rules, cautions, pick entries and the map file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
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

// The rules read literally: keys longest first (the first row of equal keys), each at every
// occurrence from the left that overlaps no text already taken by a key. changes: whether
// some occurrence taken has a target other than its key (what Apply returns).
std::string RewriteByTheRules(const KeyValueList& list, const std::string& line,
                              bool* changes = nullptr) {
  std::vector<const KeyValueList::Row*> keys;
  for (const auto& row : list.rows()) {
    if (row.key.empty()) continue;
    bool seen = false;
    for (const auto* k : keys) seen = seen || k->key == row.key;
    if (!seen) keys.push_back(&row);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto* a, const auto* b) { return a->key.size() > b->key.size(); });
  std::map<std::size_t, const KeyValueList::Row*> taken;  // start -> row
  for (const auto* k : keys) {
    for (std::size_t p = line.find(k->key); p != std::string::npos; p = line.find(k->key, p + 1)) {
      bool overlaps = false;
      for (const auto& [start, row] : taken)
        overlaps = overlaps || (p < start + row->key.size() && start < p + k->key.size());
      if (!overlaps) taken.emplace(p, k);
    }
  }
  std::string out;
  std::size_t pos = 0;
  if (changes) *changes = false;
  for (const auto& [start, row] : taken) {
    out += line.substr(pos, start - pos) + ForwardTargetText(row->value);
    pos = start + row->key.size();
    if (changes && ForwardTargetText(row->value) != row->key) *changes = true;
  }
  return out + line.substr(pos);
}

// ApplyTo of each rewriter, and Rewrite of the last, against the rules: the text and whether
// the line changes.
void ExpectRewrittenByTheRules(const KeyValueList& list, const std::string& line,
                               std::initializer_list<const ForwardingRewriter*> rewriters,
                               ForwardingRewriter& pass, const std::string& what) {
  bool changes = false;
  const std::string want = RewriteByTheRules(list, line, &changes);
  std::string got;
  for (const ForwardingRewriter* rewriter : rewriters) {
    ASSERT_EQ(rewriter->ApplyTo(line, got), changes) << what << ": " << line;
    if (changes) {
      ASSERT_EQ(got, want) << what << ": " << line;
    }
  }
  ASSERT_EQ(pass.Rewrite(line, got), changes) << what << " (a pass): " << line;
  if (changes) {
    ASSERT_EQ(got, want) << what << " (a pass): " << line;
  }
}

TEST(ForwardingRewriter, RandomKeysAndLinesFollowTheRules) {
  // A small alphabet, so that keys overlap, nest, repeat and sit side by side.
  std::mt19937 rng(29);
  const char alphabet[] = "19.2a";
  auto text = [&](std::size_t length) {
    std::string t;
    while (t.size() < length) t.push_back(alphabet[rng() % 5]);
    return t;
  };
  for (int round = 0; round < 600; ++round) {
    KeyValueList list;
    // The same rows taken in one by one: the first in the automaton, the later ones looked
    // for one by one beside it (ApplyTo never builds the automaton anew).
    ForwardingRewriter updated;
    const std::size_t rows = 1 + rng() % 6;
    // Every other round the keys share their start, as the addresses of one network do
    // (sometimes one key is that start alone).
    const std::string shared = round % 2 ? text(3 + rng() % 3) : "";
    for (std::size_t r = 0; r < rows; ++r) {
      const std::string key = shared.empty() ? text(1 + rng() % 4) : shared + text(rng() % 3);
      list.set(key, rng() % 4 == 0 ? key : text(rng() % 5));
      if (r == 0) updated.Build(list);
      else updated.Update(list, key);
    }
    const ForwardingRewriter rewriter(list);
    ForwardingRewriter pass = updated;  // builds anew on the way
    for (int k = 0; k < 40; ++k) {
      std::string line = text(rng() % 40);
      if (!shared.empty()) line.insert(rng() % (line.size() + 1), shared);
      ExpectRewrittenByTheRules(list, line, {&rewriter, &updated}, pass,
                                "round " + std::to_string(round));
    }
  }
}

// Keys that all begin with the same text are looked for where it occurs. Each family of key
// sets stresses a way that can go wrong: keys that begin others, places that overlap, a
// shared start longer than the word it is compared as, lines shorter than the blocks they are
// scanned in or longer than several, and keys so long that the walk gives up.
TEST(ForwardingRewriter, KeysWithASharedStartFollowTheRules) {
  const struct {
    const char* what;
    std::string shared;
    std::string alphabet;  // of the keys' tails and the lines (repeats weigh)
    std::size_t longestTail;
  } families[] = {
      {"one network", "192.168.", "0123456789..,@", 4},
      {"start longer than a word", "10.200.30.4", "0.4,", 3},
      {"start overlapping itself", "aaa", "aab", 4},
      {"start of three bytes", "1.2", "12.", 3},
      {"walks past the budget", "aaa", "aaaaaaaaab", 24},
  };
  std::mt19937 rng(7);
  for (const auto& family : families) {
    auto text = [&](std::size_t length) {
      std::string t;
      while (t.size() < length) t.push_back(family.alphabet[rng() % family.alphabet.size()]);
      return t;
    };
    for (int round = 0; round < 60; ++round) {
      KeyValueList list;
      ForwardingRewriter updated;
      const std::size_t rows = 1 + rng() % 40;
      for (std::size_t r = 0; r < rows; ++r) {
        const std::string key = family.shared + text(rng() % (family.longestTail + 1));
        list.set(key, rng() % 5 == 0 ? key : text(rng() % 6));
        if (r == 0) updated.Build(list);
        else updated.Update(list, key);
      }
      const ForwardingRewriter rewriter(list);
      ForwardingRewriter pass = updated;
      for (int k = 0; k < 30; ++k) {
        // From empty lines to ones of a few blocks, the shared start (or all but its last
        // byte) anywhere, the ends included.
        std::string line = text(rng() % (k % 3 == 0 ? 12 : 150));
        for (int s = rng() % 4; s > 0; --s) {
          const std::string start = rng() % 4 ? family.shared : family.shared.substr(1);
          line.insert(rng() % 3 ? rng() % (line.size() + 1) : line.size(), start + text(rng() % 5));
        }
        ExpectRewrittenByTheRules(list, line, {&rewriter, &updated}, pass,
                                  std::string(family.what) + ", round " + std::to_string(round));
      }
    }
  }
}

// Keys found only at the end of a long run of the byte they begin with: the walk from each
// place of the run reads on nearly the whole key, and the line is left to the automaton.
TEST(ForwardingRewriter, LongRunsOfTheSharedStartFollowTheRules) {
  KeyValueList list;
  list.set(std::string(23, 'a') + "b", "X");
  list.set("aaab", "Y");
  const ForwardingRewriter rewriter(list);
  ForwardingRewriter pass(list);
  const std::string run(200, 'a');
  for (const std::string& line : {run + "b", "b" + run + "b" + run, run + "ab" + run + "b"})
    ExpectRewrittenByTheRules(list, line, {&rewriter}, pass, "long run");
}

// The keys use every byte value, more than the automaton has classes for: found text is
// confirmed.
TEST(ForwardingRewriter, KeysUsingEveryByteFollowTheRules) {
  KeyValueList list;
  std::mt19937 rng(11);
  for (int b = 0; b < 256; ++b) {
    const std::string key = "abc" + std::string(1, static_cast<char>(b));
    list.set(key, b % 3 == 0 ? key : "<" + std::to_string(b) + ">");
  }
  list.set("abc", "ABC");
  const ForwardingRewriter rewriter(list);
  ForwardingRewriter pass(list);
  for (int k = 0; k < 300; ++k) {
    std::string line;
    for (int n = rng() % 40; n > 0; --n) line.push_back(static_cast<char>(rng() % 256));
    for (int s = rng() % 4; s > 0; --s) line.insert(rng() % (line.size() + 1), "abc");
    ExpectRewrittenByTheRules(list, line, {&rewriter}, pass, "every byte");
  }
}

// The loader's case, the addresses of one network mapped to another's, in lines as recorded.
TEST(ForwardingRewriter, AddressesOfOneNetwork) {
  KeyValueList list;
  for (int i = 0; i < 100; ++i) {
    const std::string host = std::to_string(i / 50) + "." + std::to_string(i % 50 + 1);
    list.set("192.168." + host, "10.1." + host);
  }
  list.set("192.168.0.7", "192.168.0.7 (=name)");  // a row that changes nothing
  std::string many, manyWant;
  for (int i = 1; i <= 20; ++i) {
    many += "192.168.0." + std::to_string(i) + " ";
    manyWant += (i == 7 ? "192.168.0." : "10.1.0.") + std::to_string(i) + " ";
  }
  const struct {
    std::string in;
    std::string out;  // empty: unchanged
  } cases[] = {
      {"1234.567890,192.168.0.5,6721,192.168.0.5@[CM]@きょうは晴れです",
       "1234.567890,10.1.0.5,6721,10.1.0.5@[CM]@きょうは晴れです"},
      {"192.168.0.1", "10.1.0.1"},
      {"192.168.0.12", "10.1.0.12"},        // "192.168.0.1" begins it
      {"192.168.0.500,x", "10.1.0.500,x"},  // an address begins a longer text
      {"x192.168.1.50", "x10.1.1.50"},
      {"192.168.1.1,192.168.1.10", "10.1.1.1,10.1.1.10"},
      {"192.168.0.7,192.168.0.8", "192.168.0.7,10.1.0.8"},
      {"192.168.0.7", ""},
      {"192.168.", ""},
      {"192.168.2.1,192.168.0", ""},
      {"192.16", ""},
      {"", ""},
      {many, manyWant},  // more addresses than a line usually has
  };
  const ForwardingRewriter rewriter(list);
  for (const auto& c : cases) {
    std::string got;
    ASSERT_EQ(rewriter.ApplyTo(c.in, got), !c.out.empty()) << c.in;
    if (!c.out.empty()) {
      EXPECT_EQ(got, c.out) << c.in;
    }
  }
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
        if (changed) {
          EXPECT_EQ(got, want) << key << ": " << line;
        }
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
