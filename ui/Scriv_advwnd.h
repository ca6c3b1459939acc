#pragma once
// The first-use guide: a flow chart of the usual steps whose buttons do each step.
#include <QPushButton>

#include <functional>

#include "ui/scriv_window.h"

class TAdviceWindow : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TAdviceWindow(ScrivWindows& all);

  void AdvIPAddrClick();    // "IPアドレスの選択"
  void AdvChannelClick();   // "チャンネル設定"
  void AdvJoinClick();      // "班への参加"
  void AdvLoadClick();      // "ファイル読み込み"
  void AdvRecordClick();    // "記録開始"
  void AdvStopClick();      // "記録停止"
  void AdvSaveClick();      // "ファイルへ保存"
  void AdvPlayWndClick();   // "再生画面を出す"
  void AdvPlayClick();      // "再生する"
  void AdvAnalyzeClick();   // "解析実施"

  // The timeline view's drawing after "解析実施" (set where the windows are connected).
  std::function<void()> drawTimeline;

  QPushButton* AdvIPAddr;
  QPushButton* AdvChannel;
  QPushButton* AdvJoin;
  QPushButton* AdvLoad;
  QPushButton* AdvRecord;
  QPushButton* AdvStop;
  QPushButton* AdvSave;
  QPushButton* AdvPlayWnd;
  QPushButton* AdvPlay;
  QPushButton* AdvAnalyze;
};
