// Join, answers, group acceptance, leave notices and the participant list.
#include <gtest/gtest.h>

#include "tests/net/net_fakes.h"

namespace scriv {
namespace {

struct Membership : ::testing::Test, test::NetFixture {};

TEST_F(Membership, JoinRequestTextAndDestinations) {
  bind(0, 1);  // "1 CH", "B班"
  net.JoinGroup();
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(test::Heard(sender.sent[0]),
            (test::Sent{"192.168.0.20,通信記録,Req,2", "192.168.0.255", 6722, true, 6722}));

  sender.sent.clear();
  net.setChannelIndex(4);  // from p6722 bound to 7122
  net.JoinGroup();
  EXPECT_EQ(sender.sent[0].port, 7122);
  EXPECT_EQ(sender.sent[0].from, 7122);

  sender.sent.clear();
  net.setChannelIndex(kAllChannels);
  net.JoinGroup();
  ASSERT_EQ(sender.sent.size(), 12u);
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(sender.sent[static_cast<std::size_t>(c)].port, 6722 + 100 * c);
    EXPECT_EQ(sender.sent[static_cast<std::size_t>(c)].from, 6722);
  }
}

TEST_F(Membership, JoinEmptiesListAndRefusesWithoutAddress) {
  bind();
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  ASSERT_EQ(net.joinList().size(), 1u);
  net.JoinGroup();
  EXPECT_TRUE(net.joinList().empty());
  net.AddressesChanged({"192.168.0.20"});  // selection emptied
  sender.sent.clear();
  net.JoinGroup();
  EXPECT_TRUE(sender.sent.empty());
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0],
            (test::Said{"エラー", "IPアドレスを選択し、通信できる状態にしてください。"}));
}

TEST_F(Membership, RequestOfOwnGroupIsListedLoggedAndAnswered) {
  bind(0, 1);
  startRecording();
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,2");
  EXPECT_EQ(net.joinList(), (std::vector<std::string>{"192.168.0.5=Typist1"}));
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0], "Member/Found/[01/ 2] Typist1(192.168.0.5)/bc=192.168.0.255");
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(test::Heard(sender.sent[0]),
            (test::Sent{"192.168.0.20,192.168.0.5,通信記録,Ans", "192.168.0.5", 6718, false,
                        DatagramSender::kFromClient}));
  EXPECT_EQ(log.size(), 1u);  // recorded as well
}

TEST_F(Membership, RequestOfOtherGroupIsIgnoredButRecorded) {
  bind(0, 0);
  startRecording();
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,2");
  EXPECT_TRUE(net.joinList().empty());
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Membership, AddressWithEqualsSignIsRecordedButNotListed) {
  // "address=name" entries: such an address could never be found again, and every repeat of
  // the datagram added another entry.
  bind();
  startRecording();
  for (int i = 0; i < 3; ++i) net.RecordDatagram("192.168.0.5", 6722, "a=b,Typist1,Req,1");
  EXPECT_TRUE(net.joinList().empty());
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(Membership, GroupNumberReading) {
  struct Case {
    const char* text;
    int group;
    bool accepted;
  } cases[] = {
      {"192.168.0.5,T,Req,", 0, true},        // missing number counts as 1
      {"192.168.0.5,T,Req,x7", 0, true},      // not a number counts as 1
      {"192.168.0.5,T,Req,12abc", 11, true},  // leading digits
      {"192.168.0.5,T,Req", 0, true},         // field absent
      {"192.168.0.5,T,Req,99999999999999999999999", 0, false},
      {",T,Req,1", 0, false},  // empty address is not listed
      {"(null),T,Req,1", 0, false},
  };
  for (const Case& c : cases) {
    bind(0, c.group);
    net.RecordDatagram("192.168.0.5", 6722, c.text);
    EXPECT_EQ(!net.joinList().empty(), c.accepted) << c.text;
  }
}

TEST_F(Membership, OwnJoinThenAnswersAreAcceptedAndAnsweredOnce) {
  bind();
  net.RecordDatagram("192.168.0.20", 6722,
                     "192.168.0.20,通信記録,Req,1");  // own request comes back
  EXPECT_TRUE(sender.sent.empty());                   // not answered
  net.RecordDatagram("192.168.0.5", 6718, "192.168.0.5,192.168.0.20,Typist1,Ans");
  EXPECT_EQ(net.joinList(),
            (std::vector<std::string>{"192.168.0.20=通信記録", "192.168.0.5=Typist1"}));
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].text, "192.168.0.20,192.168.0.5,通信記録,Ans");
  EXPECT_EQ(sender.sent[0].port, 6718);
  // An answer to an unknown addressee is not accepted.
  net.RecordDatagram("192.168.0.6", 6718, "192.168.0.6,192.168.0.99,Typist2,Ans");
  EXPECT_EQ(net.joinList().size(), 2u);
  // Another channel's port is not looked at in one-channel mode.
  net.RecordDatagram("192.168.0.7", 6822, "192.168.0.7,Typist3,Req,1");
  EXPECT_EQ(net.joinList().size(), 2u);
}

TEST_F(Membership, AllChannelsAnswersOnIncomingChannel) {
  bind(kAllChannels, 0);
  net.RecordDatagram("192.168.0.5", 7322, "192.168.0.5,Typist1,Req,9");  // any group accepted
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].port, 7318);
  EXPECT_EQ(sink.errors[0].rfind("Member/Found/[07/ 9] ", 0), 0u);
}

TEST_F(Membership, OnePersonModeBroadcastsAndSendsPartnerAnswer) {
  bind();
  capture.mode = CaptureKind::RawSocket;
  net.setOnlyOwnInput(true);
  net.RecordDatagram("192.168.0.5", 6822, "192.168.0.5,Typist1,Req,1");
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(test::Heard(sender.sent[0]),
            (test::Sent{"192.168.0.255,192.168.0.5,通信記録,Ans", "255.255.255.255", 6718, true,
                        DatagramSender::kFromClient}));
  EXPECT_EQ(test::Heard(sender.sent[1]),
            (test::Sent{"192.168.0.20,192.168.0.5,通信記録,Req-Partner,Ans", "192.168.0.5", 6819,
                        false, DatagramSender::kFromClient}));
  // Direct capture without one-person mode lists but does not answer.
  sender.sent.clear();
  net.setOnlyOwnInput(false);
  net.RecordDatagram("192.168.0.6", 6722, "192.168.0.6,Typist2,Req,1");
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_EQ(net.joinList().size(), 2u);
}

TEST_F(Membership, OnePersonAnswersNameTheCaptureCardNotTheEmptySelection) {
  bind();
  net.SelectAddressEntry(0);  // starting a direct capture selects "【通信OFF】"
  capture.mode = CaptureKind::RawSocket;
  net.DirectCaptureAddressFixed("192.168.0.20");
  net.setOnlyOwnInput(true);
  sender.sent.clear();  // the leave notice of the deselection
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0].text, "192.168.0.255,192.168.0.5,通信記録,Ans");
  EXPECT_EQ(sender.sent[1].text, "192.168.0.20,192.168.0.5,通信記録,Req-Partner,Ans");
}

// The answer is scheduled 50 ms ahead instead of waited for inside intake. A burst of the same
// request meanwhile is recorded whole and answered once; after the answer went out, the next
// request is answered again. Different requests each get their own answer.
TEST_F(Membership, AnswersAreScheduledAndABurstIsAnsweredOnce) {
  bind();
  startRecording();
  sink.deferLater = true;
  const std::string request = "192.168.0.5,Typist1,Req,1";
  for (int i = 0; i < 100; ++i) net.RecordDatagram("192.168.0.5", 6722, request);
  net.RecordDatagram("192.168.0.6", 6722, "192.168.0.6,Typist2,Req,1");
  EXPECT_EQ(log.size(), 101u);
  EXPECT_TRUE(sender.sent.empty());
  ASSERT_EQ(sink.later.size(), 2u);
  EXPECT_EQ(sink.later[0].first, 50);
  sink.RunLater();
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(test::Heard(sender.sent[0]),
            (test::Sent{"192.168.0.20,192.168.0.5,通信記録,Ans", "192.168.0.5", 6718, false,
                        DatagramSender::kFromClient}));
  EXPECT_EQ(sender.sent[1].address, "192.168.0.6");

  net.RecordDatagram("192.168.0.5", 6722, request);
  ASSERT_EQ(sink.later.size(), 1u);
  sink.RunLater();
  EXPECT_EQ(sender.sent.size(), 3u);
}

TEST_F(Membership, OnePersonBurstSendsItsPairOnce) {
  bind();
  capture.mode = CaptureKind::RawSocket;
  net.setOnlyOwnInput(true);
  sink.deferLater = true;
  for (int i = 0; i < 10; ++i) net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  ASSERT_EQ(sink.later.size(), 1u);
  sink.RunLater();
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0].address, "255.255.255.255");
  EXPECT_EQ(sender.sent[1].text, "192.168.0.20,192.168.0.5,通信記録,Req-Partner,Ans");
}

// A scheduled answer of a domain that is gone sends nothing.
TEST(MembershipLifetime, AnswerOfADestroyedDomainIsDropped) {
  test::FakeClock clock;
  CaptureLog log{clock};
  test::ScriptedPrompt prompt;
  test::RecordingSender sender{clock};
  test::FakeSink sink;
  test::FakeAddresses addresses;
  test::FakeBinder binder;
  sink.deferLater = true;
  NetEnvironment env;
  env.sender = &sender;
  env.sink = &sink;
  env.addresses = &addresses;
  env.binder = &binder;
  {
    Participation net(log, prompt, env, [](std::string_view t) { return std::string(t); });
    net.setReady(true);
    net.AddressesChanged({"192.168.0.20"});
    net.SelectAddressEntry(1);
    sender.sent.clear();
    net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  }
  ASSERT_EQ(sink.later.size(), 1u);
  sink.RunLater();
  EXPECT_TRUE(sender.sent.empty());
}

TEST_F(Membership, ListStaysSortedWithOneEntryPerAddress) {
  bind();
  using List = std::vector<std::string>;
  const char* const requests[] = {"192.168.0.7,C,Req,1", "192.168.0.5,B,Req,1",
                                  "192.168.0.50,A,Req,1", "192.168.0.5,Z,Req,1"};
  for (const char* r : requests) net.RecordDatagram("192.168.0.9", 6722, r);
  EXPECT_EQ(net.joinList(), (List{"192.168.0.50=A", "192.168.0.5=Z", "192.168.0.7=C"}));
  // A replay load's list keeps its order until the next member found sorts it.
  net.ReplaceJoinList({"192.168.0.9=Y", "192.168.0.1=X", "192.168.0.5=W"});
  EXPECT_EQ(net.joinList(), (List{"192.168.0.9=Y", "192.168.0.1=X", "192.168.0.5=W"}));
  net.RecordDatagram("192.168.0.9", 6722, "192.168.0.3,D,Req,1");
  EXPECT_EQ(net.joinList(),
            (List{"192.168.0.1=X", "192.168.0.3=D", "192.168.0.5=W", "192.168.0.9=Y"}));
  net.RecordDatagram("192.168.0.9", 6722, "192.168.0.2,E,Req,1");
  EXPECT_EQ(net.joinList()[1], "192.168.0.2=E");
}

TEST_F(Membership, LongNamesAreCut) {
  bind();
  std::string longName(300, 'n');
  net.setUserName(longName);
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5," + std::string(150, 'x') + ",Req,1");
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].text.size(), kAnswerChars);
  EXPECT_EQ(net.joinList()[0], "192.168.0.5=" + std::string(99, 'x'));
  EXPECT_EQ(CutChars("あいう", 2), "あい");
}

TEST_F(Membership, LeaveNoticeRemovesMemberAndLogs) {
  bind();
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  net.RecordDatagram("192.168.0.5", 6724, "192.168.0.5,Typist1,離脱");
  EXPECT_TRUE(net.joinList().empty());
  EXPECT_EQ(sink.errors.back(), "Member/Lost /[01/xx] Typist1(192.168.0.5) ");
  // An unknown member still logs.
  net.RecordDatagram("192.168.0.8", 6724, "192.168.0.8,Nobody,離脱");
  EXPECT_EQ(sink.errors.back(), "Member/Lost /[01/xx] Nobody(192.168.0.8) ");
}

TEST_F(Membership, LeaveDuringPcapCaptureKeepsMembers) {
  bind();
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  capture.mode = CaptureKind::Pcap;
  size_t lines = sink.errors.size();
  net.RecordDatagram("192.168.0.5", 6724, "192.168.0.5,Typist1,離脱");
  EXPECT_EQ(net.joinList().size(), 1u);
  EXPECT_EQ(sink.errors.size(), lines);
  capture.mode = CaptureKind::RawSocket;
  net.RecordDatagram("192.168.0.5", 6824, "192.168.0.5,Typist1,離脱");
  EXPECT_TRUE(net.joinList().empty());
}

TEST_F(Membership, LeaveSendsNoticeAndMasterWord) {
  bind(kAllChannels);
  link.master = true;
  net.LeaveGroup();
  EXPECT_EQ(link.words, (std::vector<std::string>{"go_Leave"}));
  ASSERT_EQ(sender.sent.size(), 12u);
  EXPECT_EQ(test::Heard(sender.sent[11]),
            (test::Sent{"192.168.0.20,通信記録,離脱", "192.168.0.255", 7824, true, 6724}));
}

}  // namespace
}  // namespace scriv
