// Linked recording on a namespace LAN: a master (scrivlog-cli control from host 1) drives two
// linked recorders (scrivlog-cli record --linked on hosts 2 and 3, each in a start folder of
// its own) while a mojiren-sim typist on host 4 types. Both recorders restart on go_Rec, mark on
// run_MARK_..., stop on go_Stop and save the same file name into their start folders on
// go_Save2; a hostile name writes nothing. The time from the word to the saved file is printed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "tests/netns/lan_helpers.h"
#include "tests/support/cli_run.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using netns::ReadFile;

// How often text occurs in a file.
std::size_t Count(const std::string& path, const std::string& text) {
  const std::string all = ReadFile(path);
  std::size_t n = 0;
  for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

bool WaitForCount(const std::string& path, const std::string& text, std::size_t n,
                  std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Count(path, text) < n) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class LinkedLan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    lan_ = std::make_unique<netns::TestLan>(4, 14, "linked");
    ASSERT_TRUE(lan_->ok()) << lan_->error();
  }
  const netns::Host& Host(int k) const { return lan_->host(k); }
  std::string Folder(int k) const { return lan_->File("start" + std::to_string(k)); }
  std::string Out(int k) const { return lan_->File("rec" + std::to_string(k) + ".out"); }

  // A linked recorder on host k whose start folder (working folder) is Folder(k).
  pid_t StartLinked(int k) {
    std::filesystem::create_directories(Folder(k));
    return lan_->Spawn(k,
                       {"/usr/bin/env", "-C", Folder(k), scriv::test::CliPath(), "record",
                        "--address", Host(k).address, "--channel", "1", "--group", "A", "--linked",
                        "--verbose", "-o", Folder(k) + "/end.cap"},
                       Out(k));
  }
  // The master's word, sent from host 1; returns when it has gone out.
  void Send(const std::string& word) {
    const std::string out = lan_->File("control.out");
    pid_t p = lan_->Spawn(
        1, {scriv::test::CliPath(), "control", word, "--address", Host(1).address}, out);
    ASSERT_EQ(netns::Wait(p, 10s), 0) << word << ": " << ReadFile(out);
  }

  std::unique_ptr<netns::TestLan> lan_;
};

TEST_F(LinkedLan, AMasterDrivesTwoLinkedRecordersToTheSameFile) {
  pid_t r2 = StartLinked(2), r3 = StartLinked(3);
  for (int k : {2, 3})
    ASSERT_TRUE(netns::WaitForText(Out(k), "◆記録を開始します。", 5s)) << ReadFile(Out(k));

  // go_Rec: each clears (no question: its file name is the placeholder) and records anew.
  Send("go_Rec");
  for (int k : {2, 3})
    ASSERT_TRUE(WaitForCount(Out(k), "◆記録を開始します。", 2, 5s)) << ReadFile(Out(k));

  const std::string simLog = lan_->File("sim.log");
  pid_t sim = lan_->StartSim(MOJIREN_SIM, 4,
                             {"--group", "A", "--name", "入力者", "--rate", "200", "--join-wait",
                              "300", "--linger", "200", "--text", "一行目\n二行目,カンマ"},
                             simLog);
  ASSERT_EQ(netns::Wait(sim, 60s), 0) << ReadFile(simLog + ".out");
  Send("run_MARK_0,◆この部分に注目！");
  Send("run_MARK_end");
  Send("go_Stop");
  for (int k : {2, 3})
    ASSERT_TRUE(WaitForCount(Out(k), "◆停止しました。", 1, 5s)) << ReadFile(Out(k));

  // go_Save2: each recorder reports how long after the datagram's arrival the word had run
  // (the saved file written); the test also sees the files appear.
  Send("go_Save2,linked.cap");
  for (int k : {2, 3}) {
    const std::string file = Folder(k) + "/linked.cap";
    ASSERT_TRUE(netns::WaitForText(Out(k), "linked: go_Save2, acted on", 5s)) << ReadFile(Out(k));
    ASSERT_TRUE(std::filesystem::exists(file)) << ReadFile(Out(k));
    const std::string out = ReadFile(Out(k));
    const std::size_t at = out.find("linked: go_Save2, acted on ");
    const double ms = std::stod(out.substr(at + std::string("linked: go_Save2, acted on ").size()));
    std::cout << "[ linked  ] host " << k << ": go_Save2 acted on " << ms
              << " ms after its arrival\n";
    RecordProperty("save2_latency_ms_host" + std::to_string(k), std::to_string(ms));
  }

  // A name outside the start folder: refused with an error line, nothing written.
  Send("go_Save2,../x.cap");
  for (int k : {2, 3})
    EXPECT_TRUE(netns::WaitForText(Out(k), "開始フォルダ外のファイル名のため実行しません。", 5s))
        << ReadFile(Out(k));
  EXPECT_FALSE(std::filesystem::exists(lan_->File("x.cap")));

  for (pid_t r : {r2, r3}) {
    kill(r, SIGINT);
    EXPECT_EQ(netns::Wait(r, 20s), 0);
  }
  // Every word's act-on time as the recorders reported it: the slowest, for the report.
  for (int k : {2, 3}) {
    const std::string out = ReadFile(Out(k));
    const std::string tag = " acted on ";
    double slowest = 0;
    std::string which;
    std::size_t words = 0;
    for (std::size_t at = out.find("linked: "); at != std::string::npos;
         at = out.find("linked: ", at + 1)) {
      const std::size_t on = out.find(tag, at);
      if (on == std::string::npos) break;
      const double ms = std::stod(out.substr(on + tag.size()));
      ++words;
      if (ms > slowest) {
        slowest = ms;
        which = out.substr(at + 8, on - at - 8);
      }
    }
    EXPECT_GE(words, 6u);
    std::cout << "[ linked  ] host " << k << ": " << words << " words, the slowest " << which
              << " acted on " << slowest << " ms after its arrival\n";
  }

  // Both files hold the typist's committed lines and the mark, each once.
  std::vector<std::vector<std::string>> lines;
  for (int k : {2, 3}) {
    SCOPED_TRACE(k);
    const auto recs = netns::ReadCapRecords(Folder(k) + "/linked.cap");
    std::vector<std::string> committed;
    int begins = 0, ends = 0;
    for (const auto& r : recs) {
      if (r.source == Host(4).address && r.port == 6711) committed.push_back(r.payload);
      if (r.source == "0.0.0.0" && r.payload == "◆この部分に注目！") {
        begins += r.port == 0;
        ends += r.port == 1;
      }
    }
    EXPECT_EQ(committed, (std::vector<std::string>{"一行目", "二行目,カンマ"}));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    // The recording was made after go_Rec: it begins with its header records.
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.front().payload.rfind("記録日=", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(Folder(k) + "/end.cap"));
    lines.push_back(committed);
  }
  EXPECT_EQ(lines[0], lines[1]);
}

// An unknown word is refused before anything is sent.
TEST_F(LinkedLan, ControlRefusesAWordOutsideTheTable) {
  const std::string out = lan_->File("bad.out");
  pid_t p = lan_->Spawn(
      1, {scriv::test::CliPath(), "control", "go_Nothing", "--address", Host(1).address}, out);
  EXPECT_EQ(netns::Wait(p, 10s), 2) << ReadFile(out);
  EXPECT_NE(ReadFile(out).find("not a linked-control word"), std::string::npos);
}

}  // namespace
}  // namespace scriv
