// The "直接記録" tab: what the capture threads keep reaches RecordDatagram on the main thread
// in arrival order, the filter settings follow the controls, and a start without a card fails
// with the box that names the missing address.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "core/capture_log.h"
#include "core/record_text.h"
#include "net/participation.h"
#include "session/direct_capture_session.h"
#include "session/recorder_session.h"
#include "tests/ui/shell_fixture.h"

namespace {

using RawTabTest = ShellTest;

TEST_F(RawTabTest, DatagramsFromAThreadReachIntakeInOrder) {
  TForm1& w = Start();
  scriv::DirectCaptureSession& host = *windows_->recorder->directCapture();
  scriv::CaptureLog log;
  scriv::NetEnvironment env;
  env.capture = &host;
  scriv::Participation net(log, prompt_, env, [](std::string_view) { return std::string(); });
  host.Attach(&net);
  log.ResetTimeBase();
  log.setRecording(true);

  constexpr int kCount = 2000;
  std::thread producer([&host] {
    for (int i = 0; i < kCount; ++i)
      host.queue().onDatagram("10.77.1.1", 6711, "行" + std::to_string(i));
    host.queue().status("※データの取りこぼしが発生しました。");
  });
  producer.join();
  EXPECT_EQ(log.size(), 0u);  // nothing is recorded on the capture thread

  QElapsedTimer t;
  t.start();
  while (log.size() < kCount && t.elapsed() < 5000) QCoreApplication::processEvents();
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    double time = 0;
    std::string source, payload;
    int port = 0;
    ASSERT_TRUE(scriv::ParseCaptureRecord(log.lines()[static_cast<std::size_t>(i)], time, source,
                                          port, payload));
    EXPECT_EQ(payload, "行" + std::to_string(i));
    EXPECT_EQ(port, 6711);
  }
  EXPECT_EQ(w.StatusText(), "※データの取りこぼしが発生しました。");
  host.Attach(&windows_->recorder->participation());
}

TEST_F(RawTabTest, SettingsFollowTheControls) {
  TForm1& w = Start();
  scriv::DirectCaptureSession& host = *windows_->recorder->directCapture();
  w.WorkCH->setCurrentIndex(12);
  w.DupExcept->setChecked(true);
  w.OnlyOwnInput->setChecked(true);
  w.UseSorano->setChecked(true);
  const scriv::CaptureSettings s = host.settings();
  EXPECT_EQ(s.channelIndex, 12);
  EXPECT_TRUE(s.dupExcept);
  EXPECT_TRUE(s.onlyOwnInput);
  EXPECT_TRUE(s.sorano);
  EXPECT_FALSE(s.kumomo);
}

TEST_F(RawTabTest, StartOnAMissingCardFailsAndStaysStopped) {
  TForm1& w = Start();
  scriv::DirectCaptureSession& host = *windows_->recorder->directCapture();
  w.UseWinsockEnter();
  host.raw().selectCard(99);  // not in the card list
  prompt_.clear();
  w.RawOnClick();
  EXPECT_EQ(host.running(), scriv::CaptureKind::None);
  ASSERT_FALSE(prompt_.boxes().empty());
  const auto& box = prompt_.boxes().back();
  EXPECT_EQ(box.caption, "準備失敗(コード:300000)");
  // The text names the missing address only when the machine has no card at all.
  EXPECT_EQ(box.text,
            host.raw().cards().empty()
                ? "通信が開始できません。原因を排除してください。\n考えられる原因：\n・Vista/"
                  "7で、「管理者モード」での起動をしていない。\n・IPアドレスが設定されていない。"
                : "通信が開始できません。原因を排除してください。\n考えられる原因：\n・Vistaで、「"
                  "管理者モード」での起動をしていない。\n・カードが対応していない。\n・ファイアウォ"
                  "ール等の設定の問題。");
  EXPECT_EQ(w.StatusText(), "◆直接計測モードを開始できません");
  w.RawOffClick();  // stopping what does not run is harmless
}

}  // namespace
