// scrivlog-cli record taking part in a work group on a namespace LAN: two mojiren-sim typists
// join and type, and the .cap must hold exactly what they sent to the recorder or to a
// broadcast, in order, with times that follow their send times.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "core/codec.h"
#include "net/udp.h"
#include "tests/netns/lan_helpers.h"
#include "tests/support/cli_run.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

using netns::ReadFile;
using netns::ReadSimLog;
using Record = netns::CapRecord;
using Sent = netns::SimSent;

class RecordLan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    lan_ = std::make_unique<netns::TestLan>(4, 7, "rec");
    ASSERT_TRUE(lan_->ok()) << lan_->error();
  }
  std::string File(const std::string& name) const { return lan_->File(name); }
  const netns::Host& Host(int k) const { return lan_->host(k); }

  pid_t StartRecorder(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> argv{scriv::test::CliPath(), "record", "--address", Host(1).address,
                                  "--verbose"};
    argv.insert(argv.end(), args.begin(), args.end());
    return lan_->Spawn(1, argv, out);
  }
  pid_t StartSim(int host, const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> argv{"--rate", "200", "--join-wait", "500", "--linger", "300"};
    argv.insert(argv.end(), args.begin(), args.end());
    return lan_->StartSim(MOJIREN_SIM, host, argv, log);
  }
  // Waits until the recorder has bound and joined (its verbose output says so).
  bool WaitForRecorder(const std::string& out) {
    return netns::WaitForText(out, "◆記録を開始します。", 4s);
  }
  // Stops a recorder with SIGINT, as a user at the terminal does.
  int Interrupt(pid_t recorder) {
    kill(recorder, SIGINT);
    return netns::Wait(recorder, 20s);
  }

  // What a peer sent that the recorder must have: to the recorder or to a broadcast.
  std::vector<Sent> Expected(const std::vector<Sent>& sent) const {
    std::vector<Sent> out;
    for (const Sent& s : sent)
      if (s.to == Host(1).address || s.to == Host(1).broadcast || s.to == "255.255.255.255")
        out.push_back(s);
    return out;
  }

  std::unique_ptr<netns::TestLan> lan_;
};

// The recorder's records from one source, leaving out what it recorded before the peer's
// first datagram (nothing) and the leave notice that may come after the stop.
std::vector<Record> From(const std::vector<Record>& recs, const std::string& source) {
  std::vector<Record> out;
  for (const Record& r : recs)
    if (r.source == source) out.push_back(r);
  return out;
}

TEST_F(RecordLan, RecordsTwoTypistsOfGroupBCompletelyAndInOrder) {
  const std::string cap = File("b.cap"), out = File("rec.out");
  const std::string log1 = File("t1.log"), log2 = File("t2.log");
  // Typist1 is in the group before the recorder comes: it learns of the recorder from the
  // recorder's join request and answers it. 入力者2 joins later and is answered by the recorder.
  pid_t s1 = StartSim(
      2,
      {"--group", "B", "--name", "Typist1", "--lines", "3", "--seed", "1", "--join-wait", "2500"},
      log1);
  // Until its join request has reached the recorder's host (and found nobody there).
  ASSERT_TRUE(netns::WaitForUdpArrivals(Host(1).ns, 1, 10s)) << ReadFile(log1 + ".out");
  pid_t rec = StartRecorder({"--channel", "1", "--group", "B", "-o", cap}, out);
  ASSERT_TRUE(WaitForRecorder(out)) << ReadFile(out);
  pid_t s2 = StartSim(3,
                      {"--group", "B", "--name", "入力者2", "--lines", "3", "--seed", "2", "--text",
                       "一行目です\n二行目,カンマ入り\n三"},
                      log2);
  EXPECT_EQ(netns::Wait(s1, 60s), 0) << ReadFile(log1 + ".out");
  EXPECT_EQ(netns::Wait(s2, 60s), 0) << ReadFile(log2 + ".out");
  // Until the recorder has read everything that reached its sockets.
  netns::WaitForUdpDrained(rec, 10s);
  EXPECT_EQ(Interrupt(rec), 0) << ReadFile(out);

  const std::vector<Record> recs = netns::ReadCapRecords(cap);
  ASSERT_GT(recs.size(), 20u);

  // Header records first, for channel 1 (source 0.0.0.0) and group B.
  std::vector<std::string> header;
  for (const Record& r : recs)
    if (r.source == "0.0.0.0" && r.port == 2) header.push_back(r.payload);
  ASSERT_GE(header.size(), 16u);
  EXPECT_EQ(recs[0].source, "0.0.0.0");
  EXPECT_EQ(header[0].rfind("記録日=", 0), 0u);
  EXPECT_EQ(header[2], "モード=参加記録");
  EXPECT_NE(std::find(header.begin(), header.end(), "記録Ch=1 Ch"), header.end());
  EXPECT_NE(std::find(header.begin(), header.end(), "記録班=B 班"), header.end());

  // The recorder's own join request came back through its x22 listener.
  const auto own = From(recs, Host(1).address);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own[0].port, 6722);
  EXPECT_EQ(own[0].payload, Host(1).address + ",通信記録,Req,2");

  for (auto [host, log, name] :
       {std::tuple{2, log1, std::string("Typist1")}, std::tuple{3, log2, std::string("入力者2")}}) {
    const std::string me = Host(host).address;
    std::vector<Sent> expected = Expected(ReadSimLog(log));
    const std::vector<Record> got = From(recs, me);
    SCOPED_TRACE(me);
    ASSERT_FALSE(got.empty());
    if (host == 2) {
      // Its own join request went out before the recorder existed; from its answer to the
      // recorder's join request on, everything must be there.
      const std::string answer = me + "," + Host(1).address + "," + name + ",Ans";
      auto first = std::find_if(expected.begin(), expected.end(), [&](const Sent& s) {
        return s.port == 6718 && s.payload == answer;
      });
      ASSERT_NE(first, expected.end()) << "no member answer to the recorder";
      expected.erase(expected.begin(), first);
      EXPECT_EQ(got.front().port, 6718);
    } else {
      EXPECT_EQ(got.front().payload, me + "," + name + ",Req,2");
    }
    // Join traffic, typing updates and committed lines all came, each once, in the order sent.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].port, expected[i].port) << i;
      EXPECT_EQ(got[i].payload, expected[i].payload) << i;
    }
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Record& r) { return r.port == 6711; }),
              3);
    EXPECT_GT(std::count_if(got.begin(), got.end(), [](const Record& r) { return r.port == 6721; }),
              3);
    // Times follow the peer's send times: same gaps, within scheduling noise.
    for (std::size_t i = 1; i < got.size(); ++i) {
      EXPECT_GE(got[i].time, got[i - 1].time);
      const double drift = (got[i].time - got[0].time) - (expected[i].time - expected[0].time);
      EXPECT_LT(std::abs(drift), 0.1) << i;
    }
    // The participant list learned the member (the recorder reports each one it finds).
    EXPECT_NE(ReadFile(out).find("Member/Found/[01/"), std::string::npos);
    EXPECT_NE(ReadFile(out).find(name + "(" + me + ")"), std::string::npos) << ReadFile(out);
  }
  // The second typist's committed lines are exactly its text, the comma kept.
  std::vector<std::string> lines2;
  for (const Record& r : From(recs, Host(3).address))
    if (r.port == 6711) lines2.push_back(r.payload);
  EXPECT_EQ(lines2, (std::vector<std::string>{"一行目です", "二行目,カンマ入り", "三"}));
}

TEST_F(RecordLan, AllChannelsRecordsTwoChannelsAtOnce) {
  const std::string cap = File("all.cap"), out = File("rec.out");
  pid_t rec =
      StartRecorder({"--channel", "all", "--group", "B", "--seconds", "30", "-o", cap}, out);
  ASSERT_TRUE(WaitForRecorder(out)) << ReadFile(out);
  const std::string log1 = File("c1.log"), log3 = File("c3.log");
  pid_t s1 = StartSim(2, {"--group", "B", "--name", "Ch1", "--channel", "1", "--lines", "2"}, log1);
  pid_t s3 = StartSim(3, {"--group", "B", "--name", "Ch3", "--channel", "3", "--lines", "2"}, log3);
  EXPECT_EQ(netns::Wait(s1, 60s), 0);
  EXPECT_EQ(netns::Wait(s3, 60s), 0);
  // Until the recorder has read everything that reached its sockets.
  netns::WaitForUdpDrained(rec, 10s);
  EXPECT_EQ(Interrupt(rec), 0) << ReadFile(out);

  const auto recs = netns::ReadCapRecords(cap);
  std::vector<std::string> header;
  for (const Record& r : recs)
    if (r.port == 2) {
      EXPECT_EQ(r.source, "0.0.0.12");
      header.push_back(r.payload);
    }
  EXPECT_NE(std::find(header.begin(), header.end(), "記録Ch=ALL Ch"), header.end());
  for (auto [host, log, base] : {std::tuple{2, log1, 6700}, std::tuple{3, log3, 6900}}) {
    const auto expected = Expected(ReadSimLog(log));
    const auto got = From(recs, Host(host).address);
    ASSERT_EQ(got.size(), expected.size()) << Host(host).address;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].port, expected[i].port);
      EXPECT_EQ(got[i].payload, expected[i].payload);
    }
    EXPECT_EQ(
        std::count_if(got.begin(), got.end(), [&](const Record& r) { return r.port == base + 11; }),
        2);
  }
}

TEST_F(RecordLan, DatagramToTheLimitedBroadcastIsRecorded) {
  const std::string cap = File("bc.cap"), out = File("rec.out");
  pid_t rec = StartRecorder({"--channel", "1", "--group", "A", "--seconds", "20", "-o", cap}, out);
  ASSERT_TRUE(WaitForRecorder(out)) << ReadFile(out);
  {
    netns::Enter in(Host(4).ns);
    ASSERT_TRUE(in.ok());
    UdpSender sender(Host(4).address);
    ASSERT_TRUE(sender.status().ok()) << sender.status().message;
    ASSERT_TRUE(sender.SendTo("255.255.255.255", 6711, EncodeCp932("全体あて"), true).ok());
    ASSERT_TRUE(sender.SendTo(Host(1).broadcast, 6712, EncodeCp932("subnet"), true).ok());
  }
  // Until the recorder has read everything that reached its sockets.
  netns::WaitForUdpDrained(rec, 10s);
  EXPECT_EQ(Interrupt(rec), 0);
  const auto got = From(netns::ReadCapRecords(cap), Host(4).address);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].port, 6711);
  EXPECT_EQ(got[0].payload, "全体あて");
  EXPECT_EQ(got[1].port, 6712);
  EXPECT_EQ(got[1].payload, "subnet");
}

TEST_F(RecordLan, PortHeldByAnotherProgramFailsWithTheBindingMessageAndNoFile) {
  std::unique_ptr<UdpListener> holder;
  {
    netns::Enter in(Host(1).ns);
    ASSERT_TRUE(in.ok());
    UdpStatus st;
    holder = UdpListener::Open(Host(1).address, 6721, &st);
    ASSERT_TRUE(holder) << st.message;
  }
  const std::string cap = File("held.cap"), out = File("rec.out");
  pid_t rec = StartRecorder({"--channel", "1", "--group", "A", "--seconds", "5", "-o", cap}, out);
  const int rc = netns::Wait(rec, 20s);
  EXPECT_NE(rc, 0);
  EXPECT_GT(rc, 0);  // exited by itself
  EXPECT_FALSE(std::filesystem::exists(cap));
  const std::string text = ReadFile(out);
  // The last line is the one error line: the binding message with the port where it stopped.
  std::string last = text.substr(0, text.find_last_not_of('\n') + 1);
  last = last.substr(last.find_last_of('\n') + 1);
  EXPECT_EQ(last.rfind("scrivlog-cli: ネットワークに参加できません。", 0), 0u) << text;
  EXPECT_NE(last.find(":6721"), std::string::npos) << last;
}

TEST_F(RecordLan, SecondsLimitEndsTheRecordingAndForcesTheCapExtension) {
  const std::string out = File("rec.out");
  pid_t rec = StartRecorder(
      {"--channel", "12", "--group", "L", "--seconds", "0.5", "-o", File("x.txt")}, out);
  EXPECT_EQ(netns::Wait(rec, 20s), 0) << ReadFile(out);
  EXPECT_FALSE(std::filesystem::exists(File("x.txt")));
  const auto recs = netns::ReadCapRecords(File("x.cap"));
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs[0].source, "0.0.0.11");
  // The own join request on channel 12.
  EXPECT_TRUE(std::any_of(recs.begin(), recs.end(), [&](const Record& r) {
    return r.port == 7822 && r.payload == Host(1).address + ",通信記録,Req,12";
  }));
}

// Identical join requests sent by host 2 to the recorder's x22 port: `count` of them, `perMs`
// in each millisecond.
void SendJoinBurst(const netns::Host& from, const netns::Host& to, int count, int perMs) {
  netns::Enter in(from.ns);
  ASSERT_TRUE(in.ok());
  UdpSender sender(from.address);
  ASSERT_TRUE(sender.status().ok()) << sender.status().message;
  const std::string request = EncodeCp932(from.address + ",X,Req,1");
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (i % perMs == 0) {
      std::this_thread::sleep_until(next);
      next += 1ms;
    }
    ASSERT_TRUE(sender.SendTo(to.address, 6722, request, false).ok()) << i;
  }
}

std::size_t CountRecords(const std::vector<Record>& recs, const std::string& source, int port,
                         const std::string& payload) {
  return static_cast<std::size_t>(std::count_if(recs.begin(), recs.end(), [&](const Record& r) {
    return r.source == source && r.port == port && r.payload == payload;
  }));
}

// A burst of one host's join request: every one is recorded, the answer is not waited for
// inside intake (which made 100 requests add 5 s to the recording), and requests repeated
// before the scheduled answer went out share it.
TEST_F(RecordLan, BurstOfJoinRequestsIsRecordedWholeAndAnsweredOnce) {
  const std::string cap = File("burst.cap"), out = File("rec.out");
  netns::Receivers answers(lan_->lan());
  ASSERT_TRUE(answers.Listen(2, {6718}).ok());
  pid_t rec = StartRecorder({"--channel", "1", "--group", "A", "--seconds", "3", "-o", cap}, out);
  ASSERT_TRUE(WaitForRecorder(out)) << ReadFile(out);
  SendJoinBurst(Host(2), Host(1), 100, 1);  // 100 in 0.1 s
  // The recording ends at its 3 s (it used to take 5 s more); Wait kills it after the bound.
  EXPECT_EQ(netns::Wait(rec, 6s), 0) << ReadFile(out);
  const auto recs = netns::ReadCapRecords(cap);
  EXPECT_EQ(CountRecords(recs, Host(2).address, 6722, Host(2).address + ",X,Req,1"), 100u);
  std::size_t answered = 0;
  for (const netns::Received& r : answers.Collect(0, 300ms))
    if (r.datagram.payload ==
        EncodeCp932(Host(1).address + "," + Host(2).address + ",通信記録,Ans"))
      ++answered;
  EXPECT_GE(answered, 1u);
  EXPECT_LE(answered, 4u);  // one per 50 ms of the burst at most
}

// 50 000 join requests a second: SIGTERM still ends the recording at once, and each request
// that arrived before it is in the file.
TEST_F(RecordLan, FloodOfJoinRequestsDoesNotHoldTheStop) {
  const std::string cap = File("flood.cap"), out = File("rec.out");
  pid_t rec = StartRecorder({"--channel", "1", "--group", "A", "-o", cap}, out);
  ASSERT_TRUE(WaitForRecorder(out)) << ReadFile(out);
  constexpr int kCount = 50000;
  SendJoinBurst(Host(2), Host(1), kCount, 50);  // 1 s
  std::this_thread::sleep_for(300ms);
  kill(rec, SIGTERM);
  // It used to take hours; 20 s leave room for a loaded sanitizer build.
  EXPECT_EQ(netns::Wait(rec, 20s), 0) << ReadFile(out);
  const auto recs = netns::ReadCapRecords(cap);
  EXPECT_EQ(CountRecords(recs, Host(2).address, 6722, Host(2).address + ",X,Req,1"),
            static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace scriv
