#pragma once
// A balloon window: one committed caption line, shown for a set time, then faded out. The
// Replay window owns ten, tagged 0 to 9, and places them.
#include <QLabel>
#include <QTimer>
#include <functional>

#include "ui/scriv_window.h"

class TScriv_Bal : public ScrivWindow {
  Q_OBJECT
 public:
  TScriv_Bal(ScrivWindows& all, int tag);

  int tag() const { return tag_; }
  // Colours as 0x00BBGGRR, the settings file's form.
  int FontColor() const { return fontColor_; }
  int FontSize() const { return fontSize_; }
  int BalloonWidth() const { return width(); }
  int BackColor() const { return backColor_; }
  void SetFontColor(int c);
  void SetFontSize(int pt);
  void SetBalloonWidth(int w) { resize(w, height()); }
  void SetBackColor(int c);
  // The caption text; the window fits its height to the label.
  void SetText(const QString& text);

  // The slot flag of this window's tag: the Replay window sets it when it shows the window,
  // the fade clears it through this callback.
  std::function<void(int tag)> onSlotCleared;

  // Handlers.
  void FormShow();
  void Timer1Timer();  // display time over: start the fade
  void Timer2Timer();  // one fade step
  int Opacity() const { return opacity_; }

  QLabel* CaptionPanel;
  QTimer* Timer1;
  QTimer* Timer2;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ApplyStyle();
  int tag_;
  int fontColor_ = 0xFFFFFF;
  int fontSize_ = 20;
  int backColor_ = 0;
  int opacity_ = 255;
};
