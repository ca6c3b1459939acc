#pragma once
// The operation-mode chooser.
#include "ui/scriv_window.h"

class TRunMode : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TRunMode(ScrivWindows& all);
};
