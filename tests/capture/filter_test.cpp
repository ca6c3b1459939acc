// Port filters of both variants, the raw variant's destination filter, duplicate window and
// duplicate-display avoidance, and the recording header lines.
#include <gtest/gtest.h>

#include "capture/direct_capture.h"
#include "core/ipv4.h"
#include "capture/filter.h"
#include "packet_builder.h"

namespace scriv {
namespace {

using test::BuildIpv4;
using test::Bytes;
using test::Ip;
using test::PacketSpec;

constexpr int kAll = kAllChannels;

CaptureSettings Mode(int channel, bool kumomo = false, bool sorano = false) {
  CaptureSettings s;
  s.channelIndex = channel;
  s.kumomo = kumomo;
  s.sorano = sorano;
  return s;
}

struct PortCase {
  CaptureSettings settings;
  int port;
  bool raw;
  bool pcap;
};

TEST(PortFilter, TablesOfBothVariants) {
  const std::vector<PortCase> cases = {
      // one channel, no peer program mode
      {Mode(0), 6718, true, true},
      {Mode(0), 6700, true, true},
      {Mode(0), 6799, true, true},
      {Mode(0), 6800, false, false},
      {Mode(1), 6718, false, false},
      {Mode(1), 6821, true, true},
      {Mode(11), 7811, true, true},
      {Mode(11), 7911, false, false},
      {Mode(0), 7900, false, false},
      // all channels
      {Mode(kAll), 6718, true, true},
      {Mode(kAll), 6700, true, true},
      {Mode(kAll), 7899, true, true},
      {Mode(kAll), 6699, false, false},
      {Mode(kAll), 7900, false, false},
      {Mode(kAll), 9100, false, false},
      // Kumomo: raw takes 6767 + channel index, the packet-capture variant 6767 alone
      {Mode(0, true), 6767, true, true},
      {Mode(3, true), 6770, true, false},
      {Mode(3, true), 6767, false, true},
      {Mode(kAll, true), 6767, true, true},
      {Mode(kAll, true), 6768, false, false},
      {Mode(0, true), 6718, false, false},
      // Sorano: 9100 whatever the channel
      {Mode(0, false, true), 9100, true, true},
      {Mode(kAll, false, true), 9100, true, true},
      {Mode(5, false, true), 7218, false, false},
      // both modes: nothing
      {Mode(0, true, true), 6767, false, false},
      {Mode(0, true, true), 9100, false, false},
      {Mode(0, true, true), 6718, false, false},
  };
  for (const auto& c : cases) {
    const auto& s = c.settings;
    SCOPED_TRACE(testing::Message() << "ch=" << s.channelIndex << " K=" << s.kumomo
                                    << " S=" << s.sorano << " port=" << c.port);
    EXPECT_EQ(RawPortAccepted(s, c.port), c.raw);
    EXPECT_EQ(PcapPortAccepted(s, c.port), c.pcap);
  }
}

class RawFilterTest : public testing::Test {
 protected:
  const std::uint32_t own = Ip(192, 168, 0, 20);
  const std::uint32_t broadcast = Ip(192, 168, 0, 255);
  RawPacketFilter filter{own, broadcast};
  CaptureSettings settings = Mode(0);
  std::vector<Bytes> keep;  // packets stay alive while their payload views are used

  std::optional<KeptDatagram> feed(const PacketSpec& s) {
    keep.push_back(BuildIpv4(s));
    const auto p = ParseIpv4Udp(keep.back());
    EXPECT_TRUE(p);
    return filter.process(*p, settings);
  }
};

TEST_F(RawFilterTest, KeepsChannelDatagramToBroadcastWithItsSourcePortAndText) {
  PacketSpec s;
  s.payload = "\x83\x65\x83\x58\x83\x67";  // "テスト" in code page 932
  const auto d = feed(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->source, "192.168.0.5");
  EXPECT_EQ(d->port, 6718);
  EXPECT_EQ(d->text, "テスト");
}

TEST_F(RawFilterTest, DestinationFilter) {
  const std::vector<std::pair<std::uint32_t, bool>> cases = {
      {Ip(192, 168, 0, 20), true},                                   // own address
      {Ip(192, 168, 0, 255), true},                                  // subnet broadcast
      {Ip(255, 255, 255, 255), true}, {Ip(192, 168, 0, 21), false},  // another host
      {Ip(10, 0, 0, 255), false},                                    // another subnet's broadcast
  };
  std::uint16_t id = 1;
  for (const auto& [dest, kept] : cases) {
    PacketSpec s;
    s.destination = dest;
    s.identification = id++;
    EXPECT_EQ(feed(s).has_value(), kept) << Ipv4(dest).ToString();
  }
}

TEST_F(RawFilterTest, SameSourceAndIdentificationRecordedOnce) {
  PacketSpec a;
  a.identification = 77;
  a.payload = "first";
  PacketSpec b = a;
  b.payload = "second";
  PacketSpec other = a;
  other.source = Ip(192, 168, 0, 6);
  EXPECT_TRUE(feed(a));
  EXPECT_FALSE(feed(b));
  EXPECT_TRUE(feed(other));
  // A packet dropped by port or destination takes no place in the window.
  PacketSpec elsewhere = a;
  elsewhere.identification = 78;
  elsewhere.port = 7900;
  EXPECT_FALSE(feed(elsewhere));
  elsewhere.port = 6718;
  EXPECT_TRUE(feed(elsewhere));
}

TEST_F(RawFilterTest, WindowForgetsTheOldestKeyPastItsLimit) {
  PacketSpec s;
  for (std::uint32_t i = 0; i <= RawPacketFilter::kSeenKeyLimit; ++i) {
    s.identification = static_cast<std::uint16_t>(i);
    ASSERT_TRUE(feed(s));
    keep.clear();
  }
  s.identification = 0;  // 1001 keys seen: the first has left the window
  EXPECT_TRUE(feed(s));
  s.identification = 2;
  EXPECT_FALSE(feed(s));
}

TEST_F(RawFilterTest, DupExceptPassesFirstAndThirdOfIdenticalDatagrams) {
  settings.dupExcept = true;
  PacketSpec s;
  std::vector<bool> got;
  for (std::uint16_t id = 1; id <= 4; ++id) {
    s.identification = id;
    got.push_back(feed(s).has_value());
  }
  EXPECT_EQ(got, (std::vector<bool>{true, false, true, false}));

  // Same payload to another destination is not a repeat.
  s.identification = 10;
  s.payload = "x";
  EXPECT_TRUE(feed(s));
  s.identification = 11;
  s.destination = own;
  EXPECT_TRUE(feed(s));

  // Without DupExcept identical payloads all pass.
  settings.dupExcept = false;
  for (std::uint16_t id = 20; id < 23; ++id) {
    s.identification = id;
    EXPECT_TRUE(feed(s));
  }
}

TEST(PcapFilterTest, NoDestinationFilterNoDuplicateWindow) {
  PacketSpec s;
  s.destination = Ip(192, 168, 0, 99);  // another host's unicast
  const Bytes b = BuildIpv4(s);
  const auto p = ParseIpv4Udp(b);
  ASSERT_TRUE(p);
  EXPECT_TRUE(PcapFilter(*p, Mode(0)));
  EXPECT_TRUE(PcapFilter(*p, Mode(0)));  // seen twice on the wire: kept twice
  EXPECT_FALSE(PcapFilter(*p, Mode(1)));
}

}  // namespace
}  // namespace scriv
