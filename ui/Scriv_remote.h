#pragma once
// The remote-start window for one-person input: "記録" starts a recording, after a five-second
// countdown when "5秒後、スタート。" is checked.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "link/recording_ops.h"
#include "ui/scriv_window.h"

class TScriv_Remo : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_Remo(ScrivWindows& all);

  void GoRecordClick();
  void DelayTimerTimer();
  void Start_5secClick();

  QPushButton* GoRecord;
  QCheckBox* Start_5sec;
  QLabel* TimeShow;
  QTimer* DelayTimer;

 private:
  void Show();
  scriv::RemoteCountdown countdown_;
};
