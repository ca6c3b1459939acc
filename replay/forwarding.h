#pragma once
// IP forwarding: the mapping from source addresses found in a recording to the addresses that
// replay sends them as (the data behind the forwarding window TScv_Fwd), and the rewriter that
// the replay loader applies to every line of the play data list.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "replay/kv_list.h"

namespace scriv {

class Prompt;

// The text of a forwarding value that is used as the target: everything before the first
// blank ("192.168.0.7 (=name1)" -> "192.168.0.7").
std::string ForwardTargetText(std::string_view value);

// One pick-list entry for a participant item "address=name...": "%s (%s)" of the text before
// the first "=" (at most 29 characters) and the text from that "=" up to the first blank; the
// whole entry is cut to 229 characters. "192.168.0.5=name1" -> "192.168.0.5 (=name1)".
std::string ForwardPickEntry(std::string_view joinItem);

struct ForwardingLists {
  // The active mapping: key = a source exactly as written in the records, value = target text.
  KeyValueList FwdList;
  // Identity rows of the sources of the last load made with forwarding off.
  KeyValueList FwdList_Bkup;
  // Pick list of each FwdList row (same index; empty for rows without one).
  std::vector<std::vector<std::string>> pickLists;
  bool EnabledFwd = false;  // "フォワーディングを使う"
  bool ListLock = false;    // "内容をロック"

  // "クリア": FwdList := the rows of FwdList_Bkup, then the pick lists are rebuilt.
  void ResetToBackup(const std::vector<std::string>& joinList);
  // One entry per participant item for every row with a non-empty key.
  void RebuildPickLists(const std::vector<std::string>& joinList);
  // The cautions shown when EnabledFwd has been toggled (its new state is already set).
  // Unchecks ignoreAddGroup when it contradicts forwarding.
  void CautionForwardingEnabled(Prompt& prompt, bool& ignoreAddGroup) const;
};

// Rewrites lines by a forwarding list: every key is replaced by its target text wherever it
// occurs in the line; keys are tried longest first and one mapping never feeds another
// (A->B, B->C turns A into B). All keys are found in a single scan of the line, so the cost
// does not grow with the number of keys: keys that all begin with the same text (addresses of
// one network) are looked for where that text occurs, others by a keyword automaton.
class ForwardingRewriter {
 public:
  ForwardingRewriter() = default;
  explicit ForwardingRewriter(const KeyValueList& list) { Build(list); }
  void Build(const KeyValueList& list);
  // Takes in the list's row of `key` after list.set(key, ...) changed it (a row appended or a
  // value changed): the result is that of Build(list), without building the automaton again
  // for every new key. Keys added since the last build are looked for one by one until that
  // has cost about as much as a build (see Rewrite). A list changed in any other way since
  // is built anew.
  void Update(const KeyValueList& list, const std::string& key);

  // True when no row changes anything (every target equals its key, or there are no rows).
  bool identity() const { return nonIdentity_ == 0; }
  // Rewrites the line in place; returns whether it changed.
  bool Apply(std::string& line) const;
  // Writes the rewritten line to out when it changes (out is then its whole text); returns
  // whether it changed (out is left in any state when not).
  bool ApplyTo(std::string_view line, std::string& out) const;
  // ApplyTo for a pass over many lines: counts what the keys not yet in the automaton cost
  // and builds it anew once they have cost as much as a build.
  bool Rewrite(std::string_view line, std::string& out);

 private:
  struct Key {
    std::string key;
    std::string target;
    std::uint32_t length = 0;
    bool same = false;  // target == key
    // Longest first, equal lengths in list order: (max - length) << 32 | index in keys_.
    std::uint64_t order = 0;
  };
  struct Match;
  class Matches;
  void AddKey(const std::string& key, std::string target);
  void SetTarget(std::size_t index, std::string target);
  // The automaton over all of keys_.
  void BuildAutomaton();
  // Calls visit(p) at every place p where the shared start occurs, in order, until it
  // returns false; returns false then.
  template <typename Visit>
  bool ForEachSharedStart(std::string_view line, Visit&& visit) const;
  // How a search by the shared start ended. kOverBudget: the line has cost more trie steps
  // than the automaton's walk would have (what was found is to be dropped).
  enum class Found { kAll, kOverlap, kOverBudget };
  // The usual line in one pass, when only the keys in the automaton count and no text needs
  // confirming: the longest key at each place where the shared start occurs, replaced into
  // out as long as each starts after the one before has ended (kOverlap when one does not;
  // also for a line of more than a handful). changed: whether that changes anything (out is
  // written only then).
  Found RewriteBySharedStart(std::string_view line, std::string& out, bool& changed) const;
  // Every occurrence of a key in the automaton, by the shared start and the trie: in the
  // order of their starts, the keys at one place shortest first.
  Found FindBySharedStart(std::string_view line, Matches& matches) const;
  // The same by the automaton, in the order of their ends.
  void FindByAutomaton(std::string_view line, Matches& matches) const;
  // Writes the line with the matches taken (in text order) replaced to out; false, out
  // untouched, when that changes nothing.
  bool Replace(std::string_view line, Matches& taken, std::string& out) const;
  // out := the line with the matches taken replaced, `size` bytes in all.
  void WriteReplaced(std::string_view line, const Match* taken, std::size_t count, std::size_t size,
                     std::string& out) const;

  std::vector<Key> keys_;  // one per distinct non-empty key, in list order
  std::unordered_map<std::string, std::uint32_t> keyIndex_;
  std::size_t rows_ = 0;         // rows of the list taken in
  std::size_t built_ = 0;        // keys_[0, built_) are in the automaton, the rest are looked for
  std::size_t nonIdentity_ = 0;  // keys whose target differs from the key
  std::size_t buildCost_ = 0;    // of the last build, in bytes searched (see BuildAutomaton)
  std::size_t pendingCost_ = 0;  // bytes searched for keys outside the automaton since then
  // Automaton over byte classes (each byte that occurs in a key has its own class, all
  // others share class 0): goto table of classes_ entries per state, and per state the keys
  // that end there.
  std::uint8_t classOf_[256] = {};
  std::size_t classes_ = 1;
  std::vector<std::int32_t> next_;
  std::vector<std::uint32_t> outStart_;
  std::vector<std::uint32_t> outKeys_;
  std::vector<std::uint32_t> trans_;  // next_ as Apply walks it (see Build)
  bool startsKey_[256] = {};          // bytes that some key begins with
  // The text every key in the automaton begins with, up to eight bytes (none when under
  // three): its bytes as a word and the mask of its length. A key can only begin where it
  // occurs, and the keys beginning there are read on from its end by the trie (the goto
  // table without failure links): per state and class, the child's first slot and the key
  // that ends in the child. Slots are named by their offset in bytes. A byte that leaves the
  // trie leads to a last, dead state that leads to itself, so that the walk can go on
  // without testing each step.
  struct TrieSlot {
    std::uint32_t child = 0;
    std::uint32_t key = UINT32_MAX;  // none
  };
  std::uint64_t sharedStart_ = 0;
  std::uint64_t sharedStartMask_ = 0;
  std::uint32_t sharedStartLength_ = 0;
  std::uint32_t longestTail_ = 0;      // bytes of the longest key after the shared start
  std::uint16_t trieClass_[256] = {};  // per byte: its class's offset in a state's slots
  std::vector<TrieSlot> trie_;
  std::uint32_t deadSlot_ = 0;
  TrieSlot sharedStartNode_;  // a slot leading to the state the shared start leads to
};

// A forwarding map file for the command-line tool: UTF-8 or code page 932 text, one
// "source=target" row per line; blank lines and lines beginning with "#" are skipped; blanks
// around the key and before the value are dropped. Throws std::runtime_error naming the file
// and line for a line without "=" or with an empty key.
KeyValueList ParseForwardingMapText(std::string_view text, const std::string& fileName = "");
KeyValueList ReadForwardingMapFile(const std::string& path);

}  // namespace scriv
