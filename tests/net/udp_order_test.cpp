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
  bool stampedAtRead = false;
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
    d.stampedAtRead = g.stampedAtRead;
    batch.push_back(std::move(d));
  }
  OrderByArrival(batch);
  std::string out;
  for (const UdpDatagram& d : batch) out += d.payload;
  return out;
}

TEST(OrderByArrival, OrdersByStampAndKeepsAStampTakenAtTheReadInItsSocketsPlace) {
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
      {"a stamp taken at the read stays before its socket's later datagrams",
       {{1, 900, "0", true}, {1, 20, "1"}, {1, 30, "2"}, {1, 40, "3"}},
       "0123"},
      {"a stamp taken at the read moves with its socket's next datagram",
       {{1, 900, "a", true}, {1, 50, "c"}, {2, 40, "b"}, {2, 60, "d"}},
       "bacd"},
      // Typist A's update reached the shared socket after typist B's, having been handled on
      // another processor; B's commit on the other port was stamped between them. Kept in the
      // socket's order, B's update would pull ahead of B's own earlier commit.
      {"two senders on one socket the other way round: stamps decide",
       {{1, 105, "Bu"}, {1, 100, "A"}, {2, 104, "Bc"}},
       "ABcBu"},
      {"a missing stamp: arrival times for all",
       {{1, 0, "a"}, {1, 5000, "b"}, {2, 2000, "c"}},
       "acb"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Order(c.batch), c.expected) << c.what;
}

UdpDatagram Stamped(std::uint16_t port, std::int64_t stampNs, std::int64_t arrivalNs,
                    std::string payload) {
  UdpDatagram d;
  d.localPort = port;
  d.kernelTimeNs = stampNs;
  d.arrival = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(arrivalNs));
  d.payload = std::move(payload);
  return d;
}

std::string Payloads(const std::vector<UdpDatagram>& v) {
  std::string out;
  for (const UdpDatagram& d : v) out += d.payload;
  return out;
}

// Each step is one receive pass: what it drained, and the cut (kernel stamps below it are
// handed on; -1: a flush that hands on everything).
TEST(ArrivalOrder, HoldsBackWhatAnEarlierDatagramOnAnotherSocketMayStillPrecede) {
  struct Pass {
    std::vector<Got> drained;
    std::int64_t cut;
    const char* handedOn;
  };
  struct Case {
    const char* what;
    std::vector<Pass> passes;
  } cases[] = {
      // The committed line (port 1, stamped 100) reached its socket after the pass had read
      // that socket; the typing update that followed it (port 2, 113) was read in that pass.
      {"a datagram drained before an earlier one waits for it",
       {{{{2, 113, "u"}}, 50, ""}, {{{1, 100, "c"}}, 200, "cu"}}},
      {"a pass hands on what was stamped before its cut and keeps the rest",
       {{{{1, 10, "a"}, {2, 20, "b"}, {1, 60, "d"}}, 50, "ab"}, {{{2, 55, "c"}}, 100, "cd"}}},
      {"a datagram stamped at the read waits with the next one of its socket",
       {{{{1, 900, "a", true}, {1, 40, "b"}, {2, 30, "x"}}, 35, "x"}, {{}, 1000, "ab"}}},
      {"a flush hands on everything held",
       {{{{1, 10, "a"}, {2, 90, "b"}}, 50, "a"}, {{}, -1, "b"}}},
      {"nothing drained, nothing held", {{{}, 100, ""}}},
  };
  for (const Case& c : cases) {
    ArrivalOrder order;
    for (std::size_t p = 0; p < c.passes.size(); ++p) {
      std::vector<UdpDatagram> pass;
      for (const Got& g : c.passes[p].drained) {
        pass.push_back(Stamped(g.port, g.stamp, g.stamp, g.payload));
        pass.back().stampedAtRead = g.stampedAtRead;
      }
      order.Add(pass);
      std::vector<UdpDatagram> out;
      if (c.passes[p].cut < 0)
        order.ReleaseAll(out);
      else
        order.Release(
            c.passes[p].cut,
            std::chrono::steady_clock::time_point(std::chrono::nanoseconds(c.passes[p].cut)), out);
      EXPECT_EQ(Payloads(out), c.passes[p].handedOn) << c.what << ", pass " << p;
    }
  }
}

TEST(ArrivalOrder, ArrivalTimesHandedOnNeverDecrease) {
  // Stamps in order, steady arrivals converted with offsets that differ between receive calls.
  ArrivalOrder order;
  std::vector<UdpDatagram> pass;
  pass.push_back(Stamped(1, 100, 5'000, "a"));
  pass.push_back(Stamped(2, 110, 4'990, "b"));
  order.Add(pass);
  std::vector<UdpDatagram> out;
  order.Release(105, {}, out);
  pass.push_back(Stamped(1, 120, 4'995, "c"));
  order.Add(pass);
  order.ReleaseAll(out);
  ASSERT_EQ(Payloads(out), "abc");
  EXPECT_EQ(out[0].arrival.time_since_epoch().count(), 5'000);
  EXPECT_EQ(out[1].arrival.time_since_epoch().count(), 5'000);
  EXPECT_EQ(out[2].arrival.time_since_epoch().count(), 5'000);
  EXPECT_EQ(out[2].kernelTimeNs, 120);  // the stamps stay as the kernel gave them
}

TEST(ArrivalOrder, ReportsADatagramThatCameAfterALaterOneWasHandedOn) {
  ArrivalOrder order;
  std::vector<UdpDatagram> pass;
  pass.push_back(Stamped(2, 113, 113, "u"));
  EXPECT_EQ(order.Add(pass), 0);
  std::vector<UdpDatagram> out;
  order.Release(200, {}, out);
  pass.push_back(Stamped(1, 100, 100, "c"));
  pass.push_back(Stamped(1, 150, 150, "d"));
  EXPECT_EQ(order.Add(pass), 100);  // too late for its place before "u"
  order.ReleaseAll(out);
  EXPECT_EQ(Payloads(out), "ucd");
}

TEST(HoldMargin, RisesWithWhatALateDatagramNeededAndCalmsDownByHalves) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const std::chrono::steady_clock::time_point t0{seconds(1000)};
  HoldMargin m;
  EXPECT_EQ(m.value(), HoldMargin::kMin);
  m.Pass(t0 + seconds(60));
  EXPECT_EQ(m.value(), HoldMargin::kMin);  // never below the least
  m.Late(milliseconds(3), t0);
  EXPECT_EQ(m.value(), milliseconds(6));
  m.Late(milliseconds(1), t0);
  EXPECT_EQ(m.value(), milliseconds(6));  // a smaller need keeps the margin
  m.Late(seconds(5), t0);
  EXPECT_EQ(m.value(), HoldMargin::kMax);
  m.Pass(t0 + seconds(29));
  EXPECT_EQ(m.value(), HoldMargin::kMax);
  m.Pass(t0 + seconds(30));
  EXPECT_EQ(m.value(), milliseconds(50));
  m.Pass(t0 + seconds(59));
  EXPECT_EQ(m.value(), milliseconds(50));
  m.Pass(t0 + seconds(60));
  EXPECT_EQ(m.value(), milliseconds(25));
}

}  // namespace
}  // namespace scriv
