#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include "app/scriv_application.h"
#include "core/ini_file.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_about.h"
#include "ui/Scriv_advwnd.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_balwnd.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_recop.h"
#include "ui/Scriv_runmode.h"
#include "ui/Scriv_timercaution.h"
#include "ui/window_captions.h"
#include "session/recorder_session.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
struct LeakCheckOff {
  LeakCheckOff() { __lsan_disable(); }
  ~LeakCheckOff() { __lsan_enable(); }
};
#else
struct LeakCheckOff {};
#endif

namespace {

const std::string kUntitled = "名称未設定";
const std::string kCloseText = "前回の記録がファイルに保存されていません。\r\n続行しますか？";

std::vector<QWidget*> VisibleTopLevels() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) out.push_back(w);
  return out;
}

TEST_F(ShellTest, StartsTwiceWithTheDataFolderPresent) {
  Start();
  const std::string data = home_ + "/Documents/Scrivlog";
  EXPECT_EQ(windows_->paths.dataFolder, data);
  EXPECT_EQ(windows_->paths.sysErrorLog, data + "/Scrivlog_SysError.Log");
  EXPECT_TRUE(std::filesystem::is_directory(data));
  ASSERT_TRUE(Close());
  TForm1& again = Start();
  EXPECT_EQ(windows_->paths.dataFolder, data);
  EXPECT_EQ(again.StatusText(), "準備完了");
}

TEST_F(ShellTest, FirstStartWithoutSettingsShowsOnlyTheMainWindowAndCloseWritesEveryKey) {
  TForm1& m = Start();
  EXPECT_EQ(m.readyMask(), TForm1::kReadyComplete);
  EXPECT_FALSE(m.Loadini->isActive());
  EXPECT_TRUE(m.settingsLoaded());
  EXPECT_EQ(m.StatusText(), "準備完了");
  EXPECT_EQ(VisibleTopLevels(), std::vector<QWidget*>{&m});
  EXPECT_EQ(windows_->TPlayWnd->PlaySpeed->value(), 100);
  EXPECT_EQ(windows_->TPlayWnd->SpeedPercent->text(), "100 %");
  EXPECT_EQ(m.WhiteIPList->count(), 0);
  EXPECT_EQ(m.IPAddr->itemText(0), QString::fromUtf8("【通信OFF】"));
  EXPECT_EQ(m.IPAddr->currentIndex(), 0);
  EXPECT_TRUE(windows_->PlayVoice->settingsLoaded());

  ASSERT_TRUE(Close());
  EXPECT_TRUE(m.closing());
  const scriv::IniFile ini = scriv::IniFile::Load(IniPath());
  for (const auto& k : windows_->settings().writtenKeys())
    EXPECT_TRUE(ini.has(k.section, k.key)) << "[" << k.section << "] " << k.key;
  EXPECT_EQ(ini.readInt("play", "Speed", -1), 100);
  EXPECT_EQ(ini.readInt("play", "BalWnd_FC", -1), 0xFFFFFF);
  EXPECT_EQ(ini.readInt("main", "FilterCount", -1), 0);
  EXPECT_TRUE(ini.readBool("main", "View", false));
  EXPECT_FALSE(ini.readBool("play", "View", true));
  EXPECT_TRUE(ini.has("ana", "CountWordSense"));
  EXPECT_TRUE(ini.has("about", "Width"));
}

TEST_F(ShellTest, FilterCountBoundsTheAllowListAndLongerEntriesStayInTheFile) {
  WriteIni(
      "[main]\r\nFilterCount=2\r\nFilterIP_000=192.168.0.5\r\nFilterIP_001=192.168.0.6\r\n"
      "FilterIP_002=10.0.0.9\r\n");
  TForm1& m = Start();
  EXPECT_EQ(m.WhiteIPItems(), (std::vector<std::string>{"192.168.0.5", "192.168.0.6"}));
  ASSERT_TRUE(Close());
  const scriv::IniFile ini = scriv::IniFile::Load(IniPath());
  EXPECT_EQ(ini.readInt("main", "FilterCount", -1), 2);
  EXPECT_EQ(ini.readString("main", "FilterIP_002", ""), "10.0.0.9");
}

TEST_F(ShellTest, SettingsAreAppliedThroughTheControlsAndWrittenBack) {
  WriteIni(
      "[main]\r\nFilterCount=3\r\nFilterIP_001=10.1.1.1\r\n"
      "[play]\r\nView=1\r\nSpeed=abc\r\nBalShowTime=12\r\nBalWnd_SIZE=31\r\nBalWnd_BC=255\r\n"
      "IgnoreAddGroup=0\r\nVBroadcastEnabled=7\r\n"
      "[ana]\r\nOverCharLine=40\r\nChasenPath=/opt/chasen\r\nNameStay=x\r\n"
      "[PlayVoice]\r\nUseDLL=1\r\n[fwd]\r\nEnabledFwd=1\r\n");
  Start();
  TTPlayWnd& p = *windows_->TPlayWnd;
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(p.PlaySpeed->value(), 100);  // not a number: the default
  EXPECT_EQ(p.BalShowTime->value(), 12);
  EXPECT_FALSE(p.IgnoreAddGroup->isChecked());
  EXPECT_EQ(p.VBroadcastEnabled->checkState(), Qt::Checked);
  EXPECT_EQ(p.ColorDialogColor(), 255);
  for (int i = 0; i < TTPlayWnd::kBalloonCount; ++i) {
    EXPECT_EQ(p.Balloon(i).FontSize(), 31);
    EXPECT_EQ(p.Balloon(i).BackColor(), 255);
  }
  EXPECT_EQ(windows_->Form1->WhiteIPItems(), (std::vector<std::string>{"", "10.1.1.1", ""}));
  EXPECT_EQ(windows_->AnalyzeWnd->OverCharLine->value(), 40);
  EXPECT_EQ(windows_->AnalyzeWnd->ChasenPath->text(), "/opt/chasen");
  EXPECT_FALSE(windows_->AnalyzeWnd->NameStay->isChecked());  // "current" default kept
  EXPECT_TRUE(windows_->Scv_Fwd->EnabledFwd->isChecked());

  // A grayed send-mode box is saved as unchecked; the balloons' values come from the second.
  p.VBroadcastEnabled->setCheckState(Qt::PartiallyChecked);
  p.Balloon(1).SetFontColor(0x123456);
  ASSERT_TRUE(Close());
  EXPECT_FALSE(windows_->PlayVoice->UseDLL->isChecked());  // switched off after saving
  const scriv::IniFile ini = scriv::IniFile::Load(IniPath());
  EXPECT_EQ(ini.readInt("play", "VBroadcastEnabled", -1), 0);
  EXPECT_EQ(ini.readInt("play", "BalWnd_FC", -1), 0x123456);
  EXPECT_EQ(ini.readInt("play", "View", -1), 1);
  EXPECT_EQ(ini.readInt("PlayVoice", "UseDLL", -1), 1);
  EXPECT_EQ(ini.readInt("main", "FilterCount", -1), 3);
}

TEST_F(ShellTest, NoToTheUnsavedDataQuestionKeepsTheWindowOpenAndTheFileUntouched) {
  TForm1& m = Start();
  m.SetCurrentFileName(kUntitled);
  prompt_.answerNo();
  EXPECT_FALSE(Close());
  EXPECT_TRUE(m.isVisible());
  EXPECT_FALSE(m.closing());
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  const auto& box = prompt_.boxes()[0];
  EXPECT_EQ(box.kind, scriv::test::ScriptedPrompt::Kind::YesNo);
  EXPECT_EQ(box.caption, "終了の確認");
  EXPECT_EQ(box.text, kCloseText);
  EXPECT_EQ(box.icon, scriv::PromptIcon::Question);
  EXPECT_TRUE(box.defaultNo);

  prompt_.answerYes();
  EXPECT_TRUE(Close());
  EXPECT_TRUE(std::filesystem::exists(IniPath()));
}

TEST_F(ShellTest, SettingsFileThatCannotBeWrittenIsReportedAndClosingGoesOn) {
  TForm1& m = Start();
  std::filesystem::create_directory(IniPath());  // a folder where the file should be
  EXPECT_TRUE(Close());
  EXPECT_TRUE(m.closing());
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "エラー");
  EXPECT_EQ(prompt_.boxes()[0].icon, scriv::PromptIcon::Error);
  EXPECT_NE(prompt_.boxes()[0].text.find("Scrivlog.ini"), std::string::npos);
}

TEST_F(ShellTest, ExceptionInAButtonHandlerIsLoggedAndTheWindowStaysUsable) {
  TForm1& m = Start();
  int clicks = 0;
  QObject::connect(m.GoClear, &QAbstractButton::clicked, [&] {
    if (++clicks == 1) throw std::runtime_error("handler went wrong");
  });
  {
    // Unwinding through Qt's own frames skips their clean-up: the event's few bytes stay.
    [[maybe_unused]] LeakCheckOff off;
    QTest::mouseClick(m.GoClear, Qt::LeftButton);
  }
  const std::string log = ReadFile(windows_->paths.sysErrorLog);
  EXPECT_NE(log.find("std::runtime_error"), std::string::npos) << log;
  EXPECT_NE(log.find("handler went wrong"), std::string::npos);
  EXPECT_NE(log.find("Stack:\n  #"), std::string::npos);
  EXPECT_NE(log.find("QPushButton \"GoClear\""), std::string::npos);
  EXPECT_TRUE(prompt_.boxes().empty());  // nothing is shown

  QTest::mouseClick(m.GoClear, Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(m.isVisible());
  QTest::mouseClick(m.Button1, Qt::LeftButton);
  EXPECT_TRUE(windows_->RecOp->isVisible());
  EXPECT_FALSE(std::filesystem::exists(start_ + "/Scrivlog_SysError.Log"));
}

TEST_F(ShellTest, ErrorListClickCopiesAndDoubleClickEmpties) {
  Start();
  TScriv_ErrWnd& e = *windows_->Scriv_ErrWnd;
  EXPECT_EQ(e.windowTitle(), QString::fromUtf8("動作確認ログウィンドウ"));
  e.show();
  e.AddLine("Play::Timer(4) / 送信モード3：送信に失敗。 data=x");
  e.AddLine("second");
  const QString joined =
      QString::fromUtf8("Play::Timer(4) / 送信モード3：送信に失敗。 data=x\r\nsecond");
  QTest::mouseClick(e.ErrList->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), joined);
  QTest::mouseDClick(e.ErrList->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(e.ErrList->count(), 0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), joined);
}

TEST_F(ShellTest, RequestPageComesUpOnlyForAReportInTheStartFolder) {
  struct Case {
    const char* name;
    bool inStart;
    bool inData;
    bool shown;
  };
  for (const Case& c :
       {Case{"none", false, false, false}, Case{"data folder only", false, true, false},
        Case{"start folder", true, false, true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(start_ + "/Scrivlog_SysError.Log");
    std::filesystem::create_directories(home_ + "/Documents/Scrivlog");
    std::filesystem::remove(home_ + "/Documents/Scrivlog/Scrivlog_SysError.Log");
    if (c.inStart) std::ofstream(start_ + "/Scrivlog_SysError.Log") << "x";
    if (c.inData) std::ofstream(home_ + "/Documents/Scrivlog/Scrivlog_SysError.Log") << "x";
    TForm1& m = Start();
    EXPECT_EQ(m.PageControl1->currentWidget() == m.forSendOffer, c.shown);
    EXPECT_FALSE(m.PageControl1->isTabVisible(m.PageControl1->indexOf(m.forSendOffer)));
    EXPECT_EQ(m.Button4->text(), QString::fromUtf8("ログ送信"));
    ASSERT_TRUE(Close());
  }
}

TEST_F(ShellTest, TimerCautionHasItsNineLines) {
  Start();
  TScriv_Cautoin& c = *windows_->Scriv_Cautoin;
  const QStringList lines = TScriv_Cautoin::Texts();
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[0], QString::fromUtf8("タイマーの計算に不整合が生じました。"));
  EXPECT_EQ(lines[2], QString());
  EXPECT_EQ(lines[4], QString::fromUtf8("\u3000（スリープ、サスペンド状態を含む）"));
  EXPECT_EQ(lines[8], QString::fromUtf8("Windowsを再起動してみてください。"));
  EXPECT_EQ(c.Memo1->toPlainText().split('\n'), lines);
  EXPECT_TRUE(c.Memo1->isReadOnly());
  c.ShowCaution();
  EXPECT_TRUE(c.isVisible());
  EXPECT_FALSE(c.isModal());
  EXPECT_EQ(c.windowTitle(), QString::fromUtf8("！注意！"));
}

TEST_F(ShellTest, WindowsAreCreatedWithTheirCaptionsAndOpenedByTheirControls) {
  TForm1& m = Start();
  const std::pair<QWidget*, const char*> windows[] = {
      {&m, "Scrivlog2"},
      {windows_->TPlayWnd.get(), "再生指示"},
      {windows_->Form2.get(), "about this software..."},
      {windows_->AnalyzeWnd.get(), "解析画面"},
      {windows_->PlayVoice.get(), "音声Op (音声ファイル再生)"},
      {windows_->RunMode.get(), "運用モードの選定"},
      {windows_->AdviceWindow.get(), "検証の進め方"},
  };
  for (const auto& [w, caption] : windows) EXPECT_EQ(w->windowTitle(), QString::fromUtf8(caption));
  EXPECT_EQ(m.objectName(), "TForm1");
  EXPECT_EQ(windows_->TPlayWnd->objectName(), "TTPlayWnd");

  const std::pair<std::function<void()>, QWidget*> opens[] = {
      {[&] { QTest::mouseClick(m.Button2, Qt::LeftButton); }, windows_->PlayVoice.get()},
      {[&] { QTest::mouseClick(m.Panel3, Qt::LeftButton); }, windows_->AdviceWindow.get()},
      {[&] { QTest::mouseClick(m.Panel4, Qt::LeftButton); }, windows_->RunMode.get()},
      {[&] { QTest::mouseClick(m.TntLabel2, Qt::LeftButton); }, windows_->Form2.get()},
  };
  for (const auto& [act, w] : opens) {
    w->showMinimized();
    w->hide();
    act();
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_FALSE(w->isMinimized());
  }
  m.SetCaption("Scrivlog2 - (名称未設定)");
  EXPECT_EQ(m.windowTitle(), QString::fromUtf8("Scrivlog2 - (名称未設定)"));
  m.AddLog("USER:記録開始");
  EXPECT_EQ(m.SelectLog->toPlainText(), QString::fromUtf8("USER:記録開始"));
}

// The recorder reports the recording's name; the main window's title is composed from it.
TEST_F(ShellTest, MainWindowTitleFollowsTheRecordingName) {
  TForm1& m = Start();
  using Kind = scriv::RecordingName::Kind;
  const std::pair<scriv::RecordingName, const char*> cases[] = {
      {{Kind::Untitled, {}}, "Scrivlog2 - (名称未設定)"},
      {{Kind::File, "/d/a.cap"}, "Scrivlog2 - /d/a.cap"},
      {{Kind::File, "名称未設定"}, "Scrivlog2 - 名称未設定"},
      {{}, "Scrivlog2"},
  };
  for (const auto& [name, title] : cases) {
    EXPECT_EQ(scriv::ui::MainWindowCaption(name), title);
    windows_->recorder->participation().sink().setRecordingName(name);
    EXPECT_EQ(m.windowTitle().toStdString(), title);
  }
}

}  // namespace
