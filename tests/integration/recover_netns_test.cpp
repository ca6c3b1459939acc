// A recording killed outright (kill -9) at a random moment while two mojiren-sim typists type:
// scrivlog-cli recover must give back, byte for byte, every record the recorder took more
// than 200 ms before the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "core/cap_file.h"
#include "core/codec.h"
#include "tests/support/cli_run.h"
#include "tests/netns/lan_helpers.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using netns::ReadFile;

// HOME for this test's programs: their data folder is HOME/Documents/Scrivlog.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    if (const char* h = std::getenv("HOME")) old_ = h;
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = c;
    std::filesystem::create_directories(home + "/Documents/Scrivlog");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ~ScopedHome() {
    if (old_)
      ::setenv("HOME", old_->c_str(), 1);
    else
      ::unsetenv("HOME");
    if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
  }

 private:
  std::optional<std::string> old_, oldConfig_;
};

TEST(RecoverLan, KilledRecorderIsRecoveredWithEveryRecordOlderThan200Ms) {
  if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  netns::TestLan lan(4, 11, "recover");
  ASSERT_TRUE(lan.ok()) << lan.error();
  const std::string home = lan.File("home"), data = home + "/Documents/Scrivlog";
  ScopedHome scopedHome(home);

  std::random_device seed;
  std::mt19937 rng(seed());
  const auto killAfter =
      std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 3000)(rng));
  SCOPED_TRACE("killed " + std::to_string(killAfter.count()) + " ms into the typing");

  // A receiver on host 4 sees each typist's join request (a broadcast) the moment the recorder
  // does: the typist's log times are counted from its start, and this fixes that start.
  netns::Receivers joins(lan.lan());
  ASSERT_TRUE(joins.Listen(4, {6722}).ok());

  const std::string out = lan.File("rec.out");
  const pid_t rec =
      lan.Spawn(1,
                {scriv::test::CliPath(), "record", "--address", lan.host(1).address, "--channel",
                 "1", "--group", "B", "--verbose", "-o", lan.File("never.cap")},
                out);
  ASSERT_TRUE(netns::WaitForText(out, "◆記録を開始します。", 4s, rec)) << ReadFile(out);

  struct Typist {
    int host;
    std::string log;
    Clock::time_point start;
    pid_t pid = -1;
  };
  std::vector<Typist> typists{{2, lan.File("t2.log"), {}}, {3, lan.File("t3.log"), {}}};
  for (Typist& t : typists) {
    joins.Clear();
    t.pid = lan.StartSim(MOJIREN_SIM, t.host,
                         {"--group", "B", "--name", "T" + std::to_string(t.host), "--rate", "60",
                          "--lines", "100", "--seed", std::to_string(t.host), "--join-wait", "300"},
                         t.log);
    const std::string me = lan.host(t.host).address;
    const netns::Received* join = nullptr;
    for (const auto until = Clock::now() + 5s; !join && Clock::now() < until;) {
      const auto& got = joins.Collect(0, 20ms);
      for (const netns::Received& d : got)
        if (d.datagram.senderAddress == me) {
          join = &d;
          break;
        }
    }
    ASSERT_NE(join, nullptr) << "no join request from " << me;
    t.start = join->datagram.arrival;  // minus the log time of the request, below
  }
  std::this_thread::sleep_for(300ms + killAfter);
  const Clock::time_point killedAt = Clock::now();
  ASSERT_EQ(::kill(rec, SIGKILL), 0);
  EXPECT_EQ(netns::Wait(rec, 5s), -1);  // ended by a signal
  EXPECT_FALSE(std::filesystem::exists(lan.File("never.cap")));

  // The journal is there, and recover finds it.
  const test::CliResult list = test::RunCli({"recover", "--list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find(data + "/Scrivlog_journal_"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("_" + std::to_string(rec) + ".journal"), std::string::npos) << list.out;
  const std::string recovered = lan.File("recovered.cap");
  const test::CliResult r = test::RunCli({"recover", "-o", recovered});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("wrote " + recovered), std::string::npos) << r.err;
  EXPECT_TRUE(test::RunCli({"recover", "--list"}).out.empty());  // the journal went with it

  // Byte for byte what the recorder's save writes for those records.
  const std::string bytes = ReadFile(recovered);
  const LineStore lines = ReadCapFile(recovered);
  ASSERT_GT(lines.size(), 16u);  // the header records at least
  EXPECT_EQ(ReadFile(SaveCapFile(lines, lan.File("resaved.cap"))), bytes);
  const std::vector<netns::CapRecord> recs = netns::ReadCapRecords(recovered);

  for (Typist& t : typists) {
    const std::string me = lan.host(t.host).address;
    SCOPED_TRACE(me);
    // Stop the typist: its log is complete once it has ended.
    ::kill(t.pid, SIGINT);
    EXPECT_GE(netns::Wait(t.pid, 20s), 0);
    const std::vector<netns::SimSent> sent = netns::ReadSimLog(t.log);
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent.front().port, 6722);
    const Clock::time_point start = t.start - std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(sent.front().time));
    std::vector<netns::SimSent> expected;
    std::size_t mustHave = 0;
    for (const netns::SimSent& s : sent) {
      if (s.to != lan.host(1).address && s.to != lan.host(1).broadcast && s.to != "255.255.255.255")
        continue;
      expected.push_back(s);
      const auto at = start + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(s.time));
      if (at < killedAt - 200ms) mustHave = expected.size();
    }
    std::vector<netns::CapRecord> got;
    for (const auto& rc : recs)
      if (rc.source == me) got.push_back(rc);
    // What was recovered is what was sent, in order, each once; nothing older than 200 ms is
    // missing.
    ASSERT_GE(got.size(), mustHave) << "expected " << expected.size() << " in all";
    ASSERT_LE(got.size(), expected.size());
    EXPECT_GT(mustHave, 5u);
    std::printf("%s: %zu sent to the recorder, %zu older than 200 ms at the kill, %zu recovered\n",
                me.c_str(), expected.size(), mustHave, got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].port, expected[i].port) << i;
      EXPECT_EQ(got[i].payload, expected[i].payload) << i;
    }
  }
}

}  // namespace
}  // namespace scriv
