// The order in which one receive pass's datagrams are handed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/udp.h"

namespace scriv {
namespace {

struct Got {
  std::uint16_t port;
  std::int64_t stamp;  // kernel stamp; 0 for none
  std::string payload;
};

std::string Order(const std::vector<Got>& in) {
  std::vector<UdpDatagram> batch;
  for (const Got& g : in) {
    UdpDatagram d;
    d.localPort = g.port;
    d.kernelTimeNs = g.stamp;
    d.arrival =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(g.stamp ? g.stamp : 1000));
    d.payload = g.payload;
    batch.push_back(std::move(d));
  }
  OrderByArrival(batch);
  std::string out;
  for (const UdpDatagram& d : batch) out += d.payload;
  return out;
}

TEST(OrderByArrival, InterleavesSocketsByStampAndNeverReordersOneSocket) {
  struct Case {
    const char* what;
    std::vector<Got> batch;
    const char* expected;
  } cases[] = {
      {"sockets drained one after the other",
       {{1, 10, "a"}, {1, 30, "c"}, {2, 20, "b"}, {2, 40, "d"}},
       "abcd"},
      {"equal stamps keep the drained order", {{1, 10, "a"}, {2, 10, "b"}, {1, 10, "c"}}, "abc"},
      // The first datagrams came while the kernel was still switching stamping on: stamped
      // at the receive call, later than the ones after them.
      {"a late stamp stays before its socket's later datagrams",
       {{1, 900, "0"}, {1, 20, "1"}, {1, 30, "2"}, {1, 40, "3"}},
       "0123"},
      {"a late stamp moves with its socket's next datagram",
       {{1, 900, "a"}, {1, 50, "c"}, {2, 40, "b"}, {2, 60, "d"}},
       "bacd"},
      {"a missing stamp: arrival times for all",
       {{1, 0, "a"}, {1, 5000, "b"}, {2, 2000, "c"}},
       "acb"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Order(c.batch), c.expected) << c.what;
}

}  // namespace
}  // namespace scriv
