#pragma once
// An ordered list of text lines held compactly: the text lives in large char blocks that are
// never moved or resized once written (appends are O(1) and never copy earlier text), and each
// line is one 8-byte index entry (block, offset, length). The capture log and the play data
// list hold a million lines or more; a std::string per line would cost 32 bytes plus a heap
// chunk each.
//
// Inserting, erasing and filtering move index entries only. Text that is replaced or erased
// stays in its block until clear(); a replacement no longer than the old text is written over
// it instead. A copy holds only the text of the lines it copies.
//
// Spilling (SpillTo; the capture log of a running recording): each full-size block, once
// finished, and each full chunk of the index are written to an unlinked file in a given
// folder and mapped back in place of their memory, so a store that only grows keeps about
// 1.5 MiB resident however long it gets. The file's space is reserved before it is written
// (a full disk fails the spill, never a later read), the file has no name (no other process
// can shrink it under the mapping), and a block is mapped at the address its text had, so
// views stay valid. The mappings are private: writing over spilled text (replace) changes the
// process's copy only. When a spill fails the store keeps everything in memory from then on
// and spillError() says why; nothing is lost. Linux only; elsewhere SpillTo returns false.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scriv {

class LineStore {
 public:
  class const_iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // elements are views made on access
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;

    const_iterator() = default;
    std::string_view operator*() const { return (*store_)[i_]; }
    std::string_view operator[](difference_type n) const {
      return (*store_)[static_cast<std::size_t>(static_cast<difference_type>(i_) + n)];
    }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto c = *this;
      ++i_;
      return c;
    }
    const_iterator& operator--() {
      --i_;
      return *this;
    }
    const_iterator operator--(int) {
      auto c = *this;
      --i_;
      return c;
    }
    const_iterator& operator+=(difference_type n) {
      i_ = static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.i_ <=> b.i_;
    }
    std::size_t index() const { return i_; }

   private:
    friend class LineStore;
    const_iterator(const LineStore* s, std::size_t i) : store_(s), i_(i) {}
    const LineStore* store_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = std::string_view;
  using const_reference = std::string_view;

  LineStore() = default;
  LineStore(std::initializer_list<std::string_view> lines);
  explicit LineStore(const std::vector<std::string>& lines);
  template <typename It>
  LineStore(It first, It last) {
    for (; first != last; ++first) push_back(std::string_view(*first));
  }
  template <typename It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(std::string_view(*first));
  }
  LineStore(const LineStore& other);
  LineStore& operator=(const LineStore& other);
  LineStore(LineStore&& other) noexcept;
  LineStore& operator=(LineStore&& other) noexcept;
  ~LineStore();

  std::size_t size() const { return spilledLines_ + index_.size(); }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t i) const { return View(EntryAt(i)); }
  std::string_view at(std::size_t i) const;
  std::string_view front() const { return (*this)[0]; }
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(std::string_view line) {
    index_.push_back(Store(line));
    if (spillOn_ && index_.size() >= kIndexChunk) SpillIndexChunk();
  }
  // Before position pos (pos == size() appends).
  void insert(std::size_t pos, std::string_view line);
  void erase(std::size_t pos);
  // Removes the lines from pos to the end.
  void truncate(std::size_t pos);
  // Removes every line for which pred(std::string_view) is true; the others keep their order.
  template <typename Pred>
  std::size_t erase_if(Pred pred) {
    UnspillIndex();
    std::size_t out = 0;
    for (std::size_t i = 0; i < index_.size(); ++i) {
      if (!pred(View(index_[i]))) index_[out++] = index_[i];
    }
    const std::size_t removed = index_.size() - out;
    index_.resize(out);
    return removed;
  }
  void replace(std::size_t i, std::string_view line);
  // Reads every line once, in order, and empties the store while doing so: fn(std::string_view)
  // gets each line (the view is valid during the call only), a block's text is freed once the
  // last line that uses it has been read and the index as it is read, so that a reader which
  // keeps only part of each line never holds both in full. The store is left empty, also when
  // fn throws.
  template <typename Fn>
  void Drain(Fn&& fn) {
    try {
      const std::vector<std::pair<std::size_t, std::size_t>> lastUse = PlanDrain();
      std::size_t next = 0;
      for (std::size_t i = 0; !index_.empty(); ++i) {
        fn(View(index_.front()));
        index_.pop_front();
        for (; next < lastUse.size() && lastUse[next].first <= i; ++next)
          blocks_[lastUse[next].second].data.reset();
      }
    } catch (...) {
      clear();
      throw;
    }
    clear();
  }

  // Frees every block and the index: a cleared store holds no memory (and no spill file; the
  // spill folder stays set, and a spill that failed is tried again).
  void clear();
  // Hint: about this many bytes of text are to come (the next block is sized for it, up to
  // the largest block size). The line count is accepted for symmetry with containers.
  void reserve(std::size_t lines, std::size_t textBytes = 0);

  // Bytes held by the blocks and the index in memory (spilled ones not counted).
  std::size_t memoryBytes() const;

  // From now on, finished full-size blocks and full index chunks go to an unlinked file made
  // in folder when the first is finished (see the top of this file). Returns false where
  // spilling does not exist (the store then stays in memory). An empty folder turns it off
  // for what is finished from now on.
  bool SpillTo(const std::string& folder);
  // Bytes of text and index held in the spill file.
  std::uint64_t spilledBytes() const;
  // Why spilling stopped ("" while it works or was never asked for; clear() forgets it).
  const std::string& spillError() const;

  std::vector<std::string> ToVector() const;

  friend bool operator==(const LineStore& a, const LineStore& b);
  friend bool operator==(const LineStore& a, const std::vector<std::string>& b);

  // Largest block; lines at least kLongLine bytes long get a block of their own.
  static constexpr std::size_t kMaxBlock = std::size_t{1} << 20;
  static constexpr std::size_t kMinBlock = 4096;
  static constexpr std::size_t kLongLine = (std::size_t{1} << 20) - 1;
  // Index entries spilled together.
  static constexpr std::size_t kIndexChunk = std::size_t{1} << 16;

 private:
  // An index entry: block (24 bits) | offset in the block (20 bits) | length (20 bits).
  // The length kLongLine marks a line that fills its own block; the block holds its length.
  using Entry = std::uint64_t;
  static constexpr unsigned kLengthBits = 20;
  static constexpr unsigned kOffsetBits = 20;
  static constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << kLengthBits) - 1;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;
  static constexpr std::size_t kMaxBlocks = std::size_t{1} << 24;

  // Frees a block's memory: the heap's, or a page mapping of `mapped` bytes (a block that
  // can be spilled, and every spilled piece).
  struct Release {
    std::size_t mapped;  // no initializer: unique_ptr value-initializes it to 0
    void operator()(char* p) const noexcept;
  };
  using Memory = std::unique_ptr<char[], Release>;
  struct Block {
    Memory data;
    std::size_t capacity = 0;
    std::size_t used = 0;  // for a block of one long line: that line's length
    bool spilled = false;
  };

  static Entry MakeEntry(std::size_t block, std::size_t offset, std::size_t length) {
    return (static_cast<std::uint64_t>(block) << (kOffsetBits + kLengthBits)) |
           (static_cast<std::uint64_t>(offset) << kLengthBits) | static_cast<std::uint64_t>(length);
  }
  static std::size_t BlockOf(Entry e) {
    return static_cast<std::size_t>(e >> (kOffsetBits + kLengthBits));
  }
  static std::size_t OffsetOf(Entry e) {
    return static_cast<std::size_t>((e >> kLengthBits) & kOffsetMask);
  }
  static std::size_t LengthField(Entry e) { return static_cast<std::size_t>(e & kLengthMask); }

  Entry EntryAt(std::size_t i) const {
    return i < spilledLines_ ? SpilledEntries(i >> kIndexChunkBits)[i & (kIndexChunk - 1)]
                             : index_[i - spilledLines_];
  }
  Entry& EntryAt(std::size_t i) {
    return i < spilledLines_ ? SpilledEntries(i >> kIndexChunkBits)[i & (kIndexChunk - 1)]
                             : index_[i - spilledLines_];
  }
  Entry* SpilledEntries(std::size_t chunk) const {
    return reinterpret_cast<Entry*>(spilledIndex_[chunk].get());
  }
  static constexpr unsigned kIndexChunkBits = 16;
  static_assert(kIndexChunk == std::size_t{1} << kIndexChunkBits);

  std::string_view View(Entry e) const {
    const std::size_t len = LengthField(e);
    if (len == 0) return {};
    const Block& b = blocks_[BlockOf(e)];
    if (len == kLongLine) return {b.data.get(), b.used};
    return {b.data.get() + OffsetOf(e), len};
  }
  // Copies the text into a block and returns its entry.
  Entry Store(std::string_view line);
  std::size_t NewBlock(std::size_t capacity);
  // Writes a finished block to the spill file and maps it over its own memory.
  void SpillBlock(std::size_t block);
  // Writes the index's first kIndexChunk entries to the spill file and maps them.
  void SpillIndexChunk();
  // For Drain: the index in memory, blocks that no line uses freed, and (last line that uses
  // it, block) for every other block, by line.
  std::vector<std::pair<std::size_t, std::size_t>> PlanDrain();
  // Brings the spilled index back into memory (before the index is edited other than at its
  // end).
  void UnspillIndex();

  class SpillFile;
  struct SpillFileDelete {
    void operator()(SpillFile* f) const noexcept;
  };
  std::unique_ptr<SpillFile, SpillFileDelete> spill_;  // null: no spilling asked for
  bool spillOn_ = false;              // spilling asked for and not failed
  std::vector<Memory> spilledIndex_;  // the index's first chunks, kIndexChunk entries each
  std::size_t spilledLines_ = 0;      // spilledIndex_.size() * kIndexChunk

  std::vector<Block> blocks_;
  // A deque, not a vector: appending never copies the index nor touches its memory afresh,
  // so an append costs the same at ten lines and at ten million.
  std::deque<Entry> index_;
  std::size_t current_ = SIZE_MAX;  // the block that takes short lines
  std::size_t nextCapacity_ = kMinBlock;
};

// A list of (key, value) text rows in insertion order with lookup by key, kept compactly: the
// texts in a LineStore (two entries per row) and an open-addressed table of row numbers.
// The first row with a key is the one found; set() changes that row's value.
class LineMap {
 public:
  struct Row {
    std::string_view key;
    std::string_view value;
  };

  std::size_t size() const { return text_.size() / 2; }
  bool empty() const { return text_.empty(); }
  Row row(std::size_t i) const { return {text_[2 * i], text_[2 * i + 1]}; }
  bool contains(std::string_view key) const { return Find(key, Tag(key)) != kNone; }
  // The key's value; empty when the key is absent.
  std::string_view value(std::string_view key) const;
  // Sets the key's value, appending a row when the key is absent. Returns whether anything
  // changed.
  bool set(std::string_view key, std::string_view value);
  // Starts reading the table where set(key) or value(key) will look first (a hint that lets
  // other work go on meanwhile).
  void prefetch(std::string_view key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Tag(key) & (slots_.size() - 1)]);
  }
  void clear();
  std::size_t memoryBytes() const {
    return text_.memoryBytes() + slots_.capacity() * sizeof(std::uint64_t);
  }

 private:
  static constexpr std::size_t kNone = SIZE_MAX;
  static std::uint32_t Tag(std::string_view key);  // 32 bits of the key's hash
  std::size_t Find(std::string_view key, std::uint32_t tag) const;
  void Grow();

  LineStore text_;
  // The key's tag in the high 32 bits, row + 1 in the low ones; 0 for an empty slot. Size a
  // power of two; a key's first slot is its tag masked.
  std::vector<std::uint64_t> slots_;
};

}  // namespace scriv
