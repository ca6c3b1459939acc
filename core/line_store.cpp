#include "core/line_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/system_error.h"
#endif

namespace scriv {

// ---- Spilling ----------------------------------------------------------------------------

#ifndef _WIN32
namespace {

std::size_t PageSize() {
  static const std::size_t size = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return size;
}

std::size_t RoundToPages(std::size_t n) {
  const std::size_t page = PageSize();
  return (n + page - 1) / page * page;
}

}  // namespace

// The unlinked file that takes a store's spilled pieces, made when the first is spilled.
// Every piece starts on a page boundary and its pages are reserved before it is written.
class LineStore::SpillFile {
 public:
  explicit SpillFile(std::string folder) : folder_(std::move(folder)) {}
  ~SpillFile() { Close(); }
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Reserves length bytes (whole pages) at the file's end; returns their offset, or -1 with
  // error() set.
  std::int64_t Reserve(std::size_t length) {
    if (fd_ < 0 && !Open()) return -1;
    const auto offset = static_cast<off_t>(end_);
    if (const int err = ::posix_fallocate(fd_, offset, static_cast<off_t>(length)); err != 0) {
      Fail("領域を確保できません", err);
      return -1;
    }
    end_ += length;
    return offset;
  }
  bool Write(std::int64_t offset, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset) +
                                                                 static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("書き込めません", n < 0 ? errno : EIO);
      done += static_cast<std::size_t>(n);
    }
    bytes_ += size;
    return true;
  }
  // Maps the reserved bytes at `at` (over what is there) or, when `at` is null, anywhere.
  // Returns the mapping, or null with error() set; a mapping at `at` then still holds its text.
  char* Map(std::int64_t offset, std::size_t length, char* at) {
    void* p = ::mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | (at ? MAP_FIXED : 0), fd_,
                     static_cast<off_t>(offset));
    if (p != MAP_FAILED) return static_cast<char*>(p);
    const int err = errno;
    if (at) Restore(at, length, static_cast<off_t>(offset));
    Fail("割り当てられません", err);
    return nullptr;
  }

  const std::string& folder() const { return folder_; }
  std::uint64_t bytes() const { return bytes_; }
  const std::string& error() const { return error_; }
  // Closes the file (its space is freed with the last mapping) and forgets a failure; the next
  // Reserve makes a new file.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    end_ = 0;
    bytes_ = 0;
    error_.clear();
  }

 private:
  bool Open() {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // A file system without nameless files: a named one, removed at once.
      std::string name = folder_ + "/.Scrivlog_spill_XXXXXX";
      fd_ = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd_ >= 0) ::unlink(name.c_str());
    }
    if (fd_ < 0) {
      Fail("作成できません", errno);
      return false;
    }
    return true;
  }

  // A failed MAP_FIXED may, on some kernels, have removed the old mapping: if the range is
  // gone, fresh memory is mapped there and the text read back from the file just written.
  void Restore(char* at, std::size_t length, off_t offset) {
    unsigned char probe;
    if (::mincore(at, PageSize(), &probe) == 0 || errno != ENOMEM) return;
    void* p = ::mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                     -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    for (std::size_t done = 0; done < length;) {
      const ssize_t n = ::pread(fd_, at + done, length - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("LineStore: spilled text lost");
      done += static_cast<std::size_t>(n);
    }
  }

  bool Fail(const char* what, int err) {
    error_ = std::string("一時ファイル(") + folder_ + "): " + what + " (" + SystemErrorText(err) +
             ")";
    return false;
  }

  std::string folder_;
  int fd_ = -1;
  std::uint64_t end_ = 0;    // bytes reserved
  std::uint64_t bytes_ = 0;  // bytes spilled
  std::string error_;
};

void LineStore::Release::operator()(char* p) const noexcept {
  if (mapped) {
    ::munmap(p, mapped);
  } else {
    delete[] p;
  }
}

bool LineStore::SpillTo(const std::string& folder) {
  if (folder.empty()) {
    spillOn_ = false;
    return true;
  }
  if (!spill_ || spill_->folder() != folder) {
    // Pieces already spilled stay mapped; their file goes with its last mapping.
    spill_.reset(new SpillFile(folder));
  }
  spillOn_ = spill_->error().empty();
  return true;
}

void LineStore::SpillBlock(std::size_t block) {
  Block& b = blocks_[block];
  if (!spillOn_ || !spill_ || b.data.get_deleter().mapped == 0 || b.used == 0) return;
  const std::size_t length = RoundToPages(b.used);
  const std::int64_t offset = spill_->Reserve(length);
  if (offset < 0 || !spill_->Write(offset, b.data.get(), b.used) ||
      !spill_->Map(offset, length, b.data.get())) {
    spillOn_ = false;  // the block keeps its memory, and so does everything after it
    return;
  }
  // Pages after the text, if any, are not needed any more: the block takes nothing further.
  if (length < b.data.get_deleter().mapped)
    ::munmap(b.data.get() + length, b.data.get_deleter().mapped - length);
  b.data.get_deleter().mapped = length;
  b.capacity = b.used;
  b.spilled = true;
}

void LineStore::SpillIndexChunk() {
  if (!spillOn_ || !spill_) {
    spillOn_ = false;
    return;
  }
  const std::size_t length = RoundToPages(kIndexChunk * sizeof(Entry));
  const std::int64_t offset = spill_->Reserve(length);
  bool written = offset >= 0;
  // Copied out of the deque piece by piece through a small buffer.
  constexpr std::size_t kPiece = 2048;
  Entry piece[kPiece];
  for (std::size_t i = 0; written && i < kIndexChunk; i += kPiece) {
    std::copy_n(index_.begin() + static_cast<std::ptrdiff_t>(i), kPiece, piece);
    written = spill_->Write(offset + static_cast<std::int64_t>(i * sizeof(Entry)), piece,
                            sizeof piece);
  }
  char* mapped = written ? spill_->Map(offset, length, nullptr) : nullptr;
  if (!mapped) {
    spillOn_ = false;
    return;
  }
  spilledIndex_.push_back(Memory(mapped, Release{length}));
  index_.erase(index_.begin(), index_.begin() + static_cast<std::ptrdiff_t>(kIndexChunk));
  spilledLines_ += kIndexChunk;
}

std::uint64_t LineStore::spilledBytes() const { return spill_ ? spill_->bytes() : 0; }

const std::string& LineStore::spillError() const {
  static const std::string none;
  return spill_ ? spill_->error() : none;
}

#else  // Windows: no spilling; the store stays in memory.

class LineStore::SpillFile {};

void LineStore::Release::operator()(char* p) const noexcept { delete[] p; }
bool LineStore::SpillTo(const std::string&) { return false; }
void LineStore::SpillBlock(std::size_t) {}
void LineStore::SpillIndexChunk() { spillOn_ = false; }
std::uint64_t LineStore::spilledBytes() const { return 0; }
const std::string& LineStore::spillError() const {
  static const std::string none;
  return none;
}

#endif

void LineStore::SpillFileDelete::operator()(SpillFile* f) const noexcept { delete f; }

void LineStore::UnspillIndex() {
  if (spilledLines_ == 0) return;
  // An index edited in the middle is not one that only grows: it stays in memory.
  spillOn_ = false;
  std::deque<Entry> all;
  for (std::size_t c = 0; c < spilledIndex_.size(); ++c) {
    const Entry* e = SpilledEntries(c);
    all.insert(all.end(), e, e + kIndexChunk);
  }
  all.insert(all.end(), index_.begin(), index_.end());
  index_.swap(all);
  std::vector<Memory>().swap(spilledIndex_);
  spilledLines_ = 0;
}

LineStore::LineStore(LineStore&& other) noexcept = default;
LineStore& LineStore::operator=(LineStore&& other) noexcept = default;
LineStore::~LineStore() = default;

LineStore::LineStore(std::initializer_list<std::string_view> lines) {
  for (std::string_view l : lines) push_back(l);
}

LineStore::LineStore(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) push_back(l);
}

LineStore::LineStore(const LineStore& other) {
  std::size_t bytes = 0;
  for (std::string_view l : other) bytes += l.size();
  reserve(other.size(), bytes);
  for (std::string_view l : other) index_.push_back(Store(l));
}

LineStore& LineStore::operator=(const LineStore& other) {
  if (this != &other) {
    LineStore copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::string_view LineStore::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("LineStore::at");
  return View(EntryAt(i));
}

std::size_t LineStore::NewBlock(std::size_t capacity) {
  if (blocks_.size() >= kMaxBlocks) throw std::length_error("LineStore: too many blocks");
  Block b;
#ifndef _WIN32
  if (spillOn_ && capacity >= kMaxBlock) {
    // Pages of their own, so that the block can later be spilled in place; taken all at once
    // (one call instead of a fault per page).
    const std::size_t length = RoundToPages(capacity);
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    b.data = Memory(static_cast<char*>(p), Release{length});
  }
#endif
  if (!b.data) b.data = Memory(new char[capacity], Release{});
  b.capacity = capacity;
  blocks_.push_back(std::move(b));
  return blocks_.size() - 1;
}

LineStore::Entry LineStore::Store(std::string_view line) {
  const std::size_t len = line.size();
  if (len == 0) return MakeEntry(0, 0, 0);
  // `line` may point into one of this store's blocks: blocks never move, so it stays valid
  // while a new block is added (and a spilled block keeps its address and text).
  if (len >= kLongLine) {
    const std::size_t b = NewBlock(len);
    std::memcpy(blocks_[b].data.get(), line.data(), len);
    blocks_[b].used = len;
    SpillBlock(b);
    return MakeEntry(b, 0, kLongLine);
  }
  if (current_ == SIZE_MAX || blocks_[current_].capacity - blocks_[current_].used < len) {
    const std::size_t capacity = std::min(kMaxBlock, std::max(nextCapacity_, len));
    const std::size_t finished = current_;
    current_ = NewBlock(capacity);
    nextCapacity_ = std::min(kMaxBlock, capacity * 2);
    Block& b = blocks_[current_];
    std::memcpy(b.data.get(), line.data(), len);
    b.used = len;
    if (finished != SIZE_MAX) SpillBlock(finished);
    return MakeEntry(current_, 0, len);
  }
  Block& b = blocks_[current_];
  const std::size_t offset = b.used;
  std::memcpy(b.data.get() + offset, line.data(), len);
  b.used += len;
  return MakeEntry(current_, offset, len);
}

void LineStore::insert(std::size_t pos, std::string_view line) {
  if (pos > size()) throw std::out_of_range("LineStore::insert");
  if (pos < spilledLines_) UnspillIndex();
  const Entry e = Store(line);
  index_.insert(index_.begin() + static_cast<std::ptrdiff_t>(pos - spilledLines_), e);
}

void LineStore::erase(std::size_t pos) {
  if (pos >= size()) throw std::out_of_range("LineStore::erase");
  if (pos < spilledLines_) UnspillIndex();
  index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(pos - spilledLines_));
}

void LineStore::truncate(std::size_t pos) {
  if (pos >= size()) return;
  if (pos < spilledLines_) UnspillIndex();
  index_.resize(pos - spilledLines_);
}

void LineStore::replace(std::size_t i, std::string_view line) {
  if (i >= size()) throw std::out_of_range("LineStore::replace");
  const Entry old = EntryAt(i);
  const std::string_view was = View(old);
  const std::size_t len = line.size();
  if (len == 0) {
    EntryAt(i) = MakeEntry(0, 0, 0);
    return;
  }
  if (len <= was.size()) {
    // Each entry owns its bytes, so shorter text is written over the old text (over a spilled
    // block's private copy of its pages).
    const std::size_t block = BlockOf(old);
    char* at = blocks_[block].data.get() + (LengthField(old) == kLongLine ? 0 : OffsetOf(old));
    std::memmove(at, line.data(), len);
    if (len >= kLongLine) {
      blocks_[block].used = len;
      return;
    }
    EntryAt(i) = MakeEntry(block, LengthField(old) == kLongLine ? 0 : OffsetOf(old), len);
    return;
  }
  const Entry e = Store(line);
  EntryAt(i) = e;
}

std::vector<std::pair<std::size_t, std::size_t>> LineStore::PlanDrain() {
  UnspillIndex();
  constexpr std::size_t kUnused = SIZE_MAX;
  std::vector<std::size_t> last(blocks_.size(), kUnused);
  for (std::size_t i = 0; i < index_.size(); ++i)
    if (LengthField(index_[i]) != 0) last[BlockOf(index_[i])] = i;
  std::vector<std::pair<std::size_t, std::size_t>> plan;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    if (last[b] == kUnused)
      blocks_[b].data.reset();
    else
      plan.emplace_back(last[b], b);
  }
  std::sort(plan.begin(), plan.end());
  return plan;
}

void LineStore::clear() {
  std::vector<Block>().swap(blocks_);
  std::deque<Entry>().swap(index_);
  std::vector<Memory>().swap(spilledIndex_);
  spilledLines_ = 0;
  current_ = SIZE_MAX;
  nextCapacity_ = kMinBlock;
#ifndef _WIN32
  // A store emptied tries spilling again (after a full disk, there may be room now).
  if (spill_) {
    spill_->Close();
    spillOn_ = true;
  }
#endif
}

void LineStore::reserve(std::size_t /*lines*/, std::size_t textBytes) {
  if (textBytes > 0) nextCapacity_ = std::min(kMaxBlock, std::max(nextCapacity_, textBytes));
}

std::size_t LineStore::memoryBytes() const {
  std::size_t n = index_.size() * sizeof(Entry) + blocks_.capacity() * sizeof(Block);
  for (const Block& b : blocks_) n += b.spilled ? 0 : b.capacity;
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
