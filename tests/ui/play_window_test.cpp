// The Replay and IP forwarding windows, offscreen, with a scripted prompt and a recording sender.
#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/codec.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_play.h"

namespace {

using namespace std::chrono_literals;
using Kind = scriv::test::ScriptedPrompt::Kind;

class Sent : public scriv::DatagramSender {
 public:
  bool sendDatagram(std::string_view bytes, const std::string& address, int port, bool, int) override {
    std::lock_guard lock(mutex);
    texts.push_back(address + ":" + std::to_string(port) + ":" + scriv::DecodeCp932(bytes));
    return true;
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex);
    return texts;
  }
  std::mutex mutex;
  std::vector<std::string> texts;
};

class PlayWindow : public ShellTest {
 protected:
  TTPlayWnd& Load(scriv::LineStore log) {
    Start();
    log_ = std::move(log);
    TTPlayWnd& p = *windows_->TPlayWnd;
    p.SetCaptureLog(&log_);
    p.SetSender(&sender_);
    p.VBroadcastEnabled->setCheckState(Qt::Unchecked);  // individual: no broadcast address needed
    prompt_.clear();
    p.VReloadClick();
    QCoreApplication::processEvents();
    return p;
  }
  void Pump(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(5ms);
    }
  }
  scriv::LineStore log_;
  Sent sender_;
};

TEST_F(PlayWindow, PlaysThroughTheSenderAndStopsAtTheEnd) {
  TTPlayWnd& p = Load({"0.050,10.0.0.5,6711,one", "0.100,10.0.0.6,6711,two"});
  ASSERT_EQ(p.ColorList->rowCount(), 3);  // titles and two sources
  EXPECT_EQ(p.PlayPos->maximum(), 1);
  p.VPlayClick();
  EXPECT_FALSE(p.PlaySpeed->isEnabled());
  Pump(1500ms);
  EXPECT_EQ(sender_.Take(), (std::vector<std::string>{"10.0.0.5:6711:one", "10.0.0.6:6711:one",
                                                      "10.0.0.5:6711:two", "10.0.0.6:6711:two"}));
  EXPECT_FALSE(p.Playing());
  EXPECT_EQ(p.Status->text().toStdString(), "◆再生停止");
  EXPECT_TRUE(p.PlaySpeed->isEnabled());
}

TEST_F(PlayWindow, ReloadGuards) {
  TTPlayWnd& p = Load({"0.050,10.0.0.5,6711,one", "30.0,10.0.0.5,6711,two"});
  // While playing: No leaves replay running.
  p.VPlayClick();
  prompt_.answerNo();
  p.VReloadClick();
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "更新");
  EXPECT_EQ(prompt_.boxes()[0].text, "再生を停止しないと、更新できません。\r\n\r\n停止して更新しますか？");
  EXPECT_TRUE(prompt_.boxes()[0].defaultNo);
  EXPECT_TRUE(p.Playing());
  p.VStopClick();

  // A mark edits the data; reload then asks; after the main window's Clear it does not.
  prompt_.clear();
  p.TimeList2->setCurrentCell(0, 1);
  prompt_.answerPath(std::string("label"));
  p.S1Click();
  EXPECT_TRUE(p.Edited());
  ASSERT_EQ(p.Data().lines.size(), 3u);
  EXPECT_EQ(p.Data().lines[0].substr(0, 26), "0.0500000000000,0.0.0.0,0,");
  prompt_.answerNo();
  p.VReloadClick();
  ASSERT_EQ(prompt_.boxes().back().caption, "読み込みについて");
  EXPECT_EQ(p.Data().lines.size(), 3u);  // untouched
  p.Hooks().clearUnsavedChanges();
  const auto before = prompt_.boxes().size();
  p.VReloadClick();
  EXPECT_EQ(prompt_.boxes().size(), before);
  EXPECT_EQ(p.Data().lines.size(), 2u);  // the capture log again
}

TEST_F(PlayWindow, MarksAtARowTimeAndDeleteOnlyMarks) {
  TTPlayWnd& p = Load({"10.0,10.0.0.5,6711,a", "65.25,10.0.0.5,6711,b", "70.0,10.0.0.5,6711,c"});
  ASSERT_EQ(p.TimeList2->rowCount(), 3);
  p.TimeList2->setCurrentCell(1, 1);  // 00:01:05"250
  prompt_.answerPath(std::string("見出し"));
  p.S1Click();
  ASSERT_EQ(prompt_.boxes().back().caption, "開始マークの追加");
  EXPECT_EQ(prompt_.boxes().back().text, "表示メッセージを指定してください。");
  EXPECT_EQ(p.Data().lines[1], "65.2500000000000,0.0.0.0,0,見出し");
  EXPECT_EQ(p.TimeList2->currentRow(), 1);

  // D1 on a row that is not a mark does nothing; on the mark row it deletes the mark.
  const auto lines = p.Data().lines;
  int markRow = -1, plainRow = -1;
  for (int r = 0; r < p.TimeList2->rowCount(); ++r)
    (p.TimeList2->item(r, 0)->text().isEmpty() ? plainRow : markRow) = r;
  ASSERT_GE(markRow, 0);
  p.TimeList2->setCurrentCell(plainRow, 1);
  p.D1Click();
  EXPECT_EQ(p.Data().lines, lines);
  p.TimeList2->setCurrentCell(markRow, 1);
  p.D1Click();
  EXPECT_EQ(p.Data().lines.size(), 3u);
}

TEST_F(PlayWindow, SpeedButtonsHintsAndChecks) {
  TTPlayWnd& p = Load({"0.5,10.0.0.5,6711,a", "0.6,10.0.0.6,6711,b"});
  p.PlaySpeed->setValue(190);
  p.Button4Click();
  EXPECT_EQ(p.PlaySpeed->value(), 200);
  EXPECT_EQ(p.SpeedPercent->text().toStdString(), "200 %");
  p.Button7Click();
  EXPECT_EQ(p.PlaySpeed->value(), 100);

  const std::pair<Qt::CheckState, const char*> hints[] = {
      {Qt::Checked, "データを全員に送付します。（モード１）"},
      {Qt::PartiallyChecked, "データを全員に送付します。（モード２）"},
      {Qt::Unchecked, "データを個別におくります。"}};
  for (const auto& [state, text] : hints) {
    p.VBroadcastEnabled->setCheckState(state);
    EXPECT_EQ(p.Status->text().toStdString(), text);
  }

  p.InputStartTime->setChecked(true);
  EXPECT_FALSE(p.InputwithESC->isHidden());
  p.InputStartTime->setChecked(false);
  EXPECT_TRUE(p.InputwithESC->isHidden());

  // ColorList: row 0 starts no swap; two clicks swap rows 1 and 2.
  p.ColorListMouseDown(0, 0);
  p.ColorListMouseDown(1, 0);
  p.ColorListMouseDown(2, 1);
  EXPECT_EQ(p.ColorList->item(1, 0)->text().toStdString(), "10.0.0.6");
  EXPECT_EQ(p.ColorList->item(2, 0)->text().toStdString(), "10.0.0.5");
}

TEST_F(PlayWindow, ForwardingCautionsClearIgnoreAddGroup) {
  TTPlayWnd& p = Load({"0.5,192.168.0.10,6711,a"});
  TScv_Fwd& f = *windows_->Scv_Fwd;
  ASSERT_TRUE(p.IgnoreAddGroup->isChecked());
  prompt_.clear();
  f.EnabledFwd->setChecked(true);
  ASSERT_EQ(prompt_.boxes().size(), 2u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "※IPフォワーディング時の注意点");
  EXPECT_EQ(prompt_.boxes()[1].caption, "※設定に矛盾があります");
  EXPECT_FALSE(p.IgnoreAddGroup->isChecked());
  // Checking IgnoreAddGroup again while forwarding is on is refused with the same box.
  p.IgnoreAddGroup->setChecked(true);
  EXPECT_EQ(prompt_.boxes().size(), 3u);
  EXPECT_FALSE(p.IgnoreAddGroup->isChecked());
  f.EnabledFwd->setChecked(false);
  EXPECT_EQ(prompt_.boxes().size(), 3u);

  // A locked list with an edited value forwards on the next reload.
  f.ListLock->setChecked(true);
  ASSERT_EQ(f.FwdList->rowCount(), 1);
  f.FwdList->item(0, 1)->setText("10.0.0.9 (=name1)");
  if (auto* pick = qobject_cast<QComboBox*>(f.FwdList->cellWidget(0, 1))) pick->setEditText("10.0.0.9 (=name1)");
  f.EnabledFwd->setChecked(true);
  prompt_.clear();
  p.VReloadClick();
  ASSERT_EQ(p.Data().lines.size(), 1u);
  EXPECT_NE(p.Data().lines[0].find(",10.0.0.9,6711,"), std::string::npos) << p.Data().lines[0];
}

}  // namespace
