// The main window's recording buttons and network lists, offscreen, with the scripted prompt:
// the exact questions and captions of a recording's life, and a live recording on a namespace
// LAN; the input monitor and the balloon window.
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/cap_file.h"
#include "core/codec.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "net/udp.h"
#include "tests/netns/netns.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_balwnd.h"
#include "ui/Scriv_mon.h"

namespace {

using Kind = scriv::test::ScriptedPrompt::Kind;
const std::string kUnsaved = "前回の記録がファイルに保存されていません。\r\n続行しますか？";

std::string Caption(const QWidget& w) { return w.windowTitle().toStdString(); }

std::vector<std::filesystem::path> CapFilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().extension() == ".cap") out.push_back(e.path());
  return out;
}

using MainRecTest = ShellTest;

// A recording whose process died left its journal in the data folder: the next start offers
// to save it, and "Yes" writes it there as a .cap file, byte for byte, and removes the journal.
TEST_F(MainRecTest, AJournalLeftByADeadRecordingIsOfferedAtStart) {
  const std::string data = home_ + "/Documents/Scrivlog";
  std::filesystem::create_directories(data);
  const std::string journal = data + "/Scrivlog_journal_260101_000000_1.journal";
  const std::string records =
      scriv::EncodeCp932("1.5,192.168.0.9,6721,残った記録\r\n2.5,192.168.0.9,6711,二行目です\r\n");
  std::ofstream(journal, std::ios::binary) << records;
  windows_ = std::make_unique<ScrivWindows>(prompt_, scriv::AppPaths::FromEnvironment());
  prompt_.answerYes();
  windows_->Form1->show();
  windows_->Form1->LoadiniTimer();
  ASSERT_EQ(prompt_.boxes().size(), 2u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "確認");
  EXPECT_EQ(prompt_.boxes()[0].icon, scriv::PromptIcon::Question);
  EXPECT_EQ(prompt_.boxes()[0].text.rfind("前回、記録中に終了した記録が見つかりました。\r\n", 0),
            0u);
  EXPECT_NE(prompt_.boxes()[0].text.find("2 行"), std::string::npos) << prompt_.boxes()[0].text;
  EXPECT_EQ(prompt_.boxes()[1].caption, "補足");
  const auto saved = CapFilesIn(data);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(prompt_.boxes()[1].text.find(saved[0].string()), std::string::npos)
      << prompt_.boxes()[1].text;
  EXPECT_EQ(ReadFile(saved[0].string()), records);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(MainRecTest, RecordWithCommunicationOffAsksFirstAndNoLeavesEverything) {
  TForm1& m = Start();
  ASSERT_EQ(m.IPAddr->currentText().toStdString(), "【通信OFF】");
  prompt_.answerNo();
  m.GoRecord->click();
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].kind, Kind::YesNo);
  EXPECT_EQ(prompt_.boxes()[0].caption, "記録確認");
  EXPECT_EQ(prompt_.boxes()[0].text, "通信ONになってませんが、続行しますか？");
  EXPECT_EQ(prompt_.boxes()[0].icon, scriv::PromptIcon::Question);
  EXPECT_FALSE(m.captureLog().recording());
  EXPECT_FALSE(m.Timer1->isActive());
  EXPECT_EQ(Caption(m), "Scrivlog2");
  EXPECT_EQ(m.currentFileName(), "");
}

TEST_F(MainRecTest, RecordStopSaveLoadCaptionsAndTheAutomaticSave) {
  TForm1& m = Start();
  const std::string dataFolder = windows_->paths.dataFolder;
  ASSERT_TRUE(CapFilesIn(dataFolder).empty());

  prompt_.answerYes();  // record with communication off
  m.GoRecord->click();
  EXPECT_TRUE(m.captureLog().recording());
  EXPECT_TRUE(m.Timer1->isActive());
  EXPECT_EQ(Caption(m), "Scrivlog2 - (名称未設定)");
  EXPECT_NE(m.SelectLog->toPlainText().toStdString().find("USER:記録開始"), std::string::npos);
  // Header records of "1 CH" and "A班", through intake.
  ASSERT_GE(m.captureLog().size(), 16u);
  EXPECT_NE(m.captureLog().line(0).find(",0.0.0.0,2,記録日="), std::string::npos);
  EXPECT_NE(m.captureLog().line(9).find("記録班=A 班"), std::string::npos);
  // Joining without a network only says so.
  EXPECT_EQ(m.StatusText(), scriv::kStatusNoNetwork);
  m.Timer1Timer();
  EXPECT_EQ(m.StatusText(), "【記録中】00:00:00");

  m.GoStop->click();
  EXPECT_FALSE(m.captureLog().recording());
  EXPECT_FALSE(m.Timer1->isActive());
  EXPECT_EQ(m.StatusText(), "◆停止しました。");
  EXPECT_EQ(Caption(m), "Scrivlog2 - (名称未設定)");
  const auto saved = CapFilesIn(dataFolder);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].filename().string().size(), std::string("150612_142530.cap").size());
  EXPECT_EQ(scriv::ReadCapFile(saved[0].string()).size(), m.captureLog().size());

  // Still unsaved: Clear asks, and "No" keeps the data.
  const std::size_t lines = m.captureLog().size();
  prompt_.clear();
  prompt_.answerNo();
  m.GoClear->click();
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "確認");
  EXPECT_EQ(prompt_.boxes()[0].text, kUnsaved);
  EXPECT_EQ(m.captureLog().size(), lines);

  // Save as a.txt: a.cap is written, and the data count as saved.
  const std::string asked = start_ + "/a.txt";
  prompt_.answerPath(asked);
  m.GoSave->click();
  EXPECT_TRUE(std::filesystem::exists(start_ + "/a.cap"));
  EXPECT_FALSE(std::filesystem::exists(asked));
  EXPECT_EQ(Caption(m), "Scrivlog2 - " + start_ + "/a.cap");
  EXPECT_EQ(m.currentFileName(), start_ + "/a.cap");

  // Load it back: no question now, same lines, caption and status of a load.
  prompt_.clear();
  prompt_.answerPath(start_ + "/a.cap");
  m.GoLoad->click();
  EXPECT_EQ(prompt_.boxes().size(), 1u);  // only the file dialog
  EXPECT_EQ(m.captureLog().size(), lines);
  EXPECT_EQ(m.StatusText(), "◆データをメモリに読み込みました。");
  EXPECT_EQ(Caption(m), "Scrivlog2 - " + start_ + "/a.cap");
  EXPECT_EQ(m.GoStop->isEnabled(), true);  // the buttons are never disabled
}

TEST_F(MainRecTest, ClosingAfterAnUnsavedRecordingAsksAndLeavesTheGroup) {
  TForm1& m = Start();
  prompt_.answerYes();
  m.GoRecord->click();
  m.GoStop->click();
  prompt_.clear();
  prompt_.answerYes();
  EXPECT_TRUE(Close());
  ASSERT_FALSE(prompt_.boxes().empty());
  EXPECT_EQ(prompt_.boxes()[0].caption, "終了の確認");
  EXPECT_TRUE(m.net().closing());
  // Intake drops everything once the window agreed to close.
  const std::size_t n = m.captureLog().size();
  m.net().RecordDatagram("10.0.0.1", 6711, "late");
  EXPECT_EQ(m.captureLog().size(), n);
}

TEST_F(MainRecTest, GaugeFollowsTheLogSize) {
  TForm1& m = Start();
  for (int i = 0; i < 32768; ++i) m.captureLog().append("0,1.2.3.4,6711,x");
  m.Timer2Timer();
  EXPECT_EQ(m.CGauge1->value(), 50);
}

// A live recording: the window bound in a namespace host, a peer in another.
TEST_F(MainRecTest, LiveRecordingInANamespaceFillsTheListsAndTheMonitor) {
  if (auto why = scriv::netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  scriv::netns::Lan lan(2, 9);
  ASSERT_TRUE(lan.ok()) << lan.error();
  // Every socket of the window is made inside host 1, for the whole test.
  scriv::netns::Enter in(lan.host(1).ns);
  ASSERT_TRUE(in.ok());
  TForm1& m = Start();
  const std::string me = lan.host(1).address, peer = lan.host(2).address;

  m.WorkGroup->setCurrentIndex(1);  // B班
  m.WorkGroupSelect();
  m.SelectAddress(me);
  EXPECT_EQ(m.IPAddr->currentText().toStdString(), me);
  EXPECT_FALSE(m.net().networkUnavailable()) << m.StatusText();
  QTRY_COMPARE(m.JoinList->count(), 1);  // the own join request came back
  EXPECT_EQ(m.JoinList->item(0)->text().toStdString(), me + "=通信記録");

  m.GoRecord->click();  // an address is selected: no question
  EXPECT_TRUE(prompt_.boxes().empty());
  ASSERT_TRUE(m.captureLog().recording());

  std::unique_ptr<scriv::UdpListener> answers;
  {
    scriv::netns::Enter other(lan.host(2).ns);
    ASSERT_TRUE(other.ok());
    scriv::UdpStatus st;
    answers = scriv::UdpListener::Open(peer, 6718, &st);
    ASSERT_TRUE(answers) << st.message;
    scriv::UdpSender s(peer);
    s.SendTo(lan.host(2).broadcast, 6722, scriv::EncodeCp932(peer + ",Typist1,Req,2"), true);
    s.SendTo(me, 6721, scriv::EncodeCp932(peer + ",abc$改行$def"), false);
  }
  QTRY_COMPARE(m.JoinList->count(), 2);
  EXPECT_EQ(m.JoinList->item(1)->text().toStdString(), peer + "=Typist1");
  TScv_Mon& mon = *windows_->Scv_Mon;
  QTRY_COMPARE(mon.InputList->rowCount(), 1);
  EXPECT_EQ(mon.InputList->item(0, 0)->text().toStdString(), "Typist1");
  EXPECT_EQ(mon.InputList->item(0, 1)->text().toStdString(), "abc■def");
  EXPECT_EQ(mon.InName[0]->text().toStdString(), "Typist1");
  EXPECT_EQ(mon.InText[0]->toPlainText().toStdString(), "abc■def");

  // The peer got the member answer on its x18 port.
  std::vector<scriv::UdpDatagram> got;
  for (int i = 0; i < 100 && got.empty(); ++i) {
    answers->Drain(got, 0);
    if (got.empty()) QTest::qWait(10);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(scriv::DecodeCp932(got[0].payload), me + "," + peer + ",通信記録,Ans");

  m.GoStop->click();
  std::string all;
  for (const std::string_view l : m.captureLog().lines()) (all += l) += "\n";
  EXPECT_NE(all.find("," + peer + ",6722," + peer + "@[CM]@Typist1@[CM]@Req@[CM]@2"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("," + peer + ",6721," + peer + "@[CM]@abc$改行$def"), std::string::npos)
      << all;
  windows_.reset();  // the sockets go while still in the namespace
}

TEST_F(MainRecTest, PortHeldShowsTheBindingFailure) {
  if (auto why = scriv::netns::UnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  scriv::netns::Lan lan(1, 10);
  ASSERT_TRUE(lan.ok()) << lan.error();
  scriv::netns::Enter in(lan.host(1).ns);
  ASSERT_TRUE(in.ok());
  scriv::UdpStatus st;
  auto holder = scriv::UdpListener::Open(lan.host(1).address, 6715, &st);
  ASSERT_TRUE(holder) << st.message;
  TForm1& m = Start();
  m.SelectAddress(lan.host(1).address);
  EXPECT_TRUE(m.net().networkUnavailable());
  EXPECT_EQ(m.StatusText(), "通信先切り替え中・・ :6715");
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "ネットワークに参加できません。");
  EXPECT_EQ(prompt_.boxes()[0].icon, scriv::PromptIcon::Warning);
  windows_.reset();
}

// ---- Input monitor and balloon --------------------------------------------------------------

TEST_F(MainRecTest, MonitorShowsTheFirstTenRowsAndTheSwapBringsATypistIn) {
  Start();
  TScv_Mon& mon = *windows_->Scv_Mon;
  std::vector<TScv_Mon::Row> rows;
  for (int i = 0; i < 12; ++i)
    rows.emplace_back("T" + std::to_string(i), "text" + std::to_string(i));
  mon.SetInputRows(rows);
  EXPECT_EQ(mon.InName[9]->text().toStdString(), "T9");
  mon.InputListMouseDown(11);
  EXPECT_TRUE(mon.Picked());
  EXPECT_EQ(mon.InputList->item(11, 0)->background().color(), QColor(255, 0, 0));
  mon.InputListMouseDown(0);
  EXPECT_FALSE(mon.Picked());
  EXPECT_EQ(mon.InName[0]->text().toStdString(), "T11");
  EXPECT_EQ(mon.InText[0]->toPlainText().toStdString(), "text11");
  // Writers address rows by key, so the swapped order stays as intake updates.
  rows[11].second = "more";
  mon.SetInputRows(rows);
  EXPECT_EQ(mon.InText[0]->toPlainText().toStdString(), "more");
  // The same row twice: picked, then swapped with itself.
  mon.InputListMouseDown(3);
  mon.InputListMouseDown(3);
  EXPECT_FALSE(mon.Picked());
  EXPECT_EQ(mon.InputList->item(3, 0)->text().toStdString(), "T3");
  EXPECT_EQ(mon.InputList->item(3, 0)->background(), QBrush());
  mon.InputListMouseDown(40);  // below the last row: nothing
  EXPECT_FALSE(mon.Picked());
  // A typist's name becomes known: the row is renamed where it stands.
  rows[11].first = "Named";
  mon.SetInputRows(rows);
  EXPECT_EQ(mon.InputList->item(0, 0)->text().toStdString(), "Named");
  EXPECT_EQ(mon.InputList->rowCount(), 12);
}

TEST_F(MainRecTest, MonitorLinesPerRowNeverBelowOne) {
  Start();
  TScv_Mon& mon = *windows_->Scv_Mon;
  // The list's font is 15 pixels high: rows are trunc(15 × 1.5 × L) high.
  mon.N1D1Click();
  EXPECT_EQ(mon.LinesPerRow(), 1);
  EXPECT_EQ(mon.ListRowHeight(), 22);
  mon.N1A1Click();
  EXPECT_EQ(mon.LinesPerRow(), 2);
  EXPECT_EQ(mon.ListRowHeight(), 45);
  EXPECT_EQ(mon.InText[0]->height(), 45);
}

TEST_F(MainRecTest, AdjustFinalPointReachesIntake) {
  TForm1& m = Start();
  windows_->Scv_Mon->AdjustFinalPoint->setChecked(true);
  m.net().RecordDatagram("10.0.0.9", 6721, "10.0.0.9,12345678901234567890");
  m.RefreshLists();
  EXPECT_EQ(windows_->Scv_Mon->InputList->item(0, 1)->text().toStdString(), "678901234567890");
}

TEST_F(MainRecTest, BalloonFadesInSixStepsAndClearsItsSlot) {
  Start();
  TScriv_Bal bal(*windows_, 7);
  int cleared = -1;
  bal.onSlotCleared = [&](int tag) { cleared = tag; };
  bal.show();
  EXPECT_TRUE(bal.Timer1->isActive());
  EXPECT_EQ(bal.Timer1->interval(), 5000);
  bal.Timer1Timer();
  EXPECT_FALSE(bal.Timer1->isActive());
  EXPECT_TRUE(bal.Timer2->isActive());
  for (int expected : {205, 155, 105, 55, 5}) {
    bal.Timer2Timer();
    EXPECT_EQ(bal.Opacity(), expected);
    EXPECT_TRUE(bal.isVisible());
  }
  bal.Timer2Timer();
  EXPECT_FALSE(bal.isVisible());
  EXPECT_FALSE(bal.Timer2->isActive());
  EXPECT_EQ(cleared, 7);
  EXPECT_EQ(bal.Opacity(), 255);
}

}  // namespace
