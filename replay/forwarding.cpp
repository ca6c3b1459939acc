#include "replay/forwarding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/byte_scan.h"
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

// memcpy for the short pieces a rewritten line is made of, in fixed-size moves that the
// compiler inlines (a call per piece would cost more than the copying).
inline void CopyBytes(char* to, const char* from, std::size_t n) {
  for (; n >= 16; n -= 16, to += 16, from += 16) std::memcpy(to, from, 16);
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) to[k] = from[k];
  }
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
  k.same = target == key;
  if (!k.same) ++nonIdentity_;
  k.target = std::move(target);
  keys_.push_back(std::move(k));
}

void ForwardingRewriter::SetTarget(std::size_t index, std::string target) {
  Key& k = keys_[index];
  if (!k.same) --nonIdentity_;
  k.same = target == k.key;
  if (!k.same) ++nonIdentity_;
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

  // The start all keys share (addresses of one network), for Apply to look for keys only
  // where it occurs, and the trie to read them on from there: the goto table as it is before
  // the failure links fill it in.
  sharedStart_ = sharedStartMask_ = 0;
  sharedStartLength_ = longestTail_ = deadSlot_ = 0;
  sharedStartNode_ = TrieSlot{};
  trie_.clear();
  constexpr std::size_t kSlot = sizeof(TrieSlot);
  if (!keys_.empty() && (next_.size() + C) * kSlot <= UINT32_MAX) {
    std::string_view shared = keys_[0].key;
    std::uint32_t longest = 0;
    for (const Key& k : keys_) {
      std::size_t same = 0;
      while (same < shared.size() && same < k.key.size() && shared[same] == k.key[same]) ++same;
      shared = shared.substr(0, same);
      longest = std::max(longest, k.length);
    }
    if (shared.size() >= 3) {
      shared = shared.substr(0, std::min<std::size_t>(shared.size(), 8));
      unsigned char bytes[8] = {}, mask[8] = {};
      std::memcpy(bytes, shared.data(), shared.size());
      std::memset(mask, 0xFF, shared.size());
      std::memcpy(&sharedStart_, bytes, 8);
      std::memcpy(&sharedStartMask_, mask, 8);
      sharedStartLength_ = static_cast<std::uint32_t>(shared.size());
      longestTail_ = longest - sharedStartLength_;
      // Offsets in bytes make a step of the walk one addition and one load.
      for (std::size_t c = 0; c < 256; ++c)
        trieClass_[c] = static_cast<std::uint16_t>(classOf_[c] * kSlot);
      deadSlot_ = static_cast<std::uint32_t>(next_.size() * kSlot);
      trie_.assign(next_.size() + C, TrieSlot{deadSlot_, UINT32_MAX});
      for (std::size_t slot = 0; slot < next_.size(); ++slot) {
        const std::int32_t t = next_[slot];
        if (t > 0) trie_[slot] = {static_cast<std::uint32_t>(t * C * kSlot), terminal[t]};
      }
      std::int32_t s = 0;
      for (const unsigned char c : shared) s = next_[static_cast<std::size_t>(s) * C + classOf_[c]];
      sharedStartNode_ = {static_cast<std::uint32_t>(s * C * kSlot), terminal[s]};
    }
  }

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
}

struct ForwardingRewriter::Match {
  std::uint32_t start;
  std::uint32_t length;
  std::uint32_t key;
};

// The matches in one line: a handful as a rule, kept on the stack; a line with more moves
// them to the heap.
class ForwardingRewriter::Matches {
 public:
  Matches() = default;
  Matches(const Matches&) = delete;
  Matches& operator=(const Matches&) = delete;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Match* begin() { return data_; }
  Match* end() { return data_ + size_; }
  Match& operator[](std::size_t i) { return data_[i]; }
  void clear() { size_ = 0; }
  void erase(Match* from) { size_ = static_cast<std::size_t>(from - data_); }  // to the end
  void push_back(const Match& m) {
    if (size_ == capacity_) Grow();
    data_[size_++] = m;
  }
  void insert(std::size_t at, const Match& m) {
    push_back(m);
    std::move_backward(data_ + at, data_ + size_ - 1, data_ + size_);
    data_[at] = m;
  }

 private:
  void Grow() {
    if (data_ == local_) spill_.assign(local_, local_ + size_);
    spill_.resize(2 * capacity_);
    data_ = spill_.data();
    capacity_ = spill_.size();
  }

  Match local_[16];
  Match* data_ = local_;
  std::size_t size_ = 0;
  std::size_t capacity_ = std::size(local_);
  std::vector<Match> spill_;
};

bool ForwardingRewriter::Apply(std::string& line) const {
  thread_local std::string result;
  if (!ApplyTo(line, result)) return false;
  line.assign(result);  // reuses the line's storage when the result fits
  return true;
}

namespace {

// Bit k set when data[from + k] is `first` and data[from + k + gap] is `last`, for the
// places from..from+63 that are below `places` (data holds places + gap bytes).
inline std::uint64_t PlacesOfPair(const char* data, std::size_t from, std::size_t places,
                                  std::size_t gap, char first, char last) {
  std::uint64_t bits = 0;
  std::size_t i = from;
  const std::size_t end = std::min(places, from + 64);
#ifdef SCRIV_BYTE_SCAN_SSE2
  using byte_scan::kBlock;
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  const auto block = [&](std::size_t at) {
    return static_cast<std::uint64_t>(
        byte_scan::Mask(_mm_and_si128(_mm_cmpeq_epi8(byte_scan::Load(data + at), firsts),
                                      _mm_cmpeq_epi8(byte_scan::Load(data + at + gap), lasts))));
  };
  for (; i + kBlock <= end; i += kBlock) bits |= block(i) << (i - from);
  if (i < end && places >= kBlock) {
    // The last few places: the block that ends with them, less the places already done.
    const std::size_t at = places - kBlock;
    return bits | (block(at) >> (i - at)) << (i - from);
  }
#endif
  for (; i < end; ++i) {
    if (data[i] == first && data[i + gap] == last) bits |= std::uint64_t{1} << (i - from);
  }
  return bits;
}

}  // namespace

template <typename Visit>
bool ForwardingRewriter::ForEachSharedStart(std::string_view line, Visit&& visit) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  const std::size_t L = sharedStartLength_;
  if (n < L) return true;
  const auto first = static_cast<char>(sharedStart_);
  const auto last = static_cast<char>(sharedStart_ >> (8 * (L - 1)));
  const std::size_t places = n - L + 1;  // where the shared start fits
  for (std::size_t from = 0; from < places; from += 64) {
    // The places holding the shared start's first and last bytes, then the whole of it.
    for (std::uint64_t hits = PlacesOfPair(line.data(), from, places, L - 1, first, last);
         hits != 0; hits &= hits - 1) {
      const std::size_t p = from + static_cast<unsigned>(std::countr_zero(hits));
      std::uint64_t w = 0;
      if (p + 8 <= n) {
        std::memcpy(&w, bytes + p, 8);
      } else {
        for (std::size_t k = 0; k < L; ++k) w |= std::uint64_t{bytes[p + k]} << (8 * k);
      }
      if (((w ^ sharedStart_) & sharedStartMask_) == 0 && !visit(p)) return false;
    }
  }
  return true;
}

namespace {

// Trie steps a line may take by the shared start. Places where the shared start overlaps
// itself ("aaa" in "aaaa") are each read on, so a line of them could cost up to the longest
// key per byte; past this the automaton's walk, a step per byte, is the cheaper.
std::size_t TrieBudget(std::size_t lineSize) { return 2 * lineSize + 32; }

}  // namespace

ForwardingRewriter::Found ForwardingRewriter::RewriteBySharedStart(std::string_view line,
                                                                   std::string& out,
                                                                   bool& changed) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  const std::size_t L = sharedStartLength_;
  const auto* trie = reinterpret_cast<const char*>(trie_.data());
  Match taken[16];  // a line holds a handful of addresses
  std::size_t count = 0;
  std::size_t end = 0;  // of the last one taken
  std::size_t size = n;
  bool changes = false;
  std::size_t budget = TrieBudget(n);
  Found found = Found::kAll;
  ForEachSharedStart(line, [&](std::size_t p) {
    // The longest key beginning at p: the trie read on as far as the longest key reaches,
    // testing for the dead state (the text has left the trie) only every few steps.
    const std::size_t from = p + L;
    const std::size_t to = from + std::min<std::size_t>(longestTail_, n - from);
    TrieSlot t = sharedStartNode_;
    std::uint32_t key = t.key;
    std::size_t keyEnd = from;
    std::size_t j = from;
    while (j < to) {
      const std::size_t group = std::min<std::size_t>(j + 4, to);
      for (; j < group; ++j) {
        t = *reinterpret_cast<const TrieSlot*>(trie + t.child + trieClass_[bytes[j]]);
        const bool ends = t.key != UINT32_MAX;
        key = ends ? t.key : key;
        keyEnd = ends ? j + 1 : keyEnd;
      }
      if (t.child == deadSlot_) break;
    }
    if (j - from >= budget) {
      found = Found::kOverBudget;
      return false;
    }
    budget -= j - from;
    if (key == UINT32_MAX) return true;
    // Shorter keys at p lie within this one; a key overlapping the one before leaves the
    // ranking to ApplyTo.
    if (p < end || count == std::size(taken)) {
      found = Found::kOverlap;
      return false;
    }
    const auto length = static_cast<std::uint32_t>(keyEnd - p);
    taken[count++] = {static_cast<std::uint32_t>(p), length, key};
    end = keyEnd;
    const Key& k = keys_[key];
    size += k.target.size() - length;
    changes = changes || !k.same;
    return true;
  });
  changed = found == Found::kAll && changes;
  if (changed) WriteReplaced(line, taken, count, size, out);
  return found;
}

ForwardingRewriter::Found ForwardingRewriter::FindBySharedStart(std::string_view line,
                                                                Matches& matches) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  const std::size_t L = sharedStartLength_;
  const auto* trie = reinterpret_cast<const char*>(trie_.data());
  std::size_t budget = TrieBudget(n);
  const bool within = ForEachSharedStart(line, [&](std::size_t p) {
    // Every key beginning at p, shortest first: the trie read on as far as the text
    // follows it.
    const std::size_t here = matches.size();
    TrieSlot t = sharedStartNode_;
    std::size_t j = p + L;
    for (;;) {
      if (t.key != UINT32_MAX)
        matches.push_back(
            {static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(j - p), t.key});
      if (j == n) break;
      t = *reinterpret_cast<const TrieSlot*>(trie + t.child + trieClass_[bytes[j]]);
      if (t.child == deadSlot_) break;
      ++j;
    }
    if (classes_ == 256) {
      // Bytes of class 0 are not told apart: confirm the text.
      matches.erase(std::remove_if(matches.begin() + here, matches.end(), [&](const Match& a) {
        return line.compare(a.start, a.length, keys_[a.key].key) != 0;
      }));
    }
    const std::size_t steps = j - (p + L);
    if (steps >= budget) return false;
    budget -= steps;
    return true;
  });
  return within ? Found::kAll : Found::kOverBudget;
}

void ForwardingRewriter::FindByAutomaton(std::string_view line, Matches& matches) const {
  const std::size_t C = classes_;
  const std::uint32_t* trans = trans_.data();
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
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
      matches.push_back({static_cast<std::uint32_t>(start), k.length, outKeys_[o]});
    }
  }
}

bool ForwardingRewriter::ApplyTo(std::string_view line, std::string& out) const {
  if (keys_.empty() || nonIdentity_ == 0) return false;
  Matches matches;
  if (built_ > 0) {
    Found found = Found::kOverlap;
    if (sharedStartLength_ != 0) {
      // The usual line. With keys outside the automaton, or text to confirm, there may be
      // other keys than the longest at a place.
      if (built_ == keys_.size() && classes_ != 256) {
        bool changed = false;
        found = RewriteBySharedStart(line, out, changed);
        if (found == Found::kAll) return changed;
      }
      if (found == Found::kOverlap) found = FindBySharedStart(line, matches);
    }
    if (found != Found::kAll) {
      matches.clear();
      FindByAutomaton(line, matches);
    }
  }
  // Keys added since the automaton was built, each at every place it occurs.
  for (std::size_t k = built_; k < keys_.size(); ++k) {
    const Key& key = keys_[k];
    for (std::size_t at = line.find(key.key); at != std::string_view::npos;
         at = line.find(key.key, at + 1))
      matches.push_back(
          {static_cast<std::uint32_t>(at), key.length, static_cast<std::uint32_t>(k)});
  }
  if (matches.empty()) return false;

  // Matches are found in the order of their starts (by the shared start, the keys beginning
  // at one place shortest first) or of their ends (by the automaton), the keys outside the
  // automaton's after them. In the usual line the places are apart from one another: each
  // match starts after the one before has ended, or starts where it does and is longer (an
  // address that another one begins: "192.168.0.1" in "192.168.0.12"). Then no match
  // overlaps another but for the shorter ones at its own start, which it covers, and the
  // ranking below would take the longest at each place, in text order.
  bool apart = true;
  for (std::size_t k = 1; k < matches.size() && apart; ++k) {
    const Match& before = matches[k - 1];
    const Match& m = matches[k];
    apart = (m.start == before.start && m.length > before.length) ||
            m.start >= before.start + before.length;
  }
  if (apart) {
    std::size_t kept = 1;
    for (std::size_t k = 1; k < matches.size(); ++k) {
      if (matches[k].start != matches[kept - 1].start) ++kept;
      matches[kept - 1] = matches[k];
    }
    matches.erase(matches.begin() + kept);
    return Replace(line, matches, out);
  }
  // The keys are replaced one after another, longest first, each at its non-overlapping
  // occurrences from the left; text already replaced is not matched again.
  std::sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) {
    const std::uint64_t ao = keys_[a.key].order, bo = keys_[b.key].order;
    return ao != bo ? ao < bo : a.start < b.start;
  });
  // Accepted occurrences never overlap and are kept in text order, so an occurrence can only
  // overlap the accepted ones just before and after it.
  Matches accepted;
  for (const Match& m : matches) {
    const std::uint32_t end = m.start + m.length;
    const Match* after = std::lower_bound(
        accepted.begin(), accepted.end(), m.start,
        [](const Match& a, std::uint32_t start) { return a.start < start; });
    if (after != accepted.end() && after->start < end) continue;
    if (after != accepted.begin()) {
      const Match& before = *(after - 1);
      if (before.start + before.length > m.start) continue;
    }
    accepted.insert(static_cast<std::size_t>(after - accepted.begin()), m);
  }
  return Replace(line, accepted, out);
}

bool ForwardingRewriter::Replace(std::string_view line, Matches& taken, std::string& out) const {
  // A match's text is its key's: the line changes when some key taken has another target.
  std::size_t size = line.size();
  bool changed = false;
  for (const Match& a : taken) {
    const Key& k = keys_[a.key];
    changed = changed || !k.same;
    size += k.target.size() - k.length;
  }
  if (changed) WriteReplaced(line, taken.begin(), taken.size(), size, out);
  return changed;
}

void ForwardingRewriter::WriteReplaced(std::string_view line, const Match* taken, std::size_t count,
                                       std::size_t size, std::string& out) const {
  out.resize(size);
  char* o = out.data();
  std::size_t pos = 0;
  for (const Match* a = taken; a != taken + count; ++a) {
    const std::string& target = keys_[a->key].target;
    CopyBytes(o, line.data() + pos, a->start - pos);
    o += a->start - pos;
    CopyBytes(o, target.data(), target.size());
    o += target.size();
    pos = a->start + a->length;
  }
  CopyBytes(o, line.data() + pos, line.size() - pos);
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
