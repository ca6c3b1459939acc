#pragma once
// The operation-mode chooser: a click on a panel sets a few options of the main and Replay
// windows for a typical way of working.
#include <QFrame>
#include <QLabel>
#include <QTabWidget>

#include <functional>

#include "ui/scriv_window.h"

// A panel that acts as a button: a click on it or on any of its labels (they let the mouse
// through to the panel), and the mouse entering it, are reported.
class ModePanel : public QFrame {
  Q_OBJECT
 public:
  ModePanel(const char* name, const char* heading, const char* description, const char* remark,
            QWidget* parent);
  QLabel* Heading;
  QLabel* Description;
  QLabel* Remark;
 signals:
  void clicked();
  void entered();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
};

class TRunMode : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TRunMode(ScrivWindows& all);

  // "記録をしたいとき"
  void Panel2Click();  // ★複数人で１つの班を組む場合
  void Panel3Click();  // ★複数の班が混在する場合。
  void Panel4Click();  // ★複数のChが混在する場合。
  // "再生をしたいとき"
  void Panel1Click();  // ★特定のCHデータのみ再生する場合。
  void Panel5Click();  // ★特定のCH全員へ送ります。
  void Panel6Click();  // ★特定の班のみにデータを送る
  void Panel7Click();  // ★全CHのデータを再生する場合
  // Shows the panel's picture and hides the others of its tab.
  void PanelEnter(int panel);

  // The Replay window's reload from the capture log (LoadPlayData(true)); replaceable in tests.
  std::function<void()> reloadPlayData;

  QTabWidget* PageControl1;
  ModePanel* Panel[8];  // Panel[1]..Panel[7]
  QLabel* Image[8];     // Image[1]..Image[7]

 private:
  void SetBroadcast(bool on);
  void SetSelectCH(bool on);
  // Panel2 and Panel3: "全CH(1-12)" selected becomes "1 CH".
  void OneChannelRule();
};
