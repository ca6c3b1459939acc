// Clear, record, stop, save, load, replay-open, header records, the gauge and the
// elapsed-time status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <unistd.h>

#include "net/recording_control.h"
#include "tests/net/net_fakes.h"
#include "tests/support/temp_dir.h"
#include "core/record_text.h"
#include "core/cap_file.h"

namespace scriv {
namespace {

namespace fs = std::filesystem;

struct Recording : ::testing::Test, test::NetFixture {
  test::TempDir scratch;
  fs::path dir = scratch.path();
  std::unique_ptr<RecordingControl> rec;
  std::tm now{};

  void SetUp() override {
    now.tm_year = 115;
    now.tm_mon = 5;
    now.tm_mday = 12;
    now.tm_hour = 14;
    now.tm_min = 25;
    now.tm_sec = 30;
    RecordingConfig config;
    config.dataFolder = dir.string();
    config.localNow = [this] { return now; };
    config.productVersion = "2.0.0";
    config.fileVersion = "2.0.0.7";
    rec = std::make_unique<RecordingControl>(net, config);
  }

  std::vector<std::string> headerPayloads() {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      double t = 0;
      std::string source, payload;
      int port = 0;
      if (ParseCaptureRecord(line, t, source, port, payload) && port == 2)
        out.push_back(source + "|" + UnescapePayload(payload));
    }
    return out;
  }
};

TEST_F(Recording, RecordWritesHeaderRecordsInOrder) {
  bind(2, 2);  // "3 CH", "C班"
  rec->StartRecording();
  EXPECT_TRUE(log.recording());
  EXPECT_TRUE(rec->elapsedStatusRunning());
  EXPECT_EQ(sink.name, (RecordingName{RecordingName::Kind::Untitled, {}}));
  EXPECT_EQ(rec->currentFileName(), "名称未設定");
  EXPECT_EQ(sink.logPane, (std::vector<std::string>{"USER:記録開始"}));
  EXPECT_EQ(sender.sent.back().text, "192.168.0.20,通信記録,Req,3");  // joined
  std::vector<std::string> expected = {
      "0.0.0.2|記録日=2015/06/12 14:25:30",
      "0.0.0.2|一人入力モード=OFF",
      "0.0.0.2|モード=参加記録",
      "0.0.0.2|記録コメント=",
      "0.0.0.2|シチュエーション=",
      "0.0.0.2|適用現場=",
      "0.0.0.2|音源のジャンル=",
      "0.0.0.2|派遣依頼No=",
      "0.0.0.2|記録Ch=3 Ch",
      "0.0.0.2|記録班=C 班",
      "0.0.0.2|音声ファイル=",
      "0.0.0.2|再生有無=なし",
      "0.0.0.2|音声開始位置=0",
      "0.0.0.2|音声再生速度=100",
      "0.0.0.2|Scrivlogバージョン=2.0.0(2.0.0.7)",
      "0.0.0.2|記録・再生併用=いいえ",
  };
  EXPECT_EQ(headerPayloads(), expected);
}

TEST_F(Recording, HeaderVariants) {
  bind(kAllChannels);
  capture.mode = CaptureKind::RawSocket;
  net.setOnlyOwnInput(true);
  net.setRecPlayDualMode(true);
  voice.withData = true;
  voice.file = "a.wav";
  auto h = rec->HeaderRecords();
  EXPECT_EQ(h[1], "一人入力モード=ON");
  EXPECT_EQ(h[2], "モード=直接計測(WinSock)");
  EXPECT_EQ(h[8], "記録Ch=ALL Ch");
  EXPECT_EQ(h[11], "再生有無=あり");
  EXPECT_EQ(h[h.size() - 2], "記録・再生併用=はい");
  EXPECT_EQ(h.back(), "記録・再生データ=");
  capture.mode = CaptureKind::Pcap;
  EXPECT_EQ(rec->HeaderRecords()[2], "モード=直接計測(WinPCap)");

  // Header records carry 0.0.0.12 and pass the allow list only when listed.
  capture.mode = CaptureKind::None;
  net.setFilterIPEnable(true);
  net.setWhiteIPList({"0.0.0.12"});
  rec->StartRecording();
  ASSERT_FALSE(headerPayloads().empty());
  EXPECT_EQ(headerPayloads()[0].rfind("0.0.0.12|", 0), 0u);
  EXPECT_EQ(replay.calls.back(), "play");
}

TEST_F(Recording, CommunicationOffAsksFirst) {
  prompt.answerNo();
  rec->StartRecording();
  EXPECT_EQ(prompt.questions(),
            (std::vector<test::Said>{{"記録確認", "通信ONになってませんが、続行しますか？"}}));
  EXPECT_FALSE(log.recording());
  prompt.answerYes();
  rec->StartRecording();
  EXPECT_TRUE(log.recording());
  EXPECT_FALSE(headerPayloads().empty());
}

TEST_F(Recording, StopSavesAutomaticallyAndDataStayUnsaved) {
  bind();
  rec->StartRecording();
  rec->StopRecording();
  EXPECT_FALSE(log.recording());
  EXPECT_FALSE(rec->elapsedStatusRunning());
  EXPECT_TRUE(fs::exists(dir / "150612_142530.cap"));
  EXPECT_EQ(ReadCapFile((dir / "150612_142530.cap").string()).size(), log.size());
  EXPECT_EQ(sink.name, (RecordingName{RecordingName::Kind::Untitled, {}}));
  EXPECT_EQ(sink.status(), "◆停止しました。");

  // The following Clear asks; "No" keeps everything.
  prompt.answerNo();
  std::size_t lines = log.size();
  rec->ClearRecording();
  ASSERT_EQ(prompt.questions().size(), 1u);
  EXPECT_EQ(prompt.questions()[0],
            (test::Said{"確認", "前回の記録がファイルに保存されていません。\r\n続行しますか？"}));
  EXPECT_EQ(log.size(), lines);
  prompt.answerYes();
  rec->ClearRecording();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(rec->currentFileName(), "");
  EXPECT_EQ(sink.name, RecordingName{});
  EXPECT_EQ(sink.status(), "◆メモリをクリアしました。");
  EXPECT_TRUE(log.timeBaseValid());
}

TEST_F(Recording, RefusedClearStopsRecordStart) {
  bind();
  rec->StartRecording();
  rec->StopRecording();
  prompt.answerNo();
  std::size_t lines = log.size();
  rec->StartRecording();
  EXPECT_FALSE(log.recording());
  EXPECT_EQ(log.size(), lines);
}

TEST_F(Recording, MasterSendsControlWordsAndAsksWithReceiverNote) {
  bind();
  link.master = true;
  link.enabledRun = true;
  voice.withData = true;
  voice.file = "v.wav";
  rec->StartRecording();
  std::vector<std::string> expected = {"go_Clear",
                                       "go_Rec",
                                       "go_Join",
                                       "go_Mem,0.0.0.0,音声ファイル=v.wav",
                                       "go_Mem,0.0.0.0,再生有無=あり",
                                       "go_Mem,0.0.0.0,音声開始位置=0"};
  EXPECT_EQ(link.words, expected);
  prompt.answerNo();
  rec->ClearRecording();
  EXPECT_EQ(prompt.questions().back().text,
            "前回の記録がファイルに保存されていません。\r\n続行しますか？\r\n\r\n※遠隔モードの子機"
            "も、この選択に従います。");
}

TEST_F(Recording, NotMasterSendsNoControlWords) {
  bind();
  rec->StartRecording();
  rec->StopRecording();
  EXPECT_TRUE(link.words.empty());
}

TEST_F(Recording, SaveWithDialogForcesCapAndSetsName) {
  link.master = true;
  log.append("1.5,192.168.0.9,6711,hello");
  prompt.answerPath((dir / "a.txt").string());
  rec->SaveRecording(true);
  const std::string path = (dir / "a.cap").string();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(link.words.back(), "go_Save2,a.cap");
  EXPECT_EQ(rec->currentFileName(), path);
  EXPECT_EQ(sink.name, (RecordingName{RecordingName::Kind::File, path}));
  // Cancel changes nothing.
  prompt.answerPath(std::nullopt);
  rec->SaveRecording(true);
  EXPECT_EQ(link.words.size(), 1u);
}

TEST_F(Recording, FailedSaveKeepsLogAndNameAndSaysSo) {
  log.append("1.5,192.168.0.9,6711,hello");
  prompt.answerPath((dir / "missing" / "a.cap").string());
  rec->SaveRecording(true);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(rec->currentFileName(), "");
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0].caption, "エラー");
}

TEST_F(Recording, LoadReadsCapAndLegacyLog) {
  link.master = true;
  {
    std::ofstream cap(dir / "x.cap", std::ios::binary);
    cap << "1.5,192.168.0.9,6711,hello\r\n2.5,192.168.0.9,6711,world\r\n";
  }
  prompt.answerPath((dir / "x.cap").string());
  rec->LoadRecording(true);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(rec->currentFileName(), (dir / "x.cap").string());
  EXPECT_EQ(sink.name, (RecordingName{RecordingName::Kind::File, (dir / "x.cap").string()}));
  EXPECT_EQ(sink.status(), "◆データをメモリに読み込みました。");
  EXPECT_EQ(link.words.back(), "go_Open2,x.cap");

  // The open dialog's name is used without a dialog (linked receiver).
  {
    std::ofstream log_(dir / "old.log", std::ios::binary);
    log_ << "0:1:2:3:250 192.168.0.5:6711 a,b\r\n";
  }
  rec->setOpenFileName((dir / "old.log").string());
  rec->LoadRecording(false);
  EXPECT_EQ(link.words.back(), "go_Open2,old.cap");
  EXPECT_EQ(rec->currentFileName(), (dir / "old.log").string());
}

// A file that is no recording is refused by name; one with bad or short lines is loaded and
// the status says what was left out.
TEST_F(Recording, LoadRefusesFilesThatAreNotRecordingsAndReportsTheRest) {
  const std::string png = (dir / "picture.cap").string();
  {
    std::ofstream f(png, std::ios::binary);
    f << std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20);
  }
  log.append("1.5,192.168.0.9,6711,hello");
  prompt.answerPath(png);
  rec->LoadRecording(true);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(rec->currentFileName(), "");
  const std::string why =
      png + " はキャプチャーファイルではありません（4 行のうち記録として読める行がありません）。";
  EXPECT_EQ(sink.status(), "◆読み込みを中止しました：" + why);
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0].caption, "エラー");
  EXPECT_EQ(prompt.messages()[0].text, "読み込みを中止しました。\r\n" + why);

  const std::string mixed = (dir / "mixed.cap").string();
  {
    std::ofstream f(mixed, std::ios::binary);
    f << "1.5,192.168.0.9,6711,hello\r\nshort\r\nabc,192.168.0.9,6711,x\r\n";
  }
  prompt.answerPath(mixed);
  rec->LoadRecording(true);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(rec->currentFileName(), mixed);
  EXPECT_EQ(sink.status(),
            "◆データをメモリに読み込みました。（読んだ行 3、記録 1、不正な行 1（最初は "
            "3行目：時刻「abc」が数値ではありません"
            "（「abc,192.168.0.9,6711,x」））、飛ばした行 1（最初は "
            "2行目：10文字未満の行（「short」））、置き換えた文字 0）");
}

TEST_F(Recording, FailedLoadLeavesEmptyLogAndNoName) {
  log.append("1.5,192.168.0.9,6711,hello");
  prompt.answerPath((dir / "nothere.cap").string());
  rec->LoadRecording(true);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(rec->currentFileName(), "");
  EXPECT_EQ(sink.name, RecordingName{});
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0].caption, "エラー");
  EXPECT_NE(prompt.messages()[0].text.find("ファイルを読み込めませんでした。"), std::string::npos);
}

TEST_F(Recording, PlayStopsRecordingAndOpensReplay) {
  bind();
  rec->StartRecording();
  replay.isReplaying = true;
  rec->OpenInReplay();
  EXPECT_FALSE(log.recording());
  EXPECT_EQ(replay.calls.back(), "show");
  EXPECT_NE(std::find(replay.calls.begin(), replay.calls.end(), "stop"), replay.calls.end());
  EXPECT_TRUE(fs::exists(dir / "150612_142530.cap"));
}

// The crash journal of the window's recording: written while it runs, removed once the
// automatic save has written the file, kept (and named) when that save fails, and offered
// for recovery once its process has gone.
struct JournalRecording : Recording {
  void SetUp() override {
    Recording::SetUp();
    rec = std::make_unique<RecordingControl>(net, journalConfig());
  }
  RecordingConfig journalConfig() {
    RecordingConfig config;
    config.dataFolder = dir.string();
    config.localNow = [this] { return now; };
    config.journal = true;
    return config;
  }
  std::vector<std::string> namesInDir() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(JournalRecording, JournalRunsWithTheRecordingAndGoesWithTheSave) {
  bind();
  rec->StartRecording();
  ASSERT_NE(rec->journal(), nullptr);
  EXPECT_EQ(namesInDir(),
            (std::vector<std::string>{fs::path(rec->journal()->path()).filename().string()}));
  net.RecordDatagram("192.168.0.9", 6721, "記録,中");
  rec->StopRecording();
  EXPECT_EQ(rec->journal(), nullptr);
  EXPECT_EQ(namesInDir(), (std::vector<std::string>{"150612_142530.cap"}));
  EXPECT_TRUE(prompt.messages().empty());
}

TEST_F(JournalRecording, FailedAutomaticSaveKeepsTheJournalAndOffersItLater) {
  bind();
  fs::create_directory(dir / "150612_142530.cap");  // the automatic save's name is taken
  rec->StartRecording();
  net.RecordDatagram("192.168.0.9", 6721, "失われない,記録");
  rec->StopRecording();
  ASSERT_NE(rec->journal(), nullptr);
  const std::string journal = rec->journal()->path();
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0].caption, "エラー");
  EXPECT_NE(prompt.messages()[0].text.find("フォルダーです"), std::string::npos)
      << prompt.messages()[0].text;
  EXPECT_NE(prompt.messages()[0].text.find("記録は次のファイルに残っています。\r\n" + journal),
            std::string::npos)
      << prompt.messages()[0].text;
  // What the save would have written is in the journal.
  SaveCapFile(log.lines(), (dir / "expected.cap").string());
  EXPECT_EQ(Bytes(journal), Bytes(dir / "expected.cap"));
  fs::remove(dir / "expected.cap");

  // While this program holds it, it is nobody's orphan.
  prompt.clear();
  RecordingControl other(net, journalConfig());
  other.OfferJournalRecovery();
  EXPECT_TRUE(prompt.questions().empty());

  // The program ends; the next start asks. "No" keeps it for the start after.
  rec.reset();
  prompt.answerNo();
  RecordingControl next(net, journalConfig());
  next.OfferJournalRecovery();
  ASSERT_EQ(prompt.questions().size(), 1u);
  EXPECT_EQ(prompt.questions()[0].caption, "確認");
  EXPECT_EQ(prompt.questions()[0].text.rfind("前回、記録中に終了した記録が見つかりました。\r\n", 0),
            0u);
  EXPECT_NE(prompt.questions()[0].text.find(std::to_string(log.size()) + " 行"), std::string::npos)
      << prompt.questions()[0].text;
  EXPECT_TRUE(fs::exists(journal));
  prompt.answerYes();
  next.OfferJournalRecovery();
  ASSERT_EQ(prompt.messages().size(), 1u);
  EXPECT_EQ(prompt.messages()[0].caption, "補足");
  const std::string saved =
      prompt.messages()[0].text.substr(prompt.messages()[0].text.find("\r\n") + 2);
  EXPECT_EQ(fs::path(saved).parent_path(), dir);
  EXPECT_EQ(ReadCapFile(saved), std::vector<std::string>(log.lines().begin(), log.lines().end()));
  EXPECT_FALSE(fs::exists(journal));
}

TEST(RecordingTexts, GaugeAndElapsedTime) {
  EXPECT_EQ(GaugeValue(0), 0);
  EXPECT_EQ(GaugeValue(327), 0);
  EXPECT_EQ(GaugeValue(328), 1);
  EXPECT_EQ(GaugeValue(32768), 50);
  EXPECT_EQ(GaugeValue(65534), 100);
  EXPECT_EQ(GaugeValue(65535), 100);
  EXPECT_EQ(GaugeValue(1'000'000), 100);
  EXPECT_EQ(RecordingStatusText(3725.9), "【記録中】01:02:05");
  EXPECT_EQ(RecordingStatusText(0), "【記録中】00:00:00");
  EXPECT_EQ(RecordingStatusText(100 * 3600 + 1), "【記録中】100:00:01");
}

TEST_F(Recording, TimersUpdateStatusAndGaugeOnChange) {
  log.ResetTimeBase();
  clock.now += 3725'900'000'000LL;
  rec->UpdateElapsedStatus();
  EXPECT_EQ(sink.status(), "【記録中】01:02:05");
  for (int i = 0; i < 32768; ++i) log.append("0,a,1,x");
  rec->UpdateMemoryGauge();
  rec->UpdateMemoryGauge();
  EXPECT_EQ(sink.gauges, (std::vector<int>{50}));
}

}  // namespace
}  // namespace scriv
