#pragma once
// The Replay window: replays a capture log onto the LAN. Owns the ten balloon windows.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <array>
#include <memory>

#include "ui/scriv_window.h"

class TScriv_Bal;

class TTPlayWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TTPlayWnd(ScrivWindows& all);
  ~TTPlayWnd() override;

  static constexpr int kBalloonCount = 10;
  TScriv_Bal& Balloon(int i) { return *balloons_.at(static_cast<std::size_t>(i)); }

  // Colour preset of the balloon background colour dialog (0x00BBGGRR).
  int ColorDialogColor() const { return colorDialogColor_; }
  void SetColorDialogColor(int c) { colorDialogColor_ = c; }

  void VStopClick() {}
  void VBroadcastEnabledClick() {}
  void IgnoreAddGroupClick() {}
  void EnabledRubiClick() {}
  void EnabledColorClick() {}
  void Send8mon_ClientClick() {}
  void InputStartTimeClick() {}
  void ListLockClick() {}
  void PlaySpeedChange();
  void BalCheckClick() {}
  void BalShowTimeChange() {}
  void BalWnd_ModeChange() {}
  void InputUser_AnonymousClick() {}

  QTabWidget* PageControl1;
  QCheckBox* VBroadcastEnabled;
  QCheckBox* IgnoreAddGroup;
  QCheckBox* EnabledRubi;
  QCheckBox* EnabledColor;
  QCheckBox* Send8mon_Client;
  QCheckBox* InputStartTime;
  QCheckBox* ListLock;
  QSlider* PlaySpeed;
  QLabel* SpeedPercent;
  QCheckBox* BalCheck;
  QSpinBox* BalShowTime;
  QComboBox* BalWnd_Mode;
  QCheckBox* InputUser_Anonymous;

 private:
  std::array<std::unique_ptr<TScriv_Bal>, kBalloonCount> balloons_;
  int colorDialogColor_ = 0;
};
