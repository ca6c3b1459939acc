#include "replay/forwarding.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/codec.h"
#include "core/prompt.h"
#include "core/text.h"

namespace scriv {

namespace {

// Byte length of the first n code points of UTF-8 text (whole text when shorter).
std::size_t Utf8Prefix(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    i = NextUtf8Char(s, i);
    --n;
  }
  return i;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string ForwardTargetText(std::string_view value) {
  const std::size_t blank = value.find(' ');
  return std::string(value.substr(0, blank));
}

std::string ForwardPickEntry(std::string_view item) {
  // "%[^=]%s": A needs at least one character before the "="; B runs from the "=" to a blank.
  std::string a, b;
  const std::size_t eq = item.find('=');
  const std::size_t aLen = eq == std::string_view::npos ? item.size() : eq;
  if (aLen > 0) {
    a.assign(item.substr(0, aLen));
    std::string_view rest = item.substr(aLen);
    std::size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    b.assign(rest.substr(start, end - start));
  }
  a.resize(Utf8Prefix(a, 29));
  std::string entry = a + " (" + b + ")";
  entry.resize(Utf8Prefix(entry, 229));
  return entry;
}

// ---- ForwardingLists ----------------------------------------------------------------------

void ForwardingLists::ResetToBackup(const std::vector<std::string>& joinList) {
  FwdList.clear();
  for (const auto& row : FwdList_Bkup.rows()) FwdList.append(row);
  RebuildPickLists(joinList);
}

void ForwardingLists::RebuildPickLists(const std::vector<std::string>& joinList) {
  pickLists.assign(FwdList.size(), {});
  for (std::size_t i = 0; i < FwdList.size(); ++i) {
    if (FwdList.row(i).key.empty()) continue;
    auto& pick = pickLists[i];
    pick.reserve(joinList.size());
    for (const auto& item : joinList) pick.push_back(ForwardPickEntry(item));
  }
}

void ForwardingLists::CautionForwardingEnabled(Prompt& prompt, bool& ignoreAddGroup) const {
  if (!EnabledFwd) return;
  prompt.message("※IPフォワーディング時の注意点",
                 "IPアドレスが重複しないように設定してください。\n\n"
                 "重複する場合は、班参加データを送付しないようにして下さい。\n\n"
                 "(重なると、参加PCの表示がおかしくなる場合があります）)",
                 PromptIcon::Information);
  if (ignoreAddGroup) {
    prompt.message("※設定に矛盾があります",
                   "IPフォワード使用時は、周辺の班に班構成情報を\r\n通知することが必要です。\r\n"
                   "この設定を自動解除しました。",
                   PromptIcon::Information);
    ignoreAddGroup = false;
  }
}

// ---- ForwardingRewriter -------------------------------------------------------------------

void ForwardingRewriter::Build(const KeyValueList& list) {
  keys_.clear();
  keyIndex_.clear();
  nonIdentity_ = 0;
  rows_ = list.size();
  for (const auto& row : list.rows()) {
    if (row.key.empty()) continue;
    // The same key twice: the first row counts.
    if (!keyIndex_.emplace(row.key, static_cast<std::uint32_t>(keys_.size())).second) continue;
    AddKey(row.key, ForwardTargetText(row.value));
  }
  BuildAutomaton();
}

void ForwardingRewriter::AddKey(const std::string& key, std::string target) {
  Key k;
  k.key = key;
  k.length = static_cast<std::uint32_t>(key.size());
  k.order = static_cast<std::uint64_t>(UINT32_MAX - k.length) << 32 | keys_.size();
  if (target != key) ++nonIdentity_;
  k.target = std::move(target);
  keys_.push_back(std::move(k));
}

void ForwardingRewriter::SetTarget(std::size_t index, std::string target) {
  Key& k = keys_[index];
  if (k.target != k.key) --nonIdentity_;
  if (target != k.key) ++nonIdentity_;
  k.target = std::move(target);
}

void ForwardingRewriter::Update(const KeyValueList& list, const std::string& key) {
  const auto known = keyIndex_.find(key);
  if (known != keyIndex_.end() && list.size() == rows_) {
    SetTarget(known->second, ForwardTargetText(list.value(key)));
    return;
  }
  if (known != keyIndex_.end() || list.size() != rows_ + 1 || list.rows().back().key != key) {
    Build(list);
    return;
  }
  rows_ = list.size();
  if (key.empty()) return;
  keyIndex_.emplace(key, static_cast<std::uint32_t>(keys_.size()));
  AddKey(key, ForwardTargetText(list.rows().back().value));
}

bool ForwardingRewriter::Rewrite(std::string_view line, std::string& out) {
  if (built_ < keys_.size() && nonIdentity_ != 0) {
    pendingCost_ += (keys_.size() - built_) * (line.size() + 1);
    if (pendingCost_ >= buildCost_) BuildAutomaton();
  }
  return ApplyTo(line, out);
}

void ForwardingRewriter::BuildAutomaton() {
  std::fill(std::begin(startsKey_), std::end(startsKey_), false);
  std::fill(std::begin(classOf_), std::end(classOf_), std::uint8_t{0});
  classes_ = 1;
  std::size_t keyBytes = 0;
  for (const Key& k : keys_) {
    keyBytes += k.length;
    for (unsigned char c : k.key) {
      if (classOf_[c] == 0 && classes_ < 256) classOf_[c] = static_cast<std::uint8_t>(classes_++);
    }
  }
  // Keys using every byte value leave the last ones in class 0; Apply then confirms each
  // match against the key text.
  const std::size_t C = classes_;
  next_.assign(C, -1);
  std::vector<std::vector<std::uint32_t>> out(1);
  std::vector<std::uint32_t> terminal(1, UINT32_MAX);

  for (std::uint32_t k = 0; k < keys_.size(); ++k) {
    std::int32_t s = 0;
    for (unsigned char c : keys_[k].key) {
      const std::size_t slot = static_cast<std::size_t>(s) * C + classOf_[c];
      if (next_[slot] < 0) {
        next_[slot] = static_cast<std::int32_t>(out.size());
        out.emplace_back();
        terminal.push_back(UINT32_MAX);
        next_.resize(next_.size() + C, -1);
      }
      s = next_[slot];
    }
    startsKey_[static_cast<unsigned char>(keys_[k].key[0])] = true;
    terminal[s] = k;
  }
  built_ = keys_.size();
  pendingCost_ = 0;

  // Failure links by breadth-first order, turning the trie into a complete automaton.
  const std::size_t states = out.size();
  std::vector<std::int32_t> fail(states, 0);
  std::deque<std::int32_t> queue;
  for (std::size_t c = 0; c < C; ++c) {
    std::int32_t& t = next_[c];
    if (t < 0) {
      t = 0;
    } else {
      fail[t] = 0;
      queue.push_back(t);
    }
  }
  std::vector<std::int32_t> bfs;
  while (!queue.empty()) {
    const std::int32_t s = queue.front();
    queue.pop_front();
    bfs.push_back(s);
    for (std::size_t c = 0; c < C; ++c) {
      std::int32_t& t = next_[static_cast<std::size_t>(s) * C + c];
      const std::int32_t viaFail = next_[static_cast<std::size_t>(fail[s]) * C + c];
      if (t < 0) {
        t = viaFail;
      } else {
        fail[t] = viaFail;
        queue.push_back(t);
      }
    }
  }
  for (std::int32_t s : bfs) {
    if (terminal[s] != UINT32_MAX) out[s].push_back(terminal[s]);
    const auto& inherited = out[fail[s]];
    out[s].insert(out[s].end(), inherited.begin(), inherited.end());
  }
  outStart_.assign(states + 1, 0);
  outKeys_.clear();
  for (std::size_t s = 0; s < states; ++s) {
    outStart_[s] = static_cast<std::uint32_t>(outKeys_.size());
    outKeys_.insert(outKeys_.end(), out[s].begin(), out[s].end());
  }
  outStart_[states] = static_cast<std::uint32_t>(outKeys_.size());

  // The table Apply walks: per state and class, the next state's first slot times two, plus
  // one when keys end in that state.
  trans_.assign(next_.size(), 0);
  for (std::size_t slot = 0; slot < next_.size(); ++slot) {
    const auto t = static_cast<std::uint32_t>(next_[slot]);
    const bool ends = outStart_[t] != outStart_[t + 1];
    trans_[slot] = (t * static_cast<std::uint32_t>(C)) << 1 | (ends ? 1u : 0u);
  }
  // Filling a table slot (failure link, then the walked table) costs several times what
  // looking through one byte of a line for a key does (a memchr scan).
  buildCost_ = 8 * next_.size() + keyBytes;

  // The start all keys share (addresses of one network): from the root, Apply compares it at
  // once instead of walking it byte by byte. No key ends inside it (each key is as long as
  // the whole shared text or longer, and the walk is at the root where it begins), so
  // only its last byte, where a key may end, is left to the walk.
  sharedStart_ = sharedStartMask_ = 0;
  sharedStartLength_ = sharedStartSlot_ = 0;
  if (!keys_.empty()) {
    std::string_view shared = keys_[0].key;
    for (const Key& k : keys_) {
      std::size_t same = 0;
      while (same < shared.size() && same < k.key.size() && shared[same] == k.key[same]) ++same;
      shared = shared.substr(0, same);
    }
    if (shared.size() >= 3) {
      shared = shared.substr(0, std::min<std::size_t>(shared.size() - 1, 8));
      unsigned char bytes[8] = {}, mask[8] = {};
      std::memcpy(bytes, shared.data(), shared.size());
      std::memset(mask, 0xFF, shared.size());
      std::memcpy(&sharedStart_, bytes, 8);
      std::memcpy(&sharedStartMask_, mask, 8);
      sharedStartLength_ = static_cast<std::uint32_t>(shared.size());
      std::uint32_t slot = 0;
      for (const unsigned char c : shared) slot = trans_[slot + classOf_[c]] >> 1;
      sharedStartSlot_ = slot;
    }
  }
}

bool ForwardingRewriter::Apply(std::string& line) const {
  thread_local std::string result;
  if (!ApplyTo(line, result)) return false;
  line.assign(result);  // reuses the line's storage when the result fits
  return true;
}

bool ForwardingRewriter::ApplyTo(std::string_view line, std::string& out) const {
  if (keys_.empty() || nonIdentity_ == 0) return false;
  struct Match {
    std::uint64_t order;
    std::uint32_t start;
    std::uint32_t key;
  };
  // Lines hold few addresses; a small buffer reused per thread avoids allocating per line.
  thread_local std::vector<Match> matches;
  thread_local std::vector<Match> accepted;
  matches.clear();
  const std::size_t C = classes_;
  const std::uint32_t* trans = trans_.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = built_ > 0 ? line.size() : 0;
  std::uint32_t slot = 0;  // the current state's first slot
  for (std::size_t i = 0; i < n; ++i) {
    if (slot == 0) {
      // At the root, bytes that begin no key lead back to the root: skip them, eight at a
      // time while none of the eight begins one.
      while (i + 8 <= n &&
             !(startsKey_[bytes[i]] | startsKey_[bytes[i + 1]] | startsKey_[bytes[i + 2]] |
               startsKey_[bytes[i + 3]] | startsKey_[bytes[i + 4]] | startsKey_[bytes[i + 5]] |
               startsKey_[bytes[i + 6]] | startsKey_[bytes[i + 7]]))
        i += 8;
      while (i < n && !startsKey_[bytes[i]]) ++i;
      if (i == n) break;
      if (sharedStartLength_ != 0 && n - i > 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        if (((w ^ sharedStart_) & sharedStartMask_) == 0) {
          slot = sharedStartSlot_;
          i += sharedStartLength_;
        }
      }
    }
    const std::uint32_t v = trans[slot + classOf_[bytes[i]]];
    slot = v >> 1;
    if ((v & 1) == 0) continue;
    const std::size_t s = slot / C;
    for (std::uint32_t o = outStart_[s]; o < outStart_[s + 1]; ++o) {
      const Key& k = keys_[outKeys_[o]];
      const std::size_t start = i + 1 - k.length;
      // Bytes of class 0 are not told apart: confirm the text.
      if (classes_ == 256 && line.compare(start, k.length, k.key) != 0) continue;
      matches.push_back({k.order, static_cast<std::uint32_t>(start), outKeys_[o]});
    }
  }
  // Keys added since the automaton was built, each at every place it occurs.
  for (std::size_t k = built_; k < keys_.size(); ++k) {
    const std::string& key = keys_[k].key;
    for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1))
      matches.push_back({keys_[k].order, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(k)});
  }
  if (matches.empty()) return false;

  // Matches are found in the order of their ends (the keys outside the automaton's after
  // them). When each one starts after the one before has ended (the usual line: addresses
  // apart from one another), none overlaps another and every one is taken, already in text
  // order: the ranking below would give the same list.
  bool apart = true;
  for (std::size_t k = 1; k < matches.size() && apart; ++k)
    apart = matches[k].start >= matches[k - 1].start + keys_[matches[k - 1].key].length;
  if (!apart) {
    // The keys are replaced one after another, longest first, each at its non-overlapping
    // occurrences from the left; text already replaced is not matched again.
    std::sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
      return a.order != b.order ? a.order < b.order : a.start < b.start;
    });
    // Accepted occurrences never overlap and are kept in text order, so an occurrence can
    // only overlap the accepted ones just before and after it.
    accepted.clear();
    for (const Match& m : matches) {
      const std::uint32_t end = m.start + keys_[m.key].length;
      const auto after = std::lower_bound(
          accepted.begin(), accepted.end(), m.start,
          [](const Match& a, std::uint32_t start) { return a.start < start; });
      if (after != accepted.end() && after->start < end) continue;
      if (after != accepted.begin()) {
        const Match& before = *(after - 1);
        if (before.start + keys_[before.key].length > m.start) continue;
      }
      accepted.insert(after, m);
    }
    matches.swap(accepted);
  }
  const std::vector<Match>& taken = matches;
  bool changed = false;
  for (const Match& a : taken) {
    if (keys_[a.key].target.size() != keys_[a.key].length ||
        line.compare(a.start, keys_[a.key].length, keys_[a.key].target) != 0) {
      changed = true;
      break;
    }
  }
  if (!changed) return false;
  out.clear();
  std::size_t pos = 0;
  for (const Match& a : taken) {
    out.append(line, pos, a.start - pos);
    out += keys_[a.key].target;
    pos = a.start + keys_[a.key].length;
  }
  out.append(line, pos, std::string_view::npos);
  return true;
}

// ---- Map file -----------------------------------------------------------------------------

KeyValueList ParseForwardingMapText(std::string_view text, const std::string& fileName) {
  KeyValueList list;
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    std::size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    line.remove_prefix(first);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    std::string_view key = line.substr(0, eq == std::string_view::npos ? 0 : eq);
    while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
    if (eq == std::string_view::npos || key.empty()) {
      throw std::runtime_error((fileName.empty() ? std::string("forwarding map") : fileName) + ":" +
                               std::to_string(lineNo) + ": expected source=target");
    }
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    list.set(std::string(key), std::string(value));
  }
  return list;
}

KeyValueList ReadForwardingMapFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open the forwarding map");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error(path + ": cannot read the forwarding map");
  return ParseForwardingMapText(DecodeTextFile(bytes.str()), path);
}

}  // namespace scriv
