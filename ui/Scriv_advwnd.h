#pragma once
// The first-use guide.
#include "ui/scriv_window.h"

class TAdviceWindow : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TAdviceWindow(ScrivWindows& all);
};
