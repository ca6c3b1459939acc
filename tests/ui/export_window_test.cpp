// The export window, offscreen: its formats list, the bytes it writes (the same as
// scrivlog-cli's), cancelled dialogs, a script stopped from the window, and the batch report.
#include <QCoreApplication>
#include <QTimer>
#include <filesystem>

#include "core/cap_file.h"
#include "tests/support/cli_run.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_expt.h"
#include "ui/Scriv_play.h"

namespace {

using Kind = scriv::test::ScriptedPrompt::Kind;

// One log serves both the window and the command line, so a difference between their outputs can't
// come from the input. It is kept as raw bytes with CRLF ends because the results are compared
// byte for byte.
const char* const kLog =
    "0,0.0.0.0,2,A=B\r\n"
    "3723.25,192.168.0.5,6711,\x82\xA0\x82\xA2\x82\xA4\r\n"
    "3724.5,192.168.0.6,6721,192.168.0.6,abc def\r\n"
    "3725,192.168.0.6,6711,abc\r\n"
    "3726,192.168.0.5,6723,a@[CM]@b c\r\n";

class ExportWindow : public ShellTest {
 protected:
  // Starts the windows with the log loaded into the Replay window as the main window's load
  // and the Replay window's reload do.
  TScriv_Export& Load() {
    // The order matters: the windows must exist before the log is handed over, and the log goes
    // through a real file so that scrivlog-cli can read the same in.cap later.
    Start();
    scriv::test::WriteBytes(root_ + "/in.cap", kLog);
    scriv::ReadReport report;
    log_ = scriv::LoadLogFile(root_ + "/in.cap", report);
    TTPlayWnd& p = *windows_->TPlayWnd;
    p.SetCaptureLog(&log_);
    p.VReloadClick();
    QCoreApplication::processEvents();
    // Drops whatever loading recorded, so the tests count messages from zero.
    prompt_.clear();
    return *windows_->Scriv_Export;
  }
  // A member and not a local of Load(), because the Replay window is given its address and the
  // tests go on using that window after Load() returns.
  scriv::LineStore log_;
};

// The scripts are written before Start() so that they are there when the list is built, and b
// before a so that the expected order isn't simply that of creation. Seven fixed formats plus two
// scripts make 9 entries, with scripts from index 7; c.txt is left out.
TEST_F(ExportWindow, FormatsAndListedScripts) {
  scriv::test::WriteBytes(start_ + "/b.lua", "");
  scriv::test::WriteBytes(start_ + "/a.lua", "");
  scriv::test::WriteBytes(start_ + "/c.txt", "");
  Start();
  const TScriv_Export& w = *windows_->Scriv_Export;
  ASSERT_EQ(w.ComboBox1->count(), 9);
  EXPECT_EQ(w.ComboBox1->itemText(0).toStdString(), "CAP：マーク結果を反映したデータを保存");
  EXPECT_EQ(w.ComboBox1->itemText(6).toStdString(), "一括データ変換");
  EXPECT_EQ(w.ComboBox1->itemText(7).toStdString(), "a.lua");
  EXPECT_EQ(w.ComboBox1->itemText(8).toStdString(), "b.lua");
  EXPECT_EQ(w.ComboBox1->currentIndex(), 0);
  EXPECT_EQ(w.windowTitle().toStdString(), "書き出し設定");
}

// Each file format written by the window has the bytes scrivlog-cli writes for the same log.
TEST_F(ExportWindow, WritesWhatTheCommandLineWrites) {
  TScriv_Export& w = Load();
  // The order must match the window's list, since the loop index also selects the combo box entry.
  const char* formats[] = {"cap", "csv-all", "csv-raw", "csv-accuracy"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(formats[i]);
    const std::string ext = i == 0 ? ".cap" : ".csv";
    w.ComboBox1->setCurrentIndex(i);
    // The chosen path ends in ".x" on purpose: the window has to replace that extension, so win0.x
    // is written as win0.cap and win1.x as win1.csv.
    prompt_.answerPath(root_ + "/win" + std::to_string(i) + ".x");
    w.show();
    w.Button1Click();
    EXPECT_FALSE(w.isVisible());
    const auto cli = scriv::test::RunCli({"export", root_ + "/in.cap", "--format", formats[i],
                                          "--out", root_ + "/cli" + std::to_string(i)});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_EQ(scriv::test::ReadBytes(root_ + "/win" + std::to_string(i) + ext),
              scriv::test::ReadBytes(root_ + "/cli" + std::to_string(i) + ext));
  }
  // The CAP export ran first, so this also shows that the three CSV exports after it left the
  // current file name alone.
  EXPECT_EQ(windows_->Form1->currentFileName(), root_ + "/win0.cap");
  EXPECT_TRUE(prompt_.messages().empty());
}

TEST_F(ExportWindow, CancelledDialogWritesNothingAndHides) {
  TScriv_Export& w = Load();
  // nullopt stands for a cancelled dialog. Entry 6 gets a single answer too, so cancelling its
  // first question must end the batch.
  for (int i : {0, 3, 4, 6}) {
    w.ComboBox1->setCurrentIndex(i);
    prompt_.answerPath(std::nullopt);
    w.show();
    w.Button1Click();
    EXPECT_FALSE(w.isVisible());
  }
  // Zero means that all four queued answers were taken, so each export did reach its dialog and
  // didn't hide early for another reason.
  EXPECT_EQ(prompt_.pendingAnswers(), 0u);
  EXPECT_TRUE(prompt_.messages().empty());
}

TEST_F(ExportWindow, WriteFailureIsReported) {
  TScriv_Export& w = Load();
  w.ComboBox1->setCurrentIndex(1);
  // The test never creates the "missing" folder, so the file can't be opened for writing.
  prompt_.answerPath(root_ + "/missing/out.csv");
  w.Button1Click();
  ASSERT_EQ(prompt_.messages().size(), 1u);
  EXPECT_EQ(prompt_.messages()[0].caption, "エラー");
}

// A listed script that never returns stops at the window's stop button; its progress page
// shows while it runs, and the program goes on.
TEST_F(ExportWindow, LoopingScriptStopsFromTheWindow) {
  scriv::test::WriteBytes(start_ + "/loop.lua",
                          "function ExportFile(s) Scrivlog.ProgressDlg('run', 50) "
                          "while true do end end\n");
  TScriv_Export& w = Load();
  w.FormCreate();
  w.ComboBox1->setCurrentIndex(7);
  bool sawState = false;
  // Has to be set before Button1Click(), which doesn't return until the script has ended. The
  // timer can fire only if the window keeps handling events while the script runs; if it stopped
  // doing so, this test would hang, not fail.
  QTimer::singleShot(300, [&] {
    // Sampled before the stop click, since the window is back on its Command page once the script
    // has ended.
    sawState = w.PageControl1->currentWidget() == w.State && w.NowState->text() == "run";
    w.CancelButton->click();
  });
  w.Button1Click();
  EXPECT_TRUE(sawState);
  EXPECT_FALSE(w.running());
  EXPECT_EQ(w.PageControl1->currentWidget(), w.Command);
  EXPECT_TRUE(prompt_.messages().empty());
}

TEST_F(ExportWindow, BatchReportWithNoticeAndDoneMessage) {
  TScriv_Export& w = Load();
  std::filesystem::create_directory(root_ + "/logs");
  scriv::test::WriteBytes(root_ + "/logs/x.cap", kLog);
  w.ComboBox1->setCurrentIndex(6);
  // Answers are used in the order queued: first the folder of logs, then the report path without
  // an extension.
  prompt_.answerPath(root_ + "/logs");
  prompt_.answerPath(root_ + "/report");
  w.Button1Click();
  EXPECT_TRUE(w.batchStarted());
  const auto m = prompt_.messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].caption, "ご注意ください");
  EXPECT_EQ(m[1].caption, "エクスポート完了");
  EXPECT_EQ(m[1].text, "処理を完了しました");
  EXPECT_TRUE(std::filesystem::exists(root_ + "/report.html"));
  // The picture lands beside the report and takes its name from the log, so x.cap gives x_1.jpg.
  EXPECT_TRUE(std::filesystem::exists(root_ + "/x_1.jpg"));
}

}  // namespace
