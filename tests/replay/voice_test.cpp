// The voice player's formulas, the sound engine's datagrams and the operations in both modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/voice_control.h"
#include "replay/voice_formulas.h"
#include "replay/voice_protocol.h"

namespace scriv {
namespace {

TEST(VoiceFormulas, SpeedsAndPositions) {
  struct Case {
    int s, v, P, S0;
    bool playing;
    int playerSpeed;
    const char* engineSpeed;
    std::int64_t enginePos, playerMs;
  };
  const Case cases[] = {
      // replay 150 %, voice 80 %: the player's speed ends in 1200, the engine gets 1.2
      {150, 80, 0, 0, false, 1200, "1.2", 0, 0},
      // started by replay at P = 30 with S0 = 12, voice 80 %: position 36, seek 33600 ms
      {100, 80, 30, 12, true, 800, "0.8", 36, 33600},
      // stopped: S0 alone
      {100, 80, 30, 12, false, 800, "0.8", 12, 12000},
      {100, 100, 0, 0, false, 1000, "1", 0, 0},
      {100, 85, 0, 0, false, 850, "0.85", 0, 0},
      // truncations: 7 × 0.33 = 2.31 → 2 (+5); 1 × 1.01 × 1.01 = 1.0201 → 1020
      {101, 101, 7, 5, true, 1020, "1.0201", 5 + 7, (5 + 7) * 1010},
      {1, 1, 7, 5, true, 0, "0.0001", 5, 120},
      {200, 201, 3599, 0, true, 4020, "4.02", 7233, 3599LL * 2010},
      {100, 33, 7, 5, true, 330, "0.33", 7, 3960},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.s) + " " + std::to_string(c.v) + " " + std::to_string(c.P));
    const ReplayView r{c.s, c.P, c.playing};
    EXPECT_EQ(PlayerSpeed(c.s, c.v), c.playerSpeed);
    EXPECT_EQ(EngineSpeedText(c.s, c.v), c.engineSpeed);
    EXPECT_EQ(EnginePosition(r, c.v, c.S0), c.enginePos);
    EXPECT_EQ(PlayerPositionMs(r, c.v, c.S0), c.playerMs);
  }
  EXPECT_EQ(VoiceTimeText(0), "00:00:00");
  EXPECT_EQ(VoiceTimeText(205), "00:03:25");
  EXPECT_EQ(VoiceTimeText(3600 * 25 + 61), "25:01:01");
}

TEST(VoiceProtocol, CommandsRepliesAndLines) {
  EXPECT_EQ(EngineReadyCommand(), "READY\n\n");
  EXPECT_EQ(EngineOpenCommand("/a/音声.mp3"), "CMD\nOPEN\n/a/音声.mp3\n");
  EXPECT_EQ(EngineGetLenCommand(), "CMD\nGETLEN\n");
  EXPECT_EQ(EnginePitchCommand("0.85"), "CMD\nPITCH\n0.85\n");
  EXPECT_EQ(EngineSetPosCommand(5000000000LL), "CMD\nSETPOS\n5000000000\n");
  EXPECT_EQ(EnginePlayCommand(40123), "CMD\nPLAY\n40123\n");
  EXPECT_EQ(EngineStopCommand(), "CMD\nSTOP\n\n");
  EXPECT_EQ(EngineCloseCommand(), "CMD\nCLOSE\n\n");
  EXPECT_EQ(EngineGetStartPosCommand(), "CMD\nGETSTARTPOS\n");
  EXPECT_EQ(EngineQuitCommand(), "CMD\nQUIT\n\n");

  // Every command reads back as the engine's name and argument.
  struct Back {
    std::string datagram, name, argument;
  };
  const Back back[] = {{EngineReadyCommand(), "READY", ""},
                       {EngineOpenCommand("x y.wav"), "OPEN", "x y.wav"},
                       {EngineGetLenCommand(), "GETLEN", ""},
                       {EnginePitchCommand("1.2"), "PITCH", "1.2"},
                       {EngineSetPosCommand(36), "SETPOS", "36"},
                       {EnginePlayCommand(7), "PLAY", "7"},
                       {EngineGetStartPosCommand(), "GETSTARTPOS", ""},
                       {EngineQuitCommand(), "QUIT", ""},
                       {"CMD\r\nSTOP\r\n\r\n", "STOP", ""}};
  for (const Back& b : back) {
    auto c = ParseEngineCommand(b.datagram);
    ASSERT_TRUE(c) << b.datagram;
    EXPECT_EQ(c->name, b.name);
    EXPECT_EQ(c->argument, b.argument);
  }
  for (const char* bad : {"", "CMD", "CMD\n", "HELLO\nX\n"})
    EXPECT_FALSE(ParseEngineCommand(bad)) << bad;

  // Replies need two lines; a final LF starts no extra line.
  EXPECT_FALSE(ParseEngineReply("READY\n"));
  EXPECT_FALSE(ParseEngineReply("LEN"));
  auto ready = ParseEngineReply(EngineReadyReply());
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->kind, EngineReplyKind::Ready);
  auto len = ParseEngineReply(EngineLenReply("00:03:25"));
  ASSERT_TRUE(len);
  EXPECT_EQ(len->kind, EngineReplyKind::Len);
  EXPECT_EQ(len->value, "00:03:25");
  auto start = ParseEngineReply(EngineStartPosReply(36));
  ASSERT_TRUE(start);
  EXPECT_EQ(start->kind, EngineReplyKind::StartPos);
  EXPECT_EQ(ParseEngineReply("WHAT\nx")->kind, EngineReplyKind::Other);

  EXPECT_EQ(ParseEnginePositionReport(EnginePositionReport(12345)), 12345);
  EXPECT_FALSE(ParseEnginePositionReport("POS\n12x\n"));
  EXPECT_FALSE(ParseEnginePositionReport("LEN\n12\n"));
}

// Records the player's calls as text.
class FakePlayer : public VoicePlayer {
 public:
  std::vector<std::string> calls;
  bool Open(const std::string& path, std::string*) override {
    calls.push_back("open " + path);
    return true;
  }
  void Close() override { calls.push_back("close"); }
  bool IsOpen() const override { return true; }
  std::int64_t LengthMs() const override { return 0; }
  void SetSpeed(int t) override { calls.push_back("speed " + std::to_string(t)); }
  void SeekMs(std::int64_t ms) override { calls.push_back("seek " + std::to_string(ms)); }
  void Play() override { calls.push_back("play"); }
  void Stop() override { calls.push_back("stop"); }
};

struct Sent {
  std::string datagram, address;
  bool broadcast;
};

class VoiceControlTest : public ::testing::Test {
 protected:
  std::vector<std::string> Datagrams() const {
    std::vector<std::string> out;
    for (const Sent& s : sent_) out.push_back(s.datagram);
    return out;
  }
  FakePlayer player_;
  std::vector<Sent> sent_;
  VoiceControl voice_{player_, [this](const std::string& d, const std::string& a, bool b) {
                        sent_.push_back({d, a, b});
                      }};
};

TEST_F(VoiceControlTest, PlayerModeOperations) {
  voice_.voiceSpeed = 80;
  voice_.startSeconds = 12;
  const ReplayView running{150, 30, true};
  voice_.PlayWithData(running);
  EXPECT_TRUE(voice_.enginePlaying());
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"seek 33600", "speed 1200", "play"}));
  player_.calls.clear();
  voice_.Stop(ReplayView{150, 30, false});
  EXPECT_FALSE(voice_.enginePlaying());
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"stop", "speed 1200", "seek 12000"}));
  player_.calls.clear();
  voice_.Preview(ReplayView{150, 30, true});
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"speed 1200", "seek 12000", "play"}));
  player_.calls.clear();
  voice_.ApplyStartPosition(ReplayView{100, 30, true});
  voice_.ApplySpeed(ReplayView{100, 30, true});
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"seek 33600", "speed 800"}));
  // The player mode sends nothing to an engine; opening still tells the engine.
  EXPECT_TRUE(sent_.empty());
  voice_.OpenInEngine("/v/a.wav");
  EXPECT_EQ(Datagrams(), (std::vector<std::string>{"CMD\nOPEN\n/v/a.wav\n", "CMD\nGETLEN\n"}));
}

TEST_F(VoiceControlTest, EngineModeCommandsAndAddresses) {
  voice_.useEngine = true;
  voice_.voiceSpeed = 80;
  voice_.startSeconds = 12;
  voice_.handle = 40001;
  voice_.PlayWithData(ReplayView{150, 30, true});
  EXPECT_EQ(Datagrams(), (std::vector<std::string>{"CMD\nPITCH\n1.2\n", "CMD\nSETPOS\n36\n",
                                                   "CMD\nPLAY\n40001\n", "CMD\nGETSTARTPOS\n"}));
  for (const Sent& s : sent_) {
    EXPECT_EQ(s.address, "127.0.0.1");
    EXPECT_FALSE(s.broadcast);
  }
  sent_.clear();
  voice_.Stop(ReplayView{150, 30, true});
  voice_.Preview(ReplayView{150, 0, false});
  voice_.ApplyStartPosition(ReplayView{150, 0, false});
  voice_.ApplySpeed(ReplayView{150, 0, false});
  EXPECT_EQ(Datagrams(),
            (std::vector<std::string>{"CMD\nSTOP\n\n", "CMD\nSETPOS\n36\n", "CMD\nPITCH\n0.8\n",
                                      "CMD\nSETPOS\n12\n", "CMD\nPLAY\n40001\n",
                                      "CMD\nSETPOS\n12\n", "CMD\nPITCH\n1.2\n"}));
  EXPECT_TRUE(player_.calls.empty());

  // With RemotePlay the commands go by broadcast to 255.255.255.255; quit and close stay local.
  sent_.clear();
  voice_.remotePlay = true;
  voice_.Preview(ReplayView{});
  voice_.SendReadyCheck();
  voice_.Close();
  voice_.SendQuit();
  ASSERT_EQ(sent_.size(), 6u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sent_[i].address, "255.255.255.255");
    EXPECT_TRUE(sent_[i].broadcast);
  }
  EXPECT_EQ(sent_[2].datagram, "CMD\nPLAY\n40001\n");
  EXPECT_EQ(sent_[3].datagram, "READY\n\n");
  EXPECT_EQ(sent_[4].datagram, "CMD\nCLOSE\n\n");
  EXPECT_EQ(sent_[5].datagram, "CMD\nQUIT\n\n");
  for (int i = 4; i < 6; ++i) {
    EXPECT_EQ(sent_[i].address, "127.0.0.1");
    EXPECT_FALSE(sent_[i].broadcast);
  }
  EXPECT_FALSE(voice_.enginePlaying());
}

}  // namespace
}  // namespace scriv
