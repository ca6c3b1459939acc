// Parsing of captured packets and frames: bounds, header length, fragments, VLAN tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>

#include "capture/packet.h"
#include "core/ipv4.h"
#include "packet_builder.h"

namespace scriv {
namespace {

using test::BuildEthernet;
using test::BuildIpv4;
using test::Bytes;
using test::Ip;
using test::PacketSpec;

std::optional<UdpPacket> Parse(const Bytes& b) { return ParseIpv4Udp(b); }

// A heap block of exactly these bytes: a read one byte past them is a heap overflow that ASan
// reports (a vector, or a longer buffer cut short, may have room behind its end).
class Exact {
 public:
  explicit Exact(std::span<const std::uint8_t> b)
      : size_(b.size()), data_(std::make_unique<std::uint8_t[]>(b.size())) {
    std::copy(b.begin(), b.end(), data_.get());
  }
  operator std::span<const std::uint8_t>() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> data_;
};

TEST(PacketParse, ReadsAddressesIdentificationPortAndPayload) {
  PacketSpec s;
  s.identification = 0xBEEF;
  const Bytes b = BuildIpv4(s);
  const auto p = Parse(b);
  ASSERT_TRUE(p);
  EXPECT_EQ(Ipv4(p->source).ToString(), "192.168.0.5");
  EXPECT_EQ(Ipv4(p->destination).ToString(), "192.168.0.255");
  EXPECT_EQ(p->identification, 0xBEEF);
  EXPECT_EQ(p->destinationPort, 6718);
  EXPECT_EQ(p->payload, "hello");
  EXPECT_EQ(Ipv4(Ip(10, 0, 200, 7)).ToString(), "10.0.200.7");
}

TEST(PacketParse, HeaderLengthComesFromIhl) {
  PacketSpec s;
  s.optionWords = 3;  // 32-byte header
  s.port = 6721;
  const Bytes b = BuildIpv4(s);
  const auto p = Parse(b);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->destinationPort, 6721);
  EXPECT_EQ(p->payload, "hello");
}

TEST(PacketParse, PayloadIsCutAtFirstZeroAndLinkPaddingIgnored) {
  PacketSpec s;
  s.payload = std::string("ab\0cd", 5);
  Bytes b = BuildIpv4(s);
  EXPECT_EQ(Parse(b)->payload, "ab");

  s.payload = "xy";
  b = BuildIpv4(s);
  b.insert(b.end(), {'P', 'A', 'D'});  // Ethernet minimum-size padding after the datagram
  EXPECT_EQ(Parse(b)->payload, "xy");

  s.payload = "";
  b = BuildIpv4(s);
  EXPECT_EQ(Parse(b)->payload, "");
}

TEST(PacketParse, FirstFragmentGivesWhatItCarries) {
  PacketSpec s;
  s.payload = "abcdef";
  Bytes b = BuildIpv4(s);
  b[6] = 0x20;                                 // more fragments, offset 0
  test::Put16(b, 24, std::uint16_t(8 + 100));  // UDP length of the whole datagram
  const auto p = Parse(b);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payload, "abcdef");
}

// Every case is dropped without reading past the buffer (ASan checks the reads).
TEST(PacketParse, MalformedPacketsAreDropped) {
  const Bytes good = BuildIpv4(PacketSpec{});
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  for (std::size_t n : {0u, 1u, 19u, 20u, 27u})
    cases.push_back({"short", Bytes(good.begin(), good.begin() + n)});
  cases.push_back({"cut payload", Bytes(good.begin(), good.end() - 1)});
  {
    Bytes b = good;
    b[0] = 0x65;
    cases.push_back({"version 6", b});
  }
  {
    Bytes b = good;
    b[0] = 0x44;
    cases.push_back({"ihl below 5", b});
  }
  {
    Bytes b = good;
    b[0] = 0x4F;
    cases.push_back({"ihl past packet", b});
  }
  {
    Bytes b = good;
    test::Put16(b, 2, 19);
    cases.push_back({"total below header", b});
  }
  {
    Bytes b = good;
    test::Put16(b, 2, std::uint16_t(b.size() + 1));
    cases.push_back({"total past received", b});
  }
  {
    Bytes b = good;
    test::Put16(b, 24, 7);
    cases.push_back({"udp length below 8", b});
  }
  {
    Bytes b = good;
    test::Put16(b, 24, std::uint16_t(b.size()));
    cases.push_back({"udp length past packet", b});
  }
  {
    Bytes b = good;
    test::Put16(b, 6, 0x0001);
    cases.push_back({"later fragment", b});
  }
  {
    Bytes b = good;
    test::Put16(b, 6, 0x2010);
    cases.push_back({"middle fragment", b});
  }
  {
    PacketSpec s;
    s.protocol = 6;
    cases.push_back({"tcp", BuildIpv4(s)});
  }
  for (const auto& c : cases) EXPECT_FALSE(ParseIpv4Udp(Exact(c.bytes))) << c.name;
}

TEST(FrameParse, EthernetPlainAndTagged) {
  PacketSpec s;
  s.port = 6811;
  const Bytes ip = BuildIpv4(s);
  for (const auto& tags : std::vector<std::vector<std::uint16_t>>{{}, {0x8100}, {0x88A8, 0x8100}}) {
    const Bytes frame = BuildEthernet(ip, tags);
    const auto p = ParseEthernetUdp(frame);
    ASSERT_TRUE(p) << tags.size() << " tags";
    EXPECT_EQ(p->destinationPort, 6811);
    EXPECT_EQ(p->payload, "hello");
  }
  EXPECT_FALSE(ParseEthernetUdp(BuildEthernet(ip, {0x8100, 0x8100, 0x8100})));  // too many tags
  EXPECT_FALSE(ParseEthernetUdp(BuildEthernet(ip, {}, 0x86DD)));                // IPv6
  const Bytes frame = BuildEthernet(ip, {0x8100});
  for (std::size_t n : {0u, 13u, 14u, 17u}) {
    EXPECT_FALSE(ParseEthernetUdp(Exact({frame.data(), n}))) << n;
  }
}

TEST(FrameParse, LinuxCookedAndDatagramSocketForms) {
  const Bytes ip = BuildIpv4(PacketSpec{});

  Bytes sll(14, 0);
  sll.push_back(0x08);
  sll.push_back(0x00);
  sll.insert(sll.end(), ip.begin(), ip.end());
  ASSERT_TRUE(ParseLinuxSllUdp(sll));
  EXPECT_EQ(ParseLinuxSllUdp(sll)->payload, "hello");

  Bytes sll2 = {0x08, 0x00};
  sll2.resize(20, 0);
  sll2.insert(sll2.end(), ip.begin(), ip.end());
  ASSERT_TRUE(ParseLinuxSll2Udp(sll2));
  EXPECT_FALSE(ParseLinuxSll2Udp(Exact({sll2.data(), 19})));

  EXPECT_TRUE(ParseNetworkPacketUdp(0x0800, ip));
  Bytes tagged = {0x00, 0x0A, 0x08, 0x00};  // the tag left in front of the packet
  tagged.insert(tagged.end(), ip.begin(), ip.end());
  ASSERT_TRUE(ParseNetworkPacketUdp(0x8100, tagged));
  EXPECT_EQ(ParseNetworkPacketUdp(0x8100, tagged)->destinationPort, 6718);
  EXPECT_FALSE(ParseNetworkPacketUdp(0x0806, ip));  // ARP
  EXPECT_FALSE(ParseNetworkPacketUdp(0x8100, Exact({tagged.data(), 3})));
}

}  // namespace
}  // namespace scriv
