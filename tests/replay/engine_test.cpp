// The replay clock and send engine, driven by a fake clock with a recording sender.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "replay/replay_engine.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_sender.h"
#include "core/record_text.h"

namespace scriv {
namespace {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : sender(clock), loader(data, fwd), engine(data, sender, clock) {
    loader.captureLog = &log;
    ConnectLoaderToEngine(loader, engine);
    engine.hooks.errorLine = [this](const std::string& l) { errors.push_back(l); };
    engine.options.broadcastAddress = "192.168.0.255";
    engine.options.ownAddress = "192.168.0.200";
  }
  void Load(std::vector<std::string> lines) {
    log.assign(lines.begin(), lines.end());
    ASSERT_TRUE(loader.LoadPlayData(true));
  }
  // Moves the fake clock to each deadline in turn, as the sleep loop would.
  void RunUntil(double wallSeconds) {
    const std::int64_t end = clock.now + static_cast<std::int64_t>(wallSeconds * 1e9);
    while (engine.playing()) {
      auto d = engine.NextDeadline();
      if (!d || *d > end) break;
      if (*d > clock.now) clock.now = *d;
      engine.RunDue();
    }
    if (clock.now < end) clock.now = end;
    engine.RunDue();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& d : sender.sent) t.push_back(d.text);
    return t;
  }

  test::FakeClock clock;
  test::RecordingSender sender;
  PlayData data;
  ForwardingLists fwd;
  PlayDataLoader loader;
  ReplayEngine engine;
  LineStore log;
  std::vector<std::string> errors;
};

TEST_F(EngineTest, SpeedTwoHundredHalvesTheWallClockTime) {
  Load({"12,192.168.0.5,6711,line", "20,192.168.0.5,6711,end"});
  engine.SetSpeed(200);
  const std::int64_t t0 = clock.now;
  engine.Play();
  RunUntil(5.999);
  EXPECT_TRUE(sender.sent.empty());
  RunUntil(0.001);
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].at - t0, 6'000'000'000);
  EXPECT_EQ(sender.sent[0].address, "192.168.0.255");
  EXPECT_TRUE(sender.sent[0].broadcast);
  EXPECT_EQ(engine.latenessStats().maxNs, 0);
}

TEST_F(EngineTest, StartAtPositionSendsTheRecordBeforeItAtOnce) {
  Load({"10,192.168.0.5,6711,early", "29.5,192.168.0.5,6711,a", "30.2,192.168.0.5,6711,b",
        "40,192.168.0.5,6711,c"});
  engine.SetPlayPos(30);
  const std::int64_t t0 = clock.now;
  engine.Play();
  engine.RunDue();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(*engine.NextDeadline() - t0, 200'000'000);
  RunUntil(0.25);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sender.sent[1].at - t0, 200'000'000);
}

TEST_F(EngineTest, AllChannelCopies) {
  engine.options.AllCHCopySend = true;
  engine.options.IgnoreAddGroup = false;
  Load({"1,192.168.0.5,6911,x", "1,192.168.0.5,6722,192.168.0.5@[CM]@n@[CM]@f@[CM]@1",
        "1,0.0.0.0,2,k=v", "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  std::vector<int> expected;
  for (int k = 0; k < 12; ++k) expected.push_back(6711 + 100 * k);
  for (int k = 0; k < 12; ++k) expected.push_back(6722);
  for (int k = 0; k < 12; ++k) expected.push_back(6702 + 100 * k);
  EXPECT_EQ(sender.ports(), expected);
}

TEST_F(EngineTest, GroupFilterAndHeaderRecords) {
  Load({"1,192.168.0.5,6722,192.168.0.5@[CM]@n@[CM]@f@[CM]@1",
        "1,192.168.0.5,6718,a@[CM]@b@[CM]@c@[CM]@d", "1,192.168.0.5,6724,x", "1,0.0.0.0,2,k=v",
        "1,192.168.0.5,6711,kept", "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  EXPECT_EQ(sender.ports(), (std::vector<int>{6711}));
  engine.Stop();
  sender.sent.clear();
  engine.options.IgnoreAddGroup = false;
  engine.SetPlayPos(0);
  engine.Play();
  RunUntil(1.0);
  EXPECT_EQ(sender.ports(), (std::vector<int>{6722, 6718, 6724, 6711}));
}

TEST_F(EngineTest, IndividualModeSkipsRowsAfterAFailure) {
  engine.options.mode = SendMode::Individual;
  Load({"1,192.168.0.5,6711,one", "1,192.168.0.6,6711,two", "1,192.168.0.7,6711,three",
        "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  ASSERT_EQ(sender.sent.size(), 9u);
  EXPECT_EQ(sender.sent[0].address, "192.168.0.5");
  EXPECT_EQ(sender.sent[2].address, "192.168.0.7");
  EXPECT_FALSE(sender.sent[0].broadcast);
  EXPECT_TRUE(errors.empty());

  engine.Stop();
  sender.sent.clear();
  data.ColorList[2].ip.clear();  // a data row without an address
  engine.SetPlayPos(0);
  engine.Play();
  RunUntil(1.0);
  ASSERT_EQ(sender.sent.size(), 3u);
  for (const auto& d : sender.sent) EXPECT_EQ(d.address, "192.168.0.5");
  EXPECT_EQ(errors,
            (std::vector<std::string>{"Play::Timer(4) / 送信モード3：送信に失敗。 data=one",
                                      "Play::Timer(4) / 送信モード3：送信に失敗。 data=two",
                                      "Play::Timer(4) / 送信モード3：送信に失敗。 data=three"}));
}

TEST_F(EngineTest, FailedBroadcastSendsAreLoggedPerMode) {
  const struct {
    SendMode mode;
    bool kumomo;
    const char* failing;
    const char* line;
  } cases[] = {
      {SendMode::All, false, "192.168.0.255", "Play::Timer(6) / 送信モード5：送信に失敗。 data=x"},
      {SendMode::Limited, false, "255.255.255.255",
       "Play::Timer(5) / 送信モード4：送信に失敗。 data=x"},
      {SendMode::All, true, "192.168.0.255",
       "Play::Timer(3) / 送信モード2：送信に失敗。 data=T192.168.0.5,x"},
      {SendMode::Limited, true, "255.255.255.255",
       "Play::Timer(2) / 送信モード1：送信に失敗。 data=T192.168.0.5,x"},
  };
  for (const auto& c : cases) {
    errors.clear();
    sender.failing = {c.failing};
    engine.options.mode = c.mode;
    engine.options.UseKumomo = c.kumomo;
    Load({"1,192.168.0.5,6711,x", "5,192.168.0.5,6911,end"});
    engine.Play();
    RunUntil(1.0);
    engine.Stop();
    EXPECT_EQ(errors, (std::vector<std::string>{c.line})) << c.line;
  }
}

TEST_F(EngineTest, KumomoAndVoxbridgeForms) {
  engine.options.UseKumomo = true;
  engine.options.VoxbridgeMode = true;
  engine.options.mode = SendMode::Limited;
  Load({"1,192.168.0.5,6721,192.168.0.5@[CM]@あ$改行$い●消去●", "1,192.168.0.5,6711,いい$改行$",
        "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  ASSERT_EQ(sender.sent.size(), 4u);
  EXPECT_EQ(sender.sent[0].text, "P192.168.0.5,あ\r\nい");
  EXPECT_EQ(sender.sent[0].port, 6767);
  EXPECT_EQ(sender.sent[1].text, "GROUP:GROUPINPUT:192.168.0.5:'あ$改行$い●消去●':");
  EXPECT_EQ(sender.sent[1].address, "127.0.0.1");
  EXPECT_EQ(sender.sent[2].text, "T192.168.0.5,いい\r\n");
  EXPECT_EQ(sender.sent[3].text, "INPUT:'いい\r\n':192.168.0.5:");
  EXPECT_EQ(sender.sent[3].port, 6971);
}

// A payload recorded with the second code of a character (EE E0 "髙", ED 95 "﨑", 87 90 "≒")
// or with a byte without meaning goes out with its recorded bytes; the UTF-8 peer and the
// error list get the characters.
TEST_F(EngineTest, PayloadsGoOutWithTheirRecordedBytes) {
  const std::string recorded = "\xEE\xE0\xED\x95\x87\x90\x80\x93\xFA";
  engine.options.VoxbridgeMode = true;
  engine.options.mode = SendMode::All;
  Load({"1,192.168.0.5,6711," + EscapePayload(DecodeCp932(recorded)), "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[0].bytes, recorded);
  EXPECT_EQ(sender.sent[0].port, 6711);
  EXPECT_EQ(sender.sent[1].port, 6971);
  EXPECT_EQ(sender.sent[1].bytes, "INPUT:'髙﨑≒\xEF\xBF\xBD日':192.168.0.5:");
  engine.Stop();

  sender.sent.clear();
  sender.failing = {"192.168.0.255"};
  engine.options.VoxbridgeMode = false;
  Load({"1,192.168.0.5,6711," + EscapePayload(DecodeCp932(recorded)), "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Play::Timer(6) / 送信モード5：送信に失敗。 data=髙﨑≒\xEF\xBF\xBD日"}));
}

TEST_F(EngineTest, TypingUpdateFeedsMonitorAndEchoesOwnInput) {
  std::vector<std::pair<std::string, std::string>> rows;
  engine.hooks.setMonitorRow = [&](const std::string& k, const std::string& t) {
    rows.emplace_back(k, t);
  };
  Load({"0.5,192.168.0.5,6722,192.168.0.5@[CM]@name1@[CM]@f@[CM]@1",
        "1,192.168.0.5,6721,192.168.0.5@[CM]@a@[LF]@@[CR]@b", "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>{"name1", "a■b"}));
  ASSERT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(sender.sent[1].address, "192.168.0.5");
  EXPECT_EQ(sender.sent[1].port, 6721);
  EXPECT_EQ(sender.sent[1].text, "192.168.0.200,a\r\nb");
}

TEST_F(EngineTest, StartOfMarkSendsFourteenTelopLines) {
  Load({"1,0.0.0.2,0,見出し", "2,0.0.0.2,1,見出し", "5,192.168.0.5,6911,end"});
  engine.Play();
  RunUntil(1.0);
  ASSERT_EQ(sender.sent.size(), 15u);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(sender.sent[i].port, 6931);
    EXPECT_EQ(sender.sent[i].address, "255.255.255.255");
    EXPECT_TRUE(sender.sent[i].broadcast);
  }
  EXPECT_EQ(sender.sent[0].text, "999:＜番号付き表示設定ファイル２＞");
  EXPECT_EQ(sender.sent[1].text, "504:見出し");
  EXPECT_EQ(sender.sent[13].text, "$end$");
  EXPECT_EQ(sender.sent[14].port, 6927);
  EXPECT_EQ(sender.sent[14].text, "見出し");
  RunUntil(1.0);
  ASSERT_EQ(sender.sent.size(), 21u);
  EXPECT_EQ(sender.sent[19].text, "901:true:停止");
}

TEST_F(EngineTest, RubyInsideColourMarkup) {
  engine.options.EnabledRubi = true;
  engine.options.EnabledColor = true;
  Load({"0.1,192.168.0.9,6711,x", "0.2,192.168.0.8,6711,x",
        "0.5,192.168.0.5,6722,192.168.0.5@[CM]@name1@[CM]@f@[CM]@1",
        "1,192.168.0.5,6711,こんにちは", "5,192.168.0.5,6911,end"});
  ASSERT_EQ(data.ColorList[3].colour, "3");
  engine.Play();
  RunUntil(1.0);
  ASSERT_FALSE(sender.sent.empty());
  EXPECT_EQ(sender.sent.back().text, "`3`rname1 `sこんにちは`0");
}

TEST_F(EngineTest, StopsAtTheEndAndRepeatsFromZero) {
  Load({"0.5,192.168.0.5,6711,first", "2.5,192.168.0.5,6711,last"});
  ASSERT_EQ(data.PlayPosMax, 3);
  engine.Play();
  RunUntil(3.0);
  EXPECT_FALSE(engine.playing());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "last"}));

  engine.options.PlayRepeat = true;
  engine.SetPlayPos(0);
  engine.Play();
  RunUntil(3.6);
  EXPECT_TRUE(engine.playing());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "last", "first", "last", "first"}));
}

TEST_F(EngineTest, SeekWhileStoppedPicksTheLastRecordAtOrBeforeThePosition) {
  Load({"1,192.168.0.5,6711,a", "3.5,192.168.0.5,6711,b", "7,192.168.0.5,6711,c",
        "9,192.168.0.5,6711,d"});
  engine.SetPlayPos(5);
  EXPECT_EQ(engine.nextIndex(), 1u);
  engine.SetPlayPos(0);
  EXPECT_EQ(engine.nextIndex(), 0u);
}

// The next record's time after a seek while stopped: the first record at or after the new
// position; and the send loop then shows its next text even when it equals one it showed
// before the seek (the label kept the seek's text otherwise).
TEST_F(EngineTest, NextViewTextAfterASeekAndThenWhilePlaying) {
  std::vector<std::string> shown;
  engine.hooks.setNextViewData = [&](const std::string& t) { shown.push_back(t); };
  Load({"5,192.168.0.5,6711,a", "10,192.168.0.5,6711,b", "12,192.168.0.5,6711,c"});
  engine.Play();
  RunUntil(6);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "00:00:10");
  engine.Stop();
  engine.SetPlayPos(11);
  EXPECT_EQ(engine.TakeNextViewText(), "00:00:12");
  engine.SetPlayPos(0);
  EXPECT_EQ(engine.TakeNextViewText(), "00:00:05");
  shown.clear();
  engine.Play();
  RunUntil(6);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "00:00:10");
  engine.SetPlayPos(13);
  engine.Stop();
  EXPECT_EQ(engine.TakeNextViewText(), "00:00:00");
}

TEST_F(EngineTest, SendLoopKeepsDeadlinesFromTheStart) {
  // 1000 records 7 ms apart at speed 37: every datagram leaves exactly at start + t / speed.
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) lines.push_back(std::to_string(i * 0.007) + ",192.168.0.5,6711,r");
  Load(lines);
  engine.SetSpeed(37);
  const std::int64_t t0 = clock.now;
  engine.Play();
  RunUntil(60);  // to each deadline in turn, past the last record (18.9 s)
  EXPECT_FALSE(engine.playing());
  ASSERT_EQ(sender.sent.size(), 1000u);
  const std::int64_t expected = static_cast<std::int64_t>(std::ceil(999 * 0.007 * 1e9 * 100 / 37));
  EXPECT_NEAR(static_cast<double>(sender.sent.back().at - t0), static_cast<double>(expected), 2.0);
  EXPECT_EQ(engine.latenessStats().maxNs, 0);
}

TEST_F(EngineTest, SpeedChangeWhilePlayingKeepsTheReplayTime) {
  Load({"10,192.168.0.5,6711,a", "20,192.168.0.5,6711,b"});
  engine.Play();
  clock.advanceSeconds(4);
  engine.SetSpeed(200);
  EXPECT_NEAR(engine.ReplayTime(), 4.0, 1e-9);
  clock.advanceSeconds(3);
  EXPECT_NEAR(engine.ReplayTime(), 10.0, 1e-9);
}

}  // namespace
}  // namespace scriv

namespace scriv {
namespace {

// The playing status shows each second once, and again after a stop and a new start in the
// same second; the next record's time follows the list. An LF inside a stored line is removed
// before the line is read.
TEST_F(EngineTest, StatusOncePerSecondAndAgainAfterARestart) {
  std::vector<std::string> statuses, next;
  engine.hooks.setStatus = [&](const std::string& s) { statuses.push_back(s); };
  engine.hooks.setNextViewData = [&](const std::string& t) { next.push_back(t); };
  Load({"0.2,192.168.0.5,6711,a", "0.6,192.168.0.5,6711,b\nc", "1.5,192.168.0.5,6711,d",
        "2.5,192.168.0.5,6711,e", "4.5,192.168.0.5,6711,f"});
  engine.Play();
  RunUntil(2.7);
  EXPECT_EQ(statuses, (std::vector<std::string>{"◆再現開始", "【再生中】00:00:00",
                                                "【再生中】00:00:01", "【再生中】00:00:02"}));
  EXPECT_EQ(next, (std::vector<std::string>{"00:00:00", "00:00:01", "00:00:02", "00:00:04"}));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "bc", "d", "e"}));
  statuses.clear();
  engine.Stop();
  engine.Play();  // from PlayPos 2, in the same second
  RunUntil(0.1);
  EXPECT_EQ(statuses, (std::vector<std::string>{"◆再生停止", "◆再現開始", "【再生中】00:00:02"}));
}

}  // namespace
}  // namespace scriv
