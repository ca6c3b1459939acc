#include "core/line_store.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace scriv {

LineStore::LineStore(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) push_back(l);
}

LineStore::LineStore(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) push_back(l);
}

LineStore::LineStore(const LineStore& other) {
  std::size_t bytes = 0;
  for (Entry e : other.index_) bytes += other.View(e).size();
  reserve(other.size(), bytes);
  for (Entry e : other.index_) index_.push_back(Store(other.View(e)));
}

LineStore& LineStore::operator=(const LineStore& other) {
  if (this != &other) {
    LineStore copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::string_view LineStore::at(std::size_t i) const {
  if (i >= index_.size()) throw std::out_of_range("LineStore::at");
  return View(index_[i]);
}

std::size_t LineStore::NewBlock(std::size_t capacity) {
  if (blocks_.size() >= kMaxBlocks) throw std::length_error("LineStore: too many blocks");
  Block b;
  b.data.reset(new char[capacity]);
  b.capacity = capacity;
  blocks_.push_back(std::move(b));
  return blocks_.size() - 1;
}

LineStore::Entry LineStore::Store(std::string_view line) {
  const std::size_t len = line.size();
  if (len == 0) return MakeEntry(0, 0, 0);
  // `line` may point into one of this store's blocks: blocks never move, so it stays valid
  // while a new block is added.
  if (len >= kLongLine) {
    const std::size_t b = NewBlock(len);
    std::memcpy(blocks_[b].data.get(), line.data(), len);
    blocks_[b].used = len;
    return MakeEntry(b, 0, kLongLine);
  }
  if (current_ == SIZE_MAX || blocks_[current_].capacity - blocks_[current_].used < len) {
    const std::size_t capacity = std::min(kMaxBlock, std::max(nextCapacity_, len));
    current_ = NewBlock(capacity);
    nextCapacity_ = std::min(kMaxBlock, capacity * 2);
  }
  Block& b = blocks_[current_];
  const std::size_t offset = b.used;
  std::memcpy(b.data.get() + offset, line.data(), len);
  b.used += len;
  return MakeEntry(current_, offset, len);
}

void LineStore::insert(std::size_t pos, std::string_view line) {
  if (pos > index_.size()) throw std::out_of_range("LineStore::insert");
  const Entry e = Store(line);
  index_.insert(index_.begin() + static_cast<std::ptrdiff_t>(pos), e);
}

void LineStore::erase(std::size_t pos) {
  if (pos >= index_.size()) throw std::out_of_range("LineStore::erase");
  index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void LineStore::truncate(std::size_t pos) {
  if (pos < index_.size()) index_.resize(pos);
}

void LineStore::replace(std::size_t i, std::string_view line) {
  if (i >= index_.size()) throw std::out_of_range("LineStore::replace");
  const Entry old = index_[i];
  const std::string_view was = View(old);
  const std::size_t len = line.size();
  if (len == 0) {
    index_[i] = MakeEntry(0, 0, 0);
    return;
  }
  if (len <= was.size()) {
    // Each entry owns its bytes, so shorter text is written over the old text.
    const std::size_t block = BlockOf(old);
    char* at = blocks_[block].data.get() + (LengthField(old) == kLongLine ? 0 : OffsetOf(old));
    std::memmove(at, line.data(), len);
    if (len >= kLongLine) {
      blocks_[block].used = len;
      return;
    }
    index_[i] = MakeEntry(block, LengthField(old) == kLongLine ? 0 : OffsetOf(old), len);
    return;
  }
  index_[i] = Store(line);
}

void LineStore::clear() {
  std::vector<Block>().swap(blocks_);
  std::deque<Entry>().swap(index_);
  current_ = SIZE_MAX;
  nextCapacity_ = kMinBlock;
}

void LineStore::reserve(std::size_t /*lines*/, std::size_t textBytes) {
  if (textBytes > 0) nextCapacity_ = std::min(kMaxBlock, std::max(nextCapacity_, textBytes));
}

std::size_t LineStore::memoryBytes() const {
  std::size_t n = index_.size() * sizeof(Entry) + blocks_.capacity() * sizeof(Block);
  for (const Block& b : blocks_) n += b.capacity;
  return n;
}

std::vector<std::string> LineStore::ToVector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::string_view l : *this) out.emplace_back(l);
  return out;
}

bool operator==(const LineStore& a, const LineStore& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const LineStore& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// ---- LineMap ---------------------------------------------------------------------------

std::uint32_t LineMap::Tag(std::string_view key) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>()(key));
}

std::size_t LineMap::Find(std::string_view key, std::uint32_t tag) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = tag & mask;; s = (s + 1) & mask) {
    const std::uint64_t e = slots_[s];
    if (e == 0) return kNone;
    // The key's text is compared only when the hash matches.
    if (static_cast<std::uint32_t>(e >> 32) == tag) {
      const std::size_t r = static_cast<std::uint32_t>(e) - 1;
      if (text_[2 * r] == key) return r;
    }
  }
}

std::string_view LineMap::value(std::string_view key) const {
  const std::size_t r = Find(key, Tag(key));
  return r == kNone ? std::string_view() : text_[2 * r + 1];
}

void LineMap::Grow() {
  std::vector<std::uint64_t> fresh(slots_.empty() ? 16 : slots_.size() * 2, 0);
  const std::size_t mask = fresh.size() - 1;
  for (const std::uint64_t e : slots_) {
    if (e == 0) continue;
    std::size_t s = static_cast<std::uint32_t>(e >> 32) & mask;
    while (fresh[s] != 0) s = (s + 1) & mask;
    fresh[s] = e;
  }
  slots_.swap(fresh);
}

bool LineMap::set(std::string_view key, std::string_view value) {
  const std::uint32_t tag = Tag(key);
  const std::size_t r = Find(key, tag);
  if (r != kNone) {
    if (text_[2 * r + 1] == value) return false;
    text_.replace(2 * r + 1, value);
    return true;
  }
  if (size() >= UINT32_MAX - 1) throw std::length_error("LineMap: too many rows");
  if ((size() + 1) * 2 > slots_.size()) Grow();
  const auto row = static_cast<std::uint32_t>(size());
  text_.push_back(key);
  text_.push_back(value);
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = tag & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = static_cast<std::uint64_t>(tag) << 32 | (row + 1);
  return true;
}

void LineMap::clear() {
  text_.clear();
  std::vector<std::uint64_t>().swap(slots_);
}

}  // namespace scriv
