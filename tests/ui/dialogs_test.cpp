// The guidance windows and small dialogs offscreen: the operation-mode chooser, the first-use
// guide, the about box and the file properties.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "core/line_store.h"
#include "replay/kv_list.h"
#include "scriv_version.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_about.h"
#include "ui/Scriv_advwnd.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_fileprop.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_runmode.h"

#ifdef SCRIV_HAVE_LUA_H
extern "C" {
#include <lua.h>
}
#endif

namespace {

using Kind = scriv::test::ScriptedPrompt::Kind;

// Adds only a text helper to the shared fixture. Start(), windows_ and prompt_ come from
// ShellTest, and the tests here call Start() before they touch windows_.
class DialogsTest : public ShellTest {
 protected:
  // Splits on '\n' alone and keeps empty pieces, so n line breaks give n + 1 entries, a trailing
  // break adds an empty last entry, and empty text gives one empty string. Callers that index the
  // result rely on this, since a blank line still counts.
  std::vector<std::string> Lines(const QString& text) {
    std::vector<std::string> out;
    for (const QString& l : text.split('\n')) out.push_back(l.toStdString());
    return out;
  }
};

// Runs each handler through a member pointer against a chosen starting channel. Panel4Click ends
// at all channels, while the other two move to index 0 only when all channels were selected. For
// example, Panel2Click from the last index gives 0, but from 5 it stays at 5.
TEST_F(DialogsTest, ChooserChannelRules) {
  Start();
  TRunMode& r = *windows_->RunMode;
  QComboBox* ch = windows_->Form1->WorkCH;
  QCheckBox* broadcast = windows_->TPlayWnd->VBroadcastEnabled;
  // The steps take the last entry to be the all-channels one. The text assertion below stops the
  // test if an entry is ever added after it, instead of letting the steps compare wrong indexes.
  const int all = ch->count() - 1;
  ASSERT_EQ(ch->itemText(all).toStdString(), "全CH(1-12)");
  // before and after are zero-based combo box indexes, so 5 is the sixth entry and not channel 5.
  struct Step {
    void (TRunMode::*click)();
    int before, after;
    Qt::CheckState broadcast;
  } steps[] = {
      {&TRunMode::Panel4Click, all, all, Qt::Checked},      // already all channels: unchanged
      {&TRunMode::Panel2Click, all, 0, Qt::Checked},        // all channels -> "1 CH"
      {&TRunMode::Panel3Click, all, 0, Qt::Unchecked},
      {&TRunMode::Panel3Click, 5, 5, Qt::Unchecked},        // one channel stays
      {&TRunMode::Panel2Click, 5, 5, Qt::Checked},
      {&TRunMode::Panel4Click, 5, all, Qt::Checked},
  };
  for (const Step& s : steps) {
    ch->setCurrentIndex(s.before);
    // The third state is neither of the expected results, so a handler that leaves the check box
    // alone fails whichever value the step expects.
    broadcast->setCheckState(Qt::PartiallyChecked);
    // Shown again for every step, because otherwise the isVisible() check below would pass without
    // the click hiding anything.
    r.show();
    (r.*s.click)();
    EXPECT_EQ(ch->currentIndex(), s.after) << s.before;
    EXPECT_EQ(broadcast->checkState(), s.broadcast) << s.before;
    EXPECT_FALSE(r.isVisible());
  }
  EXPECT_TRUE(prompt_.boxes().empty());
}

// The order is checked through the reload hook: at the moment of each reload it records how many
// boxes have been shown so far.
TEST_F(DialogsTest, OneChannelReplayShowsItsBoxBeforeTheReload) {
  Start();
  TRunMode& r = *windows_->RunMode;
  TTPlayWnd& p = *windows_->TPlayWnd;
  // Comparing the whole vector with {1} proves two things at once: exactly one reload happened,
  // and the box was already up when it did. A reload before the box would record 0.
  std::vector<std::size_t> boxesAtReload;
  r.reloadPlayData = [&] { boxesAtReload.push_back(prompt_.boxes().size()); };
  // Starts opposite to the expected result, so the later isChecked() can only come from the click.
  // The loop below does the same with true.
  p.SelectCH->setChecked(false);
  r.show();
  r.Panel1Click();
  ASSERT_EQ(boxesAtReload, std::vector<std::size_t>{1});
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "CH選択が必要です");
  EXPECT_EQ(prompt_.boxes()[0].text, "再生指示画面のCH選択で、再生したCHを選んでください。");
  EXPECT_TRUE(p.SelectCH->isChecked());
  EXPECT_EQ(p.VBroadcastEnabled->checkState(), Qt::Unchecked);
  EXPECT_FALSE(r.isVisible());

  // The other replay panels reload without a box; a click on a panel's label is the panel's.
  struct Case {
    ModePanel* panel;
    Qt::CheckState broadcast;
  } cases[] = {{r.Panel[5], Qt::Checked}, {r.Panel[6], Qt::Unchecked}, {r.Panel[7], Qt::Unchecked}};
  for (const Case& c : cases) {
    p.SelectCH->setChecked(true);
    // The click goes to the child label and not to the panel, so the expectations hold only if the
    // label passes it on to the panel's handler.
    QTest::mouseClick(c.panel->Description, Qt::LeftButton);
    EXPECT_FALSE(p.SelectCH->isChecked());
    EXPECT_EQ(p.VBroadcastEnabled->checkState(), c.broadcast);
  }
  // One reload from the first click plus one for each of the three cases makes 4, while the box
  // count stays at the 1 from the first click.
  EXPECT_EQ(boxesAtReload.size(), 4u);
  EXPECT_EQ(prompt_.boxes().size(), 1u);
}

// Leaves reloadPlayData as Start() set it, unlike the test above, so the click runs the real path
// through to the Replay window's data.
TEST_F(DialogsTest, ChooserReloadsTheReplayWindowFromTheCaptureLog) {
  Start();
  TRunMode& r = *windows_->RunMode;
  scriv::LineStore log;
  log.push_back("1.000,192.168.0.11,6711,こんにちは。");
  windows_->TPlayWnd->SetCaptureLog(&log);
  r.Panel7Click();
  // Lets work posted to the event loop run before the loaded data is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(windows_->TPlayWnd->Data().lines.size(), 1u);
}

// isHidden() tells whether a widget itself is hidden, whatever its parents' state. With
// isVisible() the checks would also depend on the window being shown and on which tab is in front.
TEST_F(DialogsTest, EnteringAPanelShowsOnlyItsPicture) {
  Start();
  TRunMode& r = *windows_->RunMode;
  EXPECT_FALSE(r.Image[1]->isHidden());  // the first panel's picture at start
  // Panel numbers and Image indexes differ: entering panel 3 shows Image[2], and panel 6 shows
  // Image[4].
  r.PanelEnter(3);                        // Image2
  EXPECT_TRUE(r.Image[1]->isHidden());
  EXPECT_FALSE(r.Image[2]->isHidden());
  EXPECT_TRUE(r.Image[3]->isHidden());
  r.PanelEnter(6);  // Image4, on the other tab
  EXPECT_FALSE(r.Image[4]->isHidden());
  EXPECT_TRUE(r.Image[6]->isHidden());
  EXPECT_FALSE(r.Image[2]->isHidden());  // the first tab's stays
}

TEST_F(DialogsTest, GuideButtonsTellAndDo) {
  Start();
  TAdviceWindow& g = *windows_->AdviceWindow;
  // Hidden first so that the visibility check below proves the button brought the window up.
  windows_->Form1->hide();
  g.AdvIPAddr->click();
  EXPECT_TRUE(windows_->Form1->isVisible());
  g.AdvChannel->click();
  g.AdvStop->click();  // nothing recording: the stop does nothing, the box still shows
  ASSERT_EQ(prompt_.boxes().size(), 3u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "最初に");
  EXPECT_EQ(prompt_.boxes()[0].text, "メインウィンドウでIPアドレスを選んでください。");
  EXPECT_EQ(prompt_.boxes()[0].icon, scriv::PromptIcon::Question);
  EXPECT_EQ(prompt_.boxes()[1].caption, "次に");
  EXPECT_EQ(prompt_.boxes()[1].text,
            "MojirenのChと班をあわせます。\r\nわからない場合や、設定を変更していない場合、\r\n"
            "大抵は「1ch、A班」のままです。");
  EXPECT_EQ(prompt_.boxes()[2].caption, "停止");
  EXPECT_EQ(prompt_.boxes()[2].text, "停止しました。");

  // Emptied so that index 0 is the first box of the next click. The size checks that follow use
  // "at least one", as a click may raise further boxes: the replay button's text must come first,
  // the join button's last.
  prompt_.clear();
  g.AdvPlayWnd->click();
  ASSERT_GE(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "解析開始");
  EXPECT_EQ(prompt_.boxes()[0].text, "再生画面をだします。");
  EXPECT_TRUE(windows_->TPlayWnd->isVisible());

  prompt_.clear();
  g.AdvJoin->click();
  ASSERT_GE(prompt_.boxes().size(), 1u);
  const auto& join = prompt_.boxes().back();
  EXPECT_EQ(join.caption, "班参加");
  EXPECT_EQ(join.text,
            "班に参加しました。\r\n・周りにあるMojirenに、名前がありますか？\r\n"
            "\xE3\x80\x80名前があれば班参加は成功です。");  // U+3000 opens the third line
}

TEST_F(DialogsTest, AboutBoxShowsTheBuildsVersionAndLua) {
  Start();
  TForm2& a = *windows_->Form2;
  a.show();
  // The build's version (from git), which starts with the project version.
  const std::string version = SCRIV_VERSION_TEXT;
  // rfind() with position 0 can match only at the very start, so a result of 0 means "begins with"
  // and anything else gives npos.
  EXPECT_EQ(version.rfind(SCRIV_PROJECT_VERSION_TEXT, 0), 0u) << version;
  EXPECT_EQ(a.ViewVersion->text().toStdString(), "Version " + version);
  const auto lines = Lines(a.LoadVer->toPlainText());
  // Guards the fixed indexes below, which go up to lines[4].
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[importing Lua Engine]");
#ifdef SCRIV_HAVE_LUA_H
  // Exact engine texts can be compared only when the Lua header is available at build time.
  // Otherwise just the "Lua 5.1" prefix below is checked.
  EXPECT_EQ(lines[1], LUA_RELEASE);
  EXPECT_EQ(lines[2], LUA_COPYRIGHT);
#endif
  EXPECT_EQ(lines[1].rfind("Lua 5.1", 0), 0u);
  EXPECT_EQ(lines[3], "[Scrivlog2 Core Version]");
  EXPECT_EQ(lines[4], version);

  // show() does nothing on a window that is already visible, so hiding it first makes the next
  // show() a real one, after the version has changed.
  a.hide();
  a.SetBuildVersion({});  // a build without version information
  a.show();
  EXPECT_EQ(a.ViewVersion->text().toStdString(), "Version -");
  EXPECT_EQ(Lines(a.LoadVer->toPlainText())[4], "-");

  a.DebugBtn->click();
  EXPECT_TRUE(windows_->Scriv_ErrWnd->isVisible());
}

// Of the three log lines, the two holding key=value text become rows, split at the sign into
// columns 0 and 1. The spoken line adds none, hence a row count of 2. The rows are read before
// f.show(), so filling them doesn't depend on the test opening the window.
TEST_F(DialogsTest, FilePropertiesFollowEveryLoad) {
  Start();
  TFileProp& f = *windows_->FileProp;
  EXPECT_EQ(f.PropList->horizontalHeaderItem(0)->text().toStdString(), "項目");
  EXPECT_EQ(f.PropList->horizontalHeaderItem(1)->text().toStdString(), "プロパティ");
  scriv::LineStore log;
  log.push_back("0.000,0.0.0.0,2,記録者=佐藤");
  log.push_back("0.000,0.0.0.0,2,場所=会議室");
  log.push_back("1.000,192.168.0.11,6711,こんにちは。");
  windows_->TPlayWnd->SetCaptureLog(&log);
  windows_->TPlayWnd->LoadPlayData(true);
  QCoreApplication::processEvents();
  // Must stop the test on a mismatch, because item() returns null for a cell that doesn't exist
  // and the next lines dereference it.
  ASSERT_EQ(f.PropList->rowCount(), 2);
  EXPECT_EQ(f.PropList->item(0, 0)->text().toStdString(), "記録者");
  EXPECT_EQ(f.PropList->item(0, 1)->text().toStdString(), "佐藤");
  EXPECT_EQ(f.PropList->item(1, 1)->text().toStdString(), "会議室");
  f.show();
  f.OK->click();
  EXPECT_FALSE(f.isVisible());
}

}  // namespace
