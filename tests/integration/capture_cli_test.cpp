// Direct capture end to end on a namespace LAN: two mojiren-sim peers on host 1 and 2 type on
// channel 1 while `scrivlog-cli capture` records on host 3. The bridge floods every frame (no
// address learning), so host 3's card sees the peers' unicasts to each other too. The .cap
// must hold exactly what the variant's filters keep: broadcasts once, unicast to another host
// only with the packet library, port 7900 and other channels never.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "core/cap_file.h"
#include "core/record_text.h"
#include "core/codec.h"
#include "net/udp.h"
#include "session/direct_capture_session.h"
#include "tests/support/cli_run.h"
#include "tests/netns/lan_helpers.h"
#include "tests/support/kept_reports.h"
#include "tests/support/recording_prompt.h"

namespace scriv {
namespace {

using namespace std::chrono_literals;

struct Datagram {
  std::string source;
  int port = 0;
  std::string payload;
  bool operator==(const Datagram&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Datagram& d) {
  return o << d.source << ":" << d.port << " " << d.payload;
}

struct Sent {
  std::string to;
  Datagram d;
};

// What a mojiren-sim peer on `source` logged as sent.
std::vector<Sent> ReadSimLog(const std::string& path, const std::string& source) {
  std::vector<Sent> out;
  for (netns::SimSent& s : netns::ReadSimLog(path))
    out.push_back({s.to, {source, s.port, std::move(s.payload)}});
  return out;
}

using netns::ReadFile;

enum class Variant { Raw, Pcap, PcapOnePerson };

// The capture helper started by process `parent`, or -1.
pid_t HelperOf(pid_t parent) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = netns::ReadFile(e.path().string() + "/stat");
    // "pid (comm) state ppid ...": the command name is cut to 15 bytes.
    const auto close = stat.rfind(')');
    if (stat.find("(scrivlog-captur)") == std::string::npos || close == std::string::npos) continue;
    if (std::atoi(stat.c_str() + close + 4) == parent) return std::atoi(name.c_str());
  }
  return -1;
}

// Runs the capture of scrivlog-cli in the capture helper while it lives (the test runs with the
// privilege, so without it the capture would run in scrivlog-cli itself).
class ThroughHelper {
 public:
  explicit ThroughHelper(bool on) : on_(on) {
    if (on_) ::setenv("SCRIVLOG_CAPTURE_HELPER", CAPTURE_HELPER, 1);
  }
  ~ThroughHelper() {
    if (on_) ::unsetenv("SCRIVLOG_CAPTURE_HELPER");
  }
  ThroughHelper(const ThroughHelper&) = delete;
  ThroughHelper& operator=(const ThroughHelper&) = delete;

 private:
  bool on_;
};
constexpr const char* kOddSender = "10.77.41.11";

class CaptureLan : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    lan_ = std::make_unique<netns::Lan>(3, 41);
    ASSERT_TRUE(lan_->ok()) << lan_->error();
    ASSERT_TRUE(lan_->AddAddress(1, std::string(kOddSender) + "/24"));
    // A hub: the bridge learns no address, so every frame reaches every port.
    ASSERT_EQ(netns::Run({netns::IpTool(), "-n", lan_->bridgeNamespace(), "link", "set", "br0",
                          "type", "bridge", "ageing_time", "0"}),
              0);
  }

  const netns::Host& capturer() const { return lan_->host(3); }

  // Starts the capture on host 3 and waits until it records.
  pid_t StartCapture(Variant v, const std::string& out, const std::string& console) {
    std::vector<std::string> argv{scriv::test::CliPath(),
                                  "capture",
                                  v == Variant::Raw ? "--raw" : "--pcap",
                                  "--device",
                                  "eth0",
                                  "--channel",
                                  "1",
                                  "--verbose",
                                  "-o",
                                  out};
    if (v == Variant::PcapOnePerson) argv.push_back("--one-person");
    const pid_t pid = netns::Spawn(capturer().ns, argv, console);
    if (netns::WaitForText(console, "◆記録を開始します。", 15s, pid))
      return pid;  // else it ended or hangs
    ADD_FAILURE() << "capture did not start: " << ReadFile(console);
    netns::Wait(pid, 1ms);  // kills it when it still runs
    return -1;
  }

  // Two peers typing on channel 1, plus datagrams the filters must drop, sent by host 1.
  std::vector<Sent> Traffic() {
    std::vector<pid_t> peers;
    for (int k = 1; k <= 2; ++k) {
      const std::string log = tmp_.file("sim" + std::to_string(k) + ".log");
      peers.push_back(
          netns::Spawn(lan_->host(k).ns,
                       {MOJIREN_SIM, "--address", lan_->host(k).address, "--channel", "1", "--name",
                        "打者" + std::to_string(k), "--rate", "200", "--text",
                        "こんにちは\n字幕です", "--linger", "200", "--log", log},
                       log + ".out"));
    }
    {
      netns::Enter in(lan_->host(1).ns);
      EXPECT_TRUE(in.ok());
      UdpSender sender(kOddSender);  // an address of its own, apart from the peer's order
      const std::string bytes = EncodeCp932("ch13,範囲外");
      EXPECT_TRUE(sender.SendTo(lan_->host(1).broadcast, 7900, bytes, true).ok());  // never kept
      EXPECT_TRUE(sender.SendTo(lan_->host(1).broadcast, 6811, bytes, true).ok());  // channel 2
      EXPECT_TRUE(sender.SendTo(capturer().address, 6711, EncodeCp932("直接,宛て"), false).ok());
    }
    std::vector<Sent> sent;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      EXPECT_EQ(netns::Wait(peers[i], 60s), 0) << "peer " << i + 1;
      const int k = static_cast<int>(i) + 1;
      for (Sent& s :
           ReadSimLog(tmp_.file("sim" + std::to_string(k) + ".log"), lan_->host(k).address))
        sent.push_back(std::move(s));
    }
    sent.push_back({capturer().address, {kOddSender, 6711, "直接,宛て"}});
    return sent;
  }

  // Datagram records of a .cap file, header and mark records left out.
 public:
  static std::vector<Datagram> Recorded(const std::string& path,
                                        std::vector<std::string>* headers) {
    std::vector<Datagram> out;
    for (const auto& line : ReadLogFile(path)) {
      double time = 0;
      Datagram d;
      std::string escaped;
      if (!ParseCaptureRecord(line, time, d.source, d.port, escaped)) continue;
      d.payload = UnescapePayload(escaped);
      if (d.source.rfind("0.0.", 0) == 0) {
        if (headers && d.port == 2) headers->push_back(d.payload);
        continue;
      }
      out.push_back(std::move(d));
    }
    return out;
  }

 protected:
  void RunVariant(Variant v, bool helper = false) {
    const ThroughHelper through(helper);
    const std::string out = tmp_.file("out");  // ".cap" is added
    const pid_t pid = StartCapture(v, out, tmp_.file("console.txt"));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(HelperOf(pid) > 0, helper);
    const std::vector<Sent> sent = Traffic();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(netns::Wait(pid, 20s), 0) << ReadFile(tmp_.file("console.txt"));
    ASSERT_TRUE(std::filesystem::exists(out + ".cap"));
    // Nothing was dropped at this pace: no drop notice, no count.
    const std::string console = ReadFile(tmp_.file("console.txt"));
    EXPECT_EQ(console.find(kDropNoticeStatus), std::string::npos) << console;
    EXPECT_EQ(console.find("capture lost"), std::string::npos) << console;

    std::vector<std::string> headers;
    const std::vector<Datagram> got = Recorded(out + ".cap", &headers);
    const bool raw = v == Variant::Raw;
    EXPECT_NE(std::find(headers.begin(), headers.end(),
                        raw ? "モード=直接計測(WinSock)" : "モード=直接計測(WinPCap)"),
              headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(),
                        v == Variant::PcapOnePerson ? "一人入力モード=ON" : "一人入力モード=OFF"),
              headers.end());

    // Expected, per source in sending order.
    std::map<std::string, std::vector<Datagram>> want, have;
    int unicastElsewhere = 0;
    for (const Sent& s : sent) {
      if (s.d.port < 6700 || s.d.port > 6799) continue;
      const bool toAll = s.to == "255.255.255.255" || s.to == capturer().broadcast;
      const bool toMe = s.to == capturer().address;
      if (!toAll && !toMe) ++unicastElsewhere;
      // A veth card hands every frame the bridge floods to it to the packet library, with or
      // without promiscuous mode; only the raw variant's destination filter tells them apart.
      if (!toAll && !toMe && v == Variant::Raw) continue;
      want[s.d.source].push_back(s.d);
    }
    ASSERT_GT(unicastElsewhere, 0) << "the peers sent no unicast to each other";
    for (const Datagram& d : got) {
      EXPECT_NE(d.port, 7900);
      // One-person mode answers member searches itself; what host 3 sends is not the peers'.
      if (v == Variant::PcapOnePerson && d.source == capturer().address) continue;
      have[d.source].push_back(d);
    }
    EXPECT_EQ(have, want);
  }

  std::unique_ptr<netns::Lan> lan_;
  test::TempDir tmp_;
};

TEST_F(CaptureLan, RawKeepsBroadcastsAndOwnUnicastOnce) { RunVariant(Variant::Raw); }
TEST_F(CaptureLan, PcapPromiscuousKeepsUnicastBetweenOtherHosts) { RunVariant(Variant::Pcap); }
TEST_F(CaptureLan, PcapOnePersonModeWritesItsHeader) { RunVariant(Variant::PcapOnePerson); }
// The same records in the same order when the capture runs in the capture helper.
TEST_F(CaptureLan, RawThroughTheHelper) { RunVariant(Variant::Raw, true); }
TEST_F(CaptureLan, PcapThroughTheHelper) { RunVariant(Variant::Pcap, true); }

// A capture that cannot run while traffic goes on (stopped here, as a machine starved of CPU
// stops it for a while) loses what its receive buffer cannot hold. The loss is said: the drop
// notice among the status texts and, at the end on stderr, the number of packets lost; every
// datagram sent was recorded, in order, or counted. Both variants, in scrivlog-cli itself and
// in the helper.
TEST_F(CaptureLan, LossWhileTheCaptureCannotRunIsReported) {
  struct Run {
    Variant variant;
    bool helper;
    std::string out;
    std::string console;
    pid_t pid = -1;
    pid_t stopped = -1;  // the process that captures
  };
  std::vector<Run> runs;
  for (const Variant v : {Variant::Raw, Variant::Pcap}) {
    for (const bool helper : {false, true}) {
      const ThroughHelper through(helper);
      const std::string name = std::string(v == Variant::Raw ? "raw" : "pcap") +
                               (helper ? "-helper" : "");
      Run r{v, helper, tmp_.file(name + ".cap"), tmp_.file(name + ".txt")};
      r.pid = StartCapture(v, r.out, r.console);
      ASSERT_GT(r.pid, 0);
      r.stopped = helper ? HelperOf(r.pid) : r.pid;
      ASSERT_GT(r.stopped, 0);
      runs.push_back(r);
    }
  }
  for (const Run& r : runs) ASSERT_EQ(::kill(r.stopped, SIGSTOP), 0);
  // One datagram a millisecond for 7 s: more than either receive buffer holds (each ring block
  // is handed over within 5 ms, or 20 ms with the packet library, of its first packet).
  constexpr int kSent = 7000;
  {
    netns::Enter in(lan_->host(1).ns);
    ASSERT_TRUE(in.ok());
    UdpSender sender(lan_->host(1).address);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSent; ++i) {
      std::this_thread::sleep_until(start + i * 1ms);
      ASSERT_TRUE(sender.SendTo(lan_->host(1).broadcast, 6711, "loss," + std::to_string(i), true)
                      .ok());
    }
  }
  for (const Run& r : runs) ASSERT_EQ(::kill(r.stopped, SIGCONT), 0);
  std::this_thread::sleep_for(2s);  // said while capturing, too
  for (const Run& r : runs) ASSERT_EQ(::kill(r.pid, SIGTERM), 0);
  for (const Run& r : runs) {
    SCOPED_TRACE(r.out);
    ASSERT_EQ(netns::Wait(r.pid, 20s), 0) << ReadFile(r.console);
    const std::string console = ReadFile(r.console);
    EXPECT_NE(console.find(kDropNoticeStatus), std::string::npos) << console;
    const std::string said = "capture lost ";
    const auto at = console.rfind(said);
    ASSERT_NE(at, std::string::npos) << console;
    const std::uint64_t lost = std::stoull(console.substr(at + said.size()));
    // The count is the last line.
    EXPECT_EQ(console.find('\n', at) + 1, console.size()) << console;
    std::vector<int> recorded;
    for (const Datagram& d : Recorded(r.out, nullptr))
      if (d.source == lan_->host(1).address && d.payload.rfind("loss,", 0) == 0)
        recorded.push_back(std::stoi(d.payload.substr(5)));
    EXPECT_TRUE(std::is_sorted(recorded.begin(), recorded.end()));
    EXPECT_LT(recorded.size(), static_cast<std::size_t>(kSent));
    EXPECT_GE(recorded.size() + lost, static_cast<std::uint64_t>(kSent));
  }
}

// The helper ends with its program, even one killed outright.
TEST_F(CaptureLan, HelperEndsWithItsProgram) {
  const ThroughHelper through(true);
  const pid_t pid = StartCapture(Variant::Raw, tmp_.file("killed"), tmp_.file("killed.txt"));
  ASSERT_GT(pid, 0);
  const pid_t helper = HelperOf(pid);
  ASSERT_GT(helper, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  netns::Wait(pid, 5s);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    // Reaped by init, or a zombie until then: either way its capture has ended.
    const std::string stat = netns::ReadFile("/proc/" + std::to_string(helper) + "/stat");
    gone = stat.empty() || stat.find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

// The session's side of the helper: the same texts and boxes as in this process; a helper
// that hangs is killed when the stop has waited its bound; one that dies is reported.
TEST_F(CaptureLan, SessionThroughTheHelper) {
  const ThroughHelper through(true);
  netns::Enter in(capturer().ns);
  ASSERT_TRUE(in.ok());
  std::vector<std::string> statuses;
  DirectCaptureOutputs outputs;
  outputs.status = [&](const std::string& s) { statuses.push_back(s); };
  test::RecordingPrompt prompt{true};
  DirectCaptureSession host(prompt, outputs);
  ASSERT_EQ(host.helperProgram(), CAPTURE_HELPER);
  host.UseRawSocket();
  ASSERT_EQ(host.cards().size(), 1u);
  EXPECT_EQ(host.cardEntries(), (std::vector<std::string>{"0. ( " + capturer().address + " )"}));
  host.StartCapture();
  ASSERT_EQ(host.running(), CaptureKind::RawSocket);
  const pid_t helper = HelperOf(::getpid());
  ASSERT_GT(helper, 0);
  EXPECT_EQ(statuses, (std::vector<std::string>{
                          "◆カード情報を取得できません。", "◆カード情報を取得しました。",
                          "◆カードを初期化できません。", "◆カードを初期化しました。",
                          "◆直接計測(Win)モードを開始しました。"}));
  ASSERT_EQ(prompt.boxes.size(), 2u);
  EXPECT_EQ(prompt.boxes[0].caption, "補足");
  EXPECT_EQ(prompt.boxes[1].caption, "重要な操作について");
  host.StartCapture();  // once more: nothing new
  EXPECT_EQ(prompt.boxes.size(), 2u);

  // Hung: the stop waits its bound, then the helper is killed and the capture has ended.
  ASSERT_EQ(::kill(helper, SIGSTOP), 0);
  const auto before = std::chrono::steady_clock::now();
  host.StopCapture();
  EXPECT_LT(std::chrono::steady_clock::now() - before,
            std::chrono::milliseconds(CaptureHelperClient::kReplyMilliseconds) + 5s);
  EXPECT_EQ(host.running(), CaptureKind::None);
  EXPECT_EQ(statuses.back(), kCaptureFailedStatus);

  // A new helper for the next start; the notices of a first start are not shown again.
  host.StartCapture();
  ASSERT_EQ(host.running(), CaptureKind::RawSocket);
  const pid_t second = HelperOf(::getpid());
  ASSERT_GT(second, 0);
  EXPECT_NE(second, helper);
  // Died: reported once the owner drains.
  statuses.clear();
  ASSERT_EQ(::kill(second, SIGKILL), 0);
  for (int i = 0; i < 500 && host.running() != CaptureKind::None; ++i) {
    std::this_thread::sleep_for(10ms);
    host.Drain();
  }
  EXPECT_EQ(host.running(), CaptureKind::None);
  EXPECT_EQ(statuses, (std::vector<std::string>{kCaptureFailedStatus}));
  host.StopCapture();
}

// Without the capture privilege (dropped from the bounding set, so the helper started below has
// none either), capture fails with its usual message and the line that says how to grant it.
TEST_F(CaptureLan, MissingPrivilegeSaysHowToGrantIt) {
  const ThroughHelper through(true);
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "pcap");
    const std::string out = tmp_.file("denied.cap");
    const std::string console = tmp_.file("denied.txt");
    const pid_t pid = netns::Spawn(capturer().ns,
                                   {"/usr/bin/setpriv", "--bounding-set=-net_raw,-net_admin",
                                    scriv::test::CliPath(), "capture", raw ? "--raw" : "--pcap",
                                    "--device", "eth0", "--channel", "1", "-o", out},
                                   console);
    EXPECT_NE(netns::Wait(pid, 20s), 0);
    const std::string text = ReadFile(console);
    EXPECT_NE(text.find(raw ? "取得エラー1：1" : "エラー4"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("sudo setcap cap_net_raw,cap_net_admin+ep ") + CAPTURE_HELPER),
              std::string::npos)
        << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Bad input or a card that cannot be used: one line on stderr, non-zero exit, no file.
TEST_F(CaptureLan, FailuresLeaveNoFile) {
  const std::string out = tmp_.file("bad.cap");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"capture", "--raw", "--pcap", "--device", "eth0", "--channel", "1", "-o", out}},
      {{"capture", "--raw", "--device", "eth0", "--channel", "13", "-o", out}},
      {{"capture", "--raw", "--device", "eth0", "--channel", "1", "--seconds", "-1", "-o", out}},
      {{"capture", "--raw", "--device", "eth0", "--channel", "1", "-o", "/nonexistent/x.cap"}},
      {{"capture", "--raw", "--device", "no-such-card", "--channel", "1", "-o", out}},
      {{"capture", "--pcap", "--device", "no-such-card", "--channel", "1", "-o", out}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{scriv::test::CliPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string console = tmp_.file("fail.txt");
    const pid_t pid = netns::Spawn(capturer().ns, argv, console);
    const int rc = netns::Wait(pid, 20s);
    const std::string text = ReadFile(console);
    EXPECT_NE(rc, 0) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// An exception out of the capture thread (here: the hand-over of a kept datagram) is reported
// and ends the capture with a status line; stopping then joins the thread as usual. It used to
// end the process.
TEST_F(CaptureLan, ExceptionOnTheCaptureThreadIsReportedAndEndsTheCapture) {
  class Throwing : public DatagramSink {
   public:
    void onDatagram(const std::string&, int, const std::string&) override {
      throw std::runtime_error("hand-over failed");
    }
  } sink;
  class Statuses : public StatusSink {
   public:
    void status(const std::string& text) override {
      std::lock_guard lock(mutex);
      texts.push_back(text);
    }
    bool Has(const std::string& text) {
      std::lock_guard lock(mutex);
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::mutex mutex;
    std::vector<std::string> texts;
  };
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "pcap");
    test::KeptReports kept;
    Statuses statuses;
    SharedCaptureSettings settings;
    test::RecordingPrompt prompt{true};
    RawCapture rawCapture(settings, sink, statuses);
    PcapCapture pcapCapture(settings, sink, statuses, prompt);
    {
      netns::Enter in(capturer().ns);
      ASSERT_TRUE(in.ok());
      if (raw) {
        ASSERT_EQ(rawCapture.ListCaptureCards(), 0);
        ASSERT_EQ(rawCapture.OpenRawSocket(), 0);
        ASSERT_TRUE(rawCapture.start());
      } else {
        pcapCapture.UseWinPCapEnter();
        const auto& devices = pcapCapture.devices();
        const auto it = std::find_if(devices.begin(), devices.end(),
                                     [](const PcapDevice& d) { return d.name == "eth0"; });
        ASSERT_NE(it, devices.end());
        pcapCapture.selectDevice(static_cast<int>(it - devices.begin()));
        ASSERT_TRUE(pcapCapture.StartPcapCapture(true));
      }
    }
    {
      netns::Enter in(lan_->host(1).ns);
      ASSERT_TRUE(in.ok());
      UdpSender sender(lan_->host(1).address);
      for (int i = 0; i < 50 && !statuses.Has(kCaptureFailedStatus); ++i) {
        ASSERT_TRUE(sender.SendTo(lan_->host(1).broadcast, 6711, EncodeCp932("x"), true).ok());
        std::this_thread::sleep_for(100ms);
      }
    }
    EXPECT_TRUE(statuses.Has(kCaptureFailedStatus));
    rawCapture.stop();
    pcapCapture.StopPcapCapture();
    EXPECT_FALSE(rawCapture.running());
    EXPECT_FALSE(pcapCapture.running());
    EXPECT_EQ(kept.Take(),
              (std::vector<std::string>{
                  std::string(raw ? "raw capture thread" : "packet-library capture thread") +
                  ": hand-over failed"}));
  }
}

// A card on which nothing at all arrives (a veth pair of its own, both ends without IPv6, so
// not even the system's own announcements pass): both variants end when their time is up and on
// SIGINT, and save what they recorded. The packet library used to sleep on such a card for ever.
class QuietCard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
    lan_ = std::make_unique<netns::Lan>(1, 42);
    ASSERT_TRUE(lan_->ok()) << lan_->error();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"link", "add", "quiet0", "type", "veth", "peer", "name",
                                   "quiet1"},
          {"link", "set", "quiet0", "addrgenmode", "none"},
          {"link", "set", "quiet1", "addrgenmode", "none"},
          {"addr", "add", "10.77.43.1/24", "dev", "quiet0"},
          {"link", "set", "quiet1", "up"},
          {"link", "set", "quiet0", "up"}}) {
      std::string out;
      ASSERT_TRUE(lan_->Ip(1, args, &out)) << out;
    }
  }
  std::unique_ptr<netns::Lan> lan_;
  test::TempDir tmp_;
};

TEST_F(QuietCard, EndsOnTimeAndOnSignalAndSaves) {
  for (const bool raw : {true, false}) {
    for (const bool bySignal : {false, true}) {
      SCOPED_TRACE(std::string(raw ? "raw" : "pcap") + (bySignal ? ", SIGINT" : ", --seconds 1"));
      const std::string out =
          tmp_.file(std::string(raw ? "raw" : "pcap") + (bySignal ? "-int" : "-time") + ".cap");
      const std::string console = out + ".txt";
      std::vector<std::string> argv{scriv::test::CliPath(),
                                    "capture",
                                    raw ? "--raw" : "--pcap",
                                    "--device",
                                    "quiet0",
                                    "--channel",
                                    "1",
                                    "--verbose",
                                    "-o",
                                    out};
      if (!bySignal) argv.insert(argv.end(), {"--seconds", "1"});
      const pid_t pid = netns::Spawn(lan_->host(1).ns, argv, console);
      ASSERT_GT(pid, 0);
      if (bySignal) {
        ASSERT_TRUE(netns::WaitForText(console, "◆記録を開始します。", 15s, pid))
            << ReadFile(console);
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(::kill(pid, SIGINT), 0);
      }
      // Ends promptly (it used to hang until killed; Wait kills it after the bound and gives -1).
      EXPECT_EQ(netns::Wait(pid, bySignal ? 5s : 6s), 0) << ReadFile(console);
      std::vector<std::string> headers;
      EXPECT_TRUE(CaptureLan::Recorded(out, &headers).empty());
      EXPECT_FALSE(headers.empty()) << "no header records in " << out;
      // Nothing arrived, so nothing was lost: no drop notice, no count.
      const std::string text = ReadFile(console);
      EXPECT_EQ(text.find(kDropNoticeStatus), std::string::npos) << text;
      EXPECT_EQ(text.find("capture lost"), std::string::npos) << text;
    }
  }
}

// A card that has just come up: libpcap lists the cards that run first, so the card's place in
// the device list changes within its first second. The capture opens the card it was given
// (it used to open the one that took its place in the list, and recorded nothing at all).
TEST(FreshCard, PcapCaptureOpensTheCardItWasGiven) {
  if (auto why = netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  // Two namespaces of their own joined by a link that is captured at once while it comes up.
  const std::string tag = "scrivfresh" + std::to_string(::getpid());
  const std::string tx = tag + "tx", rx = tag + "rx";
  struct Remove {
    std::vector<std::string> names;
    pid_t capture = -1;  // killed when the test ends early
    ~Remove() {
      if (capture > 0) netns::Wait(capture, std::chrono::milliseconds(1));
      for (const auto& n : names) netns::Run({netns::IpTool(), "netns", "del", n});
    }
  } remove{{tx, rx}};
  const std::string ip = netns::IpTool();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{ip, "netns", "add", tx},
        {ip, "netns", "add", rx},
        {ip, "-n", tx, "link", "add", "fresh0", "type", "veth", "peer", "name", "fresh0", "netns",
         rx},
        {ip, "-n", tx, "addr", "add", "10.77.45.2/24", "dev", "fresh0"},
        {ip, "-n", rx, "addr", "add", "10.77.45.1/24", "dev", "fresh0"},
        {ip, "-n", tx, "link", "set", "lo", "up"},
        {ip, "-n", rx, "link", "set", "lo", "up"},
        {ip, "-n", tx, "link", "set", "fresh0", "up"},
        {ip, "-n", rx, "link", "set", "fresh0", "up"}})
    ASSERT_EQ(netns::Run(args), 0);
  test::TempDir tmp;
  const std::string out = tmp.file("fresh.cap");
  const std::string console = tmp.file("fresh.txt");
  const pid_t pid = netns::Spawn(rx,
                                 {scriv::test::CliPath(), "capture", "--pcap", "--device", "fresh0",
                                  "--channel", "1", "--verbose", "-o", out},
                                 console);
  remove.capture = pid;
  ASSERT_TRUE(netns::WaitForText(console, "◆記録を開始します。", 15s, pid)) << ReadFile(console);
  constexpr int kSent = 20;
  {
    netns::Enter in(tx);
    ASSERT_TRUE(in.ok());
    UdpSender sender("10.77.45.2");
    for (int i = 0; i < kSent; ++i) {
      ASSERT_TRUE(sender.SendTo("10.77.45.255", 6711, "fresh," + std::to_string(i), true).ok());
      std::this_thread::sleep_for(50ms);
    }
  }
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  remove.capture = -1;
  ASSERT_EQ(netns::Wait(pid, 20s), 0) << ReadFile(console);
  int recorded = 0;
  for (const Datagram& d : CaptureLan::Recorded(out, nullptr))
    if (d.source == "10.77.45.2" && d.payload.rfind("fresh,", 0) == 0) ++recorded;
  EXPECT_EQ(recorded, kSent) << ReadFile(console);
}

// Starting twice starts one thread; stopping joins it. Counted in /proc/self/task.
std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(CaptureLan, StartTwiceRunsOneThreadAndStopJoinsIt) {
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "pcap");
    netns::Enter in(capturer().ns);
    ASSERT_TRUE(in.ok());
    std::vector<std::string> statuses;
    DirectCaptureOutputs outputs;
    outputs.status = [&](const std::string& s) { statuses.push_back(s); };
    test::RecordingPrompt prompt{true};
    DirectCaptureSession host(prompt, outputs);
    const std::size_t before = ThreadCount();
    if (raw) {
      host.UseRawSocket();
      ASSERT_EQ(host.raw().cards().size(), 1u);
    } else {
      host.UsePacketLibrary();
      const auto& devices = host.pcap().devices();
      const auto it = std::find_if(devices.begin(), devices.end(),
                                   [](const PcapDevice& d) { return d.name == "eth0"; });
      ASSERT_NE(it, devices.end());
      host.pcap().selectDevice(static_cast<int>(it - devices.begin()));
    }
    host.StartCapture();
    ASSERT_EQ(host.running(), raw ? CaptureKind::RawSocket : CaptureKind::Pcap);
    host.StartCapture();
    EXPECT_EQ(ThreadCount(), before + 1);
    host.StopCapture();
    EXPECT_EQ(host.running(), CaptureKind::None);
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "◆直接計測モードを終了しました。"),
              statuses.end());
  }
}

}  // namespace
}  // namespace scriv
