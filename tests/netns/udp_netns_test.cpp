// Broadcast reception and source ports between hosts in network namespaces made by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <set>

#include "net/udp.h"
#include "tests/netns/netns.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

#define SKIP_WITHOUT_NETNS()                                                      \
  do {                                                                            \
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)

std::vector<UdpDatagram> CollectUntil(UdpListenerSet& set, const std::string& lastPayload) {
  std::vector<UdpDatagram> got;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < deadline) {
    set.WaitForDatagrams(50ms);
    for (auto& d : set.TakeAll()) got.push_back(std::move(d));
    if (!got.empty() && got.back().payload == lastPayload) break;
  }
  return got;
}

TEST(UdpNetns, ListenerReceivesOwnAddressAndBothBroadcastsOnly) {
  SKIP_WITHOUT_NETNS();
  netns::Lan lan(3);
  ASSERT_TRUE(lan.ok()) << lan.error();
  // Host 3 has a second address on the same interface: what is sent to it is not ours.
  ASSERT_TRUE(lan.AddAddress(3, "10.77.1.13/24"));
  const auto& rx = lan.host(3);

  UdpListenerSet set;
  std::unique_ptr<UdpSender> self;
  {
    netns::Enter in(rx.ns);
    ASSERT_TRUE(in.ok());
    UdpStatus st = set.Add(rx.address, 6721, 21);
    ASSERT_TRUE(st.ok()) << st.message;
    EXPECT_EQ(set.Find(6721)->broadcastAddress(), "10.77.1.255");
    self = std::make_unique<UdpSender>(rx.address);
  }
  {
    netns::Enter in(lan.host(1).ns);
    ASSERT_TRUE(in.ok());
    UdpSender tx(lan.host(1).address);
    ASSERT_TRUE(tx.status().ok()) << tx.status().message;
    struct Send {
      const char* to;
      const char* payload;
      bool broadcast;
    } sends[] = {{"10.77.1.3", "unicast", false},      {"10.77.1.255", "directed", true},
                 {"255.255.255.255", "limited", true}, {"10.77.1.13", "other-address", false},
                 {"10.77.1.2", "other-host", false},   {"10.77.1.3", "end", false}};
    for (auto& s : sends) {
      UdpStatus st = tx.SendTo(s.to, 6721, s.payload, s.broadcast);
      EXPECT_TRUE(st.ok()) << s.to << ": " << st.message;
    }
    // Without the broadcast option the kernel refuses a broadcast destination.
    EXPECT_EQ(tx.SendTo("10.77.1.255", 6721, "refused", false).error, EACCES);
  }
  // A datagram this host sends to its own address is received too.
  ASSERT_TRUE(self->SendTo(rx.address, 6721, "self", false).ok());

  auto got = CollectUntil(set, "self");
  std::map<std::string, std::string> destinationOf;
  for (auto& d : got) {
    destinationOf[d.payload] = d.destinationAddress;
    EXPECT_EQ(d.localPort, 6721);
    EXPECT_EQ(d.tag, 21);
    if (d.payload != "self") {
      EXPECT_EQ(d.senderAddress, "10.77.1.1");
    }
  }
  std::map<std::string, std::string> expected = {{"unicast", "10.77.1.3"},
                                                 {"directed", "10.77.1.255"},
                                                 {"limited", "255.255.255.255"},
                                                 {"end", "10.77.1.3"},
                                                 {"self", "10.77.1.3"}};
  EXPECT_EQ(destinationOf, expected);
  EXPECT_GE(set.Find(6721)->filteredCount(), 1u);
}

// The sender sets the broadcast option only when it changes: every send still leaves with the
// option it asked for, however the calls alternate.
TEST(UdpNetns, SenderBroadcastOptionFollowsEverySend) {
  SKIP_WITHOUT_NETNS();
  netns::Lan lan(2);
  ASSERT_TRUE(lan.ok()) << lan.error();
  netns::Enter in(lan.host(1).ns);
  ASSERT_TRUE(in.ok());
  UdpSender tx(lan.host(1).address);
  ASSERT_TRUE(tx.status().ok()) << tx.status().message;
  struct Send {
    const char* to;
    bool broadcast;
    int error;  // 0: sent
  } sends[] = {{"10.77.1.255", false, EACCES}, {"10.77.1.255", true, 0},
               {"10.77.1.255", true, 0},       {"10.77.1.2", false, 0},
               {"10.77.1.255", false, EACCES}, {"255.255.255.255", false, EACCES},
               {"255.255.255.255", true, 0},   {"10.77.1.2", true, 0},
               {"10.77.1.255", true, 0},       {"10.77.1.255", false, EACCES}};
  int step = 0;
  for (const auto& s : sends) {
    EXPECT_EQ(tx.SendTo(s.to, 6721, "x", s.broadcast).error, s.error) << "send " << step;
    ++step;
  }
}

TEST(UdpNetns, SendFromListenerCarriesItsPortAndResetsBroadcast) {
  SKIP_WITHOUT_NETNS();
  netns::Lan lan(2);
  ASSERT_TRUE(lan.ok()) << lan.error();
  UdpListenerSet rx, tx;
  {
    netns::Enter in(lan.host(2).ns);
    ASSERT_TRUE(rx.Add(lan.host(2).address, 6722).ok());
    ASSERT_TRUE(rx.Add(lan.host(2).address, 6724).ok());
  }
  {
    netns::Enter in(lan.host(1).ns);
    ASSERT_TRUE(tx.Add(lan.host(1).address, 6722).ok());
    ASSERT_TRUE(tx.Add(lan.host(1).address, 6724).ok());
  }
  const UdpListener* join = tx.Find(6722);
  const UdpListener* leave = tx.Find(6724);
  EXPECT_TRUE(join->SendTo("10.77.1.255", 6722, "10.77.1.1,Typist1,Req,1", true).ok());
  // The broadcast option was for that one send only.
  EXPECT_EQ(join->SendTo("10.77.1.255", 6722, "again", false).error, EACCES);
  EXPECT_TRUE(leave->SendTo("255.255.255.255", 6724, "10.77.1.1,Typist1,離脱", true).ok());

  std::vector<UdpDatagram> got;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (got.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    rx.WaitForDatagrams(50ms);
    for (auto& d : rx.TakeAll()) got.push_back(d);
  }
  ASSERT_EQ(got.size(), 2u);
  std::set<std::pair<int, int>> ports;
  for (auto& d : got) {
    EXPECT_EQ(d.senderAddress, "10.77.1.1");
    ports.insert({d.senderPort, d.localPort});
  }
  EXPECT_EQ(ports, (std::set<std::pair<int, int>>{{6722, 6722}, {6724, 6724}}));
}

TEST(UdpNetns, LanIsRemovedAfterwards) {
  SKIP_WITHOUT_NETNS();
  std::string bridge, host;
  {
    netns::Lan lan(1);
    ASSERT_TRUE(lan.ok()) << lan.error();
    bridge = lan.bridgeNamespace();
    host = lan.host(1).ns;
    EXPECT_EQ(access(("/run/netns/" + host).c_str(), F_OK), 0);
  }
  EXPECT_NE(access(("/run/netns/" + bridge).c_str(), F_OK), 0);
  EXPECT_NE(access(("/run/netns/" + host).c_str(), F_OK), 0);
}

}  // namespace
}  // namespace scriv
