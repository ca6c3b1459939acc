// The Replay and IP forwarding windows, offscreen, with a scripted prompt and a recording sender.
#include <QCoreApplication>
#include <QBrush>
#include <QItemSelectionModel>
#include <QTableView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/codec.h"
#include "tests/support/recording_sender.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_main.h"
#include "session/replay_session.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_windows.h"
#include "ui/play_tables.h"

namespace {

using namespace std::chrono_literals;
using Kind = scriv::test::ScriptedPrompt::Kind;

// "address:port:text" of each datagram sent so far.
std::vector<std::string> Sends(scriv::test::RecordingSender& sender) {
  std::vector<std::string> out;
  for (const auto& d : sender.Take())
    out.push_back(d.address + ":" + std::to_string(d.port) + ":" + d.text);
  return out;
}

// The view API the user's clicks go through.
void Select(QTableView* list, int row, int column) {
  list->setCurrentIndex(list->model()->index(row, column));
}
int Rows(const QTableView* list) { return list->model()->rowCount(); }
QVariant Cell(const QTableView* list, int row, int column, int role = Qt::DisplayRole) {
  return list->model()->index(row, column).data(role);
}
std::string Text(const QTableView* list, int row, int column) {
  return Cell(list, row, column).toString().toStdString();
}
QColor Brush(const QTableView* list, int row, int column, int role) {
  return Cell(list, row, column, role).value<QBrush>().color();
}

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
  // Pumps the event loop until the replay has stopped by itself (at most 10 s: a loaded
  // sanitizer build is slow, and no test may rely on a fixed pause being long enough).
  void PlayToEnd(TTPlayWnd& p) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (p.Playing() && std::chrono::steady_clock::now() < until) Pump(20ms);
    Pump(20ms);  // the posted window updates
  }
  scriv::LineStore log_;
  scriv::test::RecordingSender sender_;
};

TEST_F(PlayWindow, PlaysThroughTheSenderAndStopsAtTheEnd) {
  TTPlayWnd& p = Load({"0.050,10.0.0.5,6711,one", "0.100,10.0.0.6,6711,two"});
  ASSERT_EQ(p.ColorList->rowCount(), 3);  // titles and two sources
  EXPECT_EQ(p.PlayPos->maximum(), 1);
  p.VPlayClick();
  EXPECT_FALSE(p.PlaySpeed->isEnabled());
  PlayToEnd(p);
  EXPECT_EQ(Sends(sender_), (std::vector<std::string>{"10.0.0.5:6711:one", "10.0.0.6:6711:one",
                                                      "10.0.0.5:6711:two", "10.0.0.6:6711:two"}));
  EXPECT_FALSE(p.Playing());
  EXPECT_EQ(p.Status->text().toStdString(), "◆再生停止");
  // The replay set the current rows of both lists (posted from the send thread): both lines
  // lie in second 0, so row 0 is the row of the last position.
  EXPECT_EQ(p.TimeList2->currentIndex().row(), 0);
  EXPECT_EQ(p.InputLineList->currentIndex().row(), 0);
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
  EXPECT_EQ(prompt_.boxes()[0].text,
            "再生を停止しないと、更新できません。\r\n\r\n停止して更新しますか？");
  EXPECT_TRUE(prompt_.boxes()[0].defaultNo);
  EXPECT_TRUE(p.Playing());
  p.VStopClick();

  // A mark edits the data; reload then asks; after the main window's Clear it does not.
  prompt_.clear();
  Select(p.TimeList2, 0, 1);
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
  ASSERT_EQ(Rows(p.TimeList2), 3);
  Select(p.TimeList2, 1, 1);  // 00:01:05"250
  prompt_.answerPath(std::string("見出し"));
  p.S1Click();
  ASSERT_EQ(prompt_.boxes().back().caption, "開始マークの追加");
  EXPECT_EQ(prompt_.boxes().back().text, "表示メッセージを指定してください。");
  EXPECT_EQ(p.Data().lines[1], "65.2500000000000,0.0.0.0,0,見出し");
  EXPECT_EQ(p.TimeList2->currentIndex().row(), 1);

  // D1 on a row that is not a mark does nothing; on the mark row it deletes the mark.
  const auto lines = p.Data().lines;
  int markRow = -1, plainRow = -1;
  for (int r = 0; r < Rows(p.TimeList2); ++r)
    (Text(p.TimeList2, r, 0).empty() ? plainRow : markRow) = r;
  ASSERT_GE(markRow, 0);
  Select(p.TimeList2, plainRow, 1);
  p.D1Click();
  EXPECT_EQ(p.Data().lines, lines);
  Select(p.TimeList2, markRow, 1);
  p.D1Click();
  EXPECT_EQ(p.Data().lines.size(), 3u);
}

// The lists show the play data's tables cell for cell (TimeList2 without its title row), mark
// rows grey and all others white with black text; a mark edit or a reload keeps the current row.
TEST_F(PlayWindow, ListsShowThePlayDataTables) {
  TTPlayWnd& p = Load({"10.0,10.0.0.5,6711,a", "65.25,10.0.0.6,6711,b", "70.0,10.0.0.5,6711,c"});
  Select(p.TimeList2, 2, 1);
  prompt_.answerPath(std::string("終わり"));
  p.E1Click();
  ASSERT_EQ(Rows(p.TimeList2), 4);

  const char* const titles[] = {"☆", "時間", "名前", "入力"};
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(p.TimeList2->model()->headerData(c, Qt::Horizontal).toString().toStdString(),
              titles[c]);
  EXPECT_EQ(p.InputLineList->model()->headerData(0, Qt::Horizontal).toString().toStdString(),
            "時間");
  EXPECT_EQ(p.InputLineList->model()->headerData(1, Qt::Horizontal).toString().toStdString(),
            "文章");
  ASSERT_EQ(p.TimeList2->model()->columnCount(), 4);
  ASSERT_EQ(p.InputLineList->model()->columnCount(), 2);

  const auto& table = p.Data().TimeList2;
  ASSERT_EQ(table.size(), 5u);
  int marks = 0;
  for (int r = 0; r < 4; ++r) {
    const auto& row = table[static_cast<std::size_t>(r) + 1];
    const bool mark = !row[0].empty();
    marks += mark;
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
      EXPECT_EQ(Text(p.TimeList2, r, c), row[static_cast<std::size_t>(c)]);
      EXPECT_EQ(Brush(p.TimeList2, r, c, Qt::BackgroundRole),
                mark ? QColor(136, 136, 136) : QColor(Qt::white));
      EXPECT_EQ(Brush(p.TimeList2, r, c, Qt::ForegroundRole), QColor(Qt::black));
    }
  }
  EXPECT_EQ(marks, 1);
  EXPECT_EQ(Text(p.TimeList2, 0, 1), "00:00:10\"000");
  EXPECT_EQ(Text(p.TimeList2, 0, 3), "a");

  const auto& lines = p.Data().InputLineList;
  ASSERT_EQ(Rows(p.InputLineList), static_cast<int>(lines.size()));
  ASSERT_GE(lines.size(), 3u);
  for (int r = 0; r < Rows(p.InputLineList); ++r) {
    EXPECT_EQ(Text(p.InputLineList, r, 0), lines.row(static_cast<std::size_t>(r)).key);
    EXPECT_EQ(Text(p.InputLineList, r, 1), lines.row(static_cast<std::size_t>(r)).value);
  }

  // Deleting the mark: the list is one shorter and the same row (column 1) is current again.
  ASSERT_EQ(Text(p.TimeList2, 2, 0), "☆");  // a mark goes before the line of its time
  EXPECT_EQ(Text(p.TimeList2, 2, 2), "■↑■");
  Select(p.TimeList2, 2, 3);
  p.D1Click();
  ASSERT_EQ(Rows(p.TimeList2), 3);
  EXPECT_EQ(p.TimeList2->currentIndex(), p.TimeList2->model()->index(2, 1));

  // A reload keeps the current cells where they were.
  Select(p.TimeList2, 1, 3);
  Select(p.InputLineList, 2, 1);
  p.Hooks().clearUnsavedChanges();
  p.VReloadClick();
  EXPECT_EQ(p.TimeList2->currentIndex(), p.TimeList2->model()->index(1, 3));
  EXPECT_EQ(p.InputLineList->currentIndex(), p.InputLineList->model()->index(2, 1));
}

// Until the window refreshes, the lists keep their row count but read only rows the tables
// they are given still have; the refresh then shows the new sizes. (The window's lists read the
// snapshot it holds; here the holder is pointed at shorter tables, as a new load would.)
TEST_F(PlayWindow, ListsReadOnlyRowsTheTablesHave) {
  Load({"10.0,10.0.0.5,6711,a", "65.25,10.0.0.6,6711,b"});
  std::shared_ptr<const scriv::PlayData> shown = windows_->replay->snapshot();
  PlayTimeListModel times(shown);
  PlayInputLineModel lines(shown);
  times.Reset();
  lines.Reset();
  ASSERT_EQ(times.rowCount(), 2);
  ASSERT_EQ(lines.rowCount(), 2);
  auto shorter = std::make_shared<scriv::PlayData>(*shown);
  shorter->TimeList2.resize(1);
  shorter->InputLineList.clear();
  shown = shorter;
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(times.Text(r, c).toStdString(), "");
    EXPECT_EQ(times.index(r, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(Qt::white));
    EXPECT_EQ(lines.Text(r, 1).toStdString(), "");
  }
  times.Reset();
  lines.Reset();
  EXPECT_EQ(times.rowCount(), 0);
  EXPECT_EQ(lines.rowCount(), 0);
}

// A row the user picks in the time list moves the play position, only while the list has the
// focus.
TEST_F(PlayWindow, TimeListPickMovesThePositionWithFocus) {
  TTPlayWnd& p = Load({"10.0,10.0.0.5,6711,a", "65.25,10.0.0.6,6711,b", "70.0,10.0.0.5,6711,c"});
  Select(p.TimeList2, 1, 1);
  EXPECT_EQ(p.PlayPos->value(), 0);  // no focus

  p.show();
  p.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  p.TimeList2->setFocus();
  ASSERT_TRUE(p.TimeList2->hasFocus());
  Select(p.TimeList2, 1, 2);  // the same row, another column: the handler runs again
  EXPECT_EQ(p.PlayPos->value(), 65);
  Select(p.TimeList2, 2, 1);
  EXPECT_EQ(p.PlayPos->value(), 70);
}

// A1 marks the selected range: a start mark at its first row and an end mark at the row below it.
TEST_F(PlayWindow, RangeMarkSpansTheSelection) {
  TTPlayWnd& p = Load({"10.0,10.0.0.5,6711,a", "65.25,10.0.0.5,6711,b", "70.0,10.0.0.5,6711,c"});
  const QAbstractItemModel* m = p.TimeList2->model();
  p.TimeList2->selectionModel()->select(QItemSelection(m->index(0, 1), m->index(1, 3)),
                                        QItemSelectionModel::ClearAndSelect);
  prompt_.answerPath(std::string("範囲"));
  p.A1Click();
  ASSERT_EQ(p.Data().lines.size(), 5u);
  EXPECT_EQ(p.Data().lines[0].substr(0, 26), "10.0000000000000,0.0.0.0,0");
  EXPECT_EQ(p.Data().lines[3].substr(0, 25), "70.0000000000000,0.0.0.0,");
  EXPECT_EQ(Rows(p.TimeList2), 5);
  EXPECT_EQ(p.TimeList2->currentIndex(), m->index(0, 1));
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

// "【通信OFF】" is selected at every start: a replay then sends the recording and no own-screen
// echo of a typing update ("<own address>,<text>" back to the typist).
TEST_F(PlayWindow, NoOwnScreenEchoWhileCommunicationIsOff) {
  TTPlayWnd& p = Load({"0.050,10.0.0.5,6721,10.0.0.5@[CM]@あいう", "0.100,10.0.0.5,6711,あいう"});
  ASSERT_EQ(windows_->Form1->IPAddr->currentText().toStdString(), "【通信OFF】");
  ASSERT_TRUE(p.Send8mon_Client->isChecked());
  p.VPlayClick();
  PlayToEnd(p);
  EXPECT_FALSE(p.Playing());
  EXPECT_EQ(Sends(sender_),
            (std::vector<std::string>{"10.0.0.5:6721:10.0.0.5,あいう", "10.0.0.5:6711:あいう"}));
}

// "現在の色を保持" kept from the last session: the colour list still begins with its title row,
// colours count from 1 and individual sends reach every typist; so after the box is cleared.
TEST_F(PlayWindow, KeptColoursAfterARestartHaveTheTitleRow) {
  Start();
  windows_->TPlayWnd->ListLock->setChecked(true);
  ASSERT_TRUE(Close());
  TTPlayWnd& p = Load({"0.050,10.0.0.5,6711,one", "0.100,10.0.0.6,6711,two"});
  ASSERT_TRUE(p.ListLock->isChecked());
  auto rows = [&p] {
    std::vector<std::string> out;
    for (int r = 0; r < p.ColorList->rowCount(); ++r) {
      std::string row;
      for (int c = 0; c < 3; ++c)
        row += (c ? "|" : "") + p.ColorList->item(r, c)->text().toStdString();
      out.push_back(row);
    }
    return out;
  };
  const std::vector<std::string> expected{"IP|名前|色番号", "10.0.0.5||1", "10.0.0.6||2"};
  EXPECT_EQ(rows(), expected);
  p.VPlayClick();
  PlayToEnd(p);
  const std::vector<std::string> sends{"10.0.0.5:6711:one", "10.0.0.6:6711:one",
                                       "10.0.0.5:6711:two", "10.0.0.6:6711:two"};
  EXPECT_EQ(Sends(sender_), sends);
  ASSERT_FALSE(p.Playing());

  p.ListLock->setChecked(false);
  p.VReloadClick();
  EXPECT_EQ(rows(), expected);
  p.ListLock->setChecked(true);
  p.VReloadClick();
  EXPECT_EQ(rows(), expected);
}

// Every seek while stopped shows the time of the next record to send at once.
TEST_F(PlayWindow, SeekShowsTheNextRecordTime) {
  TTPlayWnd& p = Load({"10.0,10.0.0.5,6711,a", "65.25,10.0.0.6,6711,b", "70.0,10.0.0.5,6711,c"});
  EXPECT_EQ(p.NextViewData->text().toStdString(), "00:00:10");
  p.show();
  p.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  p.TimeList2->setFocus();
  const std::pair<int, const char*> picks[] = {{1, "00:01:05"}, {2, "00:01:10"}, {0, "00:00:10"}};
  for (const auto& [row, next] : picks) {
    Select(p.TimeList2, row, 3);  // the seek itself makes column 1 current
    EXPECT_EQ(p.NextViewData->text().toStdString(), next) << "row " << row;
  }
  p.PlayPos->setValue(71);  // past the last record
  EXPECT_EQ(p.NextViewData->text().toStdString(), "00:00:00");
  p.Button3Click();
  EXPECT_EQ(p.NextViewData->text().toStdString(), "00:00:10");
}

// What a column's cells need as the view's own delegate measures them.
int Needed(QTableView* v, int column) {
  return static_cast<QAbstractItemView*>(v)->sizeHintForColumn(column);
}

// At the default size: the widest address, a ten-character name and a time show whole, the
// mark column is narrow, and every settings tab is reachable without scroll arrows.
TEST_F(PlayWindow, DefaultSizeShowsAddressesNamesAndEveryTab) {
  const std::string name = "字幕入力者名前十文字";
  TTPlayWnd& p = Load({"0.010,255.255.255.255,6722,255.255.255.255@[CM]@" + name + "@[CM]@0@[CM]@A",
                       "35999.999,255.255.255.255,6711,a"});
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  ASSERT_EQ(p.ColorList->item(1, 0)->text().toStdString(), "255.255.255.255");
  ASSERT_EQ(p.ColorList->item(1, 1)->text().toStdString(), name);
  ASSERT_EQ(Text(p.TimeList2, 0, 2), name);
  for (int c : {0, 1})
    EXPECT_LE(Needed(p.ColorList, c), p.ColorList->columnWidth(c)) << "ColorList " << c;
  for (int c : {1, 2})
    EXPECT_LE(Needed(p.TimeList2, c), p.TimeList2->columnWidth(c)) << "TimeList2 " << c;
  QHeaderView* titles = p.TimeList2->horizontalHeader();
  EXPECT_LE(titles->sectionSizeHint(0), p.TimeList2->columnWidth(0));
  EXPECT_LT(p.TimeList2->columnWidth(0), p.TimeList2->columnWidth(2) / 3);
  // A reload keeps the widths.
  const int width = p.ColorList->columnWidth(0), time = p.TimeList2->columnWidth(1);
  p.VReloadClick();
  EXPECT_EQ(p.ColorList->columnWidth(0), width);
  EXPECT_EQ(p.TimeList2->columnWidth(1), time);

  QTabBar* tabs = p.PageControl1->tabBar();
  ASSERT_EQ(tabs->count(), 6);
  for (int i = 0; i < tabs->count(); ++i) {
    EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
    EXPECT_TRUE(p.PageControl1->rect().contains(tabs->geometry()))
        << tabs->tabText(i).toStdString();
  }
}

// The forwarding window shows a source address and a target with its name whole.
TEST_F(PlayWindow, ForwardingListShowsAddressesWhole) {
  Load({"0.5,255.255.255.255,6711,a"});
  TScv_Fwd& f = *windows_->Scv_Fwd;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  ASSERT_EQ(f.FwdList->rowCount(), 1);
  EXPECT_LE(Needed(f.FwdList, 0), f.FwdList->columnWidth(0));
  const QString target = QString::fromUtf8("255.255.255.255 (=字幕入力者名前十文字)");
  auto* pick = qobject_cast<QComboBox*>(f.FwdList->cellWidget(0, 1));
  ASSERT_NE(pick, nullptr);
  pick->setEditText(target);
  QCoreApplication::processEvents();
  QLineEdit* edit = pick->lineEdit();
  // QLineEdit keeps two pixels each side of its text.
  EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(target) + 4, edit->contentsRect().width());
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
  if (auto* pick = qobject_cast<QComboBox*>(f.FwdList->cellWidget(0, 1)))
    pick->setEditText("10.0.0.9 (=name1)");
  f.EnabledFwd->setChecked(true);
  prompt_.clear();
  p.VReloadClick();
  ASSERT_EQ(p.Data().lines.size(), 1u);
  EXPECT_NE(p.Data().lines[0].find(",10.0.0.9,6711,"), std::string::npos) << p.Data().lines[0];
}

}  // namespace
