#pragma once
// The statistics window: one typist across many logs.
#include "ui/scriv_window.h"

class TScriv_Stat : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScriv_Stat(ScrivWindows& all);
};
