// Linked operation in the windows, offscreen: received words run the windows' handlers, the
// recording options' marks, the remote start's countdown and the time selection.
#include <QTest>
#include <filesystem>

#include "core/codec.h"
#include "link/control_receiver.h"
#include "net/participation.h"
#include "net/recording_control.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_link.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_recop.h"
#include "ui/Scriv_remote.h"
#include "ui/Scriv_seltime.h"

namespace {

class LinkWindowTest : public ShellTest {
 protected:
  TForm1& StartLinked() {
    TForm1& main = Start();
    main.EnabledRun->setChecked(true);
    // The master's words are kept here instead of leaving on the control port.
    windows_->link.setBroadcaster([this](const std::string& w) { sent_.push_back(w); });
    return main;
  }
  // A word from another instance on the segment, run as the event loop runs it.
  void Hear(const std::string& word) {
    windows_->linkWiring->receiver().OnDatagram(scriv::EncodeCp932(word), "10.9.9.9",
                                                windows_->Form1->net().ownAddress());
    QCoreApplication::processEvents();
  }
  std::vector<std::string> Records() const {
    return windows_->Form1->captureLog().lines().ToVector();
  }
  std::vector<std::string> sent_;
};

std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST_F(LinkWindowTest, ReceivedWordsRunTheWindowsHandlers) {
  TForm1& main = StartLinked();
  // go_Rec on a receiver without an address: its own user is asked, then it records.
  prompt_.answerYes();
  Hear("go_Rec");
  ASSERT_TRUE(main.captureLog().recording());
  EXPECT_EQ(main.currentFileName(), scriv::kUntitled);
  EXPECT_EQ(prompt_.boxes().size(), 1u);

  Hear("go_Mem,0.0.0.3,音声開始位置=00:01:02");
  Hear("go_Mem,0.0.0.0");
  Hear("run_MARK_0,◆ここ");
  EXPECT_EQ(windows_->RecOp->MessageText(), "◆ここ");
  EXPECT_TRUE(windows_->RecOp->MarkOpen());
  Hear("run_MARK_end");
  EXPECT_FALSE(windows_->RecOp->MarkOpen());
  Hear("go_Spd,150");
  EXPECT_EQ(windows_->TPlayWnd->PlaySpeed->value(), 150);
  Hear("go_Stop");
  EXPECT_FALSE(main.captureLog().recording());

  const auto recs = Records();
  EXPECT_EQ(CountContaining(recs, ",0.0.0.3,2,音声開始位置=00:01:02"), 1u);
  // "go_Mem,0.0.0.0" (no second comma): an empty text.
  EXPECT_EQ(std::count_if(recs.begin(), recs.end(),
                          [](const std::string& l) { return l.ends_with(",0.0.0.0,2,"); }),
            1);
  EXPECT_EQ(CountContaining(recs, ",0.0.0.0,0,◆ここ"), 1u);
  EXPECT_EQ(CountContaining(recs, ",0.0.0.0,1,◆ここ"), 1u);
  // A receiver sends nothing for the words it runs.
  EXPECT_TRUE(sent_.empty());

  // go_Save2: the file in the start folder, the caption and the current file name follow.
  Hear("go_Save2,linked.cap");
  EXPECT_TRUE(std::filesystem::exists(start_ + "/linked.cap"));
  EXPECT_EQ(main.windowTitle().toStdString(), "Scrivlog2 - linked.cap");
  EXPECT_EQ(main.currentFileName(), "linked.cap");
  // A name outside the start folder: an error-list line and nothing written.
  Hear("go_Save2,../x.cap");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/x.cap"));
  const QStringList errors = windows_->Scriv_ErrWnd->Lines();
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(errors.last().contains(QString::fromUtf8("開始フォルダ外のファイル名")));
}

TEST_F(LinkWindowTest, UnlinkedOnlyShowsTheReceiverRoleAndTheMasterSendsInCallOrder) {
  TForm1& main = StartLinked();
  main.GoMasterClick();
  EXPECT_EQ(sent_, std::vector<std::string>{"go_Slave"});
  EXPECT_EQ(main.PrintMaster->text().toStdString(), "マスター機");
  // Record on the master: its Clear's word before its own (after the address question).
  prompt_.answerYes();
  main.GoRecordClick();
  ASSERT_GE(sent_.size(), 3u);
  EXPECT_EQ(sent_[1], "go_Clear");
  EXPECT_EQ(sent_[2], "go_Rec");
  main.GoStopClick();

  main.EnabledRun->setChecked(false);
  Hear("go_Clear");
  EXPECT_EQ(main.PrintMaster->text().toStdString(), "受信機");
  EXPECT_FALSE(windows_->link.master());
}

TEST_F(LinkWindowTest, AFiveSecondMarkOnTheMasterAndItsEnd) {
  TForm1& main = StartLinked();
  main.GoMasterClick();
  prompt_.answerYes();
  main.GoRecordClick();
  sent_.clear();
  TRecOp& op = *windows_->RecOp;
  op.Button4Click();
  EXPECT_TRUE(op.Timer1->isActive());
  EXPECT_EQ(op.Timer1->interval(), 5000);
  EXPECT_TRUE(op.MarkOpen());
  op.Timer1Timer();  // the timer fires
  EXPECT_FALSE(op.Timer1->isActive());
  EXPECT_EQ(sent_, (std::vector<std::string>{"run_MARK_5,◆この部分に注目！",
                                             "run_MARK_0,◆この部分に注目！", "run_MARK_end"}));
  const auto recs = Records();
  EXPECT_EQ(CountContaining(recs, ",0.0.0.0,0,◆この部分に注目！"), 1u);
  EXPECT_EQ(CountContaining(recs, ",0.0.0.0,1,◆この部分に注目！"), 1u);
  // The comment rows are the new recording's header records, with the pick lists' choices.
  auto* pick = op.RecComment->findChild<QComboBox*>("RecCommentPick1");
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->count(), 6);
  pick->setCurrentIndex(1);
  EXPECT_EQ(op.CommentRows()[1], "シチュエーション=教室");
  EXPECT_EQ(op.CommentRows()[0], "記録コメント=");
}

TEST_F(LinkWindowTest, RemoteStartCountsDownThenRecords) {
  TForm1& main = StartLinked();
  TScriv_Remo& remo = *windows_->Scriv_Remo;
  prompt_.answerYes();  // the address question of the recording
  remo.GoRecordClick();
  EXPECT_TRUE(remo.DelayTimer->isActive());
  for (const char* shown : {"4", "3", "2", "1"}) {
    remo.DelayTimerTimer();
    EXPECT_EQ(remo.TimeShow->text().toStdString(), shown);
    EXPECT_FALSE(main.captureLog().recording());
  }
  remo.DelayTimerTimer();
  EXPECT_EQ(remo.TimeShow->text().toStdString(), "0");
  EXPECT_TRUE(main.captureLog().recording());
  EXPECT_FALSE(remo.DelayTimer->isActive());
  main.GoStopClick();

  // Unchecked: at once, and the display keeps its text.
  remo.Start_5sec->setChecked(false);
  remo.Start_5secClick();
  prompt_.answerYes();
  prompt_.answerYes();
  remo.GoRecordClick();
  EXPECT_TRUE(main.captureLog().recording());
  EXPECT_EQ(remo.TimeShow->text().toStdString(), "0");
}

TEST_F(LinkWindowTest, TheTimeSelectionMovesTheReplayPosition) {
  Start();
  TSelTimeWnd& sel = *windows_->SelTimeWnd;
  windows_->TPlayWnd->PlayPos->setMaximum(10000);
  sel.ShowTimes("2/65.4,3/70.0,2/3725.9,", 1);
  ASSERT_EQ(sel.TimeTable->count(), 2);
  EXPECT_EQ(sel.TimeTable->item(0)->text().toStdString(), "00:01:05");
  EXPECT_EQ(sel.TimeTable->item(1)->text().toStdString(), "01:02:05");
  EXPECT_FALSE(sel.Apply->isEnabled());
  sel.TimeTable->setCurrentRow(1);
  sel.TimeTableClick();
  EXPECT_TRUE(sel.Apply->isEnabled());
  int scrolled = -1;
  sel.scrollTimeline = [&](int s) { scrolled = s; };
  sel.ApplyClick();
  EXPECT_EQ(windows_->TPlayWnd->PlayPos->value(), 3725);
  EXPECT_EQ(scrolled, 3725);
  EXPECT_FALSE(sel.Apply->isEnabled());
  EXPECT_FALSE(sel.isVisible());
}

// A flood of words: the queue stays bounded, the event loop turns, the overflow is one line.
TEST_F(LinkWindowTest, AFloodOfWordsIsBounded) {
  StartLinked();
  scriv::ControlReceiver& r = windows_->linkWiring->receiver();
  const int errorsBefore = windows_->Scriv_ErrWnd->Lines().size();
  for (int i = 0; i < 1000; ++i)
    r.OnDatagram("go_Spd," + std::to_string(1 + i % 200), "10.9.9.9", "");
  EXPECT_LE(r.pending(), 256u);
  EXPECT_EQ(r.dropped(), 1000u - 256u);
  for (int turn = 0; turn < 20 && r.pending() > 0; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(r.pending(), 0u);
  EXPECT_EQ(windows_->Scriv_ErrWnd->Lines().size(), errorsBefore + 1);
}

}  // namespace
