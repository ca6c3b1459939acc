#pragma once
// A balloon window: one committed caption line, shown for a set time. The Replay window owns ten.
#include <QLabel>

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

  QLabel* Label1;

 private:
  void ApplyStyle();
  int tag_;
  int fontColor_ = 0xFFFFFF;
  int fontSize_ = 20;
  int backColor_ = 0;
};
