#include "core/ipv4.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <string>

namespace scriv {
namespace {

TEST(Ipv4Text, ParsesOnlyStrictDottedDecimal) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"192.168.0.5", true, 0xC0A80005},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"10.0.200.7", true, 0x0A00C807},
      {"", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"256.1.1.1", false, 0},
      {"1..2.3", false, 0},
      {"a.b.c.d", false, 0},
      {"1.2.3.4 ", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.", false, 0},
      {"+1.2.3.4", false, 0},
      {"01.2.3.4", false, 0},  // no leading zeros, as inet_pton
      {"1.2.3.00", false, 0},
      {"0001.2.3.4", false, 0},
      {"1000.2.3.4", false, 0},
  };
  for (const Case& c : cases) {
    const auto a = Ipv4::Parse(c.text);
    EXPECT_EQ(a.has_value(), c.ok) << c.text;
    in_addr ref{};
    EXPECT_EQ(inet_pton(AF_INET, c.text, &ref) == 1, c.ok) << c.text;
    if (a && c.ok) {
      EXPECT_EQ(a->value(), c.value) << c.text;
      EXPECT_EQ(a->ToString(), c.text);
      EXPECT_EQ(a->networkOrder(), ref.s_addr) << c.text;
      EXPECT_EQ(Ipv4::FromNetworkOrder(ref.s_addr), *a) << c.text;
    }
  }
}

TEST(Ipv4Text, BytesAndBroadcast) {
  const Ipv4 a = Ipv4::FromBytes(192, 168, 1, 20);
  EXPECT_EQ(a.bytes(), (std::array<std::uint8_t, 4>{192, 168, 1, 20}));
  EXPECT_EQ(Ipv4::Broadcast(a, *Ipv4::Parse("255.255.255.0")).ToString(), "192.168.1.255");
  EXPECT_EQ(Ipv4::Broadcast(a, *Ipv4::Parse("255.255.240.0")).ToString(), "192.168.15.255");
  EXPECT_EQ(Ipv4::Broadcast(a, Ipv4(0)).ToString(), "255.255.255.255");
  EXPECT_EQ(Ipv4::Broadcast(a, Ipv4(0xFFFFFFFF)), a);
}

TEST(Ipv4Text, ScanDottedFieldsReadsAsSscanf) {
  struct Case {
    const char* text;
    int count;
    std::array<int, 4> fields;  // starting from {9, 9, 9, 9}
  };
  const Case cases[] = {
      {"192.168.0.5", 4, {192, 168, 0, 5}},
      {"300.-1.2.3xyz", 4, {300, -1, 2, 3}},
      {" 1. 2.3.4", 4, {1, 2, 3, 4}},
      {"1.2", 2, {1, 2, 9, 9}},
      {"", 0, {9, 9, 9, 9}},
      {"abc", 0, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    std::array<int, 4> f{9, 9, 9, 9};
    EXPECT_EQ(ScanDottedFields(c.text, f), c.count) << c.text;
    EXPECT_EQ(f, c.fields) << c.text;
  }
  std::array<int, 4> f{9, 9, 9, 9};
  EXPECT_EQ(ScanDottedFields(std::string("1.2\0.3.4", 8), f), 2);
}

}  // namespace
}  // namespace scriv
