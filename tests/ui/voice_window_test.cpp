// The voice window, offscreen: playing with the replay at its position and speed, the engine's
// commands and where they go, the engine's replies, the header records of a load, and the
// window with the real Scriv_sound over loopback.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QUdpSocket>
#include <chrono>
#include <thread>

#include "adapters/sound_engine_link.h"
#include "replay/voice_protocol.h"
#include "tests/support/recording_sender.h"
#include "tests/ui/shell_fixture.h"
#include "tests/ui/voice_test_support.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_windows.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class VoiceWindow : public ShellTest {
 protected:
  TPlayVoice& StartVoice() {
    Start();
    TPlayVoice& v = *windows_->PlayVoice;
    auto player = std::make_unique<scriv::test::FakeVoicePlayer>();
    player_ = player.get();
    v.UsePlayer(std::move(player));
    v.SetSender(&sender_);
    // An engine that cannot be found unless a test names one.
    v.EngineLink().setProgram(QString::fromStdString(root_ + "/nowhere/Scriv_sound"));
    prompt_.clear();
    return v;
  }
  TTPlayWnd& LoadReplay(scriv::LineStore log) {
    log_ = std::move(log);
    TTPlayWnd& p = *windows_->TPlayWnd;
    p.SetCaptureLog(&log_);
    p.SetSender(&replaySender_);
    p.VBroadcastEnabled->setCheckState(Qt::Unchecked);
    p.VReloadClick();
    Pump(20ms);
    return p;
  }
  static void Pump(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    do {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < until);
  }
  // "address:port:broadcast:datagram" of what went to the engines, taken.
  Strings EngineSends() {
    Strings out;
    for (const auto& d : sender_.Take())
      out.push_back(d.address + ":" + std::to_string(d.port) + ":" + (d.broadcast ? "B" : "-") +
                    ":" + d.bytes);
    sender_.sent.clear();
    return out;
  }
  std::string MainLog() const { return windows_->Form1->SelectLog->toPlainText().toStdString(); }

  scriv::test::FakeVoicePlayer* player_ = nullptr;
  scriv::test::RecordingSender sender_;
  scriv::test::RecordingSender replaySender_;
  scriv::test::LoopbackSender loopback_;  // outlives the windows, which send to it at the end
  scriv::LineStore log_;
};

TEST_F(VoiceWindow, ReplayStartsAndStopsTheVoiceAtItsPositionAndSpeed) {
  TPlayVoice& v = StartVoice();
  TTPlayWnd& p = LoadReplay({"1.0,10.0.0.5,6711,a", "100.0,10.0.0.5,6711,b"});
  v.OpenSoundFile("/v/voice.mp3");
  EXPECT_EQ(v.FileName(), "/v/voice.mp3");
  EXPECT_EQ(v.SelLen->maximum(), 600);
  EXPECT_EQ(v.SelLen->tickInterval(), 60);
  v.SelLen->setValue(12);
  EXPECT_EQ(v.PlayTime->text().toStdString(), "00:00:12");
  v.PlaySpeed->setValue(80);
  EXPECT_EQ(v.SpeedPercent->text().toStdString(), "80 %");
  v.PlayWithData->setChecked(true);
  p.PlaySpeed->setValue(150);
  p.PlayPos->setValue(30);
  player_->calls.clear();

  // Started by the replay at P = 30, S0 = 12, v = 80 %: seek (12 + 30) × 1000 × 0.8 ms and
  // speed 150 × 80 → 1200.
  p.VPlayClick();
  Pump(50ms);
  EXPECT_EQ(player_->calls, (Strings{"seek 33600", "speed 1200", "play"}));
  EXPECT_TRUE(v.EnginePlaying());
  player_->calls.clear();
  p.VStopClick();
  Pump(50ms);
  EXPECT_EQ(player_->calls, (Strings{"stop", "speed 1200", "seek 12000"}));
  EXPECT_FALSE(v.EnginePlaying());
  // The player mode tells no engine anything but the file it opened.
  EXPECT_EQ(EngineSends(), (Strings{"127.0.0.1:20450:-:CMD\nOPEN\n/v/voice.mp3\n",
                                    "127.0.0.1:20450:-:CMD\nGETLEN\n"}));

  // Without PlayWithData the replay leaves the voice alone.
  v.PlayWithData->setChecked(false);
  player_->calls.clear();
  p.VPlayClick();
  Pump(30ms);
  p.VStopClick();
  Pump(30ms);
  EXPECT_TRUE(player_->calls.empty());
}

TEST_F(VoiceWindow, AFileThatDoesNotOpenIsOfferedOnceAndLeavesNoName) {
  TPlayVoice& v = StartVoice();
  player_->openable = false;
  prompt_.answerPath(std::nullopt);  // the dialog offered once more is cancelled
  v.OpenSoundFile("/v/gone.mp3");
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].kind, scriv::test::ScriptedPrompt::Kind::OpenFile);
  EXPECT_EQ(v.FileName(), "名称未設定");
  EXPECT_FALSE(v.Status->text().isEmpty());
  // The user's own choice that fails is not offered again.
  prompt_.clear();
  prompt_.answerPath(std::string("/v/also-gone.wav"));
  v.LoadFile->click();
  EXPECT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(v.FileName(), "名称未設定");
}

TEST_F(VoiceWindow, EngineModeSendsToTheLocalEngineOrWithRemotePlayToAll) {
  TPlayVoice& v = StartVoice();
  // The engine cannot be started: the linkage error box; the ready checks run all the same.
  v.UseDLL->setChecked(true);
  ASSERT_EQ(prompt_.messages().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "連携エラー");
  EXPECT_EQ(
      prompt_.boxes()[0].text,
      "連携アプリを起動できませんでした。\r\n\r\n(Scriv_Sound.exeを手動で起動すると解決します）");
  EXPECT_TRUE(v.Timer1->isActive());
  EXPECT_EQ(v.Timer1->interval(), 3000);
  EXPECT_FALSE(v.PlayPosStr->isHidden());
  EXPECT_FALSE(v.PlayPosLabel->isHidden());

  const std::string handle = std::to_string(v.EngineLink().positionPort());
  ASSERT_NE(handle, "0");
  v.Timer1Timer();
  v.PlaySpeed->setValue(85);
  v.PlayClick();
  EXPECT_EQ(EngineSends(),
            (Strings{"127.0.0.1:20450:-:READY\n\n", "127.0.0.1:20450:-:CMD\nPITCH\n0.85\n",
                     "127.0.0.1:20450:-:CMD\nPITCH\n0.85\n", "127.0.0.1:20450:-:CMD\nSETPOS\n0\n",
                     "127.0.0.1:20450:-:CMD\nPLAY\n" + handle + "\n"}));

  // RemotePlay: UseDLL stays on and locked; play goes to every engine on port 20450.
  v.RemotePlay->setChecked(true);
  EXPECT_TRUE(v.UseDLL->isChecked());
  EXPECT_FALSE(v.UseDLL->isEnabled());
  v.StopClick();
  v.Play2Click();
  const Strings remote = EngineSends();
  ASSERT_EQ(remote.size(), 6u);
  EXPECT_EQ(remote[0], "255.255.255.255:20450:B:CMD\nSTOP\n\n");
  EXPECT_EQ(remote[4], "255.255.255.255:20450:B:CMD\nPLAY\n" + handle + "\n");
  EXPECT_EQ(remote[5], "255.255.255.255:20450:B:CMD\nGETSTARTPOS\n");
  v.RemotePlay->setChecked(false);
  EXPECT_TRUE(v.UseDLL->isEnabled());

  // Off: the local engine quits; the position is hidden and the checks end.
  v.UseDLL->setChecked(false);
  EXPECT_EQ(EngineSends(), (Strings{"127.0.0.1:20450:-:CMD\nQUIT\n\n"}));
  EXPECT_TRUE(v.PlayPosStr->isHidden());
  EXPECT_FALSE(v.Timer1->isActive());
  EXPECT_TRUE(player_->calls.empty());
}

TEST_F(VoiceWindow, EngineRepliesAndPositions) {
  TPlayVoice& v = StartVoice();
  v.OpenSoundFile("/v/a.wav");
  v.UseDLL->setChecked(true);
  EngineSends();
  // Fewer than two lines: ignored.
  v.LinkageWaveletUDPRead("READY\n");
  EXPECT_TRUE(v.Timer1->isActive());
  EXPECT_TRUE(EngineSends().empty());
  // READY: the checks end, the file is opened in the engine and its length asked for.
  v.LinkageWaveletUDPRead("READY\n\n");
  EXPECT_FALSE(v.Timer1->isActive());
  EXPECT_EQ(EngineSends(), (Strings{"127.0.0.1:20450:-:CMD\nOPEN\n/v/a.wav\n",
                                    "127.0.0.1:20450:-:CMD\nGETLEN\n"}));
  // LEN: a line in the main window's log. STARTPOS: nothing.
  v.LinkageWaveletUDPRead("LEN\n00:03:25\n");
  EXPECT_NE(MainLog().find("Wave:WMP-LEN時間:00:03:25"), std::string::npos);
  v.LinkageWaveletUDPRead("STARTPOS\n36\n");
  EXPECT_TRUE(EngineSends().empty());

  // Positions show only while the engine plays.
  v.EnginePositionReported(6125);
  EXPECT_EQ(v.PlayPosStr->text().toStdString(), "00:00:00");
  v.PlayClick();
  v.EnginePositionReported(6125);
  EXPECT_EQ(v.PlayPosStr->text().toStdString(), "00:01:01");
  EXPECT_EQ(v.EnginePosition(), 6125);
}

TEST_F(VoiceWindow, CloseSoundFileClosesThePlayerOrRestartsTheEngine) {
  TPlayVoice& v = StartVoice();
  v.OpenSoundFile("/v/a.wav");
  v.PlayClick();
  ASSERT_TRUE(v.EnginePlaying());
  v.CloseSoundFile();
  EXPECT_FALSE(v.EnginePlaying());
  EXPECT_EQ(player_->calls.back(), "close");
  EXPECT_FALSE(player_->IsOpen());

  // Engine mode: the close command to the local engine, then the engine is started again
  // (here it cannot be: the linkage error box once more).
  v.UseDLL->setChecked(true);
  EngineSends();
  v.PlayClick();
  EngineSends();
  v.CloseSoundFile();
  EXPECT_FALSE(v.EnginePlaying());
  EXPECT_EQ(EngineSends(), (Strings{"127.0.0.1:20450:-:CMD\nCLOSE\n\n"}));
  EXPECT_EQ(prompt_.messages().size(), 2u);
}

TEST_F(VoiceWindow, HeaderRecordsOfALoadRestoreTheVoiceSettings) {
  TPlayVoice& v = StartVoice();
  LoadReplay({"0.0,0.0.0.0,2,音声ファイル=/v/event.mp3", "0.0,0.0.0.0,2,再生有無=あり",
              "0.0,0.0.0.0,2,音声開始位置=00:01:02", "0.0,0.0.0.0,2,音声再生速度=85",
              "1.0,10.0.0.5,6711,a"});
  EXPECT_EQ(v.FileName(), "/v/event.mp3");
  EXPECT_TRUE(v.PlayWithData->isChecked());
  EXPECT_EQ(v.PlaySpeed->value(), 85);
  EXPECT_EQ(v.SelLen->value(), 62);
  EXPECT_EQ(v.PlayTime->text().toStdString(), "00:01:02");
  ASSERT_FALSE(player_->calls.empty());
  EXPECT_EQ(player_->calls[0], "open /v/event.mp3");
  // In the records' order: the start position's seek, then the speed.
  EXPECT_EQ(player_->calls.end()[-2], "seek 62000");
  EXPECT_EQ(player_->calls.back(), "speed 850");

  // "(名称未設定)" opens nothing.
  player_->calls.clear();
  LoadReplay({"0.0,0.0.0.0,2,音声ファイル=(名称未設定)", "1.0,10.0.0.5,6711,a"});
  EXPECT_TRUE(player_->calls.empty());
  EXPECT_EQ(v.FileName(), "/v/event.mp3");
}

TEST_F(VoiceWindow, TheRealEngineThroughTheWindow) {
  TPlayVoice& v = StartVoice();
  QUdpSocket replies;
  ASSERT_TRUE(replies.bind(QHostAddress::LocalHost, 0));
  v.SetSender(&loopback_);
  v.EngineLink().setProgram(QStringLiteral(SCRIV_SOUND));
  v.EngineLink().setArguments(
      {"--port", "0", "--bind", "127.0.0.1", "--reply-port", QString::number(replies.localPort())});
  // The replies reach the window as the listener set hands them on.
  auto forward = [&](int ms) {
    QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
      Pump(5ms);
      while (replies.hasPendingDatagrams())
        v.LinkageWaveletUDPRead(replies.receiveDatagram().data().toStdString());
    }
  };
  v.UseDLL->setChecked(true);
  EXPECT_TRUE(prompt_.messages().empty());
  ASSERT_NE(v.EngineLink().commandPort(), scriv::kSoundEngineCommandPort);
  v.Timer1Timer();
  QDeadlineTimer ready(10000);
  while (v.Timer1->isActive() && !ready.hasExpired()) forward(20);
  ASSERT_FALSE(v.Timer1->isActive()) << "no READY from the engine";

  const std::string wave = root_ + "/voice.wav";
  scriv::test::WriteSilentWave(wave, 3);
  v.OpenSoundFile(wave);
  QDeadlineTimer len(10000);
  while (MainLog().find("Wave:WMP-LEN時間:00:00:03") == std::string::npos && !len.hasExpired())
    forward(20);
  if (MainLog().find("Wave:WMP-LEN時間:00:00:03") == std::string::npos)
    GTEST_SKIP() << "no wave decoder (GStreamer plugins) here";

  v.Play2Click();
  QDeadlineTimer pos(10000);
  while (v.EnginePosition() == 0 && !pos.hasExpired()) forward(20);
  EXPECT_GT(v.EnginePosition(), 0);
  v.StopClick();
  v.ReleaseExternalEngine();  // the quit command
  forward(50);
}

}  // namespace
