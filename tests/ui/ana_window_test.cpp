// The analysis window offscreen: a run over a loaded log fills the result table and the
// matrix, shows its status texts, and the cache follows the window's events.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <fstream>

#include "session/analyze_file.h"
#include "core/codec.h"
#include "replay/play_data.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_ana.h"

namespace {

class AnaWindowTest : public ShellTest {
 protected:
  // Writes the lines as a .cap file (code page 932, CR LF) and loads it as the Replay window does.
  void Load(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    const std::string path = root_ + "/log.cap";
    std::ofstream(path, std::ios::binary) << scriv::EncodeCp932(text);
    data_ = scriv::PlayData{};
    scriv::LoadPlayDataFile(path, {}, data_);
  }
  static std::string Cell(const QTableWidget* g, int r, int c) {
    const QTableWidgetItem* it = g->item(r, c);
    return it ? it->text().toStdString() : std::string();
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
  w.SetPlayData(&data_);
  w.PlayDataLoaded();
  w.show();
  EXPECT_EQ(w.TntButton1->text().toStdString(), "解析");
  EXPECT_EQ(w.TntButton1->objectName().toStdString(), "TntButton1");
  // Before a run the table shows its titles.
  EXPECT_EQ(Cell(w.TAnalyzeList, 0, 2), "送信回数");

  w.TntButton1->click();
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
  w.TntButton1->click();
  EXPECT_EQ(Cell(w.TAnalyzeList, 1, 11), "         1");
  EXPECT_EQ(Cell(w.TAnalyzeList, 2, 11), "         1");
}

TEST_F(AnaWindowTest, CacheFollowsTheWindowEvents) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  Load(kTwoTypists);
  w.SetPlayData(&data_);
  auto run = [&] {
    w.TntButton1->click();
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
  w.SetPlayData(&data_);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.TntButton1->click();
  ASSERT_EQ(Cell(w.TAnalyzeList, 1, 0), "255.255.255.255");
  ASSERT_EQ(Cell(w.TAnalyzeList, 1, 1), name);
  auto needed = [](QTableView* v, int c) { return static_cast<QAbstractItemView*>(v)->sizeHintForColumn(c); };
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
  w.SetPlayData(&data_);
  w.show();
  w.TntButton1->click();
  w.NameStay->setChecked(true);
  Load({"1,192.168.0.11,6711,abc", "2,192.168.0.12,6711,def", "3,192.168.0.13,6711,ghi"});
  w.PlayDataLoaded();
  w.TntButton1->click();
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "解析上の問題が発生しました");
  EXPECT_EQ(prompt_.boxes()[0].text,
            "リスト内に存在しないメンバーがいます。\r\n正確な解析ができない恐れがあります。\r\n"
            "「名前の配置を固定」を解除して、再度解析してください。");
  EXPECT_EQ(w.StatusText().toStdString(), "計算が終わりました。");
  EXPECT_TRUE(w.TntButton1->isEnabled());
}

}  // namespace
