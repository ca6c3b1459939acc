#pragma once
// An append-only list kept in fixed-size chunks (about 1 MiB each) instead of one contiguous
// array: growing never copies nor doubles, and each chunk is an ordinary heap block that
// memory freed before can serve. (One array of hundreds of megabytes is a mapping of its own:
// the text of a list freed while the array is filled cannot be reused for it, and both count
// at once.) Indexing costs a shift and a mask more than a vector's.
#include <bit>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace scriv {

template <typename T>
class ChunkedList {
 public:
  static constexpr std::size_t kPerChunk = std::bit_floor((std::size_t{1} << 20) / sizeof(T));

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;

    const_iterator() = default;
    const T& operator*() const { return (*list_)[i_]; }
    const T* operator->() const { return &(*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto c = *this;
      ++i_;
      return c;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }

   private:
    friend class ChunkedList;
    const_iterator(const ChunkedList* l, std::size_t i) : list_(l), i_(i) {}
    const ChunkedList* list_ = nullptr;
    std::size_t i_ = 0;
  };

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }
  T& operator[](std::size_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  void push_back(const T& v) {
    if (size_ % kPerChunk == 0) chunks_.push_back(std::make_unique<T[]>(kPerChunk));
    chunks_.back()[size_ % kPerChunk] = v;
    ++size_;
  }
  // Frees every chunk.
  void clear() {
    std::vector<std::unique_ptr<T[]>>().swap(chunks_);
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

}  // namespace scriv
