#pragma once
// The time selection behind one bar of the analysis histogram.
#include "ui/scriv_window.h"

class TSelTimeWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TSelTimeWnd(ScrivWindows& all);
};
