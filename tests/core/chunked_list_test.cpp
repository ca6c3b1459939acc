#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/chunked_list.h"

namespace scriv {
namespace {

struct Item {
  double t = 0;
  std::uint32_t id = 0;
};

// Values read back by index and in order across several chunk boundaries, and after a clear.
TEST(ChunkedList, ReadsBackWhatWasAppendedAcrossChunks) {
  ChunkedList<Item> list;
  const std::size_t n = 3 * ChunkedList<Item>::kPerChunk + 5;
  for (std::size_t i = 0; i < n; ++i) list.push_back({i * 0.5, static_cast<std::uint32_t>(i)});
  ASSERT_EQ(list.size(), n);
  for (std::size_t i : {std::size_t{0}, ChunkedList<Item>::kPerChunk - 1,
                        ChunkedList<Item>::kPerChunk, n - 1})
    EXPECT_EQ(list[i].id, i);
  std::size_t k = 0;
  for (const Item& it : list) {
    ASSERT_EQ(it.id, k);
    ASSERT_EQ(it.t, k * 0.5);
    ++k;
  }
  EXPECT_EQ(k, n);
  list[7].id = 70;
  EXPECT_EQ(list[7].id, 70u);

  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  list.push_back({1, 2});
  EXPECT_EQ(list[0].id, 2u);
}

}  // namespace
}  // namespace scriv
