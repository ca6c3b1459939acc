// The analysis window offscreen: a run over a loaded log fills the result table and the
// matrix, shows its status texts, and the cache follows the window's events.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include "session/analyze_file.h"
#include "core/codec.h"
#include "replay/play_data.h"
#include "link/control_receiver.h"
#include "net/participation.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_link.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_playwave.h"
#include "tests/ui/voice_test_support.h"

namespace {

class AnaWindowTest : public ShellTest {
 protected:
  // Writes the lines as a .cap file (code page 932, CR LF), loads it as the Replay window does
  // and hands the analysis window the published snapshot (the window is told of the load by
  // PlayDataLoaded where a test needs that).
  void Load(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    const std::string path = root_ + "/log.cap";
    std::ofstream(path, std::ios::binary) << scriv::EncodeCp932(text);
    data_ = scriv::PlayData{};
    scriv::LoadPlayDataFile(path, {}, data_);
    windows_->AnalyzeWnd->SetPlayData(Snapshot());
  }
  // Starts a run as the button does and waits (bounded) until its result shows.
  static void Run(TAnalyzeWnd& w) {
    QSignalSpy ended(&w, &TAnalyzeWnd::RunEnded);
    w.TntButton1->click();
    ASSERT_TRUE(w.running());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));
    ASSERT_FALSE(w.running());
  }
  static std::string Cell(const QTableWidget* g, int r, int c) {
    const QTableWidgetItem* it = g->item(r, c);
    return it ? it->text().toStdString() : std::string();
  }
  static std::vector<std::vector<std::string>> Cells(const QTableWidget* g) {
    std::vector<std::vector<std::string>> out(g->rowCount());
    for (int r = 0; r < g->rowCount(); ++r)
      for (int c = 0; c < g->columnCount(); ++c) out[r].push_back(Cell(g, r, c));
    return out;
  }
  // Typists taking turns, far more records than one progress interval of the run.
  static std::vector<std::string> LongLog(int lines) {
    std::vector<std::string> log;
    for (int k = 0; static_cast<int>(log.size()) < lines; ++k) {
      const std::string ip = k % 2 ? "192.168.0.12" : "192.168.0.11";
      const std::string t = std::to_string(3 * k + 1);
      log.push_back(t + "," + ip + ",6721," + ip + "@[CM]@今日は");
      log.push_back(t + ".5," + ip + ",6721," + ip + "@[CM]@今日はいい");
      log.push_back(t + ".9," + ip + ",6711,今日はいい天気。");
    }
    return log;
  }

  // What a finished load publishes: the data as loaded, never changed afterwards.
  std::shared_ptr<const scriv::PlayData> Snapshot() const {
    return std::make_shared<const scriv::PlayData>(data_);
  }

  scriv::PlayData data_;
};

const std::vector<std::string> kTwoTypists = {
    "1,192.168.0.11,6722,192.168.0.11@[CM]@佐藤@[CM]@0@[CM]@A",
    "2,192.168.0.11,6721,192.168.0.11@[CM]@こんに",
    "4,192.168.0.11,6711,こんにちは。",
    "4.1,192.168.0.11,6721,192.168.0.11@[CM]@$改行$",
    "5,192.168.0.12,6721,192.168.0.12@[CM]@今日はいい天気",
    "6,192.168.0.12,6721,192.168.0.12@[CM]@今日はいい",
    "9,192.168.0.12,6711,今日はいい。",
};

TEST_F(AnaWindowTest, RunFillsTheTableAndTheStatus) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  w.PlayDataLoaded();
  w.show();
  EXPECT_EQ(w.TntButton1->text().toStdString(), "解析");
  EXPECT_EQ(w.TntButton1->objectName().toStdString(), "TntButton1");
  // Before a run the table shows its titles.
  EXPECT_EQ(Cell(w.TAnalyzeList, 0, 2), "送信回数");

  Run(w);
  EXPECT_EQ(w.StatusText().toStdString(), "計算が終わりました。");
  EXPECT_TRUE(w.TntButton1->isEnabled());
  EXPECT_TRUE(prompt_.boxes().empty());
  ASSERT_EQ(w.TAnalyzeList->rowCount(), 3);
  EXPECT_EQ(w.TAnalyzeList->columnCount(), 24);
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 0), "192.168.0.11");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 1), "佐藤");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 2), "         1");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 3), "      2.00");   // 2 s from first update to commit
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 10), "     180.0");  // 6 characters in 2 s
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 0), "192.168.0.12");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 15), "       2.0");  // two characters backspaced
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 18), "       6.0");
  // The matrix is headed by the members.
  EXPECT_EQ(Cell(w.Matrix, 2, 0), "192.168.0.11");
  EXPECT_EQ(Cell(w.Matrix, 1, 3), "");

  // The threshold controls feed the run.
  w.OverCharLine->setValue(5);
  Run(w);
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 11), "         1");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 11), "         1");
}

// The button starts the run on the worker and returns at once; the result shows when the
// run's finish arrives, the same as a run of the engine itself over the same list.
TEST_F(AnaWindowTest, TheRunGoesThroughTheWorker) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(LongLog(6000));
  w.show();
  const auto titlesOnly = Cells(w.TAnalyzeList);
  QSignalSpy ended(&w, &TAnalyzeWnd::RunEnded);
  w.TntButton1->click();
  ASSERT_TRUE(w.running());
  EXPECT_FALSE(w.TntButton1->isEnabled());
  EXPECT_TRUE(w.CancelButton->isEnabled());
  EXPECT_FALSE(w.AnalyzeProgress->isHidden());
  EXPECT_EQ(Cells(w.TAnalyzeList), titlesOnly);
  w.TntButton1Click();  // a linked "go_Analyze" during the run is ignored
  // The settings step during the run: the result arrives with its cache already stale. The
  // step processes events, so a quick run may already have ended when it returns.
  windows_->Form1->LoadiniTimer();
  ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));
  EXPECT_FALSE(w.reuseResult());
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(w.running());
  EXPECT_TRUE(w.TntButton1->isEnabled());
  EXPECT_FALSE(w.CancelButton->isEnabled());
  EXPECT_TRUE(w.AnalyzeProgress->isHidden());
  EXPECT_EQ(w.AnalyzeProgress->value(), 100);
  EXPECT_EQ(w.StatusText().toStdString(), "計算が終わりました。");

  scriv::AnalysisEngine direct;
  direct.setOptions(w.CurrentOptions());
  ASSERT_TRUE(scriv::AnalyzePlayData(direct, data_));
  EXPECT_EQ(Cells(w.TAnalyzeList), direct.tableTexts());
  EXPECT_EQ(Cells(w.Matrix), direct.matrixTexts());
  EXPECT_EQ(w.engine().snapshotLines(), direct.snapshotLines());
}

// Cancelling (the 中止 button, closing the window, a new load) ends the run at once and
// leaves the result shown before it; nothing of the cancelled run arrives later, and the
// program may end during a run.
TEST_F(AnaWindowTest, ACancelledRunLeavesThePreviousResult) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  w.show();
  Run(w);
  const auto table = Cells(w.TAnalyzeList);
  const auto matrix = Cells(w.Matrix);
  ASSERT_EQ(table.size(), 3u);

  Load(LongLog(30000));
  using Cancel = std::function<void()>;
  const std::vector<std::pair<const char*, Cancel>> cancels = {
      {"cancel button", [&] { w.CancelButton->click(); }},
      {"new load", [&] { w.PlayDataLoaded(); }},
      {"window closed", [&] { w.close(); }},  // last: showing the window clears the matrix
  };
  for (const auto& [name, cancel] : cancels) {
    SCOPED_TRACE(name);
    QSignalSpy ended(&w, &TAnalyzeWnd::RunEnded);
    w.TntButton1->click();
    ASSERT_TRUE(w.running());
    cancel();
    EXPECT_FALSE(w.running());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(w.StatusText().toStdString(), "解析を中止しました。");
    EXPECT_TRUE(w.TntButton1->isEnabled());
    EXPECT_FALSE(w.CancelButton->isEnabled());
    EXPECT_EQ(Cells(w.TAnalyzeList), table);
    EXPECT_EQ(Cells(w.Matrix), matrix);
  }
  // A run started right after a cancel shows its own result only; what the cancelled runs
  // still report is dropped.
  w.show();
  Run(w);
  EXPECT_EQ(w.StatusText().toStdString(), "計算が終わりました。");
  EXPECT_EQ(w.TAnalyzeList->rowCount(), 3);
  EXPECT_NE(Cells(w.TAnalyzeList), table);
  EXPECT_TRUE(prompt_.boxes().empty());

  // The program ends during a run: the worker is cancelled and joined as the windows go.
  w.TntButton1->click();
  ASSERT_TRUE(w.running());
  windows_.reset();
}

TEST_F(AnaWindowTest, CacheFollowsTheWindowEvents) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  auto run = [&] {
    Run(w);
    ASSERT_TRUE(w.reuseResult());
  };
  w.show();
  run();
  w.v_DisabledTime->setValue(20);
  EXPECT_FALSE(w.reuseResult());
  run();
  w.PlayDataLoaded();
  EXPECT_FALSE(w.reuseResult());
  run();
  w.hide();
  w.show();
  EXPECT_FALSE(w.reuseResult());
  run();
  windows_->Form1->LoadiniTimer();  // the settings step
  EXPECT_FALSE(w.reuseResult());
  run();
  w.NameStay->click();  // checking keeps the cache, unchecking clears it
  EXPECT_TRUE(w.reuseResult());
  w.NameStay->click();
  EXPECT_FALSE(w.reuseResult());
}

// At the default size the widest address and a ten-character name show whole in the result
// table and the matrix, and the IP and name columns stay in view while the others scroll.
TEST_F(AnaWindowTest, AddressAndNameColumnsShowWholeAndStayInView) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  const std::string name = "字幕入力者名前十文字";
  Load({"1,255.255.255.255,6722,255.255.255.255@[CM]@" + name + "@[CM]@0@[CM]@A",
        "2,255.255.255.255,6721,255.255.255.255@[CM]@こんに", "4,255.255.255.255,6711,こんにちは。",
        "5,192.168.0.12,6721,192.168.0.12@[CM]@今日は", "9,192.168.0.12,6711,今日は。"});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Run(w);
  ASSERT_EQ(Cell(w.TAnalyzeList, 1, 0), "255.255.255.255");
  ASSERT_EQ(Cell(w.TAnalyzeList, 1, 1), name);
  auto needed = [](QTableView* v, int c) {
    return static_cast<QAbstractItemView*>(v)->sizeHintForColumn(c);
  };
  // Every column, titles ("入力ﾊﾞﾗﾂｷ[秒]") and values, shows whole.
  for (int c = 0; c < w.TAnalyzeList->columnCount(); ++c)
    EXPECT_LE(needed(w.TAnalyzeList, c), w.TAnalyzeList->columnWidth(c)) << "column " << c;
  // The matrix's partner columns are headed by an address and a name as well.
  ASSERT_GE(w.Matrix->columnCount(), 4);
  for (int c = 0; c < w.Matrix->columnCount(); ++c)
    EXPECT_LE(needed(w.Matrix, c), w.Matrix->columnWidth(c)) << "Matrix column " << c;

  // Scrolled to the far right, the left edge still shows IP and name, row for row.
  QTableWidget* t = w.TAnalyzeList;
  QScrollBar* across = t->horizontalScrollBar();
  ASSERT_GT(across->maximum(), 0);
  across->setValue(across->maximum());
  QCoreApplication::processEvents();
  for (const auto& [x, column] : {std::pair{2, 0}, std::pair{t->columnWidth(0) + 2, 1}}) {
    const QPoint at = t->viewport()->mapTo(t, QPoint(x, t->rowViewportPosition(1) + 2));
    QWidget* shown = t->childAt(at);
    ASSERT_NE(shown, nullptr);
    auto* view = qobject_cast<QTableView*>(shown->parentWidget());
    ASSERT_NE(view, nullptr) << shown->metaObject()->className();
    const QModelIndex cell = view->indexAt(shown->mapFrom(t, at));
    EXPECT_EQ(cell.row(), 1);
    EXPECT_EQ(cell.column(), column);
  }
}

TEST_F(AnaWindowTest, KeptNamesWithANewTypistShowTheMissingMemberBox) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load({"1,192.168.0.11,6711,abc"});
  w.show();
  Run(w);
  w.NameStay->setChecked(true);
  Load({"1,192.168.0.11,6711,abc", "2,192.168.0.12,6711,def", "3,192.168.0.13,6711,ghi"});
  w.PlayDataLoaded();
  Run(w);
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "解析上の問題が発生しました");
  EXPECT_EQ(prompt_.boxes()[0].text,
            "リスト内に存在しないメンバーがいます。\r\n正確な解析ができない恐れがあります。\r\n"
            "「名前の配置を固定」を解除して、再度解析してください。");
  EXPECT_EQ(w.StatusText().toStdString(), "計算が終わりました。");
  EXPECT_TRUE(w.TntButton1->isEnabled());
}

// Two clicks on member names swap the rows: cells, the graph's member entries with their
// checks; with the names kept the next run fills them in the new order. Other clicks do
// nothing.
TEST_F(AnaWindowTest, ClicksOnNamesSwapTheMemberRows) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  w.show();
  Run(w);
  const std::string secondSends = Cell(w.TAnalyzeList, 2, 2);
  w.PlotUser->item(0)->setCheckState(Qt::Unchecked);
  w.TAnalyzeListMouseDown(1, 2);  // a result cell: no mark
  EXPECT_EQ(w.swapMark(), -1);
  w.TAnalyzeListMouseDown(1, 0);
  w.TAnalyzeListMouseDown(1, 1);  // the same row again: still marked
  EXPECT_EQ(w.swapMark(), 1);
  w.TAnalyzeListMouseDown(2, 1);
  EXPECT_EQ(w.swapMark(), -1);
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 0), "192.168.0.12");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 0), "192.168.0.11");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 1), "佐藤");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 2), secondSends);
  EXPECT_EQ(w.PlotUser->item(1)->text().toStdString(), "佐藤");
  EXPECT_EQ(w.PlotUser->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(w.PlotUser->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(w.PairList->item(1)->text().toStdString(), "佐藤");

  w.NameStay->setChecked(true);
  Run(w);
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 0), "192.168.0.12");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 1), "佐藤");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 3), "      2.00");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 15), "       2.0");
}

// "Op" shows its notice, the debug panel and the Debug page, whose memo the next run fills;
// showing the window hides them again. "解析状況を保存" writes the run's snapshot table.
TEST_F(AnaWindowTest, DebugPageAndSnapshotSave) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  w.show();
  const int debugTab = w.PageControl1->indexOf(w.DebugPage);
  EXPECT_FALSE(w.PageControl1->isTabVisible(debugTab));
  EXPECT_TRUE(w.DebugPanel->isHidden());
  w.DebugVisible->click();
  ASSERT_EQ(prompt_.messages().size(), 1u);
  EXPECT_EQ(prompt_.messages()[0].caption, "補助機能についてのお断り");
  EXPECT_TRUE(w.PageControl1->isTabVisible(debugTab));
  EXPECT_EQ(w.PageControl1->tabText(debugTab).toStdString(), "Debug");
  EXPECT_FALSE(w.DebugPanel->isHidden());
  Run(w);
  const QStringList memo = w.CalcList->toPlainText().split('\n');
  ASSERT_GT(memo.size(), 1);
  EXPECT_EQ(memo[0].toStdString(), "時間,IP,計算列No,データ");
  EXPECT_TRUE(memo[1].contains("192.168.0.1"));

  const std::string path = root_ + "/snapshot.csv";
  prompt_.answerPath(path);
  w.Button1->click();
  const std::string text = scriv::DecodeCp932(scriv::test::ReadBytes(path));
  EXPECT_TRUE(text.starts_with("時間,名前,port,データ,佐藤(192.168.0.11),(192.168.0.12)\r\n"))
      << text;
  EXPECT_NE(text.find(",\"佐藤\",6711,\"こんにちは。\""), std::string::npos) << text;

  w.hide();
  w.show();
  EXPECT_FALSE(w.PageControl1->isTabVisible(debugTab));
  EXPECT_TRUE(w.DebugPanel->isHidden());
}

#if SCRIV_HAVE_LUA
// "拡張解析": a script's Analyze over the loaded log, on the window thread.
class AnaScriptTest : public AnaWindowTest {
 protected:
  static double Number(const std::string& cell) { return std::strtod(cell.c_str(), nullptr); }
  // A word from another instance, run as the event loop runs it.
  void Hear(const std::string& word) {
    windows_->linkWiring->receiver().OnDatagram(scriv::EncodeCp932(word), "10.9.9.9",
                                                windows_->Form1->net().ownAddress());
    QCoreApplication::processEvents();
  }
};

// Commits summed per typist with their times as values, a title and cells of its own, a pair
// value into the matrix; the arguments are OverCharLine and the CountWordSense flag.
const char* const kFillScript = R"(
function Analyze(over, sense)
  Scrivlog.DataInit()
  for i = 0, Scrivlog.CountLine() - 1 do
    local t, src, port = Scrivlog.ReadLine(i)
    if port == "6711" then Scrivlog.DataStore(src, 2, t, 0, t) end
  end
  Scrivlog.CellTitle(4, "独自の列")
  Scrivlog.SetCell(4, 1, over .. "/" .. sense)
  local r = Scrivlog.MemberPos("192.168.0.12")
  Scrivlog.SetCell(5, r, Scrivlog.MemberName("192.168.0.12"))
  Scrivlog.DataStore_Matrix("192.168.0.11", "2", 2, 3, 0)
  Scrivlog.MatrixUpdate()
end
)";

TEST_F(AnaScriptTest, AnalyzeFillsTheResultTableAndTheMatrix) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  w.show();
  EXPECT_EQ(w.Button2->text().toStdString(), "拡張解析");
  const std::string script = root_ + "/fill.lua";
  scriv::test::WriteBytes(script, scriv::EncodeCp932(kFillScript));
  prompt_.answerPath(script);
  QSignalSpy ended(&w, &TAnalyzeWnd::RunEnded);
  w.Button2->click();
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(w.scriptRunning());
  EXPECT_TRUE(prompt_.messages().empty());
  EXPECT_EQ(w.StatusText().toStdString(), "解析終了。");
  EXPECT_EQ(w.scriptFile(), script);
  ASSERT_EQ(w.TAnalyzeList->rowCount(), 3);
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 0), "192.168.0.11");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 1), "佐藤");
  EXPECT_EQ(Number(Cell(w.TAnalyzeList, 1, 2)), 4);
  EXPECT_EQ(Number(Cell(w.TAnalyzeList, 2, 2)), 9);
  EXPECT_EQ(Cell(w.TAnalyzeList, 0, 4), "独自の列");
  EXPECT_EQ(w.MatrixSelect->itemText(2).toStdString(), "独自の列");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 4), "15/1");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 5), "");  // the second typist announced no name
  EXPECT_EQ(Number(Cell(w.Matrix, 2, 3)), 3);
  EXPECT_FALSE(w.engine().luaRunning());

  // Cancelling the dialog runs nothing; a script error is reported and the program goes on.
  prompt_.answerPath(std::nullopt);
  w.Button2->click();
  EXPECT_TRUE(prompt_.messages().empty());
  EXPECT_EQ(w.StatusText().toStdString(), "解析終了。");
  scriv::test::WriteBytes(script, "function Analyze() error('broken') end\n");
  prompt_.answerPath(script);
  w.Button2->click();
  ASSERT_EQ(prompt_.messages().size(), 1u);
  EXPECT_EQ(prompt_.messages()[0].caption, "実行時に、問題が発生しました。");
  EXPECT_NE(prompt_.messages()[0].text.find("broken"), std::string::npos);
  EXPECT_TRUE(w.Button2->isEnabled());
  EXPECT_TRUE(w.TntButton1->isEnabled());
}

// A script that never returns: the results so far show while it runs, the window's stop
// ends it, and nothing else can start meanwhile.
TEST_F(AnaScriptTest, ALoopingScriptStopsFromTheWindow) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  w.show();
  const std::string script = root_ + "/loop.lua";
  scriv::test::WriteBytes(script,
                          "function Analyze() Scrivlog.SetCell(3, 1, 'x') while true do end end\n");
  w.SetScriptFile(script);
  bool sawRunning = false;
  std::string shownMeanwhile;
  QTimer::singleShot(300, [&] {
    sawRunning = w.scriptRunning() && w.CancelButton->isEnabled() && !w.TntButton1->isEnabled() &&
                 !w.Button2->isEnabled();
    shownMeanwhile = Cell(w.TAnalyzeList, 1, 3);
    w.TntButton1Click();  // a linked "go_Analyze" meanwhile is ignored
    EXPECT_FALSE(w.running());
    w.CancelButton->click();
  });
  w.Button2Click(false);
  EXPECT_TRUE(sawRunning);
  EXPECT_EQ(shownMeanwhile, "x");
  EXPECT_FALSE(w.scriptRunning());
  EXPECT_EQ(w.StatusText().toStdString(), "スクリプトを中止しました。");
  EXPECT_TRUE(prompt_.messages().empty());
  EXPECT_TRUE(w.CancelButton->isEnabled() == false);
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 3), "x");
}

// The voice functions reach the voice window: open and close through its own operations, its
// file and speed, and the log's voice offset correction.
TEST_F(AnaScriptTest, VoiceFunctionsUseTheVoiceWindow) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  auto fake = std::make_unique<scriv::test::FakeVoicePlayer>();
  scriv::test::FakeVoicePlayer& player = *fake;
  windows_->PlayVoice->UsePlayer(std::move(fake));
  Load(kTwoTypists);
  data_.voiceOffset = 7;
  w.SetPlayData(Snapshot());
  windows_->PlayVoice->PlaySpeed->setValue(80);
  player.calls.clear();
  const std::string script = root_ + "/voice.lua";
  scriv::test::WriteBytes(script,
                          "function Analyze()\n"
                          "  Scrivlog.OpenSoundFile('/v/voice.mp3')\n"
                          "  Scrivlog.SetCell(2, 1, Scrivlog.GetSoundFile() .. '|' ..\n"
                          "    Scrivlog.GetSoundSpeed() .. '|' .. Scrivlog.GetSoundDelay())\n"
                          "  Scrivlog.CloseSoundFile()\n"
                          "end\n");
  w.SetScriptFile(script);
  w.Button2Click(false);
  EXPECT_TRUE(prompt_.messages().empty());
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 2), "/v/voice.mp3|80|7");
  ASSERT_FALSE(player.calls.empty());
  EXPECT_EQ(player.calls.front(), "open /v/voice.mp3");
  EXPECT_NE(std::find(player.calls.begin(), player.calls.end(), "close"), player.calls.end());
}

// The linked words: go_AnalyzeEx,NAME runs the start folder's script without the dialog,
// go_AnalyzeEx runs the script held again; a master's own run tells the others its name.
TEST_F(AnaScriptTest, LinkedWordsRunTheScript) {
  TForm1& main = Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  main.EnabledRun->setChecked(true);
  std::vector<std::string> sent;
  windows_->link.setBroadcaster([&](const std::string& word) { sent.push_back(word); });
  scriv::test::WriteBytes(start_ + "/count.lua",
                          "n = 0\nfunction Analyze() Scrivlog.SetState('') "
                          "Scrivlog.SetCell(2, 1, Scrivlog.GetCell(2, 1) .. '+') end\n");
  Hear("go_AnalyzeEx,count.lua");
  EXPECT_EQ(w.scriptFile(), start_ + "/count.lua");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 2), "+");
  Hear("go_AnalyzeEx");
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 2), "+");  // laid out again, then run once more
  EXPECT_EQ(prompt_.pendingAnswers(), 0u);
  EXPECT_TRUE(sent.empty());  // a receiver sends nothing for the words it runs

  main.GoMasterClick();
  sent.clear();
  prompt_.answerPath(start_ + "/count.lua");
  w.Button2Click();
  EXPECT_EQ(sent, std::vector<std::string>{"go_AnalyzeEx,count.lua"});
}
#endif

}  // namespace
