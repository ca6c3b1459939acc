// The recorder assembled without any window, as scrivlog-cli drives it: a recording made from
// datagrams handed in as the listener set hands them, from a capture thread, and from real
// sockets on a namespace LAN, saved and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "core/cap_file.h"
#include "core/capture_log.h"
#include "core/record_text.h"
#include "core/codec.h"
#include "net/udp.h"
#include "session/recorder_session.h"
#include "tests/net/net_fakes.h"
#include "tests/netns/netns.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/temp_dir.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

struct Record {
  std::string source;
  int port = 0;
  std::string payload;
};

std::vector<Record> Records(const LineStore& lines) {
  std::vector<Record> out;
  for (const std::string_view line : lines) {
    Record r;
    double t = 0;
    EXPECT_TRUE(ParseCaptureRecord(line, t, r.source, r.port, r.payload)) << line;
    out.push_back(std::move(r));
  }
  return out;
}

RecordingConfig TestConfig(const test::TempDir& dir) {
  RecordingConfig config;
  config.dataFolder = dir.path().string();
  config.autoSaveAtStop = false;
  config.journal = true;
  return config;
}

// Saves as scrivlog-cli does and reads the file back.
LineStore SaveAndRead(RecorderSession& session, const std::string& path) {
  session.recording().setSaveFileName(path);
  session.recording().SaveRecording(false);
  return ReadCapFile(path);
}

// No address selected ("【通信OFF】"): nothing arrives by itself, and what is handed in the way
// the listener set hands it on is recorded after the header records.
TEST(RecorderSession, RecordsWithoutAWindowAndSavesWhatItGot) {
  test::TempDir dir;
  test::RecordingPrompt prompt{true};
  test::FakeSink sink;
  RecorderServices services;
  services.sink = &sink;
  RecorderSession session(prompt, services, TestConfig(dir));
  EXPECT_EQ(session.directCapture(), nullptr);
  session.participation().setReady(true);

  session.recording().StartRecording();
  ASSERT_TRUE(session.log().recording());
  EXPECT_EQ(sink.name, (RecordingName{RecordingName::Kind::Untitled, {}}));
  EXPECT_EQ(session.currentFileName(), kUntitled);
  ASSERT_NE(session.recording().journal(), nullptr);  // the crash journal runs in the data folder
  const std::size_t header = session.log().size();
  ASSERT_GE(header, 10u);

  EXPECT_EQ(session.DispatchWaiting(), 0u);  // the quiet path: nothing bound, nothing queued
  session.participation().OnChannelDatagram(EncodeCp932("10.0.0.9,漢字の行"), "10.0.0.9", 6721);
  session.participation().OnSoranoDatagram(EncodeCp932("字幕"), "10.0.0.8");
  session.recording().StopRecording();
  EXPECT_FALSE(session.log().recording());

  const LineStore saved = SaveAndRead(session, dir.file("out.cap"));
  EXPECT_EQ(session.recording().journal(), nullptr);  // saved: its journal is gone
  const std::vector<Record> r = Records(saved);
  ASSERT_EQ(r.size(), header + 2);
  EXPECT_EQ(r[0].source, "0.0.0.0");
  EXPECT_EQ(r[0].payload.rfind("記録日=", 0), 0u);
  EXPECT_EQ(r[header].source, "10.0.0.9");
  EXPECT_EQ(r[header].port, 6721);
  EXPECT_EQ(r[header].payload, "10.0.0.9@[CM]@漢字の行");  // commas escaped in the record
  EXPECT_EQ(r[header + 1].source, "10.0.0.8");
  EXPECT_EQ(r[header + 1].payload, "字幕");
  EXPECT_TRUE(prompt.boxes.size() == 1u) << "only the question about the network being off";
}

// Enough datagrams for the capture log to spill several text blocks and index chunks.
void HandInManyDatagrams(RecorderSession& session, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = "10.0.0." + std::to_string(i % 8 + 2) + ",入力" + std::to_string(i);
    if (i % 7 == 0) text += ",カンマ\\円\r\n改行";
    if (i % 40000 == 3) text += std::string(3000, 'x');
    session.participation().OnChannelDatagram(EncodeCp932(text), "10.0.0." + std::to_string(i % 8 + 2),
                                              6721);
  }
}

#ifndef _WIN32
// A recording long enough for its capture log to leave memory saves the same bytes as the same
// lines held in memory, and as its crash journal holds.
TEST(RecorderSession, ASpilledRecordingSavesTheSameBytes) {
  test::TempDir dir;
  test::RecordingPrompt prompt{true};
  test::FakeSink sink;
  RecorderServices services;
  services.sink = &sink;
  RecorderSession session(prompt, services, TestConfig(dir));
  session.participation().setReady(true);
  session.recording().StartRecording();
  const std::size_t header = session.log().size();
  constexpr std::size_t kCount = 3 * LineStore::kIndexChunk + 77;
  HandInManyDatagrams(session, kCount);
  session.recording().StopRecording();
  ASSERT_EQ(session.log().size(), header + kCount);
  EXPECT_GT(session.log().lines().spilledBytes(), 4 * LineStore::kMaxBlock);
  EXPECT_LT(session.log().lines().memoryBytes(), 2 * LineStore::kMaxBlock);
  EXPECT_EQ(session.log().lines().spillError(), "");
  EXPECT_TRUE(sink.errors.empty());
  const std::string journal = test::ReadBytes(session.recording().journal()->path());

  const LineStore inMemory = session.log().lines();  // a copy: no spilling
  EXPECT_EQ(inMemory.spilledBytes(), 0u);
  SaveCapFile(inMemory, dir.file("memory.cap"));
  session.recording().setSaveFileName(dir.file("spilled.cap"));
  session.recording().SaveRecording(false);
  const std::string saved = test::ReadBytes(dir.file("spilled.cap"));
  EXPECT_GT(saved.size(), 8 * LineStore::kMaxBlock);
  EXPECT_TRUE(saved == test::ReadBytes(dir.file("memory.cap")));
  EXPECT_TRUE(saved == journal);
  // The spill file has no name: the folder holds the two saves only.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);

  // Cleared and recorded again: the log spills again, into a new file.
  session.recording().ClearRecording();
  EXPECT_EQ(session.log().lines().spilledBytes(), 0u);
  session.recording().StartRecording();
  HandInManyDatagrams(session, LineStore::kIndexChunk + 5);
  EXPECT_GT(session.log().lines().spilledBytes(), 0u);
  session.recording().StopRecording();
}

// When the data folder stops taking the log (here: a file size limit, as a full disk would),
// the recording goes on in memory with nothing lost, and the main window is told once.
TEST(RecorderSession, ASpillThatFailsIsReportedOnceAndLosesNothing) {
  test::TempDir dir;
  test::RecordingPrompt prompt{true};
  test::FakeSink sink;
  RecorderServices services;
  services.sink = &sink;
  RecordingConfig config = TestConfig(dir);
  config.journal = true;
  RecorderSession session(prompt, services, config);
  session.participation().setReady(true);
  session.recording().StartRecording();
  const std::size_t header = session.log().size();

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 2 * LineStore::kMaxBlock;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  constexpr std::size_t kCount = 2 * LineStore::kIndexChunk;
  HandInManyDatagrams(session, kCount);
  session.DispatchWaiting();
  session.DispatchWaiting();
  session.recording().StopRecording();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(session.log().lines().spillError(), "");
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_EQ(sink.errors[0].rfind("※記録をディスクに退避できないため、以後はメモリに保持します。", 0), 0u);
  ASSERT_EQ(session.log().size(), header + kCount);
  const std::vector<Record> r = Records(session.log().lines());
  for (std::size_t i = 0; i < kCount; i += 997)
    ASSERT_EQ(r[header + i].payload.rfind("10.0.0." + std::to_string(i % 8 + 2) + "@[CM]@入力" +
                                              std::to_string(i), 0),
              0u);
  const LineStore inMemory = session.log().lines();
  SaveCapFile(inMemory, dir.file("memory.cap"));
  session.recording().setSaveFileName(dir.file("spilled.cap"));
  session.recording().SaveRecording(false);
  EXPECT_TRUE(test::ReadBytes(dir.file("spilled.cap")) == test::ReadBytes(dir.file("memory.cap")));

  // A new recording tries the folder again (there may be room now).
  session.recording().ClearRecording();
  EXPECT_EQ(session.log().lines().spillError(), "");
  session.recording().StartRecording();
  HandInManyDatagrams(session, LineStore::kIndexChunk + 5);
  EXPECT_GT(session.log().lines().spilledBytes(), 0u);
  session.recording().StopRecording();
  session.DispatchWaiting();
  EXPECT_EQ(sink.errors.size(), 1u);
}
#endif

// Direct capture asked for: what a capture thread keeps is recorded on the owner's thread, in
// order, once the owner drains after the wake-up; the header says it is a direct recording.
TEST(RecorderSession, DirectCaptureResultsReachTheRecordingOnTheOwnersThread) {
  test::TempDir dir;
  test::RecordingPrompt prompt{true};
  std::atomic<int> wakes{0};
  std::vector<std::string> statuses;
  RecorderServices services;
  services.directCapture = DirectCaptureOutputs{};
  services.directCapture->wake = [&wakes] { ++wakes; };
  services.directCapture->status = [&statuses](const std::string& s) { statuses.push_back(s); };
  RecorderSession session(prompt, services, TestConfig(dir));
  DirectCaptureSession& capture = *session.directCapture();
  session.recording().StartRecording();
  const std::size_t header = session.log().size();

  constexpr int kCount = 500;
  std::thread producer([&capture] {
    for (int i = 0; i < kCount; ++i)
      capture.queue().onDatagram("10.77.1.1", 6711, "行" + std::to_string(i));
    capture.queue().status("※データの取りこぼしが発生しました。");
  });
  producer.join();
  EXPECT_EQ(session.log().size(), header);  // nothing is recorded on the capture thread
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_EQ(capture.Drain(), static_cast<std::size_t>(kCount + 1));
  const std::vector<Record> r = Records(session.log().lines());
  ASSERT_EQ(r.size(), header + kCount);
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(r[header + static_cast<std::size_t>(i)].payload, "行" + std::to_string(i));
  EXPECT_EQ(statuses.back(), "※データの取りこぼしが発生しました。");
  session.recording().StopRecording();
}

// Real sockets on a namespace LAN, the loop scrivlog-cli record runs: bind, record what a peer
// sends, stop and save.
TEST(RecorderSession, RecordsAPeersDatagramsFromTheListenerSet) {
  if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  netns::Lan lan(2, 13);
  ASSERT_TRUE(lan.ok()) << lan.error();
  netns::Enter in(lan.host(1).ns);
  ASSERT_TRUE(in.ok());
  const std::string me = lan.host(1).address, peer = lan.host(2).address;

  test::TempDir dir;
  test::RecordingPrompt prompt{true};
  test::FakeSink sink;
  RecorderServices services;
  services.sink = &sink;
  RecorderSession session(prompt, services, TestConfig(dir));
  Participation& net = session.participation();
  net.setReady(true);
  net.AddressesChanged({me});
  net.SelectAddressEntry(1);
  ASSERT_FALSE(net.networkUnavailable()) << sink.status();
  session.DispatchWaiting();
  session.recording().StartRecording();
  const std::size_t header = session.log().size();

  {
    netns::Enter other(lan.host(2).ns);
    ASSERT_TRUE(other.ok());
    UdpSender s(peer);
    s.SendTo(me, 6721, EncodeCp932(peer + ",届いた行"), false);
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  auto fromPeer = [&] {
    for (const std::string_view line : session.log().lines())
      if (line.find("," + peer + ",") != std::string_view::npos) return true;
    return false;
  };
  while (!fromPeer() && std::chrono::steady_clock::now() < deadline) {
    session.network().listeners().WaitForDatagrams(50ms);
    session.DispatchDatagrams();
  }
  session.recording().StopRecording();
  net.LeaveGroup();

  // Besides the own join request that came back, the peer's line.
  const std::vector<Record> r = Records(SaveAndRead(session, dir.file("lan.cap")));
  const auto it = std::find_if(r.begin() + static_cast<long>(header), r.end(),
                               [&](const Record& x) { return x.source == peer; });
  ASSERT_NE(it, r.end());
  EXPECT_EQ(it->port, 6721);
  EXPECT_EQ(it->payload, peer + "@[CM]@届いた行");
}

// The voice listener's datagrams (the sound engine's replies on port 20451) go to the handler
// the owner set, with their port; the channel ports' go to participation as before.
TEST(RecorderSession, OtherListenersDatagramsGoToTheOwnersHandler) {
  if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  netns::Lan lan(2, 14);
  ASSERT_TRUE(lan.ok()) << lan.error();
  netns::Enter in(lan.host(1).ns);
  ASSERT_TRUE(in.ok());
  const std::string me = lan.host(1).address, peer = lan.host(2).address;

  test::TempDir dir;
  test::RecordingPrompt prompt{true};
  test::FakeSink sink;
  RecorderServices services;
  services.sink = &sink;
  RecorderSession session(prompt, services, TestConfig(dir));
  std::vector<std::string> other;
  session.setOtherDatagramHandler([&other](const UdpDatagram& d) {
    other.push_back(std::to_string(d.localPort) + ":" + d.payload);
  });
  Participation& net = session.participation();
  net.setReady(true);
  net.AddressesChanged({me});
  net.SelectAddressEntry(1);
  ASSERT_FALSE(net.networkUnavailable()) << sink.status();
  session.DispatchWaiting();
  other.clear();  // what the own join produced
  {
    netns::Enter there(lan.host(2).ns);
    ASSERT_TRUE(there.ok());
    UdpSender s(peer);
    s.SendTo(me, kVoiceReplyPort, "LEN\n00:03:25\n", false);
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (other.empty() && std::chrono::steady_clock::now() < deadline) {
    session.network().listeners().WaitForDatagrams(50ms);
    session.DispatchWaiting();
  }
  EXPECT_EQ(other, (std::vector<std::string>{"20451:LEN\n00:03:25\n"}));
  net.LeaveGroup();
}

}  // namespace
}  // namespace scriv
