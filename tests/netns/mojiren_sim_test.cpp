// mojiren-sim on a namespace LAN: a third host listens on the channel ports with
// UdpListenerSet, answers join requests as a silent member would, and must receive every
// datagram each peer logged as sent to it or to a broadcast address.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/codec.h"
#include "net/udp.h"
#include "tests/netns/lan_helpers.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

using netns::ReadSimLog;
using Sent = netns::SimSent;

class SimLan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    lan_ = std::make_unique<netns::TestLan>(3, 1, "sim");
    ASSERT_TRUE(lan_->ok()) << lan_->error();
  }

  pid_t StartSim(int host, std::vector<std::string> args, const std::string& name) {
    return lan_->StartSim(MOJIREN_SIM, host, args, lan_->File(name));
  }
  std::string Log(const std::string& name) const { return lan_->File(name); }

  // Serves the listener set until every peer has exited, then a little longer.
  std::vector<UdpDatagram> Receive(UdpListenerSet& set, UdpSender& answers,
                                   std::vector<pid_t> peers, bool answerJoins) {
    std::vector<UdpDatagram> got;
    // -2 marks a peer that has not been reaped yet, -1 one that did not exit normally; anything
    // else is its exit status.
    std::vector<int> status(peers.size(), -2);
    // max() stands for "some peer still runs", so std::min picks the deadline until the last one
    // has ended.
    auto quietUntil = std::chrono::steady_clock::time_point::max();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < std::min(quietUntil, deadline)) {
      // This wait also sets the pace at which the peers are polled below.
      set.WaitForDatagrams(20ms);
      for (auto& d : set.TakeAll()) {
        const std::string text = DecodeCp932(d.payload);
        if (answerJoins && d.localPort == 6722 && text.find(",Req,") != std::string::npos) {
          const std::string from = text.substr(0, text.find(','));
          answers.SendTo(from, 6718, EncodeCp932("10.77.1.3," + from + ",通信記録,Ans"), false);
        }
        // Join requests are kept as well, since the peers' logs list them and the comparison
        // covers them. The move comes last because the payload and port are read above.
        got.push_back(std::move(d));
      }
      bool all = true;
      for (std::size_t i = 0; i < peers.size(); ++i) {
        if (status[i] == -2) {
          int st = 0;
          if (waitpid(peers[i], &st, WNOHANG) == peers[i])
            status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        all = all && status[i] != -2;
      }
      // Set once, when the last peer has been reaped: 300 ms more to pick up datagrams still
      // queued. Later arrivals do not extend it.
      if (all && quietUntil == std::chrono::steady_clock::time_point::max())
        quietUntil = std::chrono::steady_clock::now() + 300ms;
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
      // Reached with -2 only after the 60 s deadline. Wait then kills a peer that is still running
      // and returns -1, which fails the check below.
      if (status[i] == -2) status[i] = netns::Wait(peers[i], 1ms);
      EXPECT_EQ(status[i], 0) << "peer " << i;
    }
    return got;
  }

  std::unique_ptr<netns::TestLan> lan_;
};

// (port, payload) sequences per port, as sent by one host to the receiver or a broadcast.
using PerPort = std::map<int, std::vector<std::string>>;

// Keeps what host 3 is able to receive; datagrams sent to the other peer alone are left out. The
// order within each port is that of the log.
PerPort Expected(const std::vector<Sent>& log) {
  PerPort p;
  for (auto& s : log)
    if (s.to == "10.77.1.3" || s.to == "10.77.1.255" || s.to == "255.255.255.255")
      p[s.port].push_back(s.payload);
  return p;
}

// Grouping by port makes the result comparable with Expected: the order within a port counts,
// while the way arrivals on different ports interleave does not.
PerPort ReceivedFrom(const std::vector<UdpDatagram>& got, const std::string& sender) {
  PerPort p;
  for (auto& d : got)
    if (d.senderAddress == sender) p[d.localPort].push_back(DecodeCp932(d.payload));
  return p;
}

TEST_F(SimLan, ReceiverGetsEveryDatagramTwoPeersLogged) {
  netns::Receivers rx(lan_->lan());
  std::vector<int> ports;
  for (int port = 6711; port <= 6750; ++port) ports.push_back(port);
  // Listening starts before the peers do, so that their first join requests are not missed.
  const UdpStatus st = rx.Listen(3, ports);
  ASSERT_TRUE(st.ok()) << st.message;
  std::unique_ptr<UdpSender> answers;
  {
    netns::Enter in(lan_->host(3).ns);
    ASSERT_TRUE(in.ok());
    // Made while the thread is in host 3's namespace, so that the answers travel over the test LAN
    // although SendTo is called after Enter has ended.
    answers = std::make_unique<UdpSender>("10.77.1.3");
  }
  const std::string log1 = Log("1.log"), log2 = Log("2.log");
  const std::vector<std::string> common{"--rate",   "300", "--lines",   "4", "--join-wait", "500",
                                        "--linger", "300", "--channel", "1", "--group",     "B"};
  auto a = common, b = common;
  a.insert(a.end(), {"--name", "Typist1", "--seed", "1"});
  b.insert(b.end(), {"--name", "入力者2", "--seed", "2", "--text", "一行目\nにぎょうめ\n三"});
  pid_t p1 = StartSim(1, a, "1.log");
  pid_t p2 = StartSim(2, b, "2.log");
  ASSERT_GT(p1, 0);
  ASSERT_GT(p2, 0);
  auto got = Receive(rx.set(3), *answers, {p1, p2}, true);

  for (auto [host, log] : {std::pair{1, log1}, std::pair{2, log2}}) {
    auto sent = ReadSimLog(log);
    const std::string me = lan_->host(host).address;
    ASSERT_FALSE(sent.empty()) << log;
    // Joined with a request to the directed broadcast, left with a leave notice.
    EXPECT_EQ(sent.front().to, "10.77.1.255");
    EXPECT_EQ(sent.front().port, 6722);
    EXPECT_EQ(sent.front().payload, me + (host == 1 ? ",Typist1" : ",入力者2") + ",Req,2");
    EXPECT_EQ(sent.back().port, 6724);
    EXPECT_EQ(sent.back().payload, me + (host == 1 ? ",Typist1" : ",入力者2") + ",離脱");
    PerPort expected = Expected(sent);
    // The receiver answered the join, so typing updates and committed lines came to it.
    EXPECT_FALSE(expected[6721].empty()) << log;
    EXPECT_EQ(expected[6711].size(), 4u) << log;
    // Whole maps are compared, so a lost, repeated or reordered datagram fails, and so does one on
    // an unexpected port. The lookups above add an empty entry for an absent port, which makes the
    // maps differ too.
    EXPECT_EQ(ReceivedFrom(got, me), expected) << "from " << me;
  }
  // Peer 2 typed the given text; its committed lines are exactly those.
  auto lines2 = Expected(ReadSimLog(log2))[6711];
  // Four lines were asked for and the text has three, so the first one comes round again.
  EXPECT_EQ(lines2, (std::vector<std::string>{"一行目", "にぎょうめ", "三", "一行目"}));
  // Join requests and leave notices leave from the x22 and x24 listeners.
  for (auto& d : got) {
    if (d.localPort == 6722 || d.localPort == 6724) {
      EXPECT_EQ(d.senderPort, d.localPort);
    }
  }
}

TEST_F(SimLan, KumomoAndSoranoModes) {
  netns::Receivers rx(lan_->lan());
  ASSERT_TRUE(rx.Listen(3, {6767, 9100}).ok());
  // Only fills the parameter: with answerJoins false, Receive never sends through it.
  UdpSender unused;
  const std::string log1 = Log("k.log"), log2 = Log("s.log");
  pid_t p1 = StartSim(1, {"--mode", "kumomo", "--name", "K1", "--rate", "300", "--text", "ab\ncd"},
                      "k.log");
  pid_t p2 = StartSim(
      2,
      {"--mode", "sorano", "--rate", "300", "--text", "x\n\ny", "--broadcast", "255.255.255.255"},
      "s.log");
  auto got = Receive(rx.set(3), unused, {p1, p2}, false);
  auto kumomo = ReadSimLog(log1);
  ASSERT_FALSE(kumomo.empty());
  for (auto& s : kumomo) {
    EXPECT_EQ(s.port, 6767);
    EXPECT_TRUE(s.payload.rfind("PK1,", 0) == 0 || s.payload.rfind("TK1,", 0) == 0) << s.payload;
  }
  // The text "ab\ncd" ends without a newline, yet its last line is still committed, as the final
  // datagram.
  EXPECT_EQ(kumomo.back().payload, "TK1,cd");
  auto sorano = ReadSimLog(log2);
  std::vector<std::string> soranoPayloads;
  for (auto& s : sorano) soranoPayloads.push_back(s.payload);
  // The empty line in the middle of "x\n\ny" is sent as a lone newline, while the other lines
  // carry none.
  EXPECT_EQ(soranoPayloads, (std::vector<std::string>{"x", "\n", "y"}));
  EXPECT_EQ(ReceivedFrom(got, "10.77.1.1"), Expected(kumomo));
  EXPECT_EQ(ReceivedFrom(got, "10.77.1.2"), Expected(sorano));
}

// Uses no fixture, so it also runs where namespaces are unavailable. Every case has to make the
// program exit by itself, because Run has no timeout.
TEST(MojirenSim, RefusesNonLoopbackOutsideItsOwnNamespaceAndBadOptions) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "Usage: mojiren-sim"},
      {{"--address", "127.0.0.1", "--broadcast", "255.255.255.255"}, 2, "only loopback"},
      {{"--address", "192.0.2.1"}, 2, "no address 192.0.2.1"},
      {{"--address", "127.0.0.1", "--channel", "13"}, 2, "--channel"},
      {{"--address", "127.0.0.1", "--mode", "other"}, 2, "--mode"},
      {{"--rate"}, 2, "needs a value"},
      {{}, 2, "--address is required"},
  };
  for (auto& c : cases) {
    std::vector<std::string> argv{MOJIREN_SIM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(netns::Run(argv, &out), c.status) << out;
    // Run merges stdout and stderr, so the text may come on either.
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace scriv
