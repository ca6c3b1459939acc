// Port map, listener plans, broadcast address and VPN mode, binding and its failure.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/ipv4.h"
#include "net/ports.h"
#include "tests/net/net_fakes.h"

namespace scriv {
namespace {

bool HasPort(const std::vector<ListenerBinding>& plan, int port) {
  return std::any_of(plan.begin(), plan.end(), [&](const auto& l) { return l.port == port; });
}

TEST(PortMap, ChannelHelpers) {
  EXPECT_EQ(ChannelBase(1), 6700);
  EXPECT_EQ(ChannelBase(12), 7800);
  EXPECT_EQ(ChannelIndexOfPort(6721), 0);
  EXPECT_EQ(ChannelIndexOfPort(7824), 11);
  EXPECT_EQ(ActivityChannelNumber(6718), 1);
  EXPECT_EQ(ActivityChannelNumber(7818), 12);
  EXPECT_EQ(PortSuffix(7318), 18);
  EXPECT_EQ(ChannelEntries().back(), "全CH(1-12)");
  EXPECT_EQ(ChannelEntries()[2], "3 CH");
  EXPECT_EQ(GroupEntries()[2], "C班");
  EXPECT_EQ(AllListenerNames().size(), 40u + 66u + 4u);
}

TEST(ListenerPlan, ThreeChannelBindsItsOwnPortsUnderChannelOneNames) {
  auto plan = ListenerPlan(2);
  ASSERT_EQ(plan.size(), 44u);
  EXPECT_EQ(plan[0], (ListenerBinding{"p6711", 6711, 6911}));
  EXPECT_EQ(plan[39], (ListenerBinding{"p6750", 6750, 6950}));
  for (int p = 6711; p <= 6750; ++p) EXPECT_FALSE(HasPort(plan, p)) << p;
  EXPECT_EQ(plan[40].name, "p6767");
  EXPECT_EQ(plan[41].name, "p9100");
  EXPECT_EQ(plan[42].name, "p5576");
  EXPECT_EQ(plan[43].name, kVoiceListenerName);
  EXPECT_TRUE(plan[43].anyAddress);
}

TEST(ListenerPlan, AllChannels) {
  auto plan = ListenerPlan(kAllChannels);
  ASSERT_EQ(plan.size(), 6u + 66u + 4u);
  std::vector<int> first;
  for (int i = 0; i < 6; ++i) first.push_back(plan[static_cast<std::size_t>(i)].port);
  EXPECT_EQ(first, (std::vector<int>{6711, 6718, 6721, 6722, 6723, 6724}));
  EXPECT_EQ(plan[6].name, "p_ch2p11");
  EXPECT_EQ(plan[71].name, "p_ch12p24");
  EXPECT_EQ(plan[71].port, 7824);
  EXPECT_TRUE(HasPort(plan, 7318));
  EXPECT_FALSE(HasPort(plan, 6712));
  EXPECT_FALSE(HasPort(plan, 7312));
}

TEST(Addresses, ParseAndBroadcast) {
  EXPECT_EQ(DirectedBroadcast("192.168.1.20", "255.255.255.0"), "192.168.1.255");
  EXPECT_EQ(DirectedBroadcast("10.1.2.3", "255.0.0.0"), "10.255.255.255");
  EXPECT_EQ(DirectedBroadcast("10.8.0.6", "0.0.0.0"), "255.255.255.255");
  for (const char* bad :
       {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "0001.2.3.4"})
    EXPECT_FALSE(Ipv4::Parse(bad).has_value()) << bad;
}

struct BindTest : ::testing::Test, test::NetFixture {};

TEST_F(BindTest, SelectingAddressBindsShowsPortsAndJoins) {
  bind(2);  // "3 CH"
  EXPECT_EQ(binder.lastAddress, "192.168.0.20");
  EXPECT_EQ(binder.bound.size(), 44u);
  EXPECT_FALSE(net.networkUnavailable());
  EXPECT_EQ(net.broadcastAddress(), "192.168.0.255");
  EXPECT_EQ(sink.status(), "接続完了");
  // Design port on the status line while 6911 is bound.
  EXPECT_NE(std::find(sink.statuses.begin(), sink.statuses.end(), "通信先切り替え中・・ :6711"),
            sink.statuses.end());
  EXPECT_NE(std::find(sink.statuses.begin(), sink.statuses.end(), "通信完了"), sink.statuses.end());
}

TEST_F(BindTest, JoinRequestGoesOutAfterBinding) {
  net.setReady(true);
  net.AddressesChanged({"192.168.0.20"});
  net.SelectAddressEntry(1);
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(test::Heard(sender.sent[0]),
            (test::Sent{"192.168.0.20,通信記録,Req,1", "192.168.0.255", 6722, true, 6722}));
}

TEST_F(BindTest, NotReadyDoesNothing) {
  net.AddressesChanged({"192.168.0.20"});
  net.SelectAddressEntry(1);
  EXPECT_EQ(binder.closes, 0);
  EXPECT_TRUE(net.networkUnavailable());
}

TEST_F(BindTest, CommunicationOffLeavesClosesAndStops) {
  bind();
  net.SelectAddressEntry(0);
  ASSERT_EQ(sender.sent.size(), 1u);  // the leave notice
  EXPECT_EQ(sender.sent[0].text, "192.168.0.20,通信記録,離脱");
  EXPECT_EQ(sender.sent[0].from, 6724);
  EXPECT_TRUE(binder.bound.empty());
  EXPECT_TRUE(net.networkUnavailable());
  EXPECT_EQ(sink.status(), "通信完了");
}

TEST_F(BindTest, LeaveOnRebindNamesTheBoundAddress) {
  bind();
  net.AddressesChanged({"192.168.0.20", "192.168.0.30"});
  net.SelectAddressEntry(2);
  ASSERT_GE(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0].text, "192.168.0.20,通信記録,離脱");
  EXPECT_EQ(sender.sent[1].text, "192.168.0.30,通信記録,Req,1");
}

TEST_F(BindTest, VpnModeUsesFirstDnsServer) {
  addresses.table = {{"10.8.0.6", "0.0.0.0"}};
  addresses.dns = "10.8.0.1";
  net.setReady(true);
  net.AddressesChanged({"10.8.0.6"});
  net.SelectAddressEntry(1);
  EXPECT_EQ(net.plainBroadcastAddress(), "255.255.255.255");
  EXPECT_EQ(net.broadcastAddress(), "10.8.0.1");
  EXPECT_NE(std::find(sink.statuses.begin(), sink.statuses.end(), "VPNモード:10.8.0.1"),
            sink.statuses.end());
  EXPECT_EQ(sink.errors.front(), "IP確定 10.8.0.6/10.8.0.1");
}

TEST_F(BindTest, BindFailureStopsWarnsAndSendsNothing) {
  binder.failPort = 6723;
  net.setReady(true);
  net.AddressesChanged({"192.168.0.20"});
  net.SelectAddressEntry(1);
  EXPECT_TRUE(net.networkUnavailable());
  EXPECT_EQ(binder.bound.size(), 12u);  // 6711..6722 stay open
  EXPECT_EQ(sink.status(), "通信先切り替え中・・ :6723");
  EXPECT_TRUE(sender.sent.empty());
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0].caption, "ネットワークに参加できません。");
  EXPECT_EQ(prompt.messages()[0].text,
            "参加計測モードの通信ができませんでした。\n("
            "Mojirenなどで通信ポートを占有していませんか？）\n\n"
            "・データの表示・解析機能はご利用頂けます。\r\n・直接計測は利用できます。");
  net.JoinGroup();
  EXPECT_EQ(sink.status(), "現在、通信ができません。IPアドレスを選択しなおしてください。");
  EXPECT_TRUE(sender.sent.empty());
}

TEST_F(BindTest, ChannelChangeRebindsAndWarnsForAllChannels) {
  bind();
  net.SelectChannel(kAllChannels);
  EXPECT_EQ(binder.bound.size(), 76u);
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0].caption, "モード変更について");
}

TEST_F(BindTest, KumomoModeChannelChangeDoesNothing) {
  bind();
  net.ChooseKumomoMode(true);
  prompt.clear();
  int closes = binder.closes;
  net.SelectChannel(kAllChannels);
  EXPECT_EQ(binder.closes, closes);
  EXPECT_TRUE(prompt.messages().empty());
  EXPECT_TRUE(sender.sent.empty());
}

TEST_F(BindTest, AddressChangeEmptiesSelectionButKeepsListeners) {
  bind();
  net.AddressesChanged({"192.168.0.20", "10.0.0.3"});
  EXPECT_EQ(net.addressIndex(), -1);
  EXPECT_EQ(net.addressEntries(),
            (std::vector<std::string>{"【通信OFF】", "192.168.0.20", "10.0.0.3"}));
  EXPECT_EQ(binder.bound.size(), 44u);
  EXPECT_FALSE(net.networkUnavailable());
}

TEST_F(BindTest, GroupChangeLeavesThenJoinsWithNewGroup) {
  bind();
  net.SelectGroup(1);
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0].port, 6724);
  EXPECT_EQ(sender.sent[1].text, "192.168.0.20,通信記録,Req,2");
  capture.mode = CaptureKind::Pcap;
  net.SelectGroup(2);
  EXPECT_EQ(prompt.messages().back().text, "Mojirenの「メンバーを探す」を押しなおしてください。");
}

}  // namespace
}  // namespace scriv
