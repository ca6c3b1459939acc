// scrivlog-cli replay end to end: a capture log replayed from one host of a namespace LAN into
// listeners on two others, in each send mode; payloads, ports, addresses and timing checked.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <deque>
#include <map>
#include <regex>
#include <thread>

#include "core/cap_file.h"
#include "core/codec.h"
#include "net/udp.h"
#include "tests/support/cli_run.h"
#include "tests/netns/lan_helpers.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;
using test::RunCli;
using test::TempDir;

#define SKIP_WITHOUT_NETNS()                                                      \
  do {                                                                            \
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)

struct Got {
  std::string host;         // receiver address
  std::string from;         // sender address
  int port;                 // local port it arrived on
  std::string destination;  // own address, directed or limited broadcast
  std::string text;         // decoded from code page 932
  std::int64_t arrivalNs;
  bool operator<(const Got& o) const {
    return std::tie(host, port, text, destination) <
           std::tie(o.host, o.port, o.text, o.destination);
  }
};

// Two receivers (hosts 2 and 3) listening on their own addresses, a sender on host 1.
class ReplayLan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!netns::UnavailableReason().empty()) return;
    lan_ = std::make_unique<netns::Lan>(3);
    ASSERT_TRUE(lan_->ok()) << lan_->error();
    rx_ = std::make_unique<netns::Receivers>(*lan_);
    for (int k : {2, 3}) {
      const UdpStatus st = rx_->Listen(k, {6711, 6721, 6722});
      ASSERT_TRUE(st.ok()) << st.message;
    }
  }
  std::string Cap(const std::vector<std::string>& lines) {
    return SaveCapFile({lines.begin(), lines.end()}, tmp_.file("in.cap"));
  }
  // Runs scrivlog-cli replay on host 1; returns its exit status and combined output.
  int Replay(std::vector<std::string> args, std::string& output,
             std::chrono::milliseconds timeout = 15s) {
    args.insert(args.begin(), {scriv::test::CliPath(), "replay"});
    const std::string out = tmp_.file("out.txt");
    const pid_t pid = netns::Spawn(lan_->host(1).ns, args, out);
    EXPECT_GT(pid, 0);
    const int rc = netns::Wait(pid, timeout);
    output = test::ReadBytes(out);
    return rc;
  }
  std::vector<Got> Collect(std::size_t atLeast = 0, std::chrono::milliseconds wait = 300ms) {
    std::vector<Got> got;
    for (const netns::Received& r : rx_->Collect(atLeast, wait)) {
      const UdpDatagram& d = r.datagram;
      got.push_back({r.hostAddress, d.senderAddress, d.localPort, d.destinationAddress,
                     DecodeCp932(d.payload), d.arrival.time_since_epoch() / 1ns});
    }
    return got;
  }
  static std::int64_t StartNs(const std::string& output) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex("start_ns=(-?[0-9]+)"))) return 0;
    return std::stoll(m[1]);
  }

  TempDir tmp_;
  std::unique_ptr<netns::Lan> lan_;
  std::unique_ptr<netns::Receivers> rx_;
};

TEST_F(ReplayLan, EachSendModeDeliversEveryRecordOnTime) {
  SKIP_WITHOUT_NETNS();
  const std::string input = Cap({
      "0.300,10.77.1.2,6711,こんにちは@[CM]@世界",
      "0.600,10.77.1.3,6722,10.77.1.3,name3,0,1",  // member announcement: not replayed by default
      "0.900,10.77.1.3,6721,10.77.1.3,typing",
      "1.200,10.77.1.2,6711,last",
  });
  const std::map<std::string, double> recordTime = {{"こんにちは,世界", 0.3},
                                                    {"10.77.1.3,typing", 0.9},
                                                    {"10.77.1.1,typing", 0.9},
                                                    {"last", 1.2}};
  struct Case {
    const char* mode;
    std::string destination;  // empty: each receiver's own address
    int sends;                // datagrams the sender counts
  };
  for (const Case& c : {Case{"individual", "", 7}, Case{"all", "10.77.1.255", 4},
                        Case{"limited", "255.255.255.255", 4}}) {
    SCOPED_TRACE(c.mode);
    rx_->Clear();
    std::string output;
    ASSERT_EQ(Replay({tmp_.file("in.cap"), "--address", "10.77.1.1", "--mode", c.mode, "--stats"},
                     output),
              0)
        << output;
    EXPECT_NE(
        output.find("end of data, " + std::to_string(c.sends) + " datagrams sent, 0 send errors"),
        std::string::npos)
        << output;
    const std::int64_t start = StartNs(output);
    ASSERT_NE(start, 0) << output;
    auto got = Collect(7);
    std::sort(got.begin(), got.end());

    std::vector<Got> want;
    for (const std::string host : {"10.77.1.2", "10.77.1.3"}) {
      const std::string dest = c.destination.empty() ? host : c.destination;
      want.push_back({host, "10.77.1.1", 6711, dest, "last", 0});
      want.push_back({host, "10.77.1.1", 6711, dest, "こんにちは,世界", 0});
      want.push_back({host, "10.77.1.1", 6721, dest, "10.77.1.3,typing", 0});
    }
    // The own-screen echo goes to the typist's address whatever the mode.
    want.push_back({"10.77.1.3", "10.77.1.1", 6721, "10.77.1.3", "10.77.1.1,typing", 0});
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].host, want[i].host);
      EXPECT_EQ(got[i].from, want[i].from);
      EXPECT_EQ(got[i].port, want[i].port);
      EXPECT_EQ(got[i].destination, want[i].destination);
      EXPECT_EQ(got[i].text, want[i].text);
      const double late =
          static_cast<double>(got[i].arrivalNs - start) / 1e9 - recordTime.at(got[i].text);
      EXPECT_GE(late, -0.001) << got[i].text;
      EXPECT_LT(late, 0.100) << got[i].text;
    }
  }
}

TEST_F(ReplayLan, ForwardingMapRewritesSourcesAndSendsGroupComposition) {
  SKIP_WITHOUT_NETNS();
  Cap({"0.100,192.168.0.10,6721,192.168.0.10,hello",
       "0.200,192.168.0.1,6722,192.168.0.1,name1,0,1"});
  test::WriteBytes(tmp_.file("map.txt"),
                   "# recorded=now\n192.168.0.1=10.77.1.3\n192.168.0.10 = 10.77.1.2 (=name1)\n");
  std::string output;
  ASSERT_EQ(Replay({tmp_.file("in.cap"), "--address", "10.77.1.1", "--mode", "individual", "--fwd",
                    tmp_.file("map.txt")},
                   output),
            0)
      << output;
  auto got = Collect(5);
  std::sort(got.begin(), got.end());
  std::vector<std::tuple<std::string, int, std::string>> seen;
  for (const Got& g : got) seen.emplace_back(g.host, g.port, g.text);
  const std::vector<std::tuple<std::string, int, std::string>> want = {
      {"10.77.1.2", 6721, "10.77.1.1,hello"},  // own-screen echo to the forwarded typist
      {"10.77.1.2", 6721, "10.77.1.2,hello"}, {"10.77.1.2", 6722, "10.77.1.3,name1,0,1"},
      {"10.77.1.3", 6721, "10.77.1.2,hello"}, {"10.77.1.3", 6722, "10.77.1.3,name1,0,1"},
  };
  EXPECT_EQ(seen, want);
}

TEST_F(ReplayLan, InterruptStopsCleanlyBetweenRecords) {
  SKIP_WITHOUT_NETNS();
  Cap({"0.200,10.77.1.2,6711,first", "30.0,10.77.1.2,6711,second"});
  std::vector<std::string> args{scriv::test::CliPath(), "replay", tmp_.file("in.cap"), "--address",
                                "10.77.1.1"};
  const pid_t pid = netns::Spawn(lan_->host(1).ns, args, tmp_.file("out.txt"));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Collect(2, 5s).size(), 2u);  // "first" on both receivers
  const auto t0 = std::chrono::steady_clock::now();
  kill(pid, SIGINT);
  EXPECT_EQ(netns::Wait(pid, 5s), 130);  // the shell's code for SIGINT, so scripts can tell
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_NE(test::ReadBytes(tmp_.file("out.txt")).find("replay: stopped, 1 datagrams sent"),
            std::string::npos);
  EXPECT_EQ(Collect(0, 200ms).size(), 2u);
}

TEST(ReplayCli, BadInputIsOneLineAndNonZero) {
  TempDir tmp;
  const std::string cap = SaveCapFile({"0.500,127.0.0.1,6711,x"}, tmp.file("in.cap"));
  test::WriteBytes(tmp.file("bad.map"), "no equals sign here\n");
  const std::vector<std::vector<std::string>> cases = {
      {tmp.file("missing.cap"), "--address", "127.0.0.1"},
      {cap},  // no --address
      {cap, "--address", "127.0.0.1", "--mode", "sideways"},
      {cap, "--address", "127.0.0.1", "--speed", "0"},
      {cap, "--address", "127.0.0.1", "--speed", "201"},
      {cap, "--address", "not-an-address"},
      {cap, "--address", "192.0.2.77"},  // not an address of this machine
      {cap, "--address", "127.0.0.1", "--from", "99"},
      {cap, "--address", "127.0.0.1", "--select-ch", "13"},
      {cap, "--address", "127.0.0.1", "--fwd", tmp.file("bad.map")},
      {cap, "--address", "127.0.0.1", "--fwd", tmp.file("missing.map")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"replay"};
    args.insert(args.end(), c.begin(), c.end());
    const auto r = RunCli(args);
    std::string joined;
    for (const auto& a : c) joined += a + " ";
    EXPECT_NE(r.exitCode, 0) << joined;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << joined;
  }
}

}  // namespace
}  // namespace scriv
