// RecordDatagram's filters in order, typing updates and the input monitor, reading
// records, the Kumomo and Sorano listeners, the allow list and the mode check boxes.
#include <gtest/gtest.h>

#include "core/reading.h"
#include "core/record_text.h"
#include "tests/net/net_fakes.h"

namespace scriv {
namespace {

struct Intake : ::testing::Test, test::NetFixture {
  std::string payloadOf(std::size_t i) {
    double t = 0;
    std::string source, payload;
    int port = 0;
    EXPECT_TRUE(ParseCaptureRecord(log.line(i), t, source, port, payload));
    return source + "|" + std::to_string(port) + "|" + UnescapePayload(payload);
  }
};

TEST_F(Intake, RecordsOnlyWhileRecording) {
  bind();
  net.RecordDatagram("192.168.0.9", 6711, "hello");
  EXPECT_TRUE(log.empty());
  startRecording();
  net.RecordDatagram("192.168.0.9", 6711, "a,b");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(payloadOf(0), "192.168.0.9|6711|a,b");
}

TEST_F(Intake, FiltersInOrder) {
  bind();
  startRecording();
  // Closing flag drops everything, even membership.
  net.setClosing(true);
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  EXPECT_TRUE(net.joinList().empty());
  EXPECT_TRUE(log.empty());
  net.setClosing(false);

  // Allow list: only listed sources, pseudo-records included.
  net.setFilterIPEnable(true);
  net.setWhiteIPList({"192.168.0.5"});
  net.RecordDatagram("192.168.0.6", 6711, "x");
  net.RecordDatagram("0.0.0.0", 2, "記録日=x");
  net.RecordDatagram("192.168.0.5", 6711, "y");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(payloadOf(0), "192.168.0.5|6711|y");
  net.setWhiteIPList({"192.168.0.5", "0.0.0.0"});
  net.RecordDatagram("0.0.0.0", 2, "記録日=x");
  EXPECT_EQ(log.size(), 2u);
  net.setFilterIPEnable(false);

  // NoRecord6712 drops suffix 12 on any channel.
  net.setNoRecord6712(true);
  net.RecordDatagram("192.168.0.5", 6712, "m");
  net.RecordDatagram("192.168.0.5", 6812, "m");
  EXPECT_EQ(log.size(), 2u);
  net.setNoRecord6712(false);
  net.RecordDatagram("192.168.0.5", 6812, "m");
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(Intake, ReplayEchoIsDroppedAfterMembership) {
  bind();
  replay.isReplaying = true;
  net.RecordDatagram("192.168.0.5", 6722, "192.168.0.5,Typist1,Req,1");
  EXPECT_EQ(net.joinList().size(), 1u);  // membership still sees it
  net.RecordDatagram("192.168.0.9", 6721, "192.168.0.9,abc");
  EXPECT_TRUE(net.inputList().empty());  // dropped before the typing update
  startRecording();                      // replay during a recording is recorded
  net.RecordDatagram("192.168.0.9", 6711, "x");
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Intake, TypingUpdateRecordsUnchangedAndShowsMonitorText) {
  bind();
  startRecording();
  net.RecordDatagram("192.168.0.9", 6721, "192.168.0.9,abc$改行$def");
  EXPECT_EQ(payloadOf(0), "192.168.0.9|6721|192.168.0.9,abc$改行$def");
  ASSERT_EQ(net.inputList().size(), 1u);
  EXPECT_EQ(net.inputList()[0], (std::pair<std::string, std::string>{"192.168.0.9", "abc■def"}));
  // Once the address is a member, its row is keyed by the name.
  net.RecordDatagram("192.168.0.9", 6722, "192.168.0.9,Typist9,Req,1");
  net.RecordDatagram("192.168.0.9", 6721, "192.168.0.9,xyz");
  ASSERT_EQ(net.inputList().size(), 1u);
  EXPECT_EQ(net.inputList()[0], (std::pair<std::string, std::string>{"Typist9", "xyz"}));
  net.RecordDatagram("192.168.0.9", 6721, "192.168.0.9,again");
  EXPECT_EQ(net.inputList().size(), 1u);
  EXPECT_EQ(net.inputList()[0].second, "again");
}

TEST_F(Intake, AdjustFinalPointKeepsLastFifteenCharacters) {
  bind();
  net.setAdjustFinalPoint(true);
  net.RecordDatagram("192.168.0.9", 6721, "a,あいうえおかきくけこさしすせそたちつてと");  // 20
  EXPECT_EQ(net.inputList()[0].second, "かきくけこさしすせそたちつてと");
  net.RecordDatagram("192.168.0.9", 6721, "a,あいうえおかきくけこさしすせそ");  // 15 stays
  EXPECT_EQ(net.inputList()[0].second, "あいうえおかきくけこさしすせそ");
}

TEST_F(Intake, ReadingRecordIsEscapedAndReadsBack) {
  bind();
  net.setYomiRecDisable(false);
  reading = [](std::string_view) { return std::string("きょう\r\nはれ"); };
  net.RecordDatagram("192.168.0.9", 6721, "192.168.0.9,今日=x$改行$晴れ");  // not recording
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(readingCalls.back(), "今日=x\r\n晴れ");
  const std::string_view line = log.line(0);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  double t = 0;
  std::string source, payload, text, yomi;
  int port = 0;
  ASSERT_TRUE(ParseCaptureRecord(line, t, source, port, payload));
  EXPECT_EQ(source, "0.0.1.0");
  EXPECT_EQ(port, 100);
  ASSERT_TRUE(SplitReadingPayload(payload, text, yomi));
  EXPECT_EQ(text, "今日＝x\r\n晴れ");
  EXPECT_EQ(yomi, "きょう\r\nはれ");

  // Same reading as the text: no record. YomiRecDisable: no record.
  reading = [](std::string_view t) { return std::string(t); };
  net.RecordDatagram("192.168.0.9", 6721, "192.168.0.9,abc");
  net.setYomiRecDisable(true);
  reading = [](std::string_view) { return std::string(); };
  net.RecordDatagram("192.168.0.9", 6721, "192.168.0.9,abc");
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Intake, ReadingRecordUsesChannelIndexAndReportsNegativeTime) {
  bind(kAllChannels);
  net.setYomiRecDisable(false);
  reading = [](std::string_view) { return std::string(); };
  int cautions = 0;
  log.onNegativeTime = [&] { ++cautions; };
  log.ResetTimeBase();
  clock.now -= 1'000'000'000;
  net.RecordDatagram("192.168.0.9", 7321, "192.168.0.9,x");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log.line(0).find(",0.0.1.12,100,x="), std::string::npos);
  EXPECT_EQ(cautions, 1);
}

TEST_F(Intake, KumomoRecordsAnswerAndText) {
  bind();
  net.OnKumomoDatagram("TTypist1,hello", "192.168.0.7");
  EXPECT_TRUE(log.empty());  // not recording: ignored
  startRecording();
  net.OnKumomoDatagram("TTypist1,hello", "192.168.0.7");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(payloadOf(0), "192.168.0.7|6718|192.168.0.7,192.168.0.7,Typist1,Ans,1");
  EXPECT_EQ(payloadOf(1), "192.168.0.7|6711|hello");
  net.OnKumomoDatagram("PTypist1,", "192.168.0.7");
  EXPECT_EQ(payloadOf(3), "192.168.0.7|6721|192.168.0.7,$改行$");
  net.OnKumomoDatagram("PTypist1,\r\n", "192.168.0.7");
  EXPECT_EQ(payloadOf(5), "192.168.0.7|6721|192.168.0.7,$改行$");
  net.OnKumomoDatagram("XTypist1,zzz", "192.168.0.7");
  EXPECT_EQ(log.size(), 7u);  // only the answer
}

TEST_F(Intake, KumomoTextIsCutAndDecoded) {
  bind();
  startRecording();
  std::string body = "T" + EncodeCp932("名前") + "," + std::string(1500, 'a');
  net.OnKumomoDatagram(body, "192.168.0.7");
  EXPECT_EQ(payloadOf(0), "192.168.0.7|6718|192.168.0.7,192.168.0.7,名前,Ans,1");
  EXPECT_EQ(payloadOf(1), "192.168.0.7|6711|" + std::string(1199, 'a'));
}

TEST_F(Intake, SoranoLineFeedBecomesLineBreakMarker) {
  bind();
  startRecording();
  net.OnSoranoDatagram("\n", "192.168.0.8");
  net.OnSoranoDatagram(EncodeCp932("字幕"), "192.168.0.8");
  EXPECT_EQ(payloadOf(0), "192.168.0.8|6711|$改行$");
  EXPECT_EQ(payloadOf(1), "192.168.0.8|6711|字幕");
}

TEST_F(Intake, ChannelListenerDecodesCp932) {
  bind();
  startRecording();
  net.OnChannelDatagram(EncodeCp932("192.168.0.9,漢字"), "192.168.0.9", 6721);
  EXPECT_EQ(payloadOf(0), "192.168.0.9|6721|192.168.0.9,漢字");
}

TEST_F(Intake, AllowListMaintenance) {
  net.setEditedAddress({192, 168, 256 + 1, 5});
  net.AllowEditedAddress();
  net.AllowEditedAddress();
  EXPECT_EQ(net.options().whiteIPList, (std::vector<std::string>{"192.168.1.5"}));
  net.setEditedAddress({10, 0, 0, 1});
  net.AllowEditedAddress();
  net.EditAllowedAddress(0);
  EXPECT_EQ(net.editedAddress(), (std::array<int, 4>{192, 168, 1, 5}));
  net.DisallowEditedAddress();
  EXPECT_EQ(net.options().whiteIPList, (std::vector<std::string>{"10.0.0.1"}));
}

TEST_F(Intake, ModeCheckBoxMessages) {
  net.setGroupIndex(3);
  net.ChooseKumomoMode(true);
  EXPECT_EQ(net.groupIndex(), 0);
  EXPECT_FALSE(net.workGroupEnabled());
  net.ChooseSoranoMode(true);
  net.ChooseKumomoMode(false);
  EXPECT_TRUE(net.workGroupEnabled());
  net.ChooseSoranoMode(true);
  net.ChooseRecPlayDualMode(true);
  std::vector<test::Said> expected = {
      {"◆Kumomoモード", "Kumomo記録モードです。\nMojiren専用オプションをはずしました。"},
      {"◆Sorano併記モード", "Sorano併記モードです。\nKumomoも併用できます。"},
      {"◆Sorano併記モード", "Sorano併記モードです。\nMojirenも併用できます。"},
      {"使用前の注意喚起",
       "このモードは特別な用途向けの機能です。使い方を理解をした上でご使用ください。"},
  };
  EXPECT_EQ(prompt.messages(), expected);
}

}  // namespace
}  // namespace scriv
