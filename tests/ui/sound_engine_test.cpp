// Scriv_sound, the real program, over loopback: every command, the replies to the reply port,
// the position reports, files that cannot be played, and its end; and the in-process player. Every
// wait is bounded; the machine may have no audio device, which must not matter to the protocol.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <fstream>
#include <optional>

#include "adapters/voice_player.h"
#include "replay/voice_protocol.h"
#include "tests/ui/voice_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt Multimedia's sound service leaves libpulse's context behind when no sound server answers
// (a machine without an audio device): not ours to free, so the leak check passes over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
#endif

namespace {

using namespace scriv;

// One engine on a free loopback port, replying to a socket of the test.
class SoundEngineProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(replies_.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(positions_.bind(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(commands_.bind(QHostAddress::LocalHost, 0));
    port_ = StartEngine(engine_, replies_.localPort());
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    if (engine_.state() != QProcess::NotRunning) {
      engine_.kill();
      engine_.waitForFinished(5000);
    }
  }

  // Starts an engine on a free port; returns the port it announced (0: none within 10 s).
  static int StartEngine(QProcess& p, int replyPort, int port = 0) {
    p.setProgram(QStringLiteral(SCRIV_SOUND));
    p.setArguments({"--port", QString::number(port), "--reply-port", QString::number(replyPort),
                    "--bind", "127.0.0.1"});
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted(10000)) return 0;
    const QByteArray title = QByteArray(kSoundEngineTitle) + ' ';
    QDeadlineTimer until(10000);
    while (!until.hasExpired()) {
      if (p.canReadLine()) {
        const QByteArray line = p.readLine().trimmed();
        if (line.startsWith(title)) return line.mid(title.size()).toInt();
      } else if (!p.waitForReadyRead(static_cast<int>(until.remainingTime()))) {
        return 0;
      }
    }
    return 0;
  }

  void Send(const std::string& datagram) {
    commands_.writeDatagram(datagram.data(), static_cast<qint64>(datagram.size()),
                            QHostAddress::LocalHost, static_cast<quint16>(port_));
  }
  // The next datagram on a socket, waiting at most `ms`.
  static std::optional<std::string> Next(QUdpSocket& s, int ms = 10000) {
    QDeadlineTimer until(ms);
    while (!s.hasPendingDatagrams()) {
      if (until.hasExpired()) return std::nullopt;
      s.waitForReadyRead(static_cast<int>(std::min<qint64>(100, until.remainingTime())));
    }
    return s.receiveDatagram().data().toStdString();
  }
  std::string Path(const char* name) const { return (dir_.path() + "/" + name).toStdString(); }
  void Drain(QUdpSocket& s) {
    while (s.hasPendingDatagrams()) s.receiveDatagram();
  }

  QTemporaryDir dir_;
  QProcess engine_;
  QUdpSocket replies_, positions_, commands_;
  int port_ = 0;
};

TEST_F(SoundEngineProcess, AnswersReadyAndLengthsAndFailsCleanlyOnBadFiles) {
  Send(EngineReadyCommand());
  EXPECT_EQ(Next(replies_), "READY\n\n");

  // A missing file and a file that is no sound: the length is 00:00:00, at once or within the
  // engine's own bound, and the engine goes on answering.
  Send(EngineOpenCommand(Path("missing.mp3")));
  Send(EngineGetLenCommand());
  EXPECT_EQ(Next(replies_), "LEN\n00:00:00\n");
  std::ofstream(Path("noise.mp3"), std::ios::binary) << std::string(4000, 'x');
  Send(EngineOpenCommand(Path("noise.mp3")));
  Send(EngineGetLenCommand());
  EXPECT_EQ(Next(replies_), "LEN\n00:00:00\n");
  // Playing nothing sends no position reports.
  Send(EnginePlayCommand(positions_.localPort()));
  EXPECT_EQ(Next(positions_, 500), std::nullopt);

  Send(EngineSetPosCommand(36));
  Send(EngineGetStartPosCommand());
  EXPECT_EQ(Next(replies_), "STARTPOS\n36\n");
  // Anything else is no command.
  Send("HELLO\n\n");
  Send("CMD\n");
  Send(EngineReadyCommand());
  EXPECT_EQ(Next(replies_), "READY\n\n");

  Send(EngineQuitCommand());
  ASSERT_TRUE(engine_.waitForFinished(10000));
  EXPECT_EQ(engine_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(engine_.exitCode(), 0);
}

TEST_F(SoundEngineProcess, PlaysAWaveFileAndReportsItsPosition) {
  test::WriteSilentWave(Path("three.wav"), 3);
  Send(EngineOpenCommand(Path("three.wav")));
  Send(EngineGetLenCommand());
  const std::optional<std::string> len = Next(replies_);
  ASSERT_TRUE(len);
  if (*len == "LEN\n00:00:00\n") GTEST_SKIP() << "no wave decoder (GStreamer plugins) here";
  EXPECT_EQ(*len, "LEN\n00:00:03\n");

  Send(EnginePitchCommand("1.2"));
  Send(EngineSetPosCommand(1));
  Send(EnginePlayCommand(positions_.localPort()));
  Send(EngineGetStartPosCommand());
  EXPECT_EQ(Next(replies_), "STARTPOS\n1\n");
  // Reports in hundredths from the start position on (whether a sound device plays or not);
  // reports of 0 while the pipeline starts up do not count.
  std::optional<std::int64_t> first;
  QDeadlineTimer until(10000);
  while (!first && !until.hasExpired()) {
    const std::optional<std::string> report = Next(positions_, 1000);
    if (!report) continue;
    const std::optional<std::int64_t> v = ParseEnginePositionReport(*report);
    ASSERT_TRUE(v) << *report;
    if (*v > 0) first = v;
  }
  ASSERT_TRUE(first) << "no position report";
  EXPECT_GE(*first, 100);
  EXPECT_LE(*first, 400);

  // Stop ends the reports.
  Send(EngineStopCommand());
  QDeadlineTimer settle(300);
  while (!settle.hasExpired()) Next(positions_, 50);
  Drain(positions_);
  EXPECT_EQ(Next(positions_, 400), std::nullopt);

  Send(EngineCloseCommand());
  Send(EngineGetLenCommand());
  EXPECT_EQ(Next(replies_), "LEN\n00:00:00\n");
  Send(EngineQuitCommand());
  EXPECT_TRUE(engine_.waitForFinished(10000));
}

TEST_F(SoundEngineProcess, ASecondEngineOnAHeldPortEndsAtOnce) {
  QProcess second;
  second.setProgram(QStringLiteral(SCRIV_SOUND));
  second.setArguments({"--port", QString::number(port_), "--bind", "127.0.0.1"});
  second.start(QIODevice::ReadOnly);
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_FALSE(second.readAllStandardOutput().contains(kSoundEngineTitle));
}

}  // namespace

namespace {

// The in-process player: files that cannot be played are refused within the bound, a wave
// file opens with its length, and playing and stopping return whether or not a sound device
// exists.
TEST(QtVoicePlayer, OpensWithinItsBoundAndPlaysWithoutHanging) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string missing = (dir.path() + "/missing.mp3").toStdString();
  const std::string noise = (dir.path() + "/noise.mp3").toStdString();
  const std::string wave = (dir.path() + "/two.wav").toStdString();
  std::ofstream(noise, std::ios::binary) << std::string(4000, 'x');
  scriv::test::WriteSilentWave(wave, 2);

  scriv::QtVoicePlayer player;
  std::string error;
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(player.Open(missing, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(player.Open(noise, &error));
  EXPECT_FALSE(player.IsOpen());
  EXPECT_EQ(player.LengthMs(), 0);
  // Nothing open: every call returns.
  player.SetSpeed(1200);
  player.SeekMs(1000);
  player.Play();
  player.Stop();
  EXPECT_LT(clock.elapsed(), 2 * scriv::QtVoicePlayer::kOpenWaitMs + 1000);

  if (!player.Open(wave, &error)) GTEST_SKIP() << "no wave decoder here: " << error;
  EXPECT_TRUE(player.IsOpen());
  EXPECT_EQ(player.LengthMs() / 100, 20);
  player.SetSpeed(800);
  player.SeekMs(500);
  player.Play();
  QDeadlineTimer settle(200);
  while (!settle.hasExpired()) QCoreApplication::processEvents();
  player.Stop();
  player.Close();
  EXPECT_FALSE(player.IsOpen());
}

}  // namespace
