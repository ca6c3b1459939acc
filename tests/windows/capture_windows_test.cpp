// Direct capture on Windows without administrator rights (as under Wine): the raw socket fails
// to start with the status texts and box of a refused start; the packet-driver variant searches,
// then starts or is refused, each with its texts.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "capture/direct_capture.h"
#include "tests/capture/capture_fakes.h"
#include "tests/support/recording_prompt.h"

namespace scriv {
namespace {

struct Rig {
  SharedCaptureSettings settings;
  test::CollectingSink sink;
  test::RecordingStatus status;
  test::RecordingPrompt prompt{true};
  RawCapture raw{settings, sink, status};
  PcapCapture pcap{settings, sink, status, prompt};
  std::vector<std::string> controls;
  DirectCapture capture{raw, pcap, prompt, status,
                        DirectCaptureHooks{
                            [] { return true; },
                            [this](const std::string& w) { controls.push_back(w); },
                            [] {},
                            nullptr,
                            nullptr,
                        }};
};

// The raw socket is refused (no administrator rights: 100000 + WSAEACCES), or, where it may be
// made, receive-all mode is (500000 + the socket error) or no card has an address (300000).
TEST(WindowsRawCapture, RefusedStartShowsTheFailureBoxWithItsCode) {
  Rig rig;
  const int listed = rig.raw.ListCaptureCards();
  const int code = rig.raw.OpenRawSocket();
  EXPECT_NE(code, 0);
  // Wine refuses the raw IP socket with WSAEPROTONOSUPPORT, Windows without the rights with
  // WSAEACCES: the status names the socket error, the code is 100000 plus it.
  if (listed == -1) {
    EXPECT_TRUE(rig.status.saw("取得エラー1：" + std::to_string(code - kRawErrorCreate)));
    EXPECT_TRUE(code == kRawErrorCreate + WSAEACCES || code == kRawErrorCreate + WSAEPROTONOSUPPORT)
        << code;
  }
  if (listed == 0) EXPECT_TRUE(rig.status.saw("◆カード情報を取得しました。"));
  EXPECT_TRUE(rig.status.saw("◆カードを初期化できません。"));
  std::printf("raw capture: list %d, open %d\n", listed, code);
  rig.capture.RawOnClick();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_FALSE(rig.raw.running());
  EXPECT_TRUE(rig.status.saw("◆直接計測モードを開始できません"));
  ASSERT_EQ(rig.prompt.boxes.size(), 1u);
  const std::string caption = rig.prompt.boxes[0].caption;
  EXPECT_EQ(caption.rfind("準備失敗(コード:", 0), 0u) << caption;
  EXPECT_NE(rig.prompt.boxes[0].text.find("通信が開始できません。原因を排除してください。"),
            std::string::npos);
  rig.capture.RawOffClick();  // stopping what never started is harmless
}

// The packet driver's library: Wine brings a wpcap.dll of its own over the host's libpcap, so
// the device search succeeds there and starting depends on the rights to capture; on Windows
// without Npcap the search is refused. Every outcome shows its own texts and boxes; a started
// capture stops on request.
TEST(WindowsPacketDriverCapture, SearchThenStartOrRefusalWithTheirTexts) {
  Rig rig;
  rig.capture.setUseWinsock(false);
  rig.capture.RawOnClick();  // search only: no device selected yet
  EXPECT_FALSE(rig.pcap.running());
  EXPECT_TRUE(rig.status.saw("カードサーチ中・・・"));
  if (rig.status.saw("カードがない(-1):wpcap.dll (Npcap) not installed")) {
    bool refused = false;
    for (const auto& box : rig.prompt.boxes)
      refused |=
          box.caption == "エラー1" && box.text == "通信開始命令の受け入れをWindowsが拒否しました。";
    EXPECT_TRUE(refused);
    return;
  }
  ASSERT_TRUE(rig.status.saw("カードサーチ完了"));
  EXPECT_TRUE(rig.status.saw("キャプチャーカードを選択してください。(1)"));
  ASSERT_FALSE(rig.pcap.devices().empty());
  EXPECT_LE(rig.pcap.devices().size(), PcapCapture::kMaxDevices);
  rig.pcap.selectDevice(0);
  const std::size_t boxesBefore = rig.prompt.boxes.size();
  const bool started = rig.pcap.StartPcapCapture(true);
  std::printf("packet driver: %zu devices, start %s\n", rig.pcap.devices().size(),
              started ? "succeeded" : "refused");
  if (started) {
    EXPECT_TRUE(rig.status.saw("キャプチャー開始"));
    EXPECT_FALSE(rig.pcap.StartPcapCapture(true));  // already running: nothing happens
    rig.pcap.StopPcapCapture();
    EXPECT_FALSE(rig.pcap.running());
    EXPECT_TRUE(rig.status.saw("キャプチャー終わり"));
  } else {
    ASSERT_EQ(rig.prompt.boxes.size(), boxesBefore + 1);
    EXPECT_EQ(rig.prompt.boxes.back().caption, "エラー4");
    EXPECT_EQ(rig.prompt.boxes.back().text, "通信開始命令の受け入れをWindowsが拒否しました。");
  }
}

}  // namespace
}  // namespace scriv
