/*
 * Lays out the usual steps of a session as a flow chart of buttons, each of which passes its step
 * on to Form1, TPlayWnd or AnalyzeWnd. Several handlers also put up a notice through prompt(),
 * before the action when the text announces it and after the action when the text reports it. The
 * window keeps no record of the steps already done, so nothing here enforces the order the chart
 * shows. Only Form1 is used while the window is being built; the other windows are looked up
 * through all_ at the moment of a click.
 */
#include "ui/Scriv_advwnd.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "検証の進め方";
const char* const kIntro1 = "最初は使い方がわかりにくいかもしれません。";
const char* const kIntro2 = "下記の手順で進めるとよいでしょう。";
const char* const kUseFile = "ファイルを使う時";
const char* const kRecording = "記録する場合";
const char* const kAnalysing = "データ解析時";
const char* const kReplaying = "再生時";
const char* const kDown = "↓";

const char* const kIPText = "メインウィンドウでIPアドレスを選んでください。";
const char* const kIPCaption = "最初に";
const char* const kChannelText =
    "MojirenのChと班をあわせます。\r\nわからない場合や、設定を変更していない場合、\r\n"
    "大抵は「1ch、A班」のままです。";
const char* const kChannelCaption = "次に";
const char* const kJoinText =
    "班に参加しました。\r\n・周りにあるMojirenに、名前がありますか？\r\n"
    "\u3000名前があれば班参加は成功です。";
const char* const kJoinCaption = "班参加";
const char* const kRecordText = "準備ができたら、OKを押してください。\r\n計測を開始します。";
const char* const kRecordCaption = "開始します";
const char* const kStopText = "停止しました。";
const char* const kStopCaption = "停止";
const char* const kPlayWndText = "再生画面をだします。";
const char* const kPlayWndCaption = "解析開始";

// Makes a new label on each call, because a widget can sit in only one place of a layout and the
// chart needs many arrows.
QLabel* Arrow(QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(kDown), parent);
  l->setAlignment(Qt::AlignCenter);
  return l;
}
QLabel* Note(const char* text, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setAlignment(Qt::AlignCenter);
  return l;
}
}  // namespace

TAdviceWindow::TAdviceWindow(ScrivWindows& all)
    : ScrivWindow(all, "TAdviceWindow", QString::fromUtf8(kCaption), Qt::Window) {
  // Makes one step button and ties it to a member function. The inner lambda copies h, since it is
  // called long after this helper has returned; using the window as the connection's context ends
  // the connection with the window.
  auto button = [this](const char* name, const char* caption, void (TAdviceWindow::*h)()) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(140);
    connect(b, &QPushButton::clicked, this, [this, h] { (this->*h)(); });
    return b;
  };
  AdvIPAddr = button("AdvIPAddr", "IPアドレスの選択", &TAdviceWindow::AdvIPAddrClick);
  AdvChannel = button("AdvChannel", "チャンネル設定", &TAdviceWindow::AdvChannelClick);
  AdvJoin = button("AdvJoin", "班への参加", &TAdviceWindow::AdvJoinClick);
  AdvLoad = button("AdvLoad", "ファイル読み込み", &TAdviceWindow::AdvLoadClick);
  AdvRecord = button("AdvRecord", "記録開始", &TAdviceWindow::AdvRecordClick);
  AdvStop = button("AdvStop", "記録停止", &TAdviceWindow::AdvStopClick);
  AdvSave = button("AdvSave", "ファイルへ保存", &TAdviceWindow::AdvSaveClick);
  AdvPlayWnd = button("AdvPlayWnd", "再生画面を出す", &TAdviceWindow::AdvPlayWndClick);
  AdvPlay = button("AdvPlay", "再生する", &TAdviceWindow::AdvPlayClick);
  AdvAnalyze = button("AdvAnalyze", "解析実施", &TAdviceWindow::AdvAnalyzeClick);

  // The flow: three steps, two branches (file / recording) that meet at the replay window,
  // which branches again (analysis / replay).
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QString::fromUtf8(kIntro1), this));
  lay->addWidget(new QLabel(QString::fromUtf8(kIntro2), this));
  auto* g = new QGridLayout;
  // r is the next free grid row. It is advanced only by the last widget placed in a row, so two
  // widgets that share a row use r first and r++ second. Shared steps span both columns; in the
  // branches, column 0 is the file side and column 1 the recording side.
  int r = 0;
  g->addWidget(AdvIPAddr, r++, 0, 1, 2, Qt::AlignHCenter);
  g->addWidget(Arrow(this), r++, 0, 1, 2);
  g->addWidget(AdvChannel, r++, 0, 1, 2, Qt::AlignHCenter);
  g->addWidget(Arrow(this), r++, 0, 1, 2);
  g->addWidget(AdvJoin, r++, 0, 1, 2, Qt::AlignHCenter);
  g->addWidget(Arrow(this), r++, 0, 1, 2);
  g->addWidget(Note(kUseFile, this), r, 0);
  g->addWidget(Note(kRecording, this), r++, 1);
  g->addWidget(AdvLoad, r, 0, Qt::AlignHCenter);
  g->addWidget(AdvRecord, r++, 1, Qt::AlignHCenter);
  // The recording branch is longer: rows 8 to 11 hold its arrow, stop, arrow and save in column 1,
  // while column 0 stays empty beside them. Both columns get an arrow again in row 12, where the
  // branches meet.
  g->addWidget(Arrow(this), r++, 1);
  g->addWidget(AdvStop, r++, 1, Qt::AlignHCenter);
  g->addWidget(Arrow(this), r++, 1);
  g->addWidget(AdvSave, r++, 1, Qt::AlignHCenter);
  g->addWidget(Arrow(this), r, 0);
  g->addWidget(Arrow(this), r++, 1);
  g->addWidget(AdvPlayWnd, r++, 0, 1, 2, Qt::AlignHCenter);
  g->addWidget(Arrow(this), r, 0);
  g->addWidget(Arrow(this), r++, 1);
  g->addWidget(Note(kAnalysing, this), r, 0);
  g->addWidget(Note(kReplaying, this), r++, 1);
  g->addWidget(AdvAnalyze, r, 0, Qt::AlignHCenter);
  g->addWidget(AdvPlay, r++, 1, Qt::AlignHCenter);
  lay->addLayout(g);
  lay->addStretch(1);
  all.Form1->SetReadyBit(TForm1::kReadyAdvice);
}

// The notice only says what to choose; the choice itself is made in the main window, which is
// therefore brought forward afterwards.
void TAdviceWindow::AdvIPAddrClick() {
  prompt().message(kIPCaption, kIPText, scriv::PromptIcon::Question);
  all_.Form1->ShowRestore();
}

void TAdviceWindow::AdvChannelClick() {
  prompt().message(kChannelCaption, kChannelText, scriv::PromptIcon::Question);
  all_.Form1->ShowRestore();
}

void TAdviceWindow::AdvJoinClick() {
  // Joining comes first because the notice speaks of it as done and asks the user to look for the
  // name on the other machines.
  all_.Form1->JoinWorkClick();
  prompt().message(kJoinCaption, kJoinText, scriv::PromptIcon::Question);
}

void TAdviceWindow::AdvLoadClick() { all_.Form1->GoLoadClick(); }

void TAdviceWindow::AdvRecordClick() {
  // The text says that recording starts on OK, so it has to come before GoRecordClick.
  prompt().message(kRecordCaption, kRecordText, scriv::PromptIcon::Question);
  all_.Form1->GoRecordClick();
  all_.Form1->ShowRestore();
}

void TAdviceWindow::AdvStopClick() {
  // The reverse order of AdvRecordClick: the notice says that recording has stopped, so the stop
  // is carried out first.
  all_.Form1->GoStopClick();
  all_.Form1->ShowRestore();
  prompt().message(kStopCaption, kStopText, scriv::PromptIcon::Question);
}

void TAdviceWindow::AdvSaveClick() { all_.Form1->GoSaveClick(); }

void TAdviceWindow::AdvPlayWndClick() {
  prompt().message(kPlayWndCaption, kPlayWndText, scriv::PromptIcon::Question);
  all_.Form1->GoPlayClick();
  // Handles the events GoPlayClick has left waiting, such as paints, before this handler returns.
  // Other handlers can run inside this call.
  QCoreApplication::processEvents();
}

void TAdviceWindow::AdvPlayClick() { all_.TPlayWnd->VPlayClick(); }

void TAdviceWindow::AdvAnalyzeClick() {
  // TntButton1Click only starts the analysis on the worker thread and returns, and it does nothing
  // while a run or script is active. GoViewClick and drawTimeline therefore do not wait for the
  // new result. drawTimeline may be unset, hence the test.
  all_.TPlayWnd->GoAnaClick();
  all_.AnalyzeWnd->TntButton1Click();
  all_.TPlayWnd->GoViewClick();
  if (drawTimeline) drawTimeline();
}
