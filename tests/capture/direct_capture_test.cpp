// Start and stop of direct capture: failure boxes, notices, and both variants capturing real
// traffic between two hosts on a bridge, all inside network namespaces this test creates.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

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

  // From host A: a channel-1 broadcast, a unicast to host B, a unicast to the absent host,
  // and a broadcast to port 7900.
  void sendTraffic() {
    int fd = -1;
    {
      InNamespace in(hostA);
      fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    ASSERT_GE(fd, 0);
    const int on = 1;
    ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    auto send = [fd](const char* to, int port, const std::string& text) {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(port));
      ASSERT_EQ(::inet_pton(AF_INET, to, &a.sin_addr), 1);
      const std::string bytes = EncodeCp932(text);
      ASSERT_EQ(
          ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
          static_cast<ssize_t>(bytes.size()));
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

}  // namespace
}  // namespace scriv
