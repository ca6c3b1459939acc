// Start and stop of direct capture: failure boxes, notices, and both variants capturing real
// traffic between two hosts on a bridge, all inside network namespaces this test creates.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "capture/direct_capture.h"
#include "tests/capture/capture_fakes.h"
#include "tests/support/recording_prompt.h"
#include "core/codec.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;
using test::Datagram;

struct Rig {
  SharedCaptureSettings settings;
  test::CollectingSink sink;
  test::RecordingStatus status;
  test::RecordingPrompt prompt{true};  // the capture asks before it starts
  RawCapture raw{settings, sink, status};
  PcapCapture pcap{settings, sink, status, prompt};
  std::vector<std::string> controls;
  int offSelections = 0;
  DirectCapture capture{raw, pcap, prompt, status,
                        DirectCaptureHooks{
                            [] { return true; },
                            [this](const std::string& w) { controls.push_back(w); },
                            [this] { ++offSelections; },
                            nullptr,
                            nullptr,
                        }};
};

TEST(DirectCaptureStart, WithoutCardsFailsWithTheBoxNamingTheMissingAddress) {
  Rig rig;  // card list never filled
  rig.capture.RawOnClick();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_EQ(rig.controls, std::vector<std::string>{"go_RawOn"});
  EXPECT_EQ(rig.offSelections, 1);
  EXPECT_TRUE(rig.status.saw("◆直接計測モードを開始できません"));
  ASSERT_EQ(rig.prompt.boxes.size(), 1u);
  // 300000 (no card selected) with the privilege, 100000 + EPERM without it.
  const std::string expected =
      geteuid() == 0 ? "準備失敗(コード:300000)" : "準備失敗(コード:100001)";
  EXPECT_EQ(rig.prompt.boxes[0].caption, expected);
  EXPECT_EQ(rig.prompt.boxes[0].text,
            "通信が開始できません。原因を排除してください。\n考えられる原因：\n・Vista/"
            "7で、「管理者モード」での起動をしていない。\n・IPアドレスが設定されていない。");
}

TEST(DirectCaptureStart, PacketLibraryWithoutSelectedDeviceStartsNothing) {
  Rig rig;
  rig.capture.setUseWinsock(false);
  rig.capture.RawOnClick();
  rig.capture.RawOnClick();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_TRUE(rig.status.saw("キャプチャーカードを選択してください。(1)") ||
              rig.status.saw("カードがない(-2):"));
  EXPECT_FALSE(rig.status.saw("◆直接計測(WinPCap)モードを開始しました。"));
  // The notice is shown once per process life of the controller.
  ASSERT_EQ(rig.prompt.boxes.size(), 1u);
  EXPECT_EQ(rig.prompt.boxes[0].caption, "補足");
}

// ---- Two hosts on a bridge, in namespaces of their own ------------------------------------

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Runs the current thread in a named network namespace until destroyed.
class InNamespace {
 public:
  explicit InNamespace(const std::string& name) {
    home_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) ::close(target);
    if (!ok) throw std::runtime_error("cannot enter namespace " + name);
  }
  ~InNamespace() {
    if (::setns(home_, CLONE_NEWNET) != 0) std::abort();  // never stay in the lab namespace
    ::close(home_);
  }

 private:
  int home_ = -1;
};

class BridgeLab : public testing::Test {
 protected:
  const std::string suffix = std::to_string(::getpid());
  const std::string hostA = "scrivA" + suffix;
  const std::string hostB = "scrivB" + suffix;
  const std::string bridge = "scrivBr" + suffix;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    created_ = true;
    const bool ok =
        Sh("ip netns add " + hostA) && Sh("ip netns add " + hostB) &&
        Sh("ip netns add " + bridge) && Sh("ip -n " + bridge + " link add br0 type bridge") &&
        Sh("ip -n " + hostA + " link add eth0 type veth peer name pa netns " + bridge) &&
        Sh("ip -n " + hostB + " link add eth0 type veth peer name pb netns " + bridge) &&
        Sh("ip -n " + bridge + " link set pa master br0") &&
        Sh("ip -n " + bridge + " link set pb master br0") &&
        Sh("ip -n " + bridge + " link set pa up") && Sh("ip -n " + bridge + " link set pb up") &&
        Sh("ip -n " + bridge + " link set br0 up") &&
        Sh("ip -n " + hostA + " addr add 10.77.0.1/24 dev eth0") &&
        Sh("ip -n " + hostB + " addr add 10.77.0.2/24 dev eth0") &&
        Sh("ip -n " + hostA + " link set eth0 up") && Sh("ip -n " + hostB + " link set eth0 up") &&
        // A third host that is not there: frames to it are flooded by the bridge to host B.
        Sh("ip -n " + hostA + " neigh add 10.77.0.3 lladdr 02:00:00:00:77:03 dev eth0");
    ASSERT_TRUE(ok) << "network namespace setup failed";
    std::this_thread::sleep_for(300ms);
  }

  void TearDown() override {
    if (!created_) return;
    for (const auto& n : {hostA, hostB, bridge}) Sh("ip netns del " + n);
  }

  // A UDP socket of host A that may send to broadcast addresses.
  int SocketOfHostA() {
    int fd = -1;
    {
      InNamespace in(hostA);
      fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    const int on = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return fd;
  }

  static bool SendFrom(int fd, const char* to, int port, const std::string& text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, to, &a.sin_addr) != 1) return false;
    const std::string bytes = EncodeCp932(text);
    return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           static_cast<ssize_t>(bytes.size());
  }

  // From host A: a channel-1 broadcast, a unicast to host B, a unicast to the absent host,
  // and a broadcast to port 7900.
  void sendTraffic() {
    const int fd = SocketOfHostA();
    ASSERT_GE(fd, 0);
    auto send = [fd](const char* to, int port, const std::string& text) {
      ASSERT_TRUE(SendFrom(fd, to, port, text));
      std::this_thread::sleep_for(20ms);
    };
    send("10.77.0.255", 6721, "放送テスト");
    send("10.77.0.2", 6711, "to-me");
    send("10.77.0.3", 6721, "to-other");
    send("10.77.0.255", 7900, "never");
    ::close(fd);
  }

  bool created_ = false;
};

const Datagram kBroadcast{"10.77.0.1", 6721, "放送テスト"};
const Datagram kToMe{"10.77.0.1", 6711, "to-me"};
const Datagram kToOther{"10.77.0.1", 6721, "to-other"};

TEST_F(BridgeLab, RawCaptureKeepsBroadcastsAndOwnUnicastOnce) {
  Rig rig;
  {
    InNamespace in(hostB);
    ASSERT_EQ(rig.raw.ListCaptureCards(), 0);
    ASSERT_EQ(rig.raw.cardEntries(), std::vector<std::string>{"0. ( 10.77.0.2 )"});
    rig.capture.RawOnClick();
    rig.capture.RawOnClick();  // a second start while running starts nothing
  }
  ASSERT_TRUE(rig.capture.rawRunning());
  EXPECT_EQ(rig.raw.subnetBroadcast(), "10.77.0.255");
  EXPECT_TRUE(rig.status.saw("◆直接計測(Win)モードを開始しました。"));
  ASSERT_EQ(rig.prompt.boxes.size(), 2u);  // the two first-start notices, once
  EXPECT_EQ(rig.prompt.boxes[1].caption, "重要な操作について");

  sendTraffic();
  rig.sink.waitFor(2, 2s);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rig.sink.got(), (std::vector<Datagram>{kBroadcast, kToMe}));

  rig.capture.RawOffClick();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_TRUE(rig.status.saw("◆直接計測モードを終了しました。"));
  EXPECT_EQ(rig.controls, (std::vector<std::string>{"go_RawOn", "go_RawOn", "go_RawOff"}));
}

TEST_F(BridgeLab, PacketLibraryCaptureInPromiscuousModeAlsoSeesOtherHostsUnicast) {
  Rig rig;
  rig.capture.setUseWinsock(false);
  {
    InNamespace in(hostB);
    rig.pcap.UseWinPCapEnter();
    const auto& devices = rig.pcap.devices();
    int eth0 = -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].name == "eth0") eth0 = static_cast<int>(i);
    }
    ASSERT_GE(eth0, 0);
    EXPECT_EQ(devices[static_cast<std::size_t>(eth0)].firstAddress, "10.77.0.2");
    EXPECT_LE(devices.size(), PcapCapture::kMaxDevices);
    rig.pcap.selectDevice(eth0);
    rig.capture.RawOnClick();
  }
  ASSERT_TRUE(rig.capture.pcapRunning());
  EXPECT_TRUE(rig.status.saw("キャプチャー開始"));
  EXPECT_TRUE(rig.status.saw("◆直接計測(WinPCap)モードを開始しました。"));

  {
    InNamespace in(hostB);
    rig.capture.RawOnClick();  // running: nothing new is opened
  }
  EXPECT_FALSE(rig.status.saw("開始できない WP busy"));

  sendTraffic();
  rig.sink.waitFor(3, 2s);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(rig.sink.got(), (std::vector<Datagram>{kBroadcast, kToMe, kToOther}));

  rig.capture.RawOffClick();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_TRUE(rig.status.saw("キャプチャー終わり(1)"));
  EXPECT_TRUE(rig.status.saw("通信終了"));
  EXPECT_TRUE(rig.status.saw("キャプチャー終わり"));
}

// ---- The receive ring of the raw capture and the one-call receive beside it ------------------

// A raw capture on host B's card, started; `ring` chooses how it reads the socket.
struct RawOnB {
  RawOnB(const std::string& hostB, SharedCaptureSettings& settings, bool ring)
      : capture(settings, sink, status) {
    capture.setUseReceiveRing(ring);
    InNamespace in(hostB);
    started = capture.ListCaptureCards() == 0 && capture.OpenRawSocket() == 0 && capture.start();
  }
  test::CollectingSink sink;
  test::RecordingStatus status;
  RawCapture capture;
  bool started = false;
};

// Both ways of reading, side by side on one card, keep the same datagrams in the order they were
// sent: a burst of channel-1 broadcasts (more than the duplicate window holds) mixed with what
// the filters drop (a unicast to the absent host, port 7900).
TEST_F(BridgeLab, RingAndOneCallReceiveKeepTheSameDatagramsInOrder) {
  SharedCaptureSettings settings;
  RawOnB ring(hostB, settings, true);
  RawOnB perCall(hostB, settings, false);
  ASSERT_TRUE(ring.started && perCall.started);
  EXPECT_TRUE(ring.capture.receiveRingInUse());
  EXPECT_FALSE(perCall.capture.receiveRingInUse());
  for (const RawOnB* r : {&ring, &perCall}) {
    EXPECT_EQ(r->status.lines(), (std::vector<std::string>{
                                     "◆カード情報を取得できません。", "◆カード情報を取得しました。",
                                     "◆カードを初期化できません。", "◆カードを初期化しました。"}));
  }

  const int fd = SocketOfHostA();
  ASSERT_GE(fd, 0);
  std::vector<Datagram> want;
  constexpr int kBurst = 3000;
  for (int i = 0; i < kBurst; ++i) {
    const std::string text = "連番" + std::to_string(i);
    ASSERT_TRUE(SendFrom(fd, "10.77.0.255", 6711, text));
    want.push_back({"10.77.0.1", 6711, text});
    if (i % 7 == 0) {
      ASSERT_TRUE(SendFrom(fd, "10.77.0.3", 6721, "to-other"));
    }
    if (i % 11 == 0) {
      ASSERT_TRUE(SendFrom(fd, "10.77.0.255", 7900, "never"));
    }
  }
  ::close(fd);
  ring.sink.waitFor(want.size(), 10s);
  perCall.sink.waitFor(want.size(), 10s);
  std::this_thread::sleep_for(100ms);
  ring.capture.stop();
  perCall.capture.stop();
  EXPECT_EQ(ring.sink.got(), want);
  EXPECT_EQ(perCall.sink.got(), want);
  for (const RawOnB* r : {&ring, &perCall}) {
    EXPECT_TRUE(r->status.losses().empty());
    EXPECT_FALSE(r->status.saw(kDropNoticeStatus));
  }
}

// On a card where nothing else arrives, the ring hands a lone datagram over (its block never
// fills; the block timeout gives it up), and a stop while nothing arrives ends the thread at once.
TEST_F(BridgeLab, RingOnAQuietCardHandsOverALoneDatagramAndStopsAtOnce) {
  SharedCaptureSettings settings;
  RawOnB quiet(hostB, settings, true);
  ASSERT_TRUE(quiet.started);
  ASSERT_TRUE(quiet.capture.receiveRingInUse());
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(quiet.sink.got().empty());

  const int fd = SocketOfHostA();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendFrom(fd, "10.77.0.255", 6711, "ひとつだけ"));
  ::close(fd);
  EXPECT_EQ(quiet.sink.waitFor(1, 3s), (std::vector<Datagram>{{"10.77.0.1", 6711, "ひとつだけ"}}));

  std::this_thread::sleep_for(300ms);  // quiet again
  const auto before = std::chrono::steady_clock::now();
  quiet.capture.stop();
  EXPECT_FALSE(quiet.capture.running());
  // Nothing was dropped: no count and no drop notice, at the stop either.
  EXPECT_TRUE(quiet.status.losses().empty());
  EXPECT_FALSE(quiet.status.saw(kDropNoticeStatus));
  // A bound on hanging, not a speed figure: the thread sleeps at most 100 ms between looks.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

// A stop while a flood arrives ends both ways of reading within a bound, and what was kept up
// to then came in the order it was sent.
TEST_F(BridgeLab, StopDuringAFloodEndsPromptlyWithWhatWasKeptInOrder) {
  for (const bool ringWanted : {true, false}) {
    SCOPED_TRACE(ringWanted ? "ring" : "one call per packet");
    SharedCaptureSettings settings;
    RawOnB capture(hostB, settings, ringWanted);
    ASSERT_TRUE(capture.started);
    const int fd = SocketOfHostA();
    ASSERT_GE(fd, 0);
    std::atomic<bool> flooding{true};
    std::thread flood([&] {
      for (int i = 0; flooding; ++i) SendFrom(fd, "10.77.0.255", 6711, std::to_string(i));
    });
    capture.sink.waitFor(1000, 5s);
    const auto before = std::chrono::steady_clock::now();
    capture.capture.stop();
    const auto took = std::chrono::steady_clock::now() - before;
    flooding = false;
    flood.join();
    ::close(fd);
    EXPECT_FALSE(capture.capture.running());
    EXPECT_LT(took, 2s);  // a bound on hanging, not a speed figure
    const std::vector<Datagram> got = capture.sink.got();
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 1; i < got.size(); ++i) {
      ASSERT_LT(std::stoi(got[i - 1].text), std::stoi(got[i].text)) << "at " << i;
    }
  }
}

// A sink that holds the capture thread at the first datagram until it is let go (bounded), as a
// machine starved of CPU would.
class HeldSink : public DatagramSink {
 public:
  void onDatagram(const std::string&, int, const std::string& text) override {
    std::unique_lock lock(mutex_);
    texts_.push_back(text);
    open_.wait_for(lock, 30s, [this] { return released_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    open_.notify_all();
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable open_;
  bool released_ = false;
  std::vector<std::string> texts_;
};

// What the kernel or the packet library drops while the capture thread is held (a receive
// buffer of two blocks here) is counted and said: the count, then the drop notice, while
// capturing or at the latest at the stop. Every datagram sent was either kept, in order, or
// counted; the capture goes on after the loss.
TEST_F(BridgeLab, PacketsDroppedWhileTheThreadIsHeldAreCountedAndSaid) {
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "pcap");
    SharedCaptureSettings settings;
    HeldSink sink;
    test::RecordingStatus status;
    test::RecordingPrompt prompt{true};
    RawCapture rawCapture(settings, sink, status);
    PcapCapture pcapCapture(settings, sink, status, prompt);
    rawCapture.setReceiveRingBlocks(2);
    pcapCapture.setBufferBytes(512 * 1024);
    {
      InNamespace in(hostB);
      if (raw) {
        ASSERT_EQ(rawCapture.ListCaptureCards(), 0);
        ASSERT_EQ(rawCapture.OpenRawSocket(), 0);
        ASSERT_TRUE(rawCapture.receiveRingInUse());
        ASSERT_TRUE(rawCapture.start());
      } else {
        pcapCapture.UseWinPCapEnter();
        const auto& devices = pcapCapture.devices();
        for (std::size_t i = 0; i < devices.size(); ++i)
          if (devices[i].name == "eth0") pcapCapture.selectDevice(static_cast<int>(i));
        ASSERT_TRUE(pcapCapture.StartPcapCapture(true));
      }
    }
    const int fd = SocketOfHostA();
    ASSERT_GE(fd, 0);
    constexpr int kSent = 4000;
    for (int i = 0; i < kSent; ++i) {
      ASSERT_TRUE(SendFrom(fd, "10.77.0.255", 6711, std::to_string(i)));
      if (i % 20 == 19) std::this_thread::sleep_for(1ms);  // no queue on the way overflows
    }
    std::this_thread::sleep_for(100ms);
    sink.release();
    std::this_thread::sleep_for(300ms);
    // Once more after the loss: the capture still keeps what arrives.
    ASSERT_TRUE(SendFrom(fd, "10.77.0.255", 6711, "after"));
    ::close(fd);
    std::this_thread::sleep_for(300ms);
    rawCapture.stop();
    pcapCapture.StopPcapCapture();

    const std::vector<std::string> kept = sink.texts();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), "after");
    for (std::size_t i = 1; i + 1 < kept.size(); ++i)
      ASSERT_LT(std::stoi(kept[i - 1]), std::stoi(kept[i])) << "at " << i;
    const auto losses = status.losses();
    ASSERT_FALSE(losses.empty());
    const std::vector<std::string> lines = status.lines();
    for (const auto& loss : losses) {
      EXPECT_GT(loss.packets, 0u);
      ASSERT_LT(loss.beforeLine, lines.size());
      EXPECT_EQ(lines[loss.beforeLine], kDropNoticeStatus);
    }
    EXPECT_LT(kept.size(), static_cast<std::size_t>(kSent));
    EXPECT_GE(kept.size() - 1 + status.lostTotal(), static_cast<std::uint64_t>(kSent));
  }
}

}  // namespace
}  // namespace scriv
