// The whole user path on a namespace LAN: two mojiren-sim typists (hosts 2 and 3) type for a
// few seconds while `scrivlog-cli record` on host 1 records them; then `scrivlog-cli replay`
// sends that recording from host 1 into plain receivers on every host, once per send mode.
// Each datagram the send table calls for must arrive exactly once, with its code page 932
// bytes, its port and its destination, at its recorded time (relative to the first one,
// scaled by the speed) within 100 ms; nothing else may arrive.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "core/codec.h"
#include "tests/netns/lan_helpers.h"
#include "tests/support/cli_run.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

// Arrival time against recorded time: a busy 2-core machine with sanitizers stays well inside.
constexpr double kToleranceSeconds = 0.100;
constexpr int kHosts = 4;  // 1 recorder and replayer, 2 and 3 typists, 4 a bystander
const std::vector<int> kPorts = {6711, 6718, 6721, 6722, 6723, 6724};

struct Recording {
  bool ok = false;
  std::string cap;
  std::vector<netns::CapRecord> records;
};

// One datagram a receiver must get: on which host, port and destination, which bytes, and
// the record time it belongs to.
struct Want {
  int host;
  int port;
  std::string destination;
  std::string bytes;
  bool operator<(const Want& o) const {
    return std::tie(host, port, destination, bytes) <
           std::tie(o.host, o.port, o.destination, o.bytes);
  }
};

struct Mode {
  const char* name;
  int speed;
  bool ignoreAddGroup;
};

class RecordReplayLan : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    recording_.reset();
    lan_.reset();
  }
  void SetUp() override {
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    if (!lan_) lan_ = std::make_unique<netns::TestLan>(kHosts, 8, "recplay");
    ASSERT_TRUE(lan_->ok()) << lan_->error();
  }
  static const netns::Host& Host(int k) { return lan_->host(k); }

  // Records once for the whole suite; the first test to need it records (and reports).
  static const Recording& Recorded() {
    if (!recording_) {
      recording_ = std::make_unique<Recording>();
      Record(*recording_);
    }
    return *recording_;
  }

  static void Record(Recording& r) {
    r.cap = lan_->File("session.cap");
    const std::string out = lan_->File("record.out");
    const pid_t rec = lan_->Spawn(1,
                                  {scriv::test::CliPath(), "record", "--address", Host(1).address,
                                   "--channel", "1", "--group", "C", "--verbose", "-o", r.cap},
                                  out);
    ASSERT_GT(rec, 0);
    ASSERT_TRUE(netns::WaitForText(out, "◆記録を開始します。", 10s, rec)) << netns::ReadFile(out);
    // Lines with a comma and with characters whose second code page 932 byte is 0x5C (表, ソ),
    // an NEC special character (①) and a full-width tilde.
    const std::vector<std::tuple<int, std::string, std::string>> typists = {
        {2, "入力者甲", "表示ソフトの①番,確認\n～以上です"},
        {3, "Typist3", "字幕、ソース表示\n次へ"},
    };
    std::vector<pid_t> sims;
    for (const auto& [k, name, text] : typists) {
      sims.push_back(lan_->StartSim(
          MOJIREN_SIM, k,
          {"--channel", "1", "--group", "C", "--name", name, "--text", text, "--rate", "12",
           "--seed", std::to_string(k), "--join-wait", "500", "--linger", "300"},
          lan_->File("sim" + std::to_string(k) + ".log")));
      // Until its join request has gone out.
      ASSERT_TRUE(netns::WaitForUdpSent(sims.back(), 1, 10s))
          << netns::ReadFile(lan_->File("sim" + std::to_string(k) + ".log.out"));
    }
    for (std::size_t i = 0; i < sims.size(); ++i)
      ASSERT_EQ(netns::Wait(sims[i], 60s), 0)
          << netns::ReadFile(lan_->File("sim" + std::to_string(i + 2) + ".log.out"));
    // Until the recorder has read everything that reached its sockets.
    netns::WaitForUdpDrained(rec, 10s);
    kill(rec, SIGINT);
    ASSERT_EQ(netns::Wait(rec, 20s), 0) << netns::ReadFile(out);
    r.records = netns::ReadCapRecords(r.cap);
    // The session is there: each typist's committed lines, in the order typed.
    for (const auto& [k, name, text] : typists) {
      std::vector<std::string> lines;
      for (const auto& rec2 : r.records)
        if (rec2.source == Host(k).address && rec2.port == 6711) lines.push_back(rec2.payload);
      std::vector<std::string> typed;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) typed.push_back(line);
      ASSERT_EQ(lines, typed) << Host(k).address;
    }
    r.ok = true;
  }

  // What the replay of `records` must deliver to the receivers on every host, and how many
  // datagrams it sends: the send table of the replay, taken record by record.
  static std::multimap<Want, double> Expected(const std::vector<netns::CapRecord>& records,
                                              const Mode& mode, std::size_t* sends) {
    // The typist list: every real source in order of first appearance, a member announcement
    // counting for the address it announces.
    std::vector<std::string> typists;
    for (const auto& r : records) {
      if (r.source.rfind("0.0.", 0) == 0) continue;
      const int x = r.port % 100;
      const std::string s =
          (x == 22 || x == 18) ? r.payload.substr(0, r.payload.find(',')) : r.source;
      if (std::find(typists.begin(), typists.end(), s) == typists.end()) typists.push_back(s);
    }
    auto hostOf = [](const std::string& address) {
      for (int k = 1; k <= kHosts; ++k)
        if (Host(k).address == address) return k;
      return 0;
    };
    for (const auto& t : typists) EXPECT_NE(hostOf(t), 0) << "a source that is no host: " << t;

    std::multimap<Want, double> want;
    *sends = 0;
    const std::string mode1 = mode.name;
    for (const auto& r : records) {
      const int x = r.port % 100;
      if (r.port < 4001) continue;  // header records and the like are never sent
      if (mode.ignoreAddGroup && (x == 22 || x == 18 || x == 24)) continue;
      const std::string bytes = EncodeCp932(r.payload);
      if (mode1 == "individual") {
        for (const auto& t : typists) {
          ++*sends;
          want.emplace(Want{hostOf(t), r.port, t, bytes}, r.time);
        }
      } else {
        ++*sends;
        const std::string dest = mode1 == "all" ? Host(1).broadcast : "255.255.255.255";
        for (int k = 1; k <= kHosts; ++k) want.emplace(Want{k, r.port, dest, bytes}, r.time);
      }
      if (x == 21) {  // own-screen echo: own address and the text, to the typist, whatever the mode
        const auto comma = r.payload.find(',');
        const std::string typist = r.payload.substr(0, comma);
        const std::string text = comma == std::string::npos ? "" : r.payload.substr(comma + 1);
        ++*sends;
        want.emplace(
            Want{hostOf(typist), r.port, typist, EncodeCp932(Host(1).address + "," + text)},
            r.time);
      }
    }
    return want;
  }

  void ReplayAndCheck(const Mode& mode) {
    const Recording& rec = Recorded();
    ASSERT_TRUE(rec.ok) << "the recording failed (see the first test)";
    std::size_t sends = 0;
    const std::multimap<Want, double> want = Expected(rec.records, mode, &sends);
    ASSERT_GT(want.size(), 40u);

    netns::Receivers rx(lan_->lan());
    for (int k = 1; k <= kHosts; ++k) {
      const UdpStatus st = rx.Listen(k, kPorts);
      ASSERT_TRUE(st.ok()) << st.message;
    }
    const std::string out = lan_->File(std::string("replay-") + mode.name + ".out");
    const pid_t pid =
        lan_->Spawn(1,
                    {scriv::test::CliPath(), "replay", rec.cap, "--address", Host(1).address,
                     "--mode", mode.name, "--speed", std::to_string(mode.speed),
                     "--ignore-add-group", mode.ignoreAddGroup ? "yes" : "no", "--quiet"},
                    out);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(netns::Wait(pid, 60s), 0) << netns::ReadFile(out);
    // Everything was sent when the replay ended; the receivers' threads have queued it.
    rx.Collect(want.size(), 3s);
    const std::vector<netns::Received>& got = rx.Collect(0, 300ms);
    EXPECT_EQ(netns::ReadFile(out), "");  // no send error lines

    std::multimap<Want, std::int64_t> have;
    for (const netns::Received& r : got) {
      EXPECT_EQ(r.datagram.senderAddress, Host(1).address);
      have.emplace(
          Want{r.host, r.datagram.localPort, r.datagram.destinationAddress, r.datagram.payload},
          r.datagram.arrival.time_since_epoch() / 1ns);
    }
    // Same datagrams, each as often as the table says.
    std::set<Want> keys;
    for (const auto& [w, t] : want) keys.insert(w);
    for (const auto& [w, t] : have) keys.insert(w);
    int mismatches = 0;
    for (const Want& w : keys) {
      const auto n = want.count(w), m = have.count(w);
      if (n != m && ++mismatches <= 10)
        ADD_FAILURE() << "host " << w.host << " port " << w.port << " to " << w.destination << " \""
                      << DecodeCp932(w.bytes) << "\": expected " << n << ", got " << m;
    }
    ASSERT_EQ(mismatches, 0) << "of " << want.size() << " expected, " << have.size()
                             << " received; " << sends << " sends";

    // Times: each arrival, relative to the first, against its record time relative to the
    // first record's, divided by the speed.
    std::int64_t firstArrival = INT64_MAX;
    double firstTime = 1e300;
    for (const auto& [w, t] : have) firstArrival = std::min(firstArrival, t);
    for (const auto& [w, t] : want) firstTime = std::min(firstTime, t);
    double worst = 0;
    for (const Want& w : keys) {
      std::vector<double> times;
      std::vector<std::int64_t> arrivals;
      for (auto [it, end] = want.equal_range(w); it != end; ++it) times.push_back(it->second);
      for (auto [it, end] = have.equal_range(w); it != end; ++it) arrivals.push_back(it->second);
      std::sort(times.begin(), times.end());
      std::sort(arrivals.begin(), arrivals.end());
      for (std::size_t i = 0; i < times.size(); ++i) {
        const double expected = (times[i] - firstTime) * 100.0 / mode.speed;
        const double actual = static_cast<double>(arrivals[i] - firstArrival) / 1e9;
        worst = std::max(worst, std::abs(actual - expected));
        EXPECT_LT(std::abs(actual - expected), kToleranceSeconds)
            << "host " << w.host << " port " << w.port << " \"" << DecodeCp932(w.bytes)
            << "\" recorded at " << times[i];
      }
    }
    RecordProperty("worst_timing_error_ms", static_cast<int>(worst * 1000));
    std::printf("%s: %zu datagrams received, %zu sends, worst timing error %.1f ms\n", mode.name,
                have.size(), sends, worst * 1000);
  }

  static std::unique_ptr<netns::TestLan> lan_;
  static std::unique_ptr<Recording> recording_;
};

std::unique_ptr<netns::TestLan> RecordReplayLan::lan_;
std::unique_ptr<Recording> RecordReplayLan::recording_;

// Individual mode sends each record to every source of the recording (the typists and the
// recorder, whose own join request came back); membership traffic is replayed too here.
TEST_F(RecordReplayLan, IndividualModeAtRecordedSpeed) {
  ReplayAndCheck({"individual", 100, false});
}
// Directed broadcast, twice as fast, membership traffic left out.
TEST_F(RecordReplayLan, AllModeAtDoubleSpeed) { ReplayAndCheck({"all", 200, true}); }
// Limited broadcast 255.255.255.255, twice as fast.
TEST_F(RecordReplayLan, LimitedModeAtDoubleSpeed) { ReplayAndCheck({"limited", 200, true}); }

}  // namespace
}  // namespace scriv
