// The Winsock listener set and sender on 127.0.0.1: bytes, sender and ports; a port another
// socket holds; the wake socket an event loop watches; the quiet path; stop while waiting.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "net/udp.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

std::vector<UdpDatagram> Collect(UdpListenerSet& set, std::size_t count,
                                 std::chrono::milliseconds timeout = 3000ms) {
  std::vector<UdpDatagram> got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    set.WaitForDatagrams(50ms);
    for (auto& d : set.TakeAll()) got.push_back(std::move(d));
  }
  return got;
}

bool Readable(int fd) {
  fd_set r;
  FD_ZERO(&r);
  FD_SET(static_cast<SOCKET>(static_cast<std::intptr_t>(fd)), &r);
  timeval now{0, 0};
  return select(0, &r, nullptr, nullptr, &now) == 1;
}

TEST(WinsockUdp, DeliversBytesSenderAndPortsInOrderAcrossTwoListeners) {
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0, 7).ok());
  ASSERT_TRUE(set.Add("127.0.0.1", 0, 8).ok());
  const auto ports = set.Ports();
  ASSERT_EQ(ports.size(), 2u);
  UdpSender sender("127.0.0.1");
  ASSERT_TRUE(sender.status().ok()) << sender.status().message;
  const std::string bytes("\x93\xFA\x96\x7B\0\xFF", 6);
  for (int i = 0; i < 200; ++i)
    ASSERT_TRUE(sender.SendTo("127.0.0.1", ports[i % 2], bytes + std::to_string(i), false).ok());
  const auto got = Collect(set, 200);
  ASSERT_EQ(got.size(), 200u);
  int next[2] = {0, 1};
  for (const UdpDatagram& d : got) {
    const int which = d.localPort == ports[0] ? 0 : 1;
    EXPECT_EQ(d.payload, bytes + std::to_string(next[which]));  // each socket's own order
    next[which] += 2;
    EXPECT_EQ(d.senderAddress, "127.0.0.1");
    EXPECT_EQ(d.senderPort, sender.localPort());
    EXPECT_EQ(d.destinationAddress, "127.0.0.1");
    EXPECT_EQ(d.tag, which == 0 ? 7 : 8);
  }
  // A reply leaves from the listener's own port.
  UdpListenerSet other;
  ASSERT_TRUE(other.Add("127.0.0.1", 0).ok());
  ASSERT_TRUE(set.Find(ports[0])->SendTo("127.0.0.1", other.Ports()[0], "re", false).ok());
  const auto reply = Collect(other, 1);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].senderPort, ports[0]);
}

// SO_EXCLUSIVEADDRUSE: a port held by another socket (of this or another program) fails to
// bind, whatever address the holder bound; the listeners added before stay.
TEST(WinsockUdp, PortHeldElsewhereFailsWithAddressInUse) {
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0).ok());
  const std::uint16_t held = set.Ports()[0];
  UdpListenerSet second;
  const UdpStatus st = second.Add("127.0.0.1", held);
  EXPECT_EQ(st.error, EADDRINUSE) << st.message;
  EXPECT_NE(st.message.find("127.0.0.1:" + std::to_string(held)), std::string::npos);
  EXPECT_EQ(second.size(), 0u);
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(second.Add("192.0.2.1", 0).error, EADDRNOTAVAIL);  // not an address of this machine
}

// The wake socket is readable exactly while datagrams wait; Take leaves it readable when more
// wait; with nothing sent at all WaitForDatagrams and Flush return within their bounds.
TEST(WinsockUdp, WakeSocketFollowsTheQueueAndTheQuietPathEnds) {
  UdpListenerSet set;
  ASSERT_TRUE(set.Add("127.0.0.1", 0).ok());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(set.WaitForDatagrams(200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  EXPECT_TRUE(set.Flush(1000ms));
  EXPECT_FALSE(Readable(set.wakeFd()));
  UdpSender sender;
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(sender.SendTo("127.0.0.1", set.Ports()[0], std::to_string(i), false).ok());
  ASSERT_TRUE(set.Flush(2000ms));
  EXPECT_EQ(set.queued(), 50u);
  EXPECT_TRUE(Readable(set.wakeFd()));
  int next = 0;
  while (set.queued() > 0) {
    ASSERT_TRUE(Readable(set.wakeFd()));
    for (const UdpDatagram& d : set.Take(20)) EXPECT_EQ(d.payload, std::to_string(next++));
  }
  EXPECT_EQ(next, 50);
  EXPECT_FALSE(Readable(set.wakeFd()));
  set.Clear();
  EXPECT_EQ(set.size(), 0u);
}

// Destroying the set while its thread waits, and while datagrams keep coming, ends at once.
TEST(WinsockUdp, StopsWhileWaitingAndWhileBusy) {
  for (bool busy : {false, true}) {
    auto set = std::make_unique<UdpListenerSet>();
    ASSERT_TRUE(set->Add("127.0.0.1", 0).ok());
    std::atomic<bool> stop{false};
    std::thread flood;
    if (busy) {
      const std::uint16_t port = set->Ports()[0];
      flood = std::thread([&stop, port] {
        UdpSender s;
        while (!stop) s.SendTo("127.0.0.1", port, "x", false);
      });
      std::this_thread::sleep_for(50ms);
    }
    const auto start = std::chrono::steady_clock::now();
    set.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << busy;
    stop = true;
    if (flood.joinable()) flood.join();
  }
}

TEST(WinsockUdp, LocalTableHasLoopback) {
  const auto row = FindLocalIpv4("127.0.0.1");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->mask, "255.0.0.0");
  EXPECT_EQ(row->broadcast, "127.255.255.255");
}

}  // namespace
}  // namespace scriv
